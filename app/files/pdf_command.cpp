/*
 * Runs one export from the command line to an exit code: options are read, the engine session is
 * started, the table is opened and its topics go to the PDF. The session encloses all use of the
 * table, which is local to Export() and so is destroyed before the session ends, also when an
 * exception leaves it.
 */
#include "app/files/pdf_command.h"

#include <QGuiApplication>
#include <cstdio>
#include <exception>
#include <new>

#include "app/files/kb_file_name.h"
#include "app/files/pdf_export.h"
#include "app/files/start_options.h"
#include "engine/EngineTable.h"
#include "engine/access/file_session.h"

namespace kestrel::app::files {
namespace {

int Export(const TPdfExportOptions& options) {
  const TKbFileName name = SplitKbFileName(options.knowledge_base);
  engine::TEngineTable table;
  table.SetDatabaseName(name.directory);
  table.SetTableName(name.table_name);
  table.SetReadOnly(true);
  table.Open();
  exporting::TTopicSource source(table, options.subtree);
  const exporting::TExportReport report = ExportPdf(source, options.output);
  table.Close();
  for (const std::string& problem : report.problems) std::fprintf(stderr, "%s\n", problem.c_str());
  std::printf("%zu %s written to %s\n", report.topics, report.topics == 1 ? "topic" : "topics",
              options.output.toLocal8Bit().constData());
  // Unread pages give 1 although the PDF was written with the rest.
  return report.problems.empty() ? 0 : 1;
}

}  // namespace

int RunPdfExport(int argc, char** argv) {
  // No display is needed: the offscreen platform lays text out as well.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt picks its platform while this object is constructed, so the variable has to be set before.
  QGuiApplication application(argc, argv);
  const TPdfExportOptions options = ReadPdfExportOptions(application);
  engine::TFileSession::Start();
  // Stays 1 when a handler below catches an error; both handlers go on to End().
  int result = 1;
  try {
    result = Export(options);
  } catch (const std::bad_alloc&) {
    std::fputs("There is not enough memory for the export.\n", stderr);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
  }
  engine::TFileSession::End();
  return result;
}

}  // namespace kestrel::app::files
