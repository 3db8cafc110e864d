/*
 * Handles the command line in two stages: a scan of the raw arguments that needs no application
 * object, then a full Qt parse that yields at most one file name.
 */
#include "app/start_options.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kestrel::app {

bool AsksForHelpOrVersion(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    // Compared whole: a combined form such as -hv is not matched here and is left to the parser.
    for (const char* option : {"-h", "--help", "-?", "--help-all", "-v", "--version"}) {
      if (std::strcmp(argv[i], option) == 0) return true;
    }
  }
  return false;
}

std::optional<QString> ReadStartOptions(const QCoreApplication& application) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Edits a knowledge base: a tree of folders and topics, each with three rich-text pages."));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("The knowledge base to open (its .dat file)."),
                               QStringLiteral("[file]"));
  parser.process(application);
  const QStringList files = parser.positionalArguments();
  if (files.size() > 1) {
    // As the parser ends the program on an unknown option.
    std::fputs("Only one knowledge base can be opened at a time.\n", stderr);
    std::exit(1);
  }
  // An empty argument counts as a name, so it yields an empty string, not nullopt.
  if (files.isEmpty()) return std::nullopt;
  return files.front();
}

}  // namespace kestrel::app
