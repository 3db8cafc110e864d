// The main window's handlers of the "Tutor" page, of the page control and of
// Zipper's events. The work is TTutorPage's; the tree's OnChanging and
// OnChange are connected to TopicTreeChanging and TopicTreeChange.
#include <QTabWidget>

#include "app/chrome/status_panels.h"
#include "app/fMain.h"
#include "app/pages/page_editor.h"
#include "app/pages/tutor_page.h"
#include "content/zipper.h"
#include "richbar/richedit/rich_edit.h"
#include "schema/tutor_content.h"

namespace kestrel::app {

void TForm1::SetUpTutorPage() {
  zipper_ = std::make_unique<content::TZipper>();
  zipper_->SetPackLevel(schema::kTutorPackLevel);
  zipper_->OnFilePercentDone = [this](int percent) { ZipperFilePercentDone(percent); };
  zipper_->OnEndZip = [this](const std::string&, int64_t, int64_t, int64_t) { ZipperEndZip(); };
  zipper_->OnEndUnZip = [this](int, const std::string&) { ZipperEndUnZip(); };

  tutor_page_ = new pages::TTutorPage(pages::TTutorPageParts{.source = *data_source_,
                                                             .editor = *tutor_edit_,
                                                             .pages = *page_control_,
                                                             .tutor_sheet = *page_control_->widget(1),
                                                             .panels = *status_panels_,
                                                             .zipper = *zipper_,
                                                             .errors = errors_,
                                                             .dialogs = dialogs_,
                                                             .notice = PageNotice(*tutor_edit_)});
  // The page's own links are checked before the desktop opens them.
  if (auto* support =
          tutor_edit_->findChild<pages::TPageEditorSupport*>(QString(), Qt::FindDirectChildrenOnly)) {
    disconnect(tutor_edit_, &richbar::richedit::TRichEdit::LinkClicked, support,
               &pages::TPageEditorSupport::OpenLink);
  }
  connect(tutor_edit_, &richbar::richedit::TRichEdit::LinkClicked, this, &TForm1::TutorURLOpen);
  // Qt reports a page change only after it: the page left is told first.
  connect(page_control_, &QTabWidget::currentChanged, this, [this] {
    PageCtl1Changing();
    PageCtl1Change();
  });
  // Before the tree makes another record current the text is stored; after,
  // the new record's text is loaded.
  connect(topic_tree_, &tree::TTopicTree::OnChanging, this,
          [this] { errors_.Run([this] { TopicTreeChanging(); }); });
  connect(topic_tree_, &tree::TTopicTree::OnChange, this,
          [this] { errors_.Run([this] { TopicTreeChange(); }); });
}

void TForm1::LoadTutor() { tutor_page_->Load(); }
void TForm1::SaveToBLOB() { tutor_page_->Save(); }
void TForm1::TopicTreeChanging() { tutor_page_->TreeChanging(); }
void TForm1::TopicTreeChange() { tutor_page_->TreeChange(); }
void TForm1::PageCtl1Changing() { tutor_page_->PagesChanging(); }
void TForm1::PageCtl1Change() { tutor_page_->PagesChange(); }

void TForm1::ZipperFilePercentDone(int Percent) { tutor_page_->ShowProgress(Percent); }
void TForm1::ZipperEndZip() { tutor_page_->EndProgress(); }
void TForm1::ZipperEndUnZip() { tutor_page_->EndProgress(); }

void TForm1::TutorURLOpen(const QString& link) { tutor_page_->OpenLink(link); }

bool TForm1::TutorReloadPending() const { return tutor_page_->ReloadPending(); }
void TForm1::SetTutorReloadPending(bool on) { tutor_page_->SetReloadPending(on); }
bool TForm1::CollapsingAll() const { return tutor_page_->CollapsingAll(); }
void TForm1::SetCollapsingAll(bool on) { tutor_page_->SetCollapsingAll(on); }

}  // namespace kestrel::app
