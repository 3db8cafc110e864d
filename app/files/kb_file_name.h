// How the editor names a knowledge base from the file name the user picked:
// the table object gets the directory (the path up to and including the last
// separator, "/" or "\") and the table name (the rest, extension included).
#pragma once

#include <QString>
#include <string>

namespace kestrel::app::files {

struct TKbFileName {
  std::string directory;   // "/home/ann/kb/", "" for a bare name
  std::string table_name;  // "kb.dat"
};

TKbFileName SplitKbFileName(const QString& file_name);

// Whether the file is there, also under another letter case in its folder:
// the engine names a typed "kb.dat" kb.DAT, and opens tables under either.
bool KbFileExists(const QString& file_name);

// `file_name` with ".`extension`" appended when its last part has no dot:
// the file dialogs of some desktops leave a typed "KB" as it is.
QString WithDefaultExtension(const QString& file_name, const QString& extension);

}  // namespace kestrel::app::files
