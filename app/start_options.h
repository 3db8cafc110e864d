// The editor's command line: `kestrel [FILE]`, `--help`, `--version`.
#pragma once

#include <QString>
#include <optional>

class QCoreApplication;

namespace kestrel::app {

// Whether the command line asks for help or the version: those are answered
// before any window exists, so they work without a display.
bool AsksForHelpOrVersion(int argc, char** argv);

// Reads the command line of `application`: prints help or the version and
// ends the program when asked, ends it with a message on an unknown option;
// otherwise the knowledge base to open at start, if one is named.
std::optional<QString> ReadStartOptions(const QCoreApplication& application);

}  // namespace kestrel::app
