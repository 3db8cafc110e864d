// TMemoBinding: binds a page editor to a memo field of the data source's
// table. The editor shows the field of the current record and reloads when
// the record changes; the first change typed puts the record into edit mode
// (and writes the text, so that the record counts as changed); the text is
// written into the field again when the record is about to be posted.
// While the table is closed (or lacks the field), and when the field's text
// cannot be loaded, the editor is read-only: nothing stored is overwritten.
#pragma once

#include <QObject>
#include <string>

#include "app/data_source.h"

namespace kestrel::richbar {
class TRichEdit;
}

namespace kestrel::app {

class TErrorHandler;

class TMemoBinding : public QObject {
  Q_OBJECT

 public:
  TMemoBinding(TDataSource& source, richbar::TRichEdit& editor, std::string field_name,
               TErrorHandler& errors);

  // Whether the editor holds text not yet written into the record.
  bool Pending() const { return pending_; }

 private:
  engine::TField* Field() const;
  void Load();
  // The record may have changed: reload unless our own change is pending.
  void RecordMayHaveChanged();
  void EditorChanged();
  // Writes the editor's text into the field (the table in Edit or Insert).
  void WriteField();
  // Before Post: the pending text goes into the record.
  void WriteText();

  TDataSource& source_;
  richbar::TRichEdit& editor_;
  std::string field_name_;
  TErrorHandler& errors_;
  bool loading_ = false;
  bool pending_ = false;
};

}  // namespace kestrel::app
