// What a page does with typed text that could not be stored: it keeps it.
//
// Every store of a page's text (the Tutor page's Content, the Example and
// Notes memos) goes into the record the text was loaded from, by its ID.
// When that fails, for whatever reason, the text stays in the editor and a
// THeldText says why, in words shown above the editor (TPageNotice):
//
//   problem   cause                                     what happens next
//   kLocked   another user holds the record (10258)     stored when it is free
//   kGone     the record was deleted elsewhere (8710,   the user is offered a new
//             or its ID is no longer found)             topic in the same place or
//                                                       the clipboard
//   kChanged  another user stored another text into     the user chooses: theirs
//             the same field since this one was loaded  kept and this one on the
//                                                       clipboard, or this one stored
//   kFailed   anything else (a full disk, a write       stored at the next try
//             error, a read-only file)
//
// A held text is tried again when the user moves on (another node, another
// page) and on the window's idle check: there at once when the knowledge
// base changed since the failed try (a holder that posts releases its lock
// and so changes the table's ForeignChanges), otherwise every kRetryQuietMs, so that the
// engine's lock retries (about 1.5 seconds each) do not freeze the window
// every second.
#pragma once

#include <QElapsedTimer>
#include <QLabel>
#include <QString>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace kestrel::engine {
class TEngineTable;
}
namespace kestrel::richbar::dialogs {
class TDialogs;
}  // namespace kestrel::richbar::dialogs

class QTextDocument;

namespace kestrel::app::pages {

// The record a text belongs to, as it was when the text was loaded.
struct TRecordPlace {
  int32_t id = 0;
  std::optional<int32_t> parent;
  std::string caption;
};

enum class TStoreProblem { kLocked, kGone, kChanged, kFailed };

// The record of a text to store is no longer in the knowledge base.
class ERecordGone : public std::runtime_error {
 public:
  explicit ERecordGone(int32_t id);
};

// The field a text is to be stored into holds another text than the one
// the page loaded: someone else stored theirs meanwhile.
class EChangedElsewhere : public std::runtime_error {
 public:
  EChangedElsewhere();
};

TStoreProblem ProblemOf(const std::exception& error);

class THeldText {
 public:
  static constexpr qint64 kRetryQuietMs = 10000;

  bool Held() const { return held_; }
  TStoreProblem Problem() const { return problem_; }
  // A store failed with `error`; `changes` is the table's ForeignChanges
  // at that moment.
  void Hold(const std::exception& error, uint32_t changes);
  void Release() { held_ = false; }
  // Whether the idle check should try again.
  bool RetryDue(uint32_t changes) const;
  // Why the text of the topic `caption` is kept, for the page's notice;
  // empty when nothing is held.
  QString Notice(const std::string& caption) const;

 private:
  bool held_ = false;
  TStoreProblem problem_ = TStoreProblem::kFailed;
  QString message_;
  uint32_t changes_ = 0;
  QElapsedTimer since_;
};

// The line above a page's editor that says why its text is kept; hidden
// while there is nothing to say.
class TPageNotice : public QLabel {
  Q_OBJECT

 public:
  explicit TPageNotice(QWidget* parent = nullptr);
  void Say(const QString& text);
};

// Runs `write` on the record `id` in Edit and posts it. When another record
// is current, `id` is made current for the while and the current record is
// current again afterwards; then a failure cancels the change. ERecordGone
// when no record has that ID. Failures propagate.
void StoreIntoRecord(engine::TEngineTable& table, int32_t id, const std::function<void()>& write);

// Appends a new topic at `place` (its Parent and caption, a new ID by the
// new-key rule), runs `write` on it and posts it; the current record is
// current again afterwards. Returns the new ID.
int32_t StoreAsNewTopic(engine::TEngineTable& table, const TRecordPlace& place,
                        const std::function<void()>& write);

// The question for a text whose field another user changed meanwhile: true
// when the user wants theirs replaced by this text; otherwise `document` has
// been put on the clipboard.
bool OfferToReplace(richbar::dialogs::TDialogs& dialogs, QWidget* parent, const TRecordPlace& place,
                    const QString& page_name, const QTextDocument& document);

// The question for a text whose record was deleted elsewhere: true when the
// user wants it stored as a new topic; otherwise `document` has been put on
// the clipboard (as rich and as plain text).
bool OfferAsNewTopic(richbar::dialogs::TDialogs& dialogs, QWidget* parent, const TRecordPlace& place,
                     const QString& page_name, const QTextDocument& document);

}  // namespace kestrel::app::pages
