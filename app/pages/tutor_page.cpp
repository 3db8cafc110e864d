#include "app/pages/tutor_page.h"

#include <QGuiApplication>
#include <QProgressBar>
#include <QTabWidget>
#include <stdexcept>

#include "app/chrome/error_handler.h"
#include "app/chrome/status_panels.h"
#include "app/data/data_source.h"
#include "app/pages/page_editor.h"
#include "content/zipper.h"
#include "engine/EngineTable.h"
#include "richbar/dialogs/dialogs.h"
#include "richbar/richedit/rich_edit.h"
#include "schema/stored_date.h"
#include "schema/topic_schema.h"
#include "schema/tutor_content.h"

namespace kestrel::app::pages {
namespace {

std::span<const uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

QString SizeText(size_t bytes) { return QStringLiteral(" Size: %1").arg(bytes); }

std::optional<int32_t> CurrentId(const engine::TEngineTable& table) {
  const engine::TField& id = table.FieldByName(schema::kFieldId);
  if (id.IsNull()) return std::nullopt;
  return id.AsInteger();
}

// The hour-glass while the editor writes its text out.
class TWaitCursor {
 public:
  TWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

}  // namespace

TTutorPage::TTutorPage(const TTutorPageParts& parts)
    : QObject(&parts.editor),
      table_(parts.source.Table()),
      editor_(parts.editor),
      pages_(parts.pages),
      tutor_sheet_(parts.tutor_sheet),
      panels_(parts.panels),
      zipper_(parts.zipper),
      errors_(parts.errors),
      dialogs_(parts.dialogs),
      notice_(parts.notice) {
  tutor_was_shown_ = TutorShown();
  connect(&parts.source, &data::TDataSource::OnActiveChanged, this, &TTutorPage::TableOpenedOrClosed);
  ShowNothing(false);
}

bool TTutorPage::Modified() const { return editor_.document()->isModified(); }

bool TTutorPage::TutorShown() const { return pages_.currentWidget() == &tutor_sheet_; }

void TTutorPage::ShowNothing(bool writable) {
  editor_.clear();
  editor_.setReadOnly(!writable);
  editor_.document()->setModified(false);
  panels_.SetText(chrome::TStatusPanels::kSize, kBlankSizePanel);
  panels_.SetText(chrome::TStatusPanels::kZipped, kBlankZippedPanel);
}

void TTutorPage::Load() {
  if (collapsing_all_ || !TutorShown()) {
    reload_pending_ = true;
    return;
  }
  // Text that could not be stored stays until it is; the record is loaded then.
  if (Modified()) {
    reload_pending_ = true;
    return;
  }
  LoadCurrent();
  reload_pending_ = false;
}

void TTutorPage::LoadCurrent() {
  loaded_id_.reset();
  // The new record of an empty table (the root of a new knowledge base) has a text to show.
  if (!table_.Active() || (table_.State() != engine::TTableState::Insert && table_.IsEmpty())) {
    ShowNothing(false);
    return;
  }
  const engine::TField& content = table_.FieldByName(schema::kFieldContent);
  const std::optional<int32_t> id = CurrentId(table_);
  const engine::TField& parent = table_.FieldByName(schema::kFieldParent);
  loaded_place_ =
      TRecordPlace{.id = id.value_or(0),
                   .parent = parent.IsNull() ? std::nullopt : std::optional<int32_t>(parent.AsInteger()),
                   .caption = table_.FieldByName(schema::kFieldTopic).AsString()};
  loaded_content_.clear();
  if (content.IsNull()) {
    loaded_id_ = id;
    ShowNothing(loaded_id_.has_value());
    return;
  }
  const std::string stored = content.AsString();
  QString size_text;
  QString zipped_text;
  const bool loaded = errors_.Run([&] {
    const bool packed = schema::IsTutorContainer(Bytes(stored));
    const std::optional<std::string> text = schema::TutorText(Bytes(stored), zipper_);
    if (!text) {
      throw std::runtime_error(
          "The Tutor text of this record is damaged: its container holds no intact text");
    }
    // The load replaces the whole text (a failure is emptied below): no
    // emptying first, which costs a tenth of a switch.
    editor_.LoadFromStream(*text);
    size_text = SizeText(text->size());
    zipped_text = packed ? QStringLiteral(" Zipped: %1").arg(stored.size()) : QStringLiteral(" UnZipped: ");
  });
  if (!loaded) {
    // The damaged value stays in the record as it is, for repair.
    ShowNothing(false);
    return;
  }
  loaded_id_ = id;
  loaded_content_ = stored;
  editor_.setReadOnly(!loaded_id_.has_value());
  editor_.document()->setModified(false);
  panels_.SetText(chrome::TStatusPanels::kSize, size_text);
  panels_.SetText(chrome::TStatusPanels::kZipped, zipped_text);
}

bool TTutorPage::Save() {
  if (storing_ || !Modified()) return true;
  try {
    Store();
  } catch (const std::exception& error) {
    StoreFailed(error, true);
    return !Modified();
  }
  Released();
  return true;
}

void TTutorPage::RetryHeld(uint32_t changes) {
  if (storing_ || !Modified() || !held_.RetryDue(changes)) return;
  // A change of the user's own is under way (a rename, a new root): it is
  // posted by their next step, not by an idle check.
  if (table_.State() != engine::TTableState::Browse) return;
  try {
    Store();
  } catch (const std::exception& error) {
    StoreFailed(error, false);
    return;
  }
  Released();
  if (reload_pending_ && !collapsing_all_ && TutorShown()) Load();
}

void TTutorPage::ReloadIfChangedElsewhere() {
  if (Modified() || storing_ || collapsing_all_ || !TutorShown() || !table_.Active() || !loaded_id_) return;
  if (CurrentId(table_) != loaded_id_) return;
  if (table_.FieldByName(schema::kFieldContent).AsString() == loaded_content_) return;
  LoadCurrent();
}

uint32_t TTutorPage::CounterNow() const {
  try {
    return table_.ForeignChanges();
  } catch (const std::exception&) {
    return 0;
  }
}

void TTutorPage::StoreFailed(const std::exception& error, bool asked) {
  const bool first = !held_.Held();
  held_.Hold(error, CounterNow());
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
  if (held_.Problem() == TStoreProblem::kFailed && first && asked)
    errors_.Show(QString::fromStdString(error.what()));
}

void TTutorPage::OfferToReplaceTheirs() {
  notice_.Say(held_.Notice(loaded_place_.caption));
  if (OfferToReplace(dialogs_, editor_.window(), loaded_place_, QStringLiteral("Tutor"),
                     *editor_.document())) {
    replacing_ = true;
    try {
      Store();
    } catch (const std::exception& error) {
      replacing_ = false;
      StoreFailed(error, true);
      return;
    }
    replacing_ = false;
    Released();
    return;
  }
  // On the clipboard now; the page shows the other text when its record is current.
  editor_.document()->setModified(false);
  Released();
  if (CurrentId(table_) == loaded_id_) {
    LoadCurrent();
  } else {
    reload_pending_ = true;
  }
}

void TTutorPage::OfferGone() {
  notice_.Say(held_.Notice(loaded_place_.caption));
  if (!OfferAsNewTopic(dialogs_, editor_.window(), loaded_place_, QStringLiteral("Tutor"),
                       *editor_.document())) {
    // On the clipboard now; the page shows it until the next record is loaded.
    editor_.document()->setModified(false);
    Released();
    return;
  }
  storing_ = true;
  try {
    loaded_id_ = StoreAsNewTopic(table_, loaded_place_, [this] { loaded_content_ = WriteContent(); });
  } catch (const std::exception& error) {
    storing_ = false;
    held_.Hold(error, CounterNow());
    notice_.Say(held_.Notice(loaded_place_.caption));
    errors_.Show(QString::fromStdString(error.what()));
    return;
  }
  storing_ = false;
  loaded_place_.id = *loaded_id_;
  editor_.document()->setModified(false);
  Released();
}

void TTutorPage::Released() {
  held_.Release();
  notice_.Say({});
}

void TTutorPage::Store() {
  if (!loaded_id_ || !table_.Active()) {
    // Only a read-only editor holds no record's text: nothing was typed.
    editor_.document()->setModified(false);
    return;
  }
  storing_ = true;
  struct TReset {
    bool& flag;
    ~TReset() { flag = false; }
  } reset{storing_};
  // The text goes to its own record, also when another record became
  // current before the selection moved (a node was added or copied).
  StoreIntoRecord(table_, *loaded_id_, [this] {
    if (!replacing_ && table_.FieldByName(schema::kFieldContent).AsString() != loaded_content_) {
      throw EChangedElsewhere();
    }
    loaded_content_ = WriteContent();
  });
  editor_.document()->setModified(false);
}

std::string TTutorPage::WriteContent() {
  std::string text;
  {
    TWaitCursor wait;
    text = editor_.SaveToStream();
  }
  panels_.SetText(chrome::TStatusPanels::kSize, SizeText(text.size()));
  const std::string stored = schema::StoredTutorContent(text, zipper_);
  const bool packed = schema::IsTutorContainer(Bytes(stored));
  table_.FieldByName(schema::kFieldContent).SetAsString(stored);
  table_.FieldByName(schema::kFieldModified).SetAsDateTime(schema::TodaysDate(table_.Session()));
  panels_.SetText(chrome::TStatusPanels::kZipped,
                  packed ? QStringLiteral(" Zipped: %1").arg(stored.size()) : QStringLiteral(" UnZipped: "));
  return stored;
}

void TTutorPage::TreeChanging() { Save(); }

void TTutorPage::TreeChange() { Load(); }

void TTutorPage::PagesChanging() {
  if (tutor_was_shown_) Save();
}

void TTutorPage::PagesChange() {
  tutor_was_shown_ = TutorShown();
  if (tutor_was_shown_ && reload_pending_) Load();
}

void TTutorPage::TableOpenedOrClosed() {
  if (table_.Active()) return;
  loaded_id_.reset();
  Released();
  ShowNothing(false);
}

void TTutorPage::OpenLink(const QString& link) {
  if (link.left(kReservedLinkPrefixLength) == kReservedLinkPrefix) {
    dialogs_.Message(editor_.window(), QMessageBox::NoIcon, chrome::kApplicationTitle, kReservedLinkPrefix,
                     QMessageBox::Ok);
    return;
  }
  if (auto* support = editor_.findChild<TPageEditorSupport*>(QString(), Qt::FindDirectChildrenOnly)) {
    support->OpenLink(link);
  }
}

void TTutorPage::ShowProgress(int percent) {
  if (!progress_since_.isValid()) progress_since_.start();
  SetGauge(percent);
}

void TTutorPage::EndProgress() {
  SetGauge(0);
  progress_since_.invalidate();
}

void TTutorPage::SetGauge(int percent) {
  QProgressBar& gauge = panels_.Gauge();
  if (progress_since_.isValid() && progress_since_.elapsed() >= kWatchedProgressMs) {
    gauge.setValue(percent);
    return;
  }
  // With updates off the gauge's own repaint does nothing; turning them on
  // again asks for a paint with the window's next one.
  gauge.setUpdatesEnabled(false);
  gauge.setValue(percent);
  gauge.setUpdatesEnabled(true);
}

}  // namespace kestrel::app::pages
