// TForm1: the main window of the editor. It owns everything the editor uses
// for the life of the program: the two table objects TopicTable and
// ExchangeTable, the data source that binds TopicTable to the grid and the
// "Example" and "Notes" editors, the pages, toolbars, menus and status bar.
//
// Layout, from the top: the gradient caption strip with the menu bar; the
// control bar with the file, tree and help toolbars; then the left pane
// (217 pixels) with TopicTree, a 3-pixel splitter and PageCtl1 with the
// pages "List", "Tutor", "Example", "Notes"; at the bottom an empty 26-pixel
// control bar and the status bar.
//
// Every command runs through the window's error handler: what it does not
// handle itself ends the command and is shown in a message box.
#pragma once

#include <QMainWindow>
#include <memory>
#include <optional>

#include "app/chrome/error_handler.h"
#include "app/tree/topic_tree.h"
#include "engine/EngineTable.h"
#include "import/imported_tree.h"
#include "richbar/dialogs/dialogs.h"

class QMenu;
class QTimer;
class QMenuBar;
class QTabWidget;
class QToolBar;
class QTreeWidget;

namespace kestrel::content {
class TZipper;
}
namespace kestrel::engine {
class TFileSession;
}
namespace kestrel::richbar::richedit {
class TRichEdit;
}  // namespace kestrel::richbar::richedit

namespace kestrel::app::chrome {
class TCaptionStrip;
class TStatusPanels;
class TTerminationSignals;
}  // namespace kestrel::app::chrome

namespace kestrel::app::data {
class TDataSource;
}  // namespace kestrel::app::data

namespace kestrel::app::grid {
class TTopicGrid;
class TTopicGridModel;
}  // namespace kestrel::app::grid

namespace kestrel::app::pages {
class TMemoBinding;
class TPageNotice;
class TTutorPage;
}  // namespace kestrel::app::pages

namespace kestrel::app::files {
class TMruFileList;
}  // namespace kestrel::app::files

namespace kestrel::app::find {
class TFindCommands;
}  // namespace kestrel::app::find

namespace kestrel::app {

class TForm1 : public QMainWindow {
  Q_OBJECT

 public:
  static constexpr int kLeftPaneWidth = 217;
  static constexpr int kSplitterWidth = 3;
  static constexpr int kBottomBarHeight = 26;

  // `dialogs` answers every blocking question; `session` is the engine
  // session the tables open on (its password request becomes the editor's).
  TForm1(richbar::dialogs::TDialogs& dialogs, engine::TFileSession& session, QWidget* parent = nullptr);
  ~TForm1() override;

  engine::TEngineTable& TopicTable() { return topic_table_; }
  engine::TEngineTable& ExchangeTable() { return exchange_table_; }
  chrome::TErrorHandler& Errors() { return errors_; }
  pages::TMemoBinding& ExampleBinding() const { return *example_binding_; }
  pages::TMemoBinding& NotesBinding() const { return *notes_binding_; }
  // The binding of TopicTable to the views (grid, bound editors, tree).
  data::TDataSource& DataSource() const { return *data_source_; }
  chrome::TStatusPanels& StatusPanels() const { return *status_panels_; }
  chrome::TCaptionStrip& CaptionStrip() const { return *caption_strip_; }
  QMenuBar& MenuBar() const { return *menu_bar_; }
  QToolBar& FileToolBar() const { return *file_toolbar_; }
  QToolBar& TreeToolBar() const { return *tree_toolbar_; }
  QToolBar& HelpToolBar() const { return *help_toolbar_; }
  QToolBar& BottomBar() const { return *bottom_bar_; }
  QMenu& TreePopup() const { return *tree_popup_; }
  tree::TTopicTree& TopicTree() const { return *topic_tree_; }
  QTabWidget& PageCtl1() const { return *page_control_; }
  grid::TTopicGrid& TopicGrid() const { return *topic_grid_; }
  richbar::richedit::TRichEdit& TutorEdit() const { return *tutor_edit_; }
  richbar::richedit::TRichEdit& ExampleEdit() const { return *example_edit_; }
  richbar::richedit::TRichEdit& NotesEdit() const { return *notes_edit_; }
  // The recently used knowledge bases and their "&Reopen" submenu.
  files::TMruFileList& MRUFileList() const { return *mru_file_list_; }
  // An action of the window by its object name ("FileSave1", "btnExport").
  QAction* Action(const QString& name) const;
  // Find in the page and in the whole knowledge base.
  find::TFindCommands& FindCommands() const { return *find_commands_; }

  // The check the window makes about once a second while idle and whenever
  // it is activated: texts that could not be stored are tried again, and
  // when another process changed the knowledge base the views read it
  // anew, the status bar saying so for a while. Waits while a dialog is open.
  void IdleCheck();
  static constexpr int kIdleCheckMs = 1000;
  static constexpr int kBriefMessageMs = 5000;
  static inline const QString kChangedElsewhere = QStringLiteral("Changed elsewhere");

  // Writes the recent-file list to the settings; called when the program ends.
  void WriteRecentFiles();
  // The knowledge base named on the command line, opened as File > Open
  // opens a chosen one; a name that is not there leaves the window empty
  // and says so.
  void OpenAtStart(const QString& file_name);
  // The system ending the editor (logout, shutdown) ends it as File > Exit does.
  void ExitWhenSignalled(chrome::TTerminationSignals& termination);

  // Called before anything closes TopicTable (New, Open, Reopen, export,
  // import, the end of the program): stores pending Tutor edits and posts a
  // pending change of the current record, and tries texts held by a failed
  // store once more. False when that failed; the error has been shown (for
  // a held text, kTextStillKept).
  bool StorePendingEdits();
  static inline const QString kTextStillKept = QStringLiteral(
      "Some text you typed could not be stored yet; it is kept in its page, and the line above it says why. "
      "The knowledge base stays open until the text is stored.");

  // ---- The Tutor page (app/pages/tutor_page.h); its handlers are in fMain_tutor.cpp.
  content::TZipper& Zipper() const { return *zipper_; }
  pages::TTutorPage& TutorPage() const { return *tutor_page_; }
  void LoadTutor();
  void SaveToBLOB();
  // The tree's OnChanging and OnChange: they act on TopicTable's current record.
  void TopicTreeChanging();
  void TopicTreeChange();
  void PageCtl1Changing();
  void PageCtl1Change();
  void ZipperFilePercentDone(int Percent);
  void ZipperEndZip();
  void ZipperEndUnZip();
  void TutorURLOpen(const QString& link);
  // Qt's editor has no protected text; a change is always allowed.
  bool TutorProtectChange() { return true; }
  bool TutorReloadPending() const;
  void SetTutorReloadPending(bool on);
  // Set while Collapse All runs: selection changes then only mark the page for reloading.
  bool CollapsingAll() const;
  void SetCollapsingAll(bool on);

  // One action of the window: its texts, picture and command.
  using THandler = void (TForm1::*)();
  struct TEntry;

  // ---- Commands
  void FileNew1Execute();
  void FileOpen1Execute();
  void FileSave1Execute() {}
  void FileSaveAs1Execute() {}
  void FilePrint1Execute() {}
  void FilePrintSetup1Execute() {}
  void FileExit1Execute();
  void EditCut1Execute();
  void EditCopy1Execute();
  void EditPaste1Execute();
  void EditBold1Execute();
  void EditItalic1Execute();
  void EditUnderline1Execute();
  void EditFind1Execute();
  void EditFindNext1Execute();
  void EditFindInBase1Execute();
  void OtherEmail1Execute() {}
  void HelpContents1Execute() {}
  void HelpIndex1Execute() {}
  void HelpAbout1Execute();
  void AllExpandExecute();
  void AllCollapseExecute();
  void AddFolderExecute();
  void AddSubFolderExecute();
  void AddTopicExecute();
  void DeleteItemExecute();
  void DemoteItem();
  void PromoteItem();
  void StatusNonEmpty1Click();
  void StatusEmpty1Click();
  void btnTopicNewClick();
  void btnExportClick();
  void btnImportClick();
  // File > Export (fMain_notes_export.cpp).
  void ExportHtml1Execute();
  void ExportMarkdown1Execute();
  void ExportPdf1Execute();
  // File > Import: another notes program's documents as new topics under the selection.
  void ImportCherryTreeExecute();
  void ImportMarkdownFolderExecute();
  // Opens a knowledge base from the recent-file list.
  void RecentFileClick(const QString& file_name);

 protected:
  void showEvent(QShowEvent* event) override;
  // Stores pending edits first; when that fails, asks whether to quit without them.
  void closeEvent(QCloseEvent* event) override;
  // Long hints go to the status bar's first panel; the other panels stay.
  bool event(QEvent* event) override;

 private:
  enum class TNotesExport { kHtml, kMarkdown, kPdf };
  // Asks for the subtree or the whole knowledge base and the target, then exports.
  void ExportNotes(TNotesExport format);
  void FormCreate();
  void FormShow();
  void SetUpTables();
  void BuildCaptionAndMenus();
  void BuildToolBars();
  void BuildPanes();
  void SetUpRecentFiles();
  // The notes import after its source was chosen: `read` builds the tree.
  using TNotesReader = std::function<std::vector<import::TImportedTopic>(import::TImportReport&)>;
  void ImportNotes(const TNotesReader& read);
  // False, and the message shown, when no knowledge base is open.
  bool RequireOpenForImport();
  // The open dialog of Open and the import; its file's folder becomes current.
  std::optional<QString> AskKnowledgeBaseToOpen();
  // Gives the closed TopicTable the knowledge base and opens it; the Tutor
  // page is to be loaded anew and the grid reads the table again.
  void OpenTopicTable(const QString& file_name);
  // File > Open after the name is chosen.
  void OpenKnowledgeBase(const QString& file_name);
  void SetUpTutorPage();
  QWidget* BuildPage(const QString& name, richbar::richedit::TRichEdit& editor);
  // The line above a page's editor that says why its text is kept.
  pages::TPageNotice& PageNotice(const richbar::richedit::TRichEdit& editor) const;
  QAction* MakeAction(const TEntry& entry);
  void Connect(QAction* action, THandler handler);
  // Edit; Status := code; Modified := today; Post.
  void SetStatus(int32_t code);
  // Delete Item once confirmed: refuses a node with children.
  void DeleteMyItem();
  // The plain message box of Demote and Promote.
  void ShowTreeMessage(const QString& text);
  // StorePendingEdits without a word about held texts (the end of the program asks its own question).
  bool StoreAll();
  bool HoldsText() const;
  // Shows `text` in the status bar's text panel for kBriefMessageMs.
  void ShowBriefly(const QString& text);
  richbar::richedit::TRichEdit* FocusedRichEdit() const;
  void ToggleStyle(const std::function<void(richbar::richedit::TRichEdit&)>& toggle);

  richbar::dialogs::TDialogs& dialogs_;
  engine::TFileSession& session_;
  chrome::TErrorHandler errors_;
  engine::TEngineTable topic_table_;
  engine::TEngineTable exchange_table_;
  data::TDataSource* data_source_ = nullptr;
  std::unique_ptr<content::TZipper> zipper_;
  pages::TTutorPage* tutor_page_ = nullptr;

  chrome::TCaptionStrip* caption_strip_ = nullptr;
  QMenuBar* menu_bar_ = nullptr;
  QToolBar* file_toolbar_ = nullptr;
  QToolBar* tree_toolbar_ = nullptr;
  QToolBar* help_toolbar_ = nullptr;
  QToolBar* bottom_bar_ = nullptr;
  QMenu* tree_popup_ = nullptr;
  tree::TTopicTree* topic_tree_ = nullptr;
  QTabWidget* page_control_ = nullptr;
  grid::TTopicGridModel* grid_model_ = nullptr;
  grid::TTopicGrid* topic_grid_ = nullptr;
  richbar::richedit::TRichEdit* tutor_edit_ = nullptr;
  richbar::richedit::TRichEdit* example_edit_ = nullptr;
  richbar::richedit::TRichEdit* notes_edit_ = nullptr;
  chrome::TStatusPanels* status_panels_ = nullptr;
  files::TMruFileList* mru_file_list_ = nullptr;
  find::TFindCommands* find_commands_ = nullptr;
  pages::TMemoBinding* example_binding_ = nullptr;
  pages::TMemoBinding* notes_binding_ = nullptr;
  QTimer* idle_timer_ = nullptr;
  bool checking_ = false;
};

}  // namespace kestrel::app
