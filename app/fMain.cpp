/*
 * Puts the main window together and looks after it while it runs. The constructor goes by
 * dependency: tables, data source, menus and toolbars, panes, and then the find commands and
 * status panels that work on them. From then on a timer and the activation of the window lead to
 * IdleCheck, which retries held texts and takes in the changes of other processes. Closing the
 * window passes through StoreAll first.
 */
#include "app/fMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QMenu>
#include <QShowEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/chrome/caption_strip.h"
#include "app/chrome/password_dialog.h"
#include "app/chrome/status_panels.h"
#include "app/data/data_source.h"
#include "app/find/find_commands.h"
#include "app/grid/topic_grid.h"
#include "app/grid/topic_grid_model.h"
#include "app/pages/format_bar_slot.h"
#include "app/pages/memo_binding.h"
#include "app/pages/page_editor.h"
#include "app/pages/tutor_page.h"
#include "app/tree/topic_tree.h"
#include "content/zipper.h"
#include "engine/access/file_session.h"
#include "resources/pictures.h"
#include "richbar/richedit/rich_edit.h"
#include "schema/topic_schema.h"

namespace kestrel::app {

namespace dialogs = richbar::dialogs;

namespace richedit = richbar::richedit;

namespace {

const QString kCaption = QStringLiteral("Tarn Kestrel Editor");

// The table settings of the editor's table objects.
constexpr uint8_t kLockRetryCount = 15;
constexpr uint16_t kLockWaitTime = 100;

void ApplyTableSettings(engine::TEngineTable& table, const char* name) {
  table.SetName(name);
  table.SetDatabaseName(std::string(schema::kDefaultDirectory));
  table.SetLockRetryCount(kLockRetryCount);
  table.SetLockWaitTime(kLockWaitTime);
  table.SetForceBufferFlush(false);
}

}  // namespace

TForm1::TForm1(dialogs::TDialogs& dialogs, engine::TFileSession& session, QWidget* parent)
    : QMainWindow(parent),
      dialogs_(dialogs),
      session_(session),
      errors_(dialogs, this),
      topic_table_(session),
      exchange_table_(session) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(kCaption);
  setWindowIcon(resources::WindowIcon());
  setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
  resize(911, 600);
  SetUpTables();
  // The request is set on the session, which both tables share. The session is only referenced
  // here, so the destructor clears the request again.
  chrome::InstallPasswordRequest(session_, chrome::ShowPasswordDialog);
  data_source_ = new data::TDataSource(topic_table_, this);
  BuildCaptionAndMenus();
  SetUpRecentFiles();
  BuildToolBars();
  BuildPanes();
  // The find commands take references to the page control and the editors, so BuildPanes must have
  // made them by now.
  find_commands_ = new find::TFindCommands(find::TFindParts{
      .window = *this,
      .table = topic_table_,
      .pages = *page_control_,
      .tutor_edit = *tutor_edit_,
      .example_edit = *example_edit_,
      .notes_edit = *notes_edit_,
      .dialogs = dialogs_,
      .session = session_,
      .store_pending_edits = [this] { StorePendingEdits(); },
      .run = [this](const std::function<void()>& step) { return errors_.Run(step); },
      .select_topic =
          [this](int32_t id) {
            // A topic without a node in the tree leaves the selection as it is and is reported as
            // false.
            tree::TTopicNode* node = topic_tree_->FindNode(id);
            if (node != nullptr) topic_tree_->SetSelected(node);
            return node != nullptr;
          },
  });
  status_panels_ = new chrome::TStatusPanels(*statusBar());
  // What a page cannot show or keep, and a picture refused, goes to the
  // first panel; its tip holds the whole text, which the panel may cut.
  for (richedit::TRichEdit* editor : {tutor_edit_, example_edit_, notes_edit_}) {
    connect(editor, &richedit::TRichEdit::Notice, this, [this](const QString& text) {
      status_panels_->SetText(chrome::TStatusPanels::kText, text);
      status_panels_->Panel(chrome::TStatusPanels::kText).setToolTip(text);
    });
  }
  SetUpTutorPage();
  // Nothing to export without a knowledge base: the command is greyed then.
  connect(data_source_, &data::TDataSource::OnActiveChanged, this,
          [this] { Action(QStringLiteral("btnExport"))->setEnabled(topic_table_.Active()); });
  // The signal tells only of changes, so the state at the start is set by hand.
  Action(QStringLiteral("btnExport"))->setEnabled(false);
  idle_timer_ = new QTimer(this);
  idle_timer_->setInterval(kIdleCheckMs);
  connect(idle_timer_, &QTimer::timeout, this, &TForm1::IdleCheck);
  idle_timer_->start();
  FormCreate();
}

// The views hold the data source and the tables: they go first.
TForm1::~TForm1() {
  // Deleting the central widget takes the tree, the grid and the editors with it while the table
  // members still exist. Left to the base class, they would be destroyed after those members.
  delete takeCentralWidget();
  delete data_source_;
  session_.OnPassword = nullptr;
}

void TForm1::SetUpTables() {
  ApplyTableSettings(topic_table_, "TopicTable");
  topic_table_.SetTableName(std::string(schema::kDefaultTableName));
  topic_table_.SetIndexFieldNames(std::string(schema::kParentTopicFields));
  // The outer list decides the order in which fields are declared, the schema their type and size.
  // A name that the schema does not have is passed over.
  for (std::string_view name : schema::MainWindowFieldOrder()) {
    for (const schema::TTopicField& field : schema::TopicFields()) {
      if (field.name == name) topic_table_.DeclareField(std::string(name), field.type, field.size);
    }
  }
  // This table gets the common settings only; unlike TopicTable it is given no table name, index
  // or fields here.
  ApplyTableSettings(exchange_table_, "ExchangeTable");
}

void TForm1::BuildPanes() {
  auto* splitter = new QSplitter(Qt::Horizontal, this);
  splitter->setObjectName(QStringLiteral("Splitter1"));
  splitter->setHandleWidth(kSplitterWidth);
  splitter->setChildrenCollapsible(false);

  auto* left = new QWidget(splitter);
  left->setObjectName(QStringLiteral("LeftPane"));
  auto* left_layout = new QVBoxLayout(left);
  left_layout->setContentsMargins(0, 0, 0, 0);
  topic_tree_ = new tree::TTopicTree(dialogs_, left);
  topic_tree_->setObjectName(QStringLiteral("TopicTree"));
  topic_tree_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(topic_tree_, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
    // The position is relative to the tree's viewport, not to its frame, so the viewport has to
    // translate it to the screen.
    tree_popup_->popup(topic_tree_->viewport()->mapToGlobal(position));
  });
  left_layout->addWidget(topic_tree_);
  topic_tree_->SetTable(&topic_table_);

  page_control_ = new QTabWidget(splitter);
  page_control_->setObjectName(QStringLiteral("PageCtl1"));
  auto* list_sheet = new QWidget();
  list_sheet->setObjectName(QStringLiteral("TabSheet1"));
  auto* list_layout = new QVBoxLayout(list_sheet);
  list_layout->setContentsMargins(0, 0, 0, 0);
  // The grid needs its model when it is built, so the model starts without a parent and is handed
  // to the grid afterwards, which then deletes it.
  grid_model_ = new grid::TTopicGridModel(*data_source_, session_, errors_);
  topic_grid_ = new grid::TTopicGrid(*grid_model_, dialogs_, errors_, list_sheet);
  grid_model_->setParent(topic_grid_);
  list_layout->addWidget(topic_grid_);
  page_control_->addTab(list_sheet, QStringLiteral("List"));

  tutor_edit_ = new richedit::TRichEdit();
  tutor_edit_->setObjectName(QStringLiteral("TutorEdit"));
  tutor_edit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The selection stays visible when the editor loses the focus.
  QPalette keep = tutor_edit_->palette();
  keep.setColor(QPalette::Inactive, QPalette::Highlight, keep.color(QPalette::Active, QPalette::Highlight));
  keep.setColor(QPalette::Inactive, QPalette::HighlightedText,
                keep.color(QPalette::Active, QPalette::HighlightedText));
  tutor_edit_->setPalette(keep);
  page_control_->addTab(BuildPage(QStringLiteral("TabSheet2"), *tutor_edit_), QStringLiteral("Tutor"));

  example_edit_ = new richedit::TRichEdit();
  example_edit_->setObjectName(QStringLiteral("ExampleEdit"));
  page_control_->addTab(BuildPage(QStringLiteral("TabSheet4"), *example_edit_), QStringLiteral("Example"));
  notes_edit_ = new richedit::TRichEdit();
  notes_edit_->setObjectName(QStringLiteral("NotesEdit"));
  page_control_->addTab(BuildPage(QStringLiteral("TabSheet3"), *notes_edit_), QStringLiteral("Notes"));
  for (richedit::TRichEdit* bound : {example_edit_, notes_edit_}) {
    bound->setFont(QFont(QStringLiteral("Arial"), 10));
    bound->document()->setDefaultFont(bound->font());
  }
  // The bindings have to follow BuildPage: PageNotice finds the notice line through the page that
  // the editor was put on.
  example_binding_ =
      new pages::TMemoBinding(*data_source_, *example_edit_, std::string(schema::kFieldExample), errors_,
                              dialogs_, PageNotice(*example_edit_));
  notes_binding_ = new pages::TMemoBinding(*data_source_, *notes_edit_, std::string(schema::kFieldNotes),
                                           errors_, dialogs_, PageNotice(*notes_edit_));

  // Both widgets are already children of the splitter. Adding them again moves each to the end in
  // turn, which fixes the tree at index 0 and the pages at index 1, the indexes used below.
  splitter->addWidget(left);
  splitter->addWidget(page_control_);
  // A wider window gives its extra room to the pages; the tree keeps its width.
  splitter->setStretchFactor(0, 0);
  splitter->setStretchFactor(1, 1);
  left->resize(kLeftPaneWidth, left->height());
  // With the starting width of 911 the pages get 911 - 217 - 3 = 691 pixels.
  splitter->setSizes({kLeftPaneWidth, width() - kLeftPaneWidth - kSplitterWidth});
  setCentralWidget(splitter);

  bottom_bar_ = new QToolBar(QStringLiteral("BottomBar"), this);
  bottom_bar_->setObjectName(QStringLiteral("BottomBar"));
  bottom_bar_->setFixedHeight(kBottomBarHeight);
  bottom_bar_->setMovable(false);
  addToolBar(Qt::BottomToolBarArea, bottom_bar_);
}

// Stacks a page from the top: room for the format bar, the notice line, then the editor, which
// takes all remaining height. The format bar itself is filled in last, when the editor it serves
// is on the page. The page's name is also the start of the notice's name, as in "TabSheet2Notice".
QWidget* TForm1::BuildPage(const QString& name, richedit::TRichEdit& editor) {
  auto* page = new QWidget();
  page->setObjectName(name);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  const pages::TFormatBarSlots bar_slots = pages::AddFormatBarSlots(*page, *layout, name);
  auto* notice = new pages::TPageNotice(page);
  notice->setObjectName(name + QStringLiteral("Notice"));
  layout->addWidget(notice);
  editor.setParent(page);
  layout->addWidget(&editor, 1);
  pages::AddFormatBar(bar_slots, editor, dialogs_);
  new pages::TPageEditorSupport(editor, dialogs_, errors_);
  return page;
}

// The editor must have been placed by BuildPage, so that its parent is a page with a notice as
// direct child.
pages::TPageNotice& TForm1::PageNotice(const richedit::TRichEdit& editor) const {
  return *editor.parentWidget()->findChild<pages::TPageNotice*>(QString(), Qt::FindDirectChildrenOnly);
}

void TForm1::FormCreate() {
  tutor_page_->SetReloadPending(false);
  // Pages count from 0 with "List", so 1 opens the window on "Tutor".
  page_control_->setCurrentIndex(1);
}

void TForm1::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // A spontaneous show comes from the window system, for example when a minimised window is
  // restored, and does not refresh the table.
  if (!event->spontaneous()) FormShow();
}

bool TForm1::event(QEvent* event) {
  // Events can arrive while the constructor is still running, before the panels exist. Handling
  // the tip here keeps it from QMainWindow, whose temporary status message would hide the panels.
  // An empty tip clears the text panel.
  if (event->type() == QEvent::StatusTip && status_panels_ != nullptr) {
    status_panels_->SetText(chrome::TStatusPanels::kText, static_cast<QStatusTipEvent*>(event)->tip());
    return true;
  }
  // The base class deals with the activation first. The check is then queued with no delay, so it
  // runs from the event loop and not inside this event.
  const bool handled = QMainWindow::event(event);
  // Coming back from another window is when its changes are wanted at once.
  if (event->type() == QEvent::WindowActivate) QTimer::singleShot(0, this, &TForm1::IdleCheck);
  return handled;
}

void TForm1::IdleCheck() {
  // A dialog or a command of the user's is under way: the tables are theirs.
  if (checking_ || QApplication::activeModalWidget() != nullptr ||
      QApplication::activePopupWidget() != nullptr || QApplication::mouseButtons() != Qt::NoButton) {
    // Nothing is lost by leaving: the timer asks again a second later.
    return;
  }
  // Keeps a second check from starting inside this one, should a step below let events run.
  checking_ = true;
  // Lowers the flag on every way out, exceptions included. If it stayed set, no later check would
  // run.
  struct TReset {
    bool& flag;
    ~TReset() { flag = false; }
  } reset{checking_};
  try {
    if (topic_table_.Active()) {
      // The count is read once, so the Tutor page and both bindings retry their texts against the
      // same state of the table.
      const uint32_t changes = topic_table_.ForeignChanges();
      tutor_page_->RetryHeld(changes);
      for (pages::TMemoBinding* binding : {example_binding_, notes_binding_}) binding->RetryHeld(changes);
    }
    // The Tutor page is looked at again and the message shown only when the tree reports that it
    // read changes.
    if (topic_tree_->ReadChangesOfOthers()) {
      tutor_page_->ReloadIfChangedElsewhere();
      ShowBriefly(kChangedElsewhere);
    }
  } catch (const std::exception&) {
    // A file that cannot be read now is reported by the next command that
    // needs it; a message box every second would help no one.
  }
}

void TForm1::ShowBriefly(const QString& text) {
  status_panels_->SetText(chrome::TStatusPanels::kText, text);
  // The panel is cleared only if it still shows this text. When a menu hint replaces the message
  // after two seconds, the timer finds the hint at five seconds and leaves it. With the window as
  // context, the timer does nothing once the window is gone.
  QTimer::singleShot(kBriefMessageMs, this, [this, text] {
    if (status_panels_->Text(chrome::TStatusPanels::kText) == text)
      status_panels_->SetText(chrome::TStatusPanels::kText, {});
  });
}

void TForm1::closeEvent(QCloseEvent* event) {
  // The question appears only when storing failed. Any answer but Yes, closing the box included,
  // keeps the window open with its texts.
  if (!StoreAll() &&
      dialogs_.Message(this, QMessageBox::Question, chrome::kApplicationTitle,
                       QStringLiteral("Your changes could not be stored. Quit without saving them?"),
                       QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
}

void TForm1::FormShow() {
  // With no knowledge base open there is nothing to refresh. A failure goes to the error handler
  // and does not escape from the show event.
  if (topic_table_.Active()) errors_.Run([this] { topic_table_.Refresh(); });
}

}  // namespace kestrel::app
