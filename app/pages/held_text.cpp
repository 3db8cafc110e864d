/*
 * Stores a page's text into a given record or a new one, and keeps track of a text that could not
 * be stored. StoreIntoRecord and StoreAsNewTopic let the caller's `write` fill the record, post it
 * and return to the record that was current; failures leave them as exceptions. THeldText
 * classifies such an exception through ProblemOf, words the notice and tells when another try is
 * due. The two Offer functions only ask the user and fill the clipboard; storing after a yes is
 * left to the caller.
 */
#include "app/pages/held_text.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTextDocument>

#include "app/chrome/error_handler.h"
#include "engine/EngineTable.h"
#include "engine/controls_disabled.h"
#include "engine/errors/engine_error.h"
#include "engine/errors/error_codes.h"
#include "richbar/dialogs/dialogs.h"
#include "schema/topic_schema.h"
#include "schema/topic_tree_reading.h"

namespace kestrel::app::pages {
namespace {

const std::string kIdField(schema::kFieldId);

// An empty table still has a current record while a new one is being inserted, so Insert counts.
// No value means that there is no record or that its ID is not set yet.
std::optional<int32_t> CurrentId(const engine::TEngineTable& table) {
  if (table.IsEmpty() && table.State() != engine::TTableState::Insert) return std::nullopt;
  const engine::TField& id = table.FieldByName(schema::kFieldId);
  if (id.IsNull()) return std::nullopt;
  return id.AsInteger();
}

// Remembers the current record and makes it current again.
class TCurrentRecord {
 public:
  explicit TCurrentRecord(engine::TEngineTable& table)
      : table_(table), id_(CurrentId(table)), position_(table.RecNo()) {}
  // The ID is preferred to the record number; the number serves only when there was no ID to
  // search for, and 0 leaves the table where it is.
  void Restore() {
    if (id_) {
      table_.Locate(kIdField, engine::TValue::Integer(*id_), 0);
    } else if (position_ > 0) {
      table_.SetRecNo(position_);
    }
  }
  // After a failure: the failure that propagates is the one to report.
  void RestoreQuietly() noexcept {
    try {
      Restore();
    } catch (const std::exception&) {
    }
  }

 private:
  engine::TEngineTable& table_;
  std::optional<int32_t> id_;
  uint32_t position_;
};

void CancelChange(engine::TEngineTable& table) noexcept {
  try {
    if (table.Active() && table.State() != engine::TTableState::Browse) table.Cancel();
  } catch (const std::exception&) {
  }
}

}  // namespace

ERecordGone::ERecordGone(int32_t id)
    : std::runtime_error("The record with ID " + std::to_string(id) +
                         " is no longer in the knowledge base.") {}

EChangedElsewhere::EChangedElsewhere()
    : std::runtime_error("The text was changed in another window since it was loaded.") {}

// The two exception types of this unit are tested first; engine errors are then told apart by
// code, and any other code or type ends as kFailed. A deleted record thus gives kGone whether the
// search missed it or the engine reported it.
TStoreProblem ProblemOf(const std::exception& error) {
  if (dynamic_cast<const ERecordGone*>(&error) != nullptr) return TStoreProblem::kGone;
  if (dynamic_cast<const EChangedElsewhere*>(&error) != nullptr) return TStoreProblem::kChanged;
  if (const auto* engine_error = dynamic_cast<const engine::EEngineError*>(&error)) {
    if (engine_error->Code() == engine::kErrRecordLocked) return TStoreProblem::kLocked;
    if (engine_error->Code() == engine::kErrRecordNotFound) return TStoreProblem::kGone;
  }
  return TStoreProblem::kFailed;
}

// Each call overwrites the previous failure and restarts the clock, so the quiet time runs from
// the latest try.
void THeldText::Hold(const std::exception& error, uint32_t changes) {
  held_ = true;
  problem_ = ProblemOf(error);
  message_ = QString::fromStdString(error.what());
  changes_ = changes;
  since_.start();
}

// Any difference in the counter counts, not just a rise. Held at 7, a call with 8 is due at once;
// a call with 7 is due only after 10000 ms.
bool THeldText::RetryDue(uint32_t changes) const {
  return held_ && (changes != changes_ || since_.hasExpired(kRetryQuietMs));
}

QString THeldText::Notice(const std::string& caption) const {
  if (!held_) return {};
  const QString topic = QString::fromStdString(caption);
  switch (problem_) {
    case TStoreProblem::kLocked:
      return QStringLiteral(
                 "The topic \"%1\" is being edited in another window; your text is kept and stored when it "
                 "is free.")
          .arg(topic);
    case TStoreProblem::kGone:
      return QStringLiteral("The topic \"%1\" is no longer in the knowledge base; your text is kept.")
          .arg(topic);
    case TStoreProblem::kChanged:
      return QStringLiteral("The text of \"%1\" was changed in another window; your text is kept.")
          .arg(topic);
    case TStoreProblem::kFailed:
      break;
  }
  // Both strings go in through one arg call, which replaces them in a single pass: a caption that
  // itself contains "%2" is shown as it is and does not take in the message.
  return QStringLiteral(
             "Your text for \"%1\" could not be stored (%2); it is kept and stored at the next try.")
      .arg(topic, message_);
}

TPageNotice::TPageNotice(QWidget* parent) : QLabel(parent) {
  setWordWrap(true);
  setContentsMargins(6, 3, 6, 3);
  // A label does not paint its palette's Window colour unless auto-fill is on. The text colour is
  // set as well, so that a dark desktop theme does not leave pale text on the pale yellow.
  setAutoFillBackground(true);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, QColor(255, 244, 196));
  colours.setColor(QPalette::WindowText, Qt::black);
  setPalette(colours);
  hide();
}

void TPageNotice::Say(const QString& text) {
  setText(text);
  setVisible(!text.isEmpty());
}

void StoreIntoRecord(engine::TEngineTable& table, int32_t id, const std::function<void()>& write) {
  if (CurrentId(table) == id) {
    // A change of the same record pending already (another page's, the
    // root of a new knowledge base) is posted with it; a failure leaves it
    // pending for the next post rather than cancelling someone else's typing.
    table.Edit();
    write();
    table.Post();
    return;
  }
  // Locate posts a pending change of the current record first, as every move does.
  engine::TControlsDisabled disabled(table);
  TCurrentRecord current(table);
  if (!table.Locate(kIdField, engine::TValue::Integer(id), 0)) {
    current.RestoreQuietly();
    throw ERecordGone(id);
  }
  try {
    table.Edit();
    write();
    table.Post();
  } catch (...) {
    // Cancel has to come before the restore: Locate posts a pending change, so going back first
    // would store the half-written record.
    CancelChange(table);
    current.RestoreQuietly();
    throw;
  }
  current.Restore();
}

int32_t StoreAsNewTopic(engine::TEngineTable& table, const TRecordPlace& place,
                        const std::function<void()>& write) {
  engine::TControlsDisabled disabled(table);
  TCurrentRecord current(table);
  const schema::TTopicNodeList no_nodes;
  int32_t id = 0;
  try {
    table.Append();
    if (place.parent) {
      table.FieldByName(schema::kFieldParent).SetAsInteger(*place.parent);
    } else {
      table.FieldByName(schema::kFieldParent).SetAsInteger(schema::kRootValue);
    }
    table.FieldByName(schema::kFieldTopic)
        .SetAsString(place.caption.empty() ? std::string(" ") : place.caption);
    table.FieldByName(schema::kFieldId).SetAsInteger(schema::NewTopicKey(table, no_nodes));
    write();
    // The ID handed back to the caller is taken from the post, not from the key set above.
    id = schema::PostNewTopic(table, no_nodes, [](int32_t) {});
  } catch (...) {
    CancelChange(table);
    current.RestoreQuietly();
    throw;
  }
  current.Restore();
  return id;
}

namespace {

// The clipboard takes ownership of the QMimeData, so it is not deleted here. The HTML keeps the
// formatting for programs that read it; the plain text serves the rest.
void CopyToClipboard(const QTextDocument& document) {
  auto* data = new QMimeData();
  data->setHtml(document.toHtml());
  data->setText(document.toPlainText());
  QGuiApplication::clipboard()->setMimeData(data);
}

}  // namespace

bool OfferToReplace(richbar::dialogs::TDialogs& dialogs, QWidget* parent, const TRecordPlace& place,
                    const QString& page_name, const QTextDocument& document) {
  const QString question =
      QStringLiteral(
          "The %2 text of \"%1\" was changed in another window while you typed.\n\n"
          "Store your text in its place? (No keeps the other text and copies yours to the clipboard.)")
          .arg(QString::fromStdString(place.caption), page_name);
  if (dialogs.Message(parent, QMessageBox::Question, chrome::kApplicationTitle, question,
                      QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes) {
    return true;
  }
  // Any answer but Yes copies the text before returning false, so the caller can then reload the
  // editor without losing it.
  CopyToClipboard(document);
  return false;
}

bool OfferAsNewTopic(richbar::dialogs::TDialogs& dialogs, QWidget* parent, const TRecordPlace& place,
                     const QString& page_name, const QTextDocument& document) {
  const QString caption = QString::fromStdString(place.caption);
  const QString question =
      QStringLiteral(
          "The topic \"%1\" is no longer in the knowledge base, but your %2 text for it is kept.\n\n"
          "Store it as a new topic \"%1\" in the same place? (No copies it to the clipboard.)")
          .arg(caption, page_name);
  if (dialogs.Message(parent, QMessageBox::Question, chrome::kApplicationTitle, question,
                      QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes) {
    return true;
  }
  CopyToClipboard(document);
  return false;
}

}  // namespace kestrel::app::pages
