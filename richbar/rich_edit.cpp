#include "richbar/rich_edit.h"

#include <QPrinter>

// Placeholder until the RTF reader and writer are in: streams are plain text.
namespace kestrel::richbar {

TRichEdit::TRichEdit(QWidget* parent) : QTextEdit(parent) {}

void TRichEdit::LoadFromStream(std::string_view bytes) {
  setPlainText(QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

std::string TRichEdit::SaveToStream() const { return toPlainText().toStdString(); }

void TRichEdit::Print(QPrinter& printer, const QString& job_name) {
  printer.setDocName(job_name);
  document()->print(&printer);
}

}  // namespace kestrel::richbar
