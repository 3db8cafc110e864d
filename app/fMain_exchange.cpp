// The main window's update exchange: export the records marked new into the
// day's update table of the current directory, import another table of the
// topic schema. The work is done by schema/update_exchange on TopicTable and
// ExchangeTable; it leaves TopicTable browsing on Parent;Sequence without a
// filter and ExchangeTable closed, also after a failure, and the failure
// reaches the error handler. Reopening TopicTable makes the views read it anew.
// An import ends with its report: the counts, the replaced records that look
// like another topic, and the table that keeps what it replaced.
#include "app/fMain.h"
#include "app/files/import_report.h"
#include "app/files/kb_file_name.h"
#include "schema/update_exchange.h"

namespace kestrel::app {

void TForm1::btnExportClick() {
  if (!StorePendingEdits()) return;
  schema::ExportNewRecords(topic_table_, exchange_table_, std::string(), session_);
}

void TForm1::btnImportClick() {
  const std::optional<QString> chosen = AskKnowledgeBaseToOpen();
  if (!chosen) return;
  if (!StorePendingEdits()) return;
  const files::TKbFileName name = files::SplitKbFileName(*chosen);
  const schema::TImportResult result =
      schema::ImportRecords(topic_table_, exchange_table_, name.directory, name.table_name);
  files::TImportReport report(QString::fromStdString(schema::ImportReport(result)), this);
  dialogs_.ShowModal(report);
}

}  // namespace kestrel::app
