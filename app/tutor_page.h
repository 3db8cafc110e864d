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
//   3. A modified text is never replaced or dropped while its record is in
//      the open table: a failed store leaves it in the editor, modified, and
//      the next store tries again. Closing the table forgets it.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>

class QTabWidget;
class QWidget;

namespace kestrel::content {
class TZipper;
}
namespace kestrel::engine {
class TEngineTable;
}
namespace kestrel::richbar {
class TDialogs;
class TRichEdit;
}  // namespace kestrel::richbar

namespace kestrel::app {

class TDataSource;
class TErrorHandler;
class TStatusPanels;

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
  TDataSource& source;
  richbar::TRichEdit& editor;
  QTabWidget& pages;
  QWidget& tutor_sheet;
  TStatusPanels& panels;
  content::TZipper& zipper;
  TErrorHandler& errors;
  richbar::TDialogs& dialogs;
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

  // The gauge of the status bar, from the zipper's events.
  void ShowProgress(int percent);

 private:
  bool TutorShown() const;
  void ShowNothing(bool writable);
  void LoadCurrent();
  void Store();
  void WriteCurrent();
  void TableOpenedOrClosed();

  engine::TEngineTable& table_;
  richbar::TRichEdit& editor_;
  QTabWidget& pages_;
  QWidget& tutor_sheet_;
  TStatusPanels& panels_;
  content::TZipper& zipper_;
  TErrorHandler& errors_;
  richbar::TDialogs& dialogs_;
  std::optional<int32_t> loaded_id_;
  bool reload_pending_ = false;
  bool collapsing_all_ = false;
  bool tutor_was_shown_ = false;
  // Storing moves the cursor; a view reacting to that must not store again.
  bool storing_ = false;
};

}  // namespace kestrel::app
