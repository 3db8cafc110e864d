/*
 * Drives the main window through its actions, key presses and events, and checks what it shows,
 * stores and reports. The window tests share a fixture that builds a fresh window on an engine
 * session and on fake dialogs, which record message boxes and supply file names. Tests that need
 * records build a knowledge base in a temporary directory, open it through the window's table or
 * File > Open, and read the fields back. The last two tests leave the window out and check how
 * escaping exceptions become message boxes or silence.
 */
#include "app/fMain.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <new>

#include "app/chrome/caption_strip.h"
#include "app/chrome/kestrel_application.h"
#include "app/chrome/status_panels.h"
#include "app/grid/topic_grid.h"
#include "app/test_knowledge_base.h"
#include "content/rtf/rtf_writer.h"
#include "richbar/Toolbar1.h"
#include "richbar/richedit/rich_edit.h"
#include "richbar/richedit/rich_text_document.h"
#include "richbar/ruler.h"
#include "schema/topic_table_creation.h"
#include "testing/fake_dialogs.h"
#include "testing/screenshot.h"

namespace kestrel::app {

namespace richedit = richbar::richedit;

namespace rtf = content::rtf;

namespace {
using testing::TFakeDialogs;
using testing::TShownMessage;

// The texts of a menu or toolbar: captions, "-" for a separator, hidden
// entries left out.
QStringList Captions(const QList<QAction*>& actions) {
  QStringList captions;
  for (QAction* action : actions) {
    // This is the action's own visible flag, not whether it is on screen, so the lists can be read
    // before the window is shown and after a popup has closed.
    if (!action->isVisible()) continue;
    captions.append(action->isSeparator() ? QStringLiteral("-") : action->text());
  }
  return captions;
}

// GoogleTest builds a new fixture for each test, so no table, message or selection carries over
// from one test to the next.
class MainWindowTest : public ::testing::Test {
 protected:
  MainWindowTest() : form_(dialogs_, session_) {}

  // Finds a top-level menu by its exact text, mnemonic ampersand included: "&File" matches, "File"
  // does not. An unknown title gives null, which callers must check.
  QMenu* Menu(const QString& title) {
    for (QAction* action : form_.MenuBar().actions()) {
      if (action->text() == title) return action->menu();
    }
    return nullptr;
  }

  // The order of these members matters: the session and the dialogs are built before the window
  // that takes them in its constructor, and destroyed after it.
  engine::TFileSession session_;
  TFakeDialogs dialogs_;
  TForm1 form_;
};

TEST_F(MainWindowTest, MenusHoldTheirEntriesInOrderWithTheirHints) {
  struct TCase {
    QString title;
    QString hint;
    QStringList entries;
  };
  // The entries are what Captions returns, so a hidden menu entry would not show up as a
  // difference here. "Other" is expected to have an empty hint.
  const TCase cases[] = {
      {"&File",
       "File related commands",
       {"&New", "&Open", "&Save", "Save &As...", "-", "&Export", "&Import", "-", "Print", "Print Setup", "-", "E&xit"}},
      {"&Edit",
       "Edit commands",
       {"Cu&t", "&Copy", "Paste", "-", "&Bold", "&Italic", "&Underline", "-", "&Find...", "Find &Next",
        "Find in Knowledge &Base..."}},
      {"Other", "", {"OtherEmail"}},
      {"&Help", "Help topics", {"Help", "Help Index", "-", "&About..."}},
  };
  // The titles are compared as one list first, which catches a surplus or misplaced menu that the
  // lookups by title below would miss.
  ASSERT_EQ(Captions(form_.MenuBar().actions()), QStringList({"&File", "&Edit", "Other", "&Help"}));
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.title.toStdString());
    QMenu* menu = Menu(c.title);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->menuAction()->statusTip(), c.hint);
    EXPECT_EQ(Captions(menu->actions()), c.entries);
  }
}

TEST_F(MainWindowTest, ActionsCarryCaptionHintAndShortcut) {
  struct TCase {
    const char* name;
    QString caption;
    QString tooltip;
    QString status_tip;
    QString shortcut;
  };
  // Captions are not unique: DeleteItem and btnDeleteItem share one and differ in their hints, so
  // the lookup goes by name. The trailing space in "Delete Folder " is part of the expected text.
  // An empty shortcut means that the action has none.
  const TCase cases[] = {
      {"FileNew1", "&New", "New", "Create a new file", "Ctrl+N"},
      {"FileOpen1", "&Open", "Open", "Open a file", "Ctrl+O"},
      {"FileSave1", "&Save", "Save", "Save current file", "Ctrl+S"},
      {"FileSaveAs1", "Save &As...", "Save As", "Save current file with different name", ""},
      {"FilePrint1", "Print", "Print the Tree", "Print the Tree", ""},
      {"FileExit1", "E&xit", "Exit", "Exit application", ""},
      {"EditCut1", "Cu&t", "Cut", "Cuts the selection and puts it on the Clipboard", "Ctrl+X"},
      {"EditCopy1", "&Copy", "Copy", "Copies the selection and puts it on the Clipboard", "Ctrl+C"},
      {"EditPaste1", "Paste", "Paste", "Inserts Clipboard contents", "Ctrl+V"},
      {"EditBold1", "&Bold", "Bold", "Makes the selection bold", "Ctrl+B"},
      {"EditItalic1", "&Italic", "Italic", "Makes the selection italic", "Ctrl+I"},
      {"EditUnderline1", "&Underline", "Underline", "Underlines the selection", "Ctrl+U"},
      {"EditFind1", "&Find...", "Find", "Finds a text in the page", "Ctrl+F"},
      {"EditFindNext1", "Find &Next", "Find Next", "Finds the next match of the text in the page", "F3"},
      {"EditFindInBase1", "Find in Knowledge &Base...", "Find in Knowledge Base",
       "Finds a text in every topic", "Ctrl+Shift+F"},
      {"OtherEmail1", "OtherEmail", "Email current Pattern 2", "Email current Pattern 2", ""},
      {"HelpContents1", "&Help", "Help", "Help", "F1"},
      {"HelpIndex1", "Help &Index", "Help Index", "Help Index", ""},
      {"HelpAbout1", "&About...", "About", "Displays program information, version number, and copyright", ""},
      {"AllExpand", "Expand All", "Expand TreeView", "Expand TreeView", ""},
      {"AllCollapse", "Collapse All", "Collapse TreeView", "Collapse TreeView", ""},
      {"AddFolder", "Add Item", "Add new Folder", "Add new Folder", ""},
      {"AddSubFolder", "Add SubFolder", "Add Sub-Folder", "Add Sub-Folder", ""},
      {"AddTopic", "Add Child", "Add Topic", "Add Topic", ""},
      {"DeleteItem", "Delete Item", "Delete Folder or Pattern", "Delete Folder or Pattern", ""},
      {"btnDeleteItem", "Delete Item", "Delete Folder ", "Delete Folder ", ""},
      {"DemoteItem1", "Demote Item", "Demote Item", "Demote Item", ""},
      {"PromoteItem1", "Promote Item", "Promote Item", "Promote Item", ""},
      {"StatusNonEmpty1", "Status Not-Empty", "There is an existing Content", "There is an existing Content",
       ""},
      {"StatusEmpty1", "Status Empty", "The Pattern is Empty", "The Pattern is Empty", ""},
      {"btnEmptyTopic", "Make Topic Empty", "Make Topic Empty", "Make Topic Empty", ""},
      {"btnTopicOK", "Make Topic Filled", "Make Topic Full", "Make Topic Full", ""},
      {"btnTopicNew", "Make Topic New", "Make Topic New", "Make Topic New", ""},
      {"btnExport", "Export new records", "Export new records", "Export new records", ""},
      {"btnImport", "btnImport", "Import Kestrel Records", "Import Kestrel Records", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    QAction* action = form_.Action(QString::fromUtf8(c.name));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), c.caption);
    EXPECT_EQ(action->toolTip(), c.tooltip);
    EXPECT_EQ(action->statusTip(), c.status_tip);
    // QKeySequence::toString uses the portable format by default, so the expected strings do not
    // depend on the platform's own key names.
    EXPECT_EQ(action->shortcut().toString(), c.shortcut);
    // The name is turned into a std::string because comparing two char pointers would compare
    // addresses. Every row but btnExport must be enabled while no knowledge base is open.
    EXPECT_EQ(action->isEnabled(), std::string(c.name) != "btnExport") << "Export waits for a knowledge base";
  }
}

TEST_F(MainWindowTest, ToolBarsAndPopupKeepTheirOrder) {
  struct TCase {
    QToolBar* bar;
    QStringList entries;
  };
  // These lists hold visible entries only; the hidden buttons are looked up separately further
  // down.
  const TCase cases[] = {
      {&form_.FileToolBar(), {"&New", "&Open", "E&xit"}},
      {&form_.TreeToolBar(),
       {"Expand All", "Collapse All", "Add Item", "Add SubFolder", "Delete Item", "-", "Demote Item",
        "Promote Item", "-", "Make Topic Empty", "Make Topic Filled", "Make Topic New", "-",
        "Export new records", "btnImport"}},
      {&form_.HelpToolBar(), {"Help &Index", "&Help", "&About..."}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.bar->objectName().toStdString());
    EXPECT_EQ(Captions(c.bar->actions()), c.entries);
    EXPECT_EQ(form_.toolBarArea(c.bar), Qt::TopToolBarArea);
    EXPECT_TRUE(c.bar->isMovable());
    EXPECT_EQ(c.bar->toolButtonStyle(), Qt::ToolButtonIconOnly);
  }
  // Three bars in one row, from the left.
  EXPECT_FALSE(form_.toolBarBreak(&form_.TreeToolBar()));
  // toolBarBreak tells whether a line break comes before the given bar, so two false results keep
  // the second and third bars in the row of the first.
  EXPECT_FALSE(form_.toolBarBreak(&form_.HelpToolBar()));

  // The hidden entries of the toolbars are there, hidden; the hidden print button also disabled.
  QAction* print_button = form_.Action("btnPrint");
  EXPECT_TRUE(form_.FileToolBar().actions().contains(print_button));
  EXPECT_FALSE(print_button->isVisible());
  EXPECT_FALSE(print_button->isEnabled());
  QAction* add_child_button = form_.Action("btnAddTopic");
  // The index counts hidden entries too: Expand All is 0, Collapse All 1, Add Item 2, Add
  // SubFolder 3, and the hidden button takes 4, just before Delete Item.
  EXPECT_EQ(form_.TreeToolBar().actions().indexOf(add_child_button), 4);
  EXPECT_FALSE(add_child_button->isVisible());

  form_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form_));
  // Emitting the signal stands in for a right click. The handler has to return with the popup
  // still open, because a menu that blocks until it is closed would hold the test at this line.
  emit form_.TopicTree().customContextMenuRequested(QPoint(10, 10));
  EXPECT_TRUE(form_.TreePopup().isVisible());
  // An open popup grabs mouse and keyboard, so it is closed as soon as its visibility is known.
  // Its actions can still be read afterwards.
  form_.TreePopup().close();
  EXPECT_EQ(Captions(form_.TreePopup().actions()),
            QStringList({"Expand All", "Collapse All", "-", "Add Item", "Add SubFolder", "Add Child", "-",
                         "Delete Item", "-", "Status Not-Empty", "Status Empty", "-", "Demote Item",
                         "Promote Item"}));
}

TEST_F(MainWindowTest, PanesPagesAndStatusPanelsAreLaidOut) {
  // Splitter and panel sizes are settled only when the window is laid out for showing, so the
  // geometry checks below need this step first.
  form_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form_));
  EXPECT_EQ(form_.windowTitle(), "Tarn Kestrel Editor");
  EXPECT_EQ(form_.CaptionStrip().Text(), "Tarn Kestrel Editor");

  // Titles and object names are gathered in tab order. The names do not follow that order:
  // TabSheet4 comes before TabSheet3. The loop over the pages below builds its expected names from
  // this list.
  QTabWidget& pages = form_.PageCtl1();
  QStringList titles;
  QStringList sheets;
  for (int i = 0; i < pages.count(); ++i) {
    titles.append(pages.tabText(i));
    sheets.append(pages.widget(i)->objectName());
  }
  EXPECT_EQ(titles, QStringList({"List", "Tutor", "Example", "Notes"}));
  EXPECT_EQ(sheets, QStringList({"TabSheet1", "TabSheet2", "TabSheet4", "TabSheet3"}));
  EXPECT_EQ(pages.tabText(pages.currentIndex()), "Tutor");
  // Each rich-text page: the formatting bar's place, the ruler's, the line
  // that says why a text is kept (hidden), then the editor.
  const richedit::TRichEdit* editors[] = {&form_.TutorEdit(), &form_.ExampleEdit(), &form_.NotesEdit()};
  // Page 0 is "List" and has no rich-text editor, so the loop starts at 1 and the editors are
  // indexed by page - 1. Page 2, for example, is "Example": its widgets start with "TabSheet4" and
  // its editor is editors[1].
  for (int page = 1; page <= 3; ++page) {
    SCOPED_TRACE(page);
    QLayout* layout = pages.widget(page)->layout();
    // The count is asserted because itemAt returns null past the end and the next lines
    // dereference its result.
    ASSERT_EQ(layout->count(), 4);
    EXPECT_EQ(layout->itemAt(0)->widget()->objectName(), sheets[page] + "Bar");
    EXPECT_EQ(layout->itemAt(1)->widget()->objectName(), sheets[page] + "Ruler");
    EXPECT_EQ(layout->itemAt(2)->widget()->objectName(), sheets[page] + "Notice");
    // isHidden is true only for a widget that is itself hidden. isVisible would be false for
    // anything on a page that is not current, and so would prove nothing here.
    EXPECT_TRUE(layout->itemAt(2)->widget()->isHidden());
    EXPECT_EQ(layout->itemAt(3)->widget(), editors[page - 1]);
    auto* bar = layout->itemAt(0)->widget()->findChild<richbar::TBox1*>();
    auto* ruler = layout->itemAt(1)->widget()->findChild<richbar::TRuler*>();
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(ruler, nullptr);
    // Each page has its own formatting bar and ruler. These checks catch a bar wired to another
    // page's editor or ruler, which would format the wrong text.
    EXPECT_EQ(bar->RichEditor(), editors[page - 1]);
    EXPECT_EQ(bar->Ruler(), ruler);
    EXPECT_EQ(ruler->MarginLeft(), 20);
  }
  EXPECT_EQ(form_.ExampleEdit().font(), QFont("Arial", 10));
  EXPECT_EQ(form_.NotesEdit().font(), QFont("Arial", 10));
  // The Tutor editor takes the window's font, while the other two editors have a font of their
  // own.
  EXPECT_EQ(form_.TutorEdit().font(), form_.font());
  EXPECT_EQ(form_.TutorEdit().verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

  auto* splitter = qobject_cast<QSplitter*>(form_.centralWidget());
  ASSERT_NE(splitter, nullptr);
  EXPECT_EQ(splitter->handleWidth(), 3);
  EXPECT_EQ(splitter->sizes().front(), TForm1::kLeftPaneWidth);
  EXPECT_EQ(form_.TopicTree().indentation(), 19);
  EXPECT_EQ(form_.TopicTree().font().family(), "Arial");
  EXPECT_EQ(form_.TopicTree().font().pointSize(), 8);
  EXPECT_EQ(form_.BottomBar().height(), 26);
  EXPECT_EQ(form_.toolBarArea(&form_.BottomBar()), Qt::BottomToolBarArea);

  // Empty at start: nothing open, the tree and the grid show nothing.
  EXPECT_FALSE(form_.TopicTable().Active());
  EXPECT_EQ(form_.TopicTree().topLevelItemCount(), 0);
  EXPECT_EQ(form_.TopicGrid().model()->rowCount(), 0);

  // One width for each panel, in the order of TPanel. The loop runs up to kPanelCount, so a new
  // panel needs an entry here or the array is read past its end.
  const int widths[] = {200, 200, 100, 100, 40, 34, 53, 50, 50};
  for (int panel = 0; panel < chrome::TStatusPanels::kPanelCount; ++panel) {
    SCOPED_TRACE(panel);
    EXPECT_EQ(form_.StatusPanels().Panel(chrome::TStatusPanels::TPanel(panel)).width(), widths[panel]);
  }
  // qobject_cast gives null for a widget of another class, so this checks that the gauge panel
  // really is a progress bar.
  EXPECT_NE(qobject_cast<QProgressBar*>(&form_.StatusPanels().Panel(chrome::TStatusPanels::kGauge)), nullptr);
  kestrel::testing::SaveScreenshot(form_, "main_window");
}

TEST_F(MainWindowTest, LongHintsShowInTheFirstPanelAndLeaveTheOthers) {
  form_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form_));
  // What a hovered toolbar button sends up to its window.
  QWidget* button = form_.FileToolBar().widgetForAction(form_.Action("FileNew1"));
  ASSERT_NE(button, nullptr);
  QStatusTipEvent tip(form_.Action("FileNew1")->statusTip());
  // sendEvent delivers before it returns and does not take ownership, so the event may live on the
  // stack. Qt passes a status tip on from the button to its parents until one accepts it.
  QApplication::sendEvent(button, &tip);
  EXPECT_EQ(form_.StatusPanels().Text(chrome::TStatusPanels::kText), "Create a new file");
  EXPECT_TRUE(form_.StatusPanels().Panel(chrome::TStatusPanels::kDate).isVisible());
  // QMainWindow by default shows a status tip as a temporary status bar message, which covers the
  // normal widgets. An empty message and a visible date panel show that the hint went into the
  // text panel instead.
  EXPECT_EQ(form_.statusBar()->currentMessage(), "");
}

TEST_F(MainWindowTest, PagesTellTheFirstPanelWhatTheyCannotKeep) {
  for (richedit::TRichEdit* editor : {&form_.TutorEdit(), &form_.ExampleEdit(), &form_.NotesEdit()}) {
    // Clearing the panel makes sure that the text found below comes from this editor and not from
    // the one before it in the loop.
    form_.StatusPanels().SetText(chrome::TStatusPanels::kText, QString());
    // The header group is the part that cannot be kept; the body is a single short paragraph.
    // Loading it is enough to bring up the notice, without the page being shown.
    editor->LoadFromStream("{\\rtf1{\\header a}\\pard b\\par}");
    EXPECT_TRUE(form_.StatusPanels()
                    .Text(chrome::TStatusPanels::kText)
                    .startsWith("Headers and footers are not kept"))
        << editor->objectName().toStdString();
    EXPECT_EQ(form_.StatusPanels().Panel(chrome::TStatusPanels::kText).toolTip(),
              form_.StatusPanels().Text(chrome::TStatusPanels::kText));
  }
  // A Tutor page with a picture and a table, as the window shows it.
  QImage image(48, 32, QImage::Format_RGB32);
  image.fill(QColor(40, 120, 200));
  const std::optional<rtf::TPicture> picture = richedit::PictureFromImage(image, nullptr);
  ASSERT_TRUE(picture);
  rtf::TParagraph text;
  // The picture travels in a run of its own with empty text, after the run that holds the words
  // before it.
  text.runs = {{"A picture: ", {}}, {"", {}, *picture}};
  rtf::TParagraph table;
  // A paragraph whose table has rows stands for a table. This one has 2 rows of 3 cells, with
  // texts from "cell 0.0" to "cell 1.2".
  for (int r = 0; r < 2; ++r) {
    rtf::TRow row;
    for (int c = 0; c < 3; ++c) {
      rtf::TCell cell;
      // Right edges are positions and not widths, so they grow along the row: 1800, 3600 and 5400
      // for three equally wide cells.
      cell.right_edge = 1800 * (c + 1);
      cell.paragraphs.resize(1);
      cell.paragraphs[0].runs = {{"cell " + std::to_string(r) + "." + std::to_string(c), {}}};
      row.cells.push_back(cell);
    }
    table.table.push_back(row);
  }
  std::string page = rtf::WriteRtf(rtf::TDocument{{text, table, rtf::TParagraph{}}});
  // Offset 6 lies just after the six characters "{\rtf1" that open the text, so the header group
  // lands inside the document and the picture is loaded together with something that is dropped.
  page.insert(6, "{\\header lost}");
  form_.resize(911, 600);
  form_.show();
  form_.PageCtl1().setCurrentIndex(1);
  form_.TutorEdit().LoadFromStream(page);
  // The picture must survive the load even though the header on the same page does not.
  EXPECT_EQ(richedit::PictureImages(*form_.TutorEdit().document()).size(), 1u);
  kestrel::testing::SaveScreenshot(form_, "main_window_page_with_picture_and_table");
}

TEST_F(MainWindowTest, StatusPanelsShowDateTimeAndBlankLocksWithoutXServer) {
  // The time is passed in, so the expected texts do not depend on the clock: 1 October 2001, 14:05
  // gives month, day and two-digit year as "10/01/01", and a 24-hour time.
  form_.StatusPanels().Update(QDateTime(QDate(2001, 10, 1), QTime(14, 5)));
  EXPECT_EQ(form_.StatusPanels().Text(chrome::TStatusPanels::kDate), "10/01/01");
  EXPECT_EQ(form_.StatusPanels().Text(chrome::TStatusPanels::kTime), "14:05");
  // Tests run on the offscreen platform: there is no X server to ask.
  for (auto panel :
       {chrome::TStatusPanels::kCaps, chrome::TStatusPanels::kNum, chrome::TStatusPanels::kScroll}) {
    EXPECT_EQ(form_.StatusPanels().Text(panel), "");
  }
}

TEST_F(MainWindowTest, GridShowsTheFieldColumnsAtTheirWidths) {
  const QStringList titles = {"Parent", "Sequence", "Topic", "Status",  "Modified",
                              "ID",     "Content",  "Notes", "Example", "Code"};
  QAbstractItemModel& model = *form_.TopicGrid().model();
  // Asserted, because the loop uses the column number as an index into the titles and the
  // character counts.
  ASSERT_EQ(model.columnCount(), titles.size());
  const int char_width = form_.TopicGrid().fontMetrics().averageCharWidth();
  for (int column = 0; column < titles.size(); ++column) {
    SCOPED_TRACE(column);
    EXPECT_EQ(model.headerData(column, Qt::Horizontal).toString(), titles[column]);
    const int width = form_.TopicGrid().columnWidth(column);
    // The first width is what the view uses, the second what the grid computes for the column;
    // they must agree.
    EXPECT_EQ(width, form_.TopicGrid().ColumnWidth(column));
    // Only lower bounds are checked, since the pixels depend on the font. Topic has 29 characters,
    // so with an average width of 6 pixels its column needs at least 174. The title must fit as
    // well, which can ask for more in a narrow column.
    EXPECT_GE(width, grid::kGridColumnChars[column] * char_width);
    EXPECT_GE(width, form_.TopicGrid().horizontalHeader()->fontMetrics().horizontalAdvance(titles[column]));
  }
  // The widths keep the proportions of their character counts: Topic (29) is the widest.
  EXPECT_GT(form_.TopicGrid().columnWidth(2), 2 * form_.TopicGrid().columnWidth(4));
  // The mask removes the vertical alignment bits, so only the horizontal part is compared.
  EXPECT_EQ(form_.TopicGrid().horizontalHeader()->defaultAlignment() & Qt::AlignHorizontal_Mask,
            Qt::AlignLeft);
  EXPECT_TRUE(form_.TopicGrid().tabKeyNavigation());
}

TEST_F(MainWindowTest, CommandsWithoutEffectChangeNothing) {
  QTemporaryDir dir;
  MakeKnowledgeBase(DirectoryOf(dir), 3, session_);
  form_.TopicTable().SetDatabaseName(DirectoryOf(dir));
  form_.TopicTable().SetTableName(kTestTableName);
  form_.TopicTable().Open();
  form_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form_));
  // Read before any command runs and compared at the end, so a command that quietly wrote to the
  // first record's topic would be noticed.
  const QString stored_before = QString::fromStdString(StoredField(DirectoryOf(dir), 1, "Topic", session_));

  for (const char* name : {"FileSave1", "FileSaveAs1", "FilePrint1", "FilePrintSetup1", "HelpContents1",
                           "HelpIndex1", "OtherEmail1", "Help1", "HelpIndex2"}) {
    SCOPED_TRACE(name);
    form_.Action(name)->trigger();
  }
  // Qt matches shortcuts against the active window, so the window is activated before the keys are
  // sent. F1 and Ctrl+S belong to HelpContents1 and FileSave1, which were triggered directly
  // above; here they are reached by keyboard.
  form_.activateWindow();
  QTest::keyClick(&form_, Qt::Key_F1);
  QTest::keyClick(&form_, Qt::Key_S, Qt::ControlModifier);

  EXPECT_TRUE(dialogs_.messages.empty());
  // Browse state means that no command left an edit pending, and record number 1 that none moved
  // the cursor.
  EXPECT_EQ(form_.TopicTable().State(), engine::TTableState::Browse);
  EXPECT_EQ(form_.TopicTable().RecNo(), 1u);
  EXPECT_EQ(form_.PageCtl1().tabText(form_.PageCtl1().currentIndex()), "Tutor");
  EXPECT_EQ(form_.windowTitle(), "Tarn Kestrel Editor");
  EXPECT_TRUE(form_.isVisible());
  EXPECT_EQ(QString::fromStdString(StoredField(DirectoryOf(dir), 1, "Topic", session_)), stored_before);
}

TEST_F(MainWindowTest, AboutShowsANewBoxEachTime) {
  form_.Action("HelpAbout1")->trigger();
  form_.Action("HelpAbout1")->trigger();
  // The fake records the name of a box shown modally and lets the test go on without a user, so
  // two triggers must leave two entries.
  EXPECT_EQ(dialogs_.shown_modal, std::vector<QString>({"AboutBox2", "AboutBox2"}));
}

TEST_F(MainWindowTest, ExitClosesTheWindow) {
  form_.show();
  // The window has to be visible first, otherwise the check after Exit would hold without the
  // command doing anything.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form_));
  form_.Action("FileExit1")->trigger();
  EXPECT_FALSE(form_.isVisible());
  EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(MainWindowTest, StatusCommandOnAClosedTableIsShownByTheErrorHandler) {
  for (const char* name : {"btnTopicNew", "btnEmptyTopic", "btnTopicOK", "StatusEmpty1", "StatusNonEmpty1"}) {
    SCOPED_TRACE(name);
    // The messages pile up in the fake, so they are cleared for each command; the size of 1 and
    // front() below then refer to this command alone.
    dialogs_.messages.clear();
    form_.Action(name)->trigger();
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    const TShownMessage& shown = dialogs_.messages.front();
    EXPECT_EQ(shown.icon, QMessageBox::Critical);
    EXPECT_EQ(shown.caption, "Kestrel");
    EXPECT_EQ(shown.text, "TopicTable: Cannot perform this operation on a closed dataset");
    EXPECT_EQ(shown.buttons, QMessageBox::Ok);
    // A failed command must not open the table as a side effect.
    EXPECT_FALSE(form_.TopicTable().Active());
  }
}

// Showing the window takes in what others wrote while it was hidden.
TEST_F(MainWindowTest, ShowingTheWindowRefreshesAnOpenTable) {
  QTemporaryDir dir;
  MakeKnowledgeBase(DirectoryOf(dir), 2, session_);
  form_.TopicTable().SetDatabaseName(DirectoryOf(dir));
  form_.TopicTable().SetTableName(kTestTableName);
  form_.TopicTable().Open();
  {
    // A second table object on the same file plays the other writer. It stands on the first record
    // after Open, the same one the window's table is on, and goes out of scope before the window
    // is shown.
    engine::TEngineTable other(session_);
    other.SetDatabaseName(DirectoryOf(dir));
    other.SetTableName(kTestTableName);
    other.Open();
    other.Edit();
    other.FieldByName("Topic").SetAsString("Changed elsewhere");
    other.Post();
  }
  // The window's table still returns the record as it read it. Without this check the test could
  // not tell a refresh on show from a value that had been current all along.
  EXPECT_EQ(form_.TopicTable().FieldByName("Topic").AsString(), "Topic 0");
  form_.show();
  // Read straight after show() with no waiting in between, so the refresh has to happen while the
  // window is being shown and not in a later event.
  EXPECT_EQ(form_.TopicTable().FieldByName("Topic").AsString(), "Changed elsewhere");
  EXPECT_TRUE(dialogs_.messages.empty());
}

// A small knowledge base opened through File > Open: the tree nests the
// records under their parents and the Tutor page shows the selected topic's
// text. Its screenshot is the one the README shows.
TEST_F(MainWindowTest, OpensAKnowledgeBaseIntoTheTreeAndTheTutorPage) {
  QTemporaryDir dir;
  schema::CreateTopicTable(DirectoryOf(dir), kTestTableName, session_);
  struct TRow {
    int id, parent, status;
    const char* topic;
    const char* tutor;
  };
  // Parent holds the ID of the record above. Two forms of top-level record are covered: Birds has
  // parent 0 and Field trips has its own ID, 6, as parent. Kestrel (3) sits under Birds of prey
  // (2), which sits under Birds (1).
  const TRow rows[] = {
      {1, 0, 1, "Birds", nullptr},
      {2, 1, 1, "Birds of prey", nullptr},
      {3, 2, 2, "Kestrel",
       "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 The {\\b kestrel} hovers "
       "over open fields, head still, wings beating.\\par Notes from the field trips.\\par}"},
      {4, 2, 17, "Peregrine falcon", nullptr},
      {5, 1, 2, "Songbirds", nullptr},
      {6, 6, 1, "Field trips", nullptr},
      {7, 6, 2, "Spring 2026", nullptr},
  };
  {
    engine::TEngineTable table(session_);
    table.SetDatabaseName(DirectoryOf(dir));
    table.SetTableName(kTestTableName);
    table.Open();
    for (const TRow& row : rows) {
      table.Append();
      table.FieldByName("ID").SetAsInteger(row.id);
      table.FieldByName("Parent").SetAsInteger(row.parent);
      table.FieldByName("Sequence").SetAsInteger(row.id);
      table.FieldByName("Topic").SetAsString(row.topic);
      table.FieldByName("Status").SetAsInteger(row.status);
      // Rows without a text leave Content unset instead of storing an empty string.
      if (row.tutor != nullptr) table.FieldByName("Content").SetAsString(row.tutor);
      table.Post();
    }
  }
  // The fake answers the file dialog with this path, so it must be set before the Open action is
  // triggered.
  dialogs_.file_names = {QDir(dir.path()).filePath(QString::fromLatin1(kTestTableName))};
  form_.resize(1000, 620);
  form_.show();
  form_.Action("FileOpen1")->trigger();
  ASSERT_TRUE(dialogs_.messages.empty());

  tree::TTopicTree& tree = form_.TopicTree();
  // Seven records give two top-level nodes, Birds and Field trips; the other five must be nested.
  ASSERT_EQ(tree.topLevelItemCount(), 2);
  EXPECT_EQ(tree.topLevelItem(0)->text(0), "Birds");
  EXPECT_EQ(tree.topLevelItem(1)->text(0), "Field trips");
  // FindNode looks a node up by record ID. The result is asserted because the next line
  // dereferences it.
  ASSERT_NE(tree.FindNode(3), nullptr);
  EXPECT_EQ(tree.FindNode(3)->parent(), tree.FindNode(2));
  EXPECT_EQ(tree.FindNode(7)->parent(), tree.FindNode(6));

  tree.expandAll();
  // Selecting a node has to move the table to its record and fill the Tutor page. The text check
  // expects plain words: the bold group around "kestrel" must leave no trace in toPlainText.
  tree.SetSelected(tree.FindNode(3));
  EXPECT_EQ(form_.TopicTable().FieldByName("ID").AsInteger(), 3);
  EXPECT_TRUE(form_.TutorEdit().toPlainText().startsWith("The kestrel hovers"));
  EXPECT_TRUE(dialogs_.messages.empty());
  kestrel::testing::SaveScreenshot(form_, "main_window_knowledge_base");
}

TEST_F(MainWindowTest, StatusCommandsStampTheCurrentRecord) {
  QTemporaryDir dir;
  MakeKnowledgeBase(DirectoryOf(dir), 3, session_);
  form_.TopicTable().SetDatabaseName(DirectoryOf(dir));
  form_.TopicTable().SetTableName(kTestTableName);
  form_.TopicTable().Open();
  // Working on the second record lets the test tell a write to the current record from one to the
  // first.
  form_.TopicTable().Next();  // the record with ID 2
  const struct {
    const char* action;
    // The expected status is text because StoredField returns strings. Neighbouring cases differ
    // (17, then 1, then 2), so a command that wrote nothing would leave the previous value and
    // fail.
    const char* status;
  } cases[] = {{"btnTopicNew", "17"}, {"StatusNonEmpty1", "1"}, {"btnEmptyTopic", "2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    form_.Action(c.action)->trigger();
    EXPECT_TRUE(dialogs_.messages.empty());
    EXPECT_EQ(StoredField(DirectoryOf(dir), 2, "Status", session_), c.status);
    EXPECT_NE(StoredField(DirectoryOf(dir), 2, "Modified", session_), "");
    // The first record must stay without a modification stamp, which shows that only the current
    // record is written.
    EXPECT_EQ(StoredField(DirectoryOf(dir), 1, "Modified", session_), "");
  }
}

TEST(ErrorHandlerTest, ShowsFailuresButNotASilentAbort) {
  TFakeDialogs dialogs;
  chrome::TErrorHandler errors(dialogs, nullptr);
  // Run returns false when the command throws and true when it finishes. EAbort gives false as
  // well, but without a message box.
  EXPECT_FALSE(errors.Run([] { throw chrome::EAbort(); }));
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_FALSE(errors.Run([] { throw std::runtime_error("Engine Error # 10498 needs a password"); }));
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].text, "Engine Error # 10498 needs a password");
  EXPECT_EQ(dialogs.messages[0].caption, "Kestrel");
  // A command that succeeds adds no message, so the count stays at 1.
  EXPECT_TRUE(errors.Run([] {}));
  EXPECT_EQ(dialogs.messages.size(), 1u);
  // Running out of memory gets a sentence of its own instead of the exception's what() text.
  EXPECT_FALSE(errors.Run([] { throw std::bad_alloc(); }));
  ASSERT_EQ(dialogs.messages.size(), 2u);
  EXPECT_EQ(dialogs.messages[1].text, "There is not enough memory for this command.");
}

TEST(ApplicationTest, AnExceptionEscapingAnEventEndsOnlyThatEvent) {
  TFakeDialogs dialogs;
  chrome::TErrorHandler errors(dialogs, nullptr);
  // Deliver passes on the result of a delivery that returns, as the false in the first case shows.
  // When the delivery throws, the result is true, so the event counts as handled, and the error
  // handler decides whether a box appears: one for an engine error, none for EAbort.
  const struct {
    const char* name;
    std::function<bool()> delivery;
    bool result;
    int messages;
  } cases[] = {
      {"handled", [] { return false; }, false, 0},
      {"engine error", []() -> bool { throw std::runtime_error("Engine Error # 10024 locked"); }, true, 1},
      {"silent abort", []() -> bool { throw chrome::EAbort(); }, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs.messages.clear();
    EXPECT_EQ(chrome::TKestrelApplication::Deliver(&errors, c.delivery), c.result);
    // Asserted, because the check below reads the first message.
    ASSERT_EQ(static_cast<int>(dialogs.messages.size()), c.messages);
    if (c.messages > 0) {
      EXPECT_EQ(dialogs.messages[0].icon, QMessageBox::Critical);
    }
  }
  // Before the window exists nothing is shown, and nothing escapes.
  EXPECT_TRUE(
      chrome::TKestrelApplication::Deliver(nullptr, []() -> bool { throw std::runtime_error("early"); }));
}

}  // namespace
}  // namespace kestrel::app
