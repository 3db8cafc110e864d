#include "app/pages/memo_binding.h"

#include <QTimer>

#include "app/chrome/error_handler.h"
#include "engine/field.h"
#include "richbar/richedit/rich_edit.h"
#include "schema/topic_schema.h"

namespace kestrel::app::pages {
namespace {

bool Editing(const engine::TEngineTable& table) {
  const engine::TTableState state = table.State();
  return state == engine::TTableState::Edit || state == engine::TTableState::Insert;
}

}  // namespace

TMemoBinding::TMemoBinding(data::TDataSource& source, richbar::richedit::TRichEdit& editor,
                           std::string field_name, chrome::TErrorHandler& errors,
                           richbar::dialogs::TDialogs& dialogs, TPageNotice& notice)
    : QObject(&editor),
      source_(source),
      editor_(editor),
      field_name_(std::move(field_name)),
      errors_(errors),
      dialogs_(dialogs),
      notice_(notice) {
  // Closing the table forgets a held text: the window stores pending edits before it closes it.
  connect(&source_, &data::TDataSource::OnActiveChanged, this, [this] {
    Release();
    Load();
  });
  connect(&source_, &data::TDataSource::OnDataSetChanged, this, &TMemoBinding::RecordMayHaveChanged);
  connect(&source_, &data::TDataSource::OnRecordMoved, this, &TMemoBinding::RecordMayHaveChanged);
  connect(&source_, &data::TDataSource::OnStateChanged, this, &TMemoBinding::RecordMayHaveChanged);
  connect(&source_, &data::TDataSource::OnAboutToPost, this, &TMemoBinding::WriteText);
  connect(&source_, &data::TDataSource::OnFieldChanged, this, [this](engine::TField* field) {
    if (field == Field() && !pending_ && !loading_) Load();
  });
  // textChanged, not the document's signals: loading may give the editor a new document.
  connect(&editor_, &QTextEdit::textChanged, this, &TMemoBinding::EditorChanged);
  Load();
}

engine::TField* TMemoBinding::Field() const {
  const engine::TEngineTable& table = source_.Table();
  return table.Active() ? table.FindField(field_name_) : nullptr;
}

QString TMemoBinding::PageName() const { return QString::fromStdString(field_name_); }

uint32_t TMemoBinding::CounterNow() const {
  try {
    return source_.Table().ForeignChanges();
  } catch (const std::exception&) {
    return 0;
  }
}

void TMemoBinding::Load() {
  loading_ = true;
  pending_ = false;
  engine::TField* field = Field();
  const engine::TEngineTable& table = source_.Table();
  const bool had_record = loaded_record_;
  const int32_t had_id = loaded_place_.id;
  // What the editor shows is exactly the loaded text.
  const bool untouched = !editor_.isReadOnly() && !editor_.document()->isModified();
  loaded_record_ = false;
  written_ = false;
  loaded_own_changes_ = table.OwnChanges();
  loaded_foreign_changes_ = CounterNow();
  const bool ok = errors_.Run([&] {
    if (field == nullptr) {
      editor_.clear();
      return;
    }
    const std::string text = field->AsString();
    const engine::TField& id = table.FieldByName(schema::kFieldId);
    if ((!table.IsEmpty() || table.State() == engine::TTableState::Insert) && !id.IsNull()) {
      const engine::TField& parent = table.FieldByName(schema::kFieldParent);
      loaded_place_ =
          TRecordPlace{.id = id.AsInteger(),
                       .parent = parent.IsNull() ? std::nullopt : std::optional<int32_t>(parent.AsInteger()),
                       .caption = table.FieldByName(schema::kFieldTopic).AsString()};
      loaded_record_ = true;
    }
    loaded_text_ = text;
    // The text the editor shows of the same record again (the views read the
    // table anew after a post, ours or someone else's): the caret and the
    // scroll position stay.
    if (untouched && had_record && loaded_record_ && had_id == loaded_place_.id && text == shown_text_)
      return;
    shown_text_ = text;
    ++loads_;
    editor_.LoadFromStream(text);
  });
  // A text that cannot be shown is kept from being overwritten by typing.
  if (!ok) editor_.clear();
  editor_.setReadOnly(field == nullptr || !ok);
  editor_.document()->setModified(false);
  loading_ = false;
}

void TMemoBinding::RecordMayHaveChanged() {
  if (held_.Held()) {
    // The user moved on, or the table changed: the text is tried again
    // soon, outside the table's report.
    if (!retry_queued_) {
      retry_queued_ = true;
      QTimer::singleShot(0, this, [this] {
        retry_queued_ = false;
        RetryHeld(CounterNow(), true);
      });
    }
    return;
  }
  if (pending_ && Editing(source_.Table())) return;
  if (!LoadDue()) return;
  Load();
}

bool TMemoBinding::LoadDue() {
  engine::TEngineTable& table = source_.Table();
  if (!loaded_record_ || written_ || editor_.isReadOnly() || editor_.document()->isModified()) return true;
  if (!table.Active() || table.State() != engine::TTableState::Browse || table.IsEmpty()) return true;
  // The counters say whether anyone stored anything since the load; the
  // record's ID whether another record is current.
  if (table.OwnChanges() != loaded_own_changes_ || CounterNow() != loaded_foreign_changes_) return true;
  try {
    const engine::TField& id = table.FieldByName(schema::kFieldId);
    return id.IsNull() || id.AsInteger() != loaded_place_.id;
  } catch (const std::exception&) {
    // The load shows what went wrong.
    return true;
  }
}

void TMemoBinding::EditorChanged() {
  if (loading_ || pending_) return;
  if (Field() == nullptr) return;
  pending_ = true;
  // Edit re-reads the record and may announce it; our text must survive that.
  // The text is written at once as well: a record with no field written is
  // cancelled, not posted, by the next move, which would drop the typing.
  engine::TEngineTable& table = source_.Table();
  const bool browsing = table.State() == engine::TTableState::Browse;
  try {
    table.Edit();
    // Edit read the record anew under its lock: a text stored by someone
    // else since this one was loaded is not overwritten unasked.
    if (Field()->AsString() != loaded_text_) {
      if (browsing) table.Cancel();
      throw EChangedElsewhere();
    }
    WriteField();
  } catch (const std::exception& error) {
    HoldText(error);
  }
}

void TMemoBinding::HoldText(const std::exception& error) {
  const bool first = !held_.Held();
  held_.Hold(error, CounterNow());
  if (!loaded_record_) {
    // No record to store into (none was loaded): there is nothing to keep it for.
    errors_.Show(QString::fromStdString(error.what()));
    Release();
    Load();
    return;
  }
  if (held_.Problem() == TStoreProblem::kGone) {
    OfferGone();
    return;
  }
  if (held_.Problem() == TStoreProblem::kChanged) {
    OfferToReplaceTheirs();
    return;
  }
  notice_.Say(held_.Notice(loaded_place_.caption));
  // A lock is someone else's doing and passes by itself: the notice says
  // enough. Any other failure is shown once, as every failure is.
  if (held_.Problem() == TStoreProblem::kFailed && first) errors_.Show(QString::fromStdString(error.what()));
}

void TMemoBinding::OfferGone() {
  notice_.Say(held_.Notice(loaded_place_.caption));
  if (OfferAsNewTopic(dialogs_, editor_.window(), loaded_place_, PageName(), *editor_.document())) {
    try {
      loaded_place_.id = StoreAsNewTopic(source_.Table(), loaded_place_, [this] { WriteField(); });
    } catch (const std::exception& error) {
      held_.Hold(error, CounterNow());
      notice_.Say(held_.Notice(loaded_place_.caption));
      errors_.Show(QString::fromStdString(error.what()));
      return;
    }
  }
  // Stored as a new topic, or on the clipboard: the editor follows the current record again.
  Release();
  Load();
}

void TMemoBinding::OfferToReplaceTheirs() {
  notice_.Say(held_.Notice(loaded_place_.caption));
  if (OfferToReplace(dialogs_, editor_.window(), loaded_place_, PageName(), *editor_.document())) {
    replacing_ = true;
    try {
      StoreHeld();
    } catch (const std::exception& error) {
      replacing_ = false;
      HoldText(error);
      return;
    }
    replacing_ = false;
  }
  // Stored in place of theirs, or on the clipboard: the editor follows the current record again.
  Release();
  Load();
}

bool TMemoBinding::RetryHeld(uint32_t changes, bool asked) {
  if (!held_.Held()) return true;
  engine::TEngineTable& table = source_.Table();
  if (!table.Active()) return false;
  // The idle check waits for a pending change of someone else's to be posted.
  if (!asked && (Editing(table) || !held_.RetryDue(changes))) return false;
  try {
    StoreHeld();
  } catch (const std::exception& error) {
    HoldText(error);
    return !held_.Held();
  }
  Release();
  Load();
  return true;
}

void TMemoBinding::StoreHeld() {
  StoreIntoRecord(source_.Table(), loaded_place_.id, [this] {
    if (!replacing_ && Field()->AsString() != loaded_text_) throw EChangedElsewhere();
    WriteField();
  });
}

void TMemoBinding::Release() {
  held_.Release();
  notice_.Say({});
}

void TMemoBinding::WriteField() {
  engine::TField* field = Field();
  if (field == nullptr) return;
  loading_ = true;
  written_ = true;
  try {
    field->SetAsString(editor_.SaveToStream());
  } catch (...) {
    loading_ = false;
    throw;
  }
  loading_ = false;
}

void TMemoBinding::WriteText() {
  // A held text belongs to its own record, whichever record is posted now.
  if (!pending_ || held_.Held()) return;
  WriteField();
  if (const engine::TField* field = Field(); field != nullptr) shown_text_ = field->AsString();
  pending_ = false;
  editor_.document()->setModified(false);
}

}  // namespace kestrel::app::pages
