// TTutorPage: the "Tutor" page of the main window. Its editor is not bound to
// the table: the page loads the `Content` memo of the current record into the
// editor and stores the editor's text back, packed from 1000 bytes on (see
// schema/tutor_content.h for the stored form), with today's date in
// `Modified`. The status bar shows the sizes; its gauge follows the window's
// zipper (the window routes the zipper's events to it).
//
// Invariants:
//   1. The editor holds the text of at most one record, `LoadedId()`. Typed
//      text is stored into that record, even when another record has become
//      current since, and never into any other.
//   2. The editor is writable only while it holds a record's text that could
//      be read: with nothing open, an empty table or a damaged value there is
//      nowhere to store typing, and a damaged value is kept as it is.
//   3. A modified text is never replaced or dropped: a failed store, for
//      whatever reason (app/pages/held_text.h), leaves it in the editor, modified,
//      says why above the editor, and the next store tries again (when the
//      user moves on, or RetryHeld on the window's idle check). When its
//      record was deleted elsewhere the user chooses a new topic in the same
//      place or the clipboard. Only closing the table forgets it, and the
//      window stores pending edits before it closes the table.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>

#include "app/pages/held_text.h"

class QTabWidget;
class QWidget;

namespace kestrel::content {
class TZipper;
}
namespace kestrel::engine {
class TEngineTable;
}
namespace kestrel::richbar::dialogs {
class TDialogs;
}  // namespace kestrel::richbar::dialogs

namespace kestrel::richbar::richedit {
class TRichEdit;
}  // namespace kestrel::richbar::richedit

namespace kestrel::app::chrome {
class TErrorHandler;
class TStatusPanels;
}  // namespace kestrel::app::chrome

namespace kestrel::app::data {
class TDataSource;
}  // namespace kestrel::app::data

namespace kestrel::app::pages {

// Links that begin with these characters (compared case-sensitively) belong
// to the knowledge base's own web site and are not opened.
inline constexpr char kReservedLinkPrefixText[] = "www.kestrel";
inline constexpr int kReservedLinkPrefixLength = 11;
static_assert(sizeof(kReservedLinkPrefixText) - 1 == kReservedLinkPrefixLength);
inline const QString kReservedLinkPrefix = QString::fromLatin1(kReservedLinkPrefixText);

// Texts of the size panels while no text is shown.
inline const QString kBlankSizePanel = QString(14, QLatin1Char(' '));
inline const QString kBlankZippedPanel = QString(12, QLatin1Char(' '));

struct TTutorPageParts {
  data::TDataSource& source;
  richbar::richedit::TRichEdit& editor;
  QTabWidget& pages;
  QWidget& tutor_sheet;
  chrome::TStatusPanels& panels;
  content::TZipper& zipper;
  chrome::TErrorHandler& errors;
  richbar::dialogs::TDialogs& dialogs;
  TPageNotice& notice;
};

class TTutorPage : public QObject {
  Q_OBJECT

 public:
  // Lives as long as the editor (its child).
  explicit TTutorPage(const TTutorPageParts& parts);

  // Loads the current record's text, or marks the page for reloading while
  // Collapse All runs or another page is shown. Errors are shown.
  void Load();
  // Stores a modified text into the record it was loaded from. False when
  // that failed (the error has been shown); the text then stays modified.
  bool Save();
  // The idle check: tries a held text again when due (see THeldText),
  // without a message box; once stored, the current record is loaded.
  // `changes` is the table's ForeignChanges now.
  void RetryHeld(uint32_t changes);
  bool Held() const { return held_.Held(); }
  // After the views read the table anew: an unmodified page whose record
  // got another text elsewhere shows the new one.
  void ReloadIfChangedElsewhere();

  void TreeChanging();
  void TreeChange();
  // The page control changed its page: first the page that was left, then the new one.
  void PagesChanging();
  void PagesChange();

  void OpenLink(const QString& link);

  bool Modified() const;
  bool ReloadPending() const { return reload_pending_; }
  void SetReloadPending(bool on) { reload_pending_ = on; }
  bool CollapsingAll() const { return collapsing_all_; }
  void SetCollapsingAll(bool on) { collapsing_all_ = on; }
  std::optional<int32_t> LoadedId() const { return loaded_id_; }

  // The gauge of the status bar, from the zipper's events: a step of the
  // packing or unpacking, and its end (back to 0). The gauge repaints at
  // once only when the work has run for kWatchedProgressMs: the steps of a
  // quick unpacking, each painted, would cost more than the unpacking, and
  // no one could see them; the window paints the last value next time.
  static constexpr int kWatchedProgressMs = 100;
  void ShowProgress(int percent);
  void EndProgress();

 private:
  bool TutorShown() const;
  void SetGauge(int percent);
  void ShowNothing(bool writable);
  void LoadCurrent();
  void Store();
  // Content and Modified of the record in Edit or Insert from the editor's
  // text; returns the Content stored.
  std::string WriteContent();
  void OfferToReplaceTheirs();
  // A store failed: the text is held, the user told why (asked: at the
  // user's own move, which may show a message box).
  void StoreFailed(const std::exception& error, bool asked);
  void OfferGone();
  void Released();
  uint32_t CounterNow() const;
  void TableOpenedOrClosed();

  engine::TEngineTable& table_;
  richbar::richedit::TRichEdit& editor_;
  QTabWidget& pages_;
  QWidget& tutor_sheet_;
  chrome::TStatusPanels& panels_;
  content::TZipper& zipper_;
  chrome::TErrorHandler& errors_;
  richbar::dialogs::TDialogs& dialogs_;
  TPageNotice& notice_;
  std::optional<int32_t> loaded_id_;
  // Where the loaded record was, for a new topic when it is deleted elsewhere.
  TRecordPlace loaded_place_;
  // Content as loaded or last stored: a store finding another one asks first.
  std::string loaded_content_;
  bool replacing_ = false;
  THeldText held_;
  bool reload_pending_ = false;
  bool collapsing_all_ = false;
  bool tutor_was_shown_ = false;
  // Storing moves the cursor; a view reacting to that must not store again.
  bool storing_ = false;
  // Since the first step of the packing or unpacking under way.
  QElapsedTimer progress_since_;
};

}  // namespace kestrel::app::pages
