// The editor's command line: `kestrel [FILE]`, `--help`, `--version`, and
// `kestrel --export-pdf KB OUT.pdf [--subtree ID]`, which writes a PDF
// without a window.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

class QCoreApplication;

namespace kestrel::app::files {

// Whether the command line asks for help or the version: those are answered
// before any window exists, so they work without a display.
bool AsksForHelpOrVersion(int argc, char** argv);

// Reads the command line of `application`: prints help or the version and
// ends the program when asked, ends it with a message on an unknown option;
// otherwise the knowledge base to open at start, if one is named.
std::optional<QString> ReadStartOptions(const QCoreApplication& application);

// Whether the command line asks for a PDF export: that runs without a
// display, under a QGuiApplication of the offscreen platform.
bool AsksForPdfExport(int argc, char** argv);

struct TPdfExportOptions {
  QString knowledge_base;
  QString output;
  std::optional<int32_t> subtree;
};

// Reads `--export-pdf KB OUT.pdf [--subtree ID]`: prints help when asked and
// ends the program with a message (exit code 2) on anything else.
TPdfExportOptions ReadPdfExportOptions(const QCoreApplication& application);

}  // namespace kestrel::app::files
