// The main window's actions, menus, toolbars and the tree's popup menu.
// Every entry is one row of a table: object name, caption, hint ("tooltip|
// status text"), shortcut, picture and the command it reaches. A command
// reached from several places with different texts has one entry for each.
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QVBoxLayout>

#include "app/chrome/caption_strip.h"
#include "app/chrome/hint.h"
#include "app/fMain.h"
#include "resources/pictures.h"

namespace kestrel::app {

using TCommandPicture = resources::TCommandPicture;

// Builds the window's commands from one static table and puts them in place. BuildCaptionAndMenus
// turns every row into a QAction owned by the window, then fills the menu bar and the tree's popup
// from lists of object names. BuildToolBars fills three toolbars in the same way, so it must run
// second: the actions it looks up with Action() exist only after the first call. A triggered
// action passes through Connect, which runs the row's handler inside errors_.Run. The object name
// is the only link between a row and its places, so renaming a row means changing each list that
// names it.
struct TForm1::TEntry {
  const char* name;
  const char* caption;
  const char* hint;
  // Key text as QKeySequence reads it; "" means no shortcut. It must not be null, since MakeAction
  // reads its first character.
  const char* shortcut;
  int pattern_picture;  // index in PatternImages, -1: none
  int command_picture;  // a TCommandPicture of ImageList1, -1: none
  // May be nullptr, as in the btnPrint row; the action is then created without a connection.
  THandler handler;
};

namespace {

constexpr int kNone = -1;
// Lets a picture's enum value stand in the same int column as kNone; MakeAction casts it back.
constexpr int Cmd(TCommandPicture picture) { return static_cast<int>(picture); }

}  // namespace

// The window becomes the action's parent, which settles its lifetime and lets Action() find it by
// object name. Names must therefore be unique in the table: with two equal ones a lookup would
// return just one of them.
QAction* TForm1::MakeAction(const TEntry& entry) {
  auto* action = new QAction(QString::fromUtf8(entry.caption), this);
  action->setObjectName(QString::fromUtf8(entry.name));
  chrome::SetHint(*action, QString::fromUtf8(entry.hint));
  if (*entry.shortcut != '\0') action->setShortcut(QKeySequence(QString::fromUtf8(entry.shortcut)));
  if (entry.pattern_picture != kNone) action->setIcon(QIcon(resources::PatternImage(entry.pattern_picture)));
  // This runs after the pattern picture and would replace it, so a row should fill only one of the
  // two picture columns. No row in the table fills both.
  if (entry.command_picture != kNone) {
    action->setIcon(QIcon(resources::CommandPicture(static_cast<TCommandPicture>(entry.command_picture))));
  }
  if (entry.handler != nullptr) Connect(action, entry.handler);
  // Adding the action to the window itself keeps its shortcut working wherever the action is
  // shown. F1, for instance, belongs to HelpContents1, which is in the help toolbar but in no
  // menu, and still works when that toolbar is hidden.
  addAction(action);
  return action;
}

// Commands need no error handling of their own, because each call is wrapped in errors_.Run. The
// member pointer is copied into the lambda, and the window as context object ends the connection
// when the window is destroyed.
void TForm1::Connect(QAction* action, THandler handler) {
  connect(action, &QAction::triggered, this,
          [this, handler] { errors_.Run([this, handler] { (this->*handler)(); }); });
}

// Searches the window's children recursively and returns nullptr when no action has exactly this
// name. Callers in this file use the result unchecked, so a name in a list must match a row of
// kEntries.
QAction* TForm1::Action(const QString& name) const { return findChild<QAction*>(name); }

namespace {

// clang-format off
const TForm1::TEntry kEntries[] = {
  // File commands.
  {"FileNew1", "&New", "New|Create a new file", "Ctrl+N", kNone, Cmd(TCommandPicture::kNew), &TForm1::FileNew1Execute},
  {"FileOpen1", "&Open", "Open|Open a file", "Ctrl+O", kNone, Cmd(TCommandPicture::kOpen), &TForm1::FileOpen1Execute},
  {"FileSave1", "&Save", "Save|Save current file", "Ctrl+S", kNone, Cmd(TCommandPicture::kSave), &TForm1::FileSave1Execute},
  {"FileSaveAs1", "Save &As...", "Save As|Save current file with different name", "", kNone, Cmd(TCommandPicture::kSaveAs), &TForm1::FileSaveAs1Execute},
  {"FilePrint1", "Print", "Print the Tree", "", kNone, Cmd(TCommandPicture::kPrint), &TForm1::FilePrint1Execute},
  {"FilePrintSetup1", "Print Setup", "", "", kNone, Cmd(TCommandPicture::kPrintSetup), &TForm1::FilePrintSetup1Execute},
  {"ExportHtml1", "&HTML...", "Export as HTML|Writes the selected subtree or the whole knowledge base as HTML pages", "", kNone, kNone, &TForm1::ExportHtml1Execute},
  {"ExportMarkdown1", "&Markdown...", "Export as Markdown|Writes the selected subtree or the whole knowledge base as Markdown files", "", kNone, kNone, &TForm1::ExportMarkdown1Execute},
  {"ExportPdf1", "&PDF...", "Export as PDF|Writes the selected subtree or the whole knowledge base as one PDF document", "", kNone, kNone, &TForm1::ExportPdf1Execute},
  {"FileExit1", "E&xit", "Exit|Exit application", "", kNone, Cmd(TCommandPicture::kExit), &TForm1::FileExit1Execute},
  {"btnPrint", "Print", "Print the Tree", "", kNone, Cmd(TCommandPicture::kPrint), nullptr},
  // Edit commands, on the focused editor.
  {"EditCut1", "Cu&t", "Cut|Cuts the selection and puts it on the Clipboard", "Ctrl+X", kNone, Cmd(TCommandPicture::kCut), &TForm1::EditCut1Execute},
  {"EditCopy1", "&Copy", "Copy|Copies the selection and puts it on the Clipboard", "Ctrl+C", kNone, Cmd(TCommandPicture::kCopy), &TForm1::EditCopy1Execute},
  {"EditPaste1", "Paste", "Paste|Inserts Clipboard contents", "Ctrl+V", kNone, Cmd(TCommandPicture::kPaste), &TForm1::EditPaste1Execute},
  {"EditBold1", "&Bold", "Bold|Makes the selection bold", "Ctrl+B", kNone, Cmd(TCommandPicture::kBold), &TForm1::EditBold1Execute},
  {"EditItalic1", "&Italic", "Italic|Makes the selection italic", "Ctrl+I", kNone, Cmd(TCommandPicture::kItalic), &TForm1::EditItalic1Execute},
  {"EditUnderline1", "&Underline", "Underline|Underlines the selection", "Ctrl+U", kNone, Cmd(TCommandPicture::kUnderline), &TForm1::EditUnderline1Execute},
  {"EditFind1", "&Find...", "Find|Finds a text in the page", "Ctrl+F", kNone, kNone, &TForm1::EditFind1Execute},
  {"EditFindNext1", "Find &Next", "Find Next|Finds the next match of the text in the page", "F3", kNone, kNone, &TForm1::EditFindNext1Execute},
  {"EditFindInBase1", "Find in Knowledge &Base...", "Find in Knowledge Base|Finds a text in every topic", "Ctrl+Shift+F", kNone, kNone, &TForm1::EditFindInBase1Execute},
  // Other and Help.
  {"OtherEmail1", "OtherEmail", "Email current Pattern 2", "", kNone, Cmd(TCommandPicture::kEmail), &TForm1::OtherEmail1Execute},
  {"HelpContents1", "&Help", "Help", "F1", kNone, Cmd(TCommandPicture::kHelp), &TForm1::HelpContents1Execute},
  {"HelpIndex1", "Help &Index", "Help Index", "", kNone, Cmd(TCommandPicture::kHelpIndex), &TForm1::HelpIndex1Execute},
  {"Help1", "Help", "Help", "", kNone, Cmd(TCommandPicture::kHelp), &TForm1::HelpContents1Execute},
  {"HelpIndex2", "Help Index", "Help Index", "", kNone, Cmd(TCommandPicture::kHelpIndex), &TForm1::HelpIndex1Execute},
  {"HelpAbout1", "&About...", "About|Displays program information, version number, and copyright", "", kNone, Cmd(TCommandPicture::kAbout), &TForm1::HelpAbout1Execute},
  // Tree commands: the actions, used by the toolbar and the popup menu.
  {"AllExpand", "Expand All", "Expand TreeView", "", 11, kNone, &TForm1::AllExpandExecute},
  {"AllCollapse", "Collapse All", "Collapse TreeView", "", 12, kNone, &TForm1::AllCollapseExecute},
  {"AddFolder", "Add Item", "Add new Folder", "", 10, kNone, &TForm1::AddFolderExecute},
  {"AddSubFolder", "Add SubFolder", "Add Sub-Folder", "", 14, kNone, &TForm1::AddSubFolderExecute},
  {"AddTopic", "Add Child", "Add Topic", "", 13, kNone, &TForm1::AddTopicExecute},
  {"DeleteItem", "Delete Item", "Delete Folder or Pattern", "", 8, kNone, &TForm1::DeleteItemExecute},
  {"DemoteItem1", "Demote Item", "Demote Item", "", 23, kNone, &TForm1::DemoteItem},
  {"PromoteItem1", "Promote Item", "Promote Item", "", 22, kNone, &TForm1::PromoteItem},
  {"StatusNonEmpty1", "Status Not-Empty", "There is an existing Content", "", 3, kNone, &TForm1::StatusNonEmpty1Click},
  {"StatusEmpty1", "Status Empty", "The Pattern is Empty", "", 2, kNone, &TForm1::StatusEmpty1Click},
  // Tree toolbar buttons whose texts differ from the actions'.
  {"btnAddTopic", "Add Child", "Add Topic", "", 13, kNone, &TForm1::AddTopicExecute},
  {"btnDeleteItem", "Delete Item", "Delete Folder ", "", 8, kNone, &TForm1::DeleteItemExecute},
  {"btnEmptyTopic", "Make Topic Empty", "Make Topic Empty", "", 2, kNone, &TForm1::StatusEmpty1Click},
  {"btnTopicOK", "Make Topic Filled", "Make Topic Full", "", 1, kNone, &TForm1::StatusNonEmpty1Click},
  {"btnTopicNew", "Make Topic New", "Make Topic New", "", 17, kNone, &TForm1::btnTopicNewClick},
  // Update exchange.
  {"btnExport", "Export new records", "Export new records", "", 16, kNone, &TForm1::btnExportClick},
  {"btnImport", "btnImport", "Import Kestrel Records", "", 15, kNone, &TForm1::btnImportClick},
  // Import of other notes programs' documents (File > Import).
  {"ImportCherryTree1", "&CherryTree Document...", "Import CherryTree Document|Adds a CherryTree document's nodes under the selected topic", "", kNone, kNone, &TForm1::ImportCherryTreeExecute},
  {"ImportMarkdownFolder1", "&Markdown Folder...", "Import Markdown Folder|Adds a folder of Markdown and text files under the selected topic", "", kNone, kNone, &TForm1::ImportMarkdownFolderExecute},
};
// clang-format on

}  // namespace

void TForm1::BuildCaptionAndMenus() {
  // All actions have to exist before the lists below ask for them. The order of the rows does not
  // matter for the menus; the order of names in each list does.
  for (const TEntry& entry : kEntries) MakeAction(entry);
  // The row has no handler. Visibility belongs to the action, so the button stays hidden although
  // BuildToolBars adds it to the file toolbar later.
  Action(QStringLiteral("btnPrint"))->setEnabled(false);
  Action(QStringLiteral("btnPrint"))->setVisible(false);
  // Hides only the toolbar's entry. The AddTopic row reaches the same handler and stays visible in
  // the tree's popup menu.
  Action(QStringLiteral("btnAddTopic"))->setVisible(false);

  // QMainWindow has room for one menu widget, so the caption strip and the menu bar are stacked in
  // a container.
  auto* top = new QWidget(this);
  auto* top_layout = new QVBoxLayout(top);
  top_layout->setContentsMargins(0, 0, 0, 0);
  top_layout->setSpacing(0);
  caption_strip_ = new chrome::TCaptionStrip(windowTitle(), top);
  top_layout->addWidget(caption_strip_);
  // Must be set before add_menu is called, which adds to it; SetUpRecentFiles also searches it for
  // the File menu.
  menu_bar_ = new QMenuBar(top);
  top_layout->addWidget(menu_bar_);
  // The window takes ownership of the container. QMainWindow::menuBar() must not be called
  // afterwards: finding no QMenuBar as menu widget, it would install an empty one in place of this
  // container. Use menu_bar_ instead.
  setMenuWidget(top);

  // Appends one menu to the bar and fills it in the order of the names; an empty name stands for a
  // separator.
  const auto add_menu = [this](const QString& title, const QString& hint, const QStringList& names) {
    QMenu* menu = menu_bar_->addMenu(title);
    // The object name is the title with its ampersand. SetUpRecentFiles finds the File menu as
    // "&File", so a changed title has to be changed there too.
    menu->setObjectName(title);
    // The menu bar shows a menu through its menuAction, so the hint goes on that action.
    chrome::SetHint(*menu->menuAction(), hint);
    for (const QString& name : names) {
      if (name.isEmpty()) {
        menu->addSeparator();
      } else {
        menu->addAction(Action(name));
      }
    }
    return menu;
  };
  // FileExit1 must keep a separator directly above it: SetUpRecentFiles looks for that pair to
  // place the list of recent files.
  QMenu* file_menu =
      add_menu(QStringLiteral("&File"), QStringLiteral("File related commands"),
               {QStringLiteral("FileNew1"), QStringLiteral("FileOpen1"), QStringLiteral("FileSave1"),
                QStringLiteral("FileSaveAs1"), QString(), QStringLiteral("FilePrint1"),
                QStringLiteral("FilePrintSetup1"), QString(), QStringLiteral("FileExit1")});
  // The parent owns the submenu, since insertMenu does not take ownership.
  QMenu* export_menu = new QMenu(QStringLiteral("&Export"), file_menu);
  export_menu->setObjectName(QStringLiteral("ExportMenu"));
  for (const char* name : {"ExportHtml1", "ExportMarkdown1", "ExportPdf1"})
    export_menu->addAction(Action(QString::fromUtf8(name)));
  // Each insertion lands directly above Print, so the three calls appear in the order they are
  // made. The menu then reads Save As, separator, Export, Import, separator, Print.
  file_menu->insertMenu(Action(QStringLiteral("FilePrint1")), export_menu);
  QMenu* import_menu = new QMenu(QStringLiteral("&Import"), file_menu);
  import_menu->setObjectName(QStringLiteral("ImportMenu"));
  import_menu->addActions({Action(QStringLiteral("ImportCherryTree1")), Action(QStringLiteral("ImportMarkdownFolder1"))});
  file_menu->insertMenu(Action(QStringLiteral("FilePrint1")), import_menu);
  file_menu->insertSeparator(Action(QStringLiteral("FilePrint1")));
  add_menu(QStringLiteral("&Edit"), QStringLiteral("Edit commands"),
           {QStringLiteral("EditCut1"), QStringLiteral("EditCopy1"), QStringLiteral("EditPaste1"), QString(),
            QStringLiteral("EditBold1"), QStringLiteral("EditItalic1"), QStringLiteral("EditUnderline1"),
            QString(), QStringLiteral("EditFind1"), QStringLiteral("EditFindNext1"),
            QStringLiteral("EditFindInBase1")});
  add_menu(QStringLiteral("Other"), QString(), {QStringLiteral("OtherEmail1")});
  // The menu has its own two rows, with captions that differ from the toolbar's HelpContents1 and
  // HelpIndex1. Help1 carries no shortcut because F1 on two actions would be ambiguous and trigger
  // neither.
  add_menu(QStringLiteral("&Help"), QStringLiteral("Help topics"),
           {QStringLiteral("Help1"), QStringLiteral("HelpIndex2"), QString(), QStringLiteral("HelpAbout1")});

  // Holds the same action objects as the tree toolbar where both name one row, such as AllExpand,
  // so enabling or hiding such an action affects both places.
  tree_popup_ = new QMenu(this);
  tree_popup_->setObjectName(QStringLiteral("TreePopup"));
  for (const char* name :
       {"AllExpand", "AllCollapse", "", "AddFolder", "AddSubFolder", "AddTopic", "", "DeleteItem", "",
        "StatusNonEmpty1", "StatusEmpty1", "", "DemoteItem1", "PromoteItem1"}) {
    // An empty string marks a separator here as well; the test reads the first character because
    // these are plain C strings.
    if (*name == '\0') {
      tree_popup_->addSeparator();
    } else {
      tree_popup_->addAction(Action(QString::fromUtf8(name)));
    }
  }
}

void TForm1::BuildToolBars() {
  // Creates one toolbar and appends it to the top area, so the order of the three calls below sets
  // the initial order of the bars.
  const auto add_bar = [this](const QString& name, const QStringList& names) {
    auto* bar = new QToolBar(name, this);
    // QMainWindow's saveState and restoreState recognise a toolbar by its object name, so it
    // should be unique and stay the same.
    bar->setObjectName(name);
    bar->setMovable(true);
    // Captions are not drawn, so a row named in a toolbar needs a picture; all those listed below
    // have one.
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    bar->setIconSize(QSize(resources::kImageSize, resources::kImageSize));
    for (const QString& entry : names) {
      if (entry.isEmpty()) {
        bar->addSeparator();
      } else {
        bar->addAction(Action(entry));
      }
    }
    addToolBar(Qt::TopToolBarArea, bar);
    return bar;
  };
  file_toolbar_ =
      add_bar(QStringLiteral("FileToolBar"), {QStringLiteral("FileNew1"), QStringLiteral("FileOpen1"),
                                              QStringLiteral("btnPrint"), QStringLiteral("FileExit1")});
  // The btn names are rows with texts of their own; the other names share their action with the
  // popup menu.
  tree_toolbar_ =
      add_bar(QStringLiteral("TreeToolBar"),
              {QStringLiteral("AllExpand"), QStringLiteral("AllCollapse"), QStringLiteral("AddFolder"),
               QStringLiteral("AddSubFolder"), QStringLiteral("btnAddTopic"), QStringLiteral("btnDeleteItem"),
               QString(), QStringLiteral("DemoteItem1"), QStringLiteral("PromoteItem1"), QString(),
               QStringLiteral("btnEmptyTopic"), QStringLiteral("btnTopicOK"), QStringLiteral("btnTopicNew"),
               QString(), QStringLiteral("btnExport"), QStringLiteral("btnImport")});
  help_toolbar_ =
      add_bar(QStringLiteral("HelpToolBar"),
              {QStringLiteral("HelpIndex1"), QStringLiteral("HelpContents1"), QStringLiteral("HelpAbout1")});
}

}  // namespace kestrel::app
