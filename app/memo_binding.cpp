#include "app/memo_binding.h"

#include "app/error_handler.h"
#include "engine/field.h"
#include "richbar/rich_edit.h"

namespace kestrel::app {

TMemoBinding::TMemoBinding(TDataSource& source, richbar::TRichEdit& editor, std::string field_name,
                           TErrorHandler& errors)
    : QObject(&editor),
      source_(source),
      editor_(editor),
      field_name_(std::move(field_name)),
      errors_(errors) {
  connect(&source_, &TDataSource::OnActiveChanged, this, &TMemoBinding::Load);
  connect(&source_, &TDataSource::OnDataSetChanged, this, &TMemoBinding::RecordMayHaveChanged);
  connect(&source_, &TDataSource::OnRecordMoved, this, &TMemoBinding::RecordMayHaveChanged);
  connect(&source_, &TDataSource::OnStateChanged, this, &TMemoBinding::RecordMayHaveChanged);
  connect(&source_, &TDataSource::OnAboutToPost, this, &TMemoBinding::WriteText);
  connect(&source_, &TDataSource::OnFieldChanged, this, [this](engine::TField* field) {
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

void TMemoBinding::Load() {
  loading_ = true;
  pending_ = false;
  engine::TField* field = Field();
  const bool ok = errors_.Run([&] {
    if (field == nullptr) {
      editor_.clear();
    } else {
      editor_.LoadFromStream(field->AsString());
    }
  });
  // A text that cannot be shown is kept from being overwritten by typing.
  if (!ok) editor_.clear();
  editor_.setReadOnly(field == nullptr || !ok);
  editor_.document()->setModified(false);
  loading_ = false;
}

void TMemoBinding::RecordMayHaveChanged() {
  const engine::TTableState state = source_.Table().State();
  const bool editing = state == engine::TTableState::Edit || state == engine::TTableState::Insert;
  if (pending_ && editing) return;
  Load();
}

void TMemoBinding::EditorChanged() {
  if (loading_ || pending_) return;
  if (Field() == nullptr) return;
  pending_ = true;
  // Edit re-reads the record and may announce it; our text must survive that.
  // The text is written at once as well: a record with no field written is
  // cancelled, not posted, by the next move, which would drop the typing.
  if (!errors_.Run([&] {
        source_.Table().Edit();
        WriteField();
      })) {
    Load();
  }
}

void TMemoBinding::WriteField() {
  engine::TField* field = Field();
  if (field == nullptr) return;
  loading_ = true;
  try {
    field->SetAsString(editor_.SaveToStream());
  } catch (...) {
    loading_ = false;
    throw;
  }
  loading_ = false;
}

void TMemoBinding::WriteText() {
  if (!pending_) return;
  WriteField();
  pending_ = false;
  editor_.document()->setModified(false);
}

}  // namespace kestrel::app
