// TMemoBinding: binds a page editor to a memo field of the data source's
// table. The editor shows the field of the current record and reloads when
// the record changes; the first change typed puts the record into edit mode
// (and writes the text, so that the record counts as changed); the text is
// written into the field again when the record is about to be posted.
// While the table is closed (or lacks the field), and when the field's text
// cannot be loaded, the editor is read-only: nothing stored is overwritten.
//
// Typed text is never dropped. When the record cannot be put into edit mode
// (another user holds it, it was deleted elsewhere, any engine failure) the
// text stays in the editor, held for its record (app/pages/held_text.h), and the
// notice above the editor says why; the editor keeps showing it while other
// records become current, and it is stored into its own record by the next
// try: when the user moves to another record, or RetryHeld on the window's
// idle check. Once stored, the editor shows the current record again. A
// text that someone else stored into the field since it was loaded is never
// overwritten unasked: the user keeps theirs (the own text goes to the
// clipboard) or replaces it.
#pragma once

#include <QObject>
#include <string>

#include "app/data/data_source.h"
#include "app/pages/held_text.h"

namespace kestrel::richbar::dialogs {
class TDialogs;
}  // namespace kestrel::richbar::dialogs

namespace kestrel::richbar::richedit {
class TRichEdit;
}  // namespace kestrel::richbar::richedit

namespace kestrel::app::chrome {
class TErrorHandler;
}  // namespace kestrel::app::chrome

namespace kestrel::app::pages {

class TMemoBinding : public QObject {
  Q_OBJECT

 public:
  TMemoBinding(data::TDataSource& source, richbar::richedit::TRichEdit& editor, std::string field_name,
               chrome::TErrorHandler& errors, richbar::dialogs::TDialogs& dialogs, TPageNotice& notice);

  // Whether the editor holds text not yet written into the record.
  bool Pending() const { return pending_; }
  // Whether that text could not be stored so far.
  bool Held() const { return held_.Held(); }
  // Tries a held text again when due (`changes`: the table's
  // ForeignChanges now; see THeldText); `asked` at the user's own move.
  // Returns whether no text is held afterwards.
  bool RetryHeld(uint32_t changes, bool asked = false);
  // How often the editor was given the field's text so far.
  int Loads() const { return loads_; }

 private:
  engine::TField* Field() const;
  void Load();
  // The record may have changed: reload unless our own change is pending.
  void RecordMayHaveChanged();
  // Whether the record or its stored value may differ from the loaded ones.
  bool LoadDue();
  void EditorChanged();
  // Writes the editor's text into the field (the table in Edit or Insert).
  void WriteField();
  // Before Post: the pending text goes into the record.
  void WriteText();
  void StoreHeld();
  void HoldText(const std::exception& error);
  void OfferGone();
  void OfferToReplaceTheirs();
  void Release();
  QString PageName() const;
  uint32_t CounterNow() const;

  data::TDataSource& source_;
  richbar::richedit::TRichEdit& editor_;
  std::string field_name_;
  chrome::TErrorHandler& errors_;
  richbar::dialogs::TDialogs& dialogs_;
  TPageNotice& notice_;
  bool loading_ = false;
  bool pending_ = false;
  // The record the editor's text was loaded from.
  TRecordPlace loaded_place_;
  bool loaded_record_ = false;
  THeldText held_;
  bool retry_queued_ = false;
  // The field's value as loaded: a store finding another one asks first.
  std::string loaded_text_;
  // The value the editor shows unmodified: the one loaded, or our own text
  // as it went into the record at its post.
  std::string shown_text_;
  int loads_ = 0;
  // The table's change counters at the load, and whether the field was
  // written since (a Cancel takes the written text back unannounced).
  uint32_t loaded_own_changes_ = 0;
  uint32_t loaded_foreign_changes_ = 0;
  bool written_ = false;
  bool replacing_ = false;
};

}  // namespace kestrel::app::pages
