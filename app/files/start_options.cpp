/*
 * Turns the command line into start-up choices in two stages. The two scans read raw argv and need
 * no application object, so their answers can decide how the program starts. The two readers then
 * parse in full with QCommandLineParser, which does need the application. A command line they
 * refuse does not come back to the caller, because the program ends inside them.
 */
#include "app/files/start_options.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kestrel::app::files {

// Compares whole arguments, so `--help` counts anywhere after the program name, while a combined
// form such as `-hv` does not.
bool AsksForHelpOrVersion(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    for (const char* option : {"-h", "--help", "-?", "--help-all", "-v", "--version"}) {
      if (std::strcmp(argv[i], option) == 0) return true;
    }
  }
  return false;
}

std::optional<QString> ReadStartOptions(const QCoreApplication& application) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Edits a knowledge base: a tree of folders and topics, each with three rich-text pages."));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addPositionalArgument(QStringLiteral("file"),
                               QStringLiteral("The knowledge base to open (its .dat file)."),
                               QStringLiteral("[file]"));
  // Help, version and unknown options end the program inside process(); the code below sees an
  // accepted command line.
  parser.process(application);
  const QStringList files = parser.positionalArguments();
  // The declared positional argument only feeds the help text: the parser takes surplus files
  // without complaint, so they are counted here.
  if (files.size() > 1) {
    // As the parser ends the program on an unknown option.
    std::fputs("Only one knowledge base can be opened at a time.\n", stderr);
    std::exit(1);
  }
  if (files.isEmpty()) return std::nullopt;
  return files.front();
}

bool AsksForPdfExport(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--export-pdf") == 0) return true;
  }
  return false;
}

TPdfExportOptions ReadPdfExportOptions(const QCoreApplication& application) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Writes the topic tree of a knowledge base, or the subtree of one topic, as one PDF "
                     "document: the topics "
                     "in tree order under headings, with bookmarks following the tree. Needs no display."));
  parser.addHelpOption();
  // AsksForPdfExport() looks for this flag in argv itself, yet it must be declared here too, or
  // process() would reject it as unknown.
  const QCommandLineOption export_pdf(QStringLiteral("export-pdf"), QStringLiteral("Write a PDF document."));
  const QCommandLineOption subtree(QStringLiteral("subtree"),
                                   QStringLiteral("Only the topic with this ID and those below it."),
                                   QStringLiteral("ID"));
  parser.addOption(export_pdf);
  parser.addOption(subtree);
  parser.addPositionalArgument(QStringLiteral("KB"), QStringLiteral("The knowledge base (its .dat file)."));
  parser.addPositionalArgument(QStringLiteral("OUT.pdf"), QStringLiteral("The PDF file to write."));
  parser.process(application);
  const QStringList files = parser.positionalArguments();
  // Does not return: the indexing of `files` below relies on the program having ended unless there
  // are exactly two.
  const auto refuse = [](const char* message) {
    std::fputs(message, stderr);
    std::exit(2);
  };
  if (files.size() != 2)
    refuse("kestrel --export-pdf takes the knowledge base and the PDF file: KB OUT.pdf\n");
  TPdfExportOptions options{files[0], files[1], std::nullopt};
  if (parser.isSet(subtree)) {
    // toInt() clears the flag for text that is no number or does not fit an int: `12` gives 12,
    // `12a` is refused.
    bool whole = false;
    const int id = parser.value(subtree).toInt(&whole);
    if (!whole) refuse("--subtree takes the ID of a topic, a whole number.\n");
    options.subtree = id;
  }
  return options;
}

}  // namespace kestrel::app::files
