/*
 * Drives the list through a real QMenu and checks both the names it holds and the texts the menu
 * shows. Each test gets a fresh menu, list and temporary folder from the fixture. Clicks are made
 * by triggering the submenu's actions by position, so the tests depend on its layout: the entries,
 * a separator, then the two commands. The settings go to an INI file in the temporary folder and
 * not to the user's own.
 */
#include "app/files/mru_file_list.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <memory>

namespace kestrel::app::files {
namespace {

// Separators have no text of their own worth comparing, so "-" stands for them and a whole menu
// can be checked as one list.
QStringList Texts(const QMenu& menu) {
  QStringList texts;
  for (const QAction* action : menu.actions()) texts.append(action->isSeparator() ? "-" : action->text());
  return texts;
}

// A File menu as the main window has it: New, Open, a separator, Exit.
class MruFileListTest : public ::testing::Test {
 protected:
  MruFileListTest() {
    menu_.addAction("&New");
    menu_.addAction("&Open");
    QAction* before_exit = menu_.addSeparator();
    menu_.addAction("E&xit");
    // The separator above Exit is the `before` action, so the submenu is expected between Open and
    // that separator.
    list_ = std::make_unique<TMruFileList>(menu_, before_exit);
  }

  // Add() puts each name on top, so the names go in from last to first and the list ends up in the
  // order given.
  void Fill(const QStringList& names) {
    for (qsizetype i = names.size() - 1; i >= 0; --i) list_->Add(names[i]);
  }
  QString Settings() const { return dir_.filePath("Kestrel.conf"); }

  QTemporaryDir dir_;
  QMenu menu_;
  // Declared after menu_ and so destroyed before it: the list keeps a reference to the menu.
  std::unique_ptr<TMruFileList> list_;
};

TEST_F(MruFileListTest, AddingKeepsTheMostRecentFiveAndMovesAKnownNameWhateverItsCase) {
  struct TCase {
    const char* name;
    QStringList before;
    QString added;
    QStringList after;
  };
  const TCase cases[] = {
      {"first entry", {}, "/kb/a.dat", {"/kb/a.dat"}},
      {"new name on top", {"/kb/a.dat"}, "/kb/b.dat", {"/kb/b.dat", "/kb/a.dat"}},
      {"a sixth file drops the oldest",
       {"/5.dat", "/4.dat", "/3.dat", "/2.dat", "/1.dat"},
       "/6.dat",
       {"/6.dat", "/5.dat", "/4.dat", "/3.dat", "/2.dat"}},
      {"a known name moves up, the count stays",
       {"/5.dat", "/4.dat", "/3.dat", "/2.dat", "/1.dat"},
       "/2.dat",
       {"/2.dat", "/5.dat", "/4.dat", "/3.dat", "/1.dat"}},
      {"letter case does not make another entry",
       {"/x.dat", "c:/kb/a.dat"},
       "C:/KB/A.DAT",
       {"c:/kb/a.dat", "/x.dat"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // One list serves all the cases, so the names of the case before have to go first.
    list_->Clear();
    Fill(c.before);
    list_->Add(c.added);
    EXPECT_EQ(list_->Items(), c.after);
  }
}

TEST_F(MruFileListTest, TheReopenSubmenuSitsBeforeTheExitSeparatorOnlyWhileTheListHoldsNames) {
  EXPECT_EQ(Texts(menu_), QStringList({"&New", "&Open", "-", "E&xit"}));
  EXPECT_EQ(list_->ReopenMenu(), nullptr);

  // The 60 letters make the path wider than kMenuTextWidth, so it has to be shortened in the
  // middle.
  const QString long_name = "/home/somebody/" + QString(60, 'k') + "/knowledge/bases/kb.dat";
  Fill({"/kb/b.dat", long_name});
  EXPECT_EQ(Texts(menu_), QStringList({"&New", "&Open", "-", "&Reopen", "-", "E&xit"}));
  ASSERT_NE(list_->ReopenMenu(), nullptr);
  const QStringList entries = Texts(*list_->ReopenMenu());
  // Two names, a separator and two commands.
  ASSERT_EQ(entries.size(), 5);
  EXPECT_EQ(entries[0], "&1 /kb/b.dat");
  EXPECT_TRUE(entries[1].startsWith("&2 /home/")) << entries[1].toStdString();
  EXPECT_TRUE(entries[1].endsWith("kb.dat")) << entries[1].toStdString();
  // U+2026 is the ellipsis that elidedText() puts in place of the part it cuts.
  EXPECT_TRUE(entries[1].contains(QChar(0x2026)));
  // mid(3) skips "&2 ", since the width limit holds for the file name alone and not for the number
  // before it.
  EXPECT_LE(QFontMetrics(list_->ReopenMenu()->font()).horizontalAdvance(entries[1].mid(3)),
            TMruFileList::kMenuTextWidth);
  EXPECT_EQ(entries.mid(2), QStringList({"-", "&Clear MRU List", "&Remove Obsolete"}));

  // Rebuilding replaces the old items instead of adding to them.
  list_->Add("/kb/c.dat");
  EXPECT_EQ(Texts(menu_), QStringList({"&New", "&Open", "-", "&Reopen", "-", "E&xit"}));
  EXPECT_EQ(Texts(*list_->ReopenMenu()).first(), "&1 /kb/c.dat");

  // The list now holds three names, at 0 to 2; the separator is at 3 and the command at 4.
  list_->ReopenMenu()->actions()[4]->trigger();  // "&Clear MRU List"
  EXPECT_TRUE(list_->Items().isEmpty());
  EXPECT_EQ(Texts(menu_), QStringList({"&New", "&Open", "-", "E&xit"}));
}

TEST_F(MruFileListTest, ClickingAnEntryTakesItOutAndHandsItsNameOn) {
  Fill({"/kb/a.dat", "/kb/b.dat", "/kb/c.dat"});
  QStringList clicked;
  // Copied inside the handler, because looking at the list after the click would not show whether
  // the entry was gone by the time of the call.
  QStringList items_at_click;
  list_->OnClick = [&](const QString& name) {
    clicked.append(name);
    items_at_click = list_->Items();
  };
  list_->ReopenMenu()->actions()[1]->trigger();
  EXPECT_EQ(clicked, QStringList({"/kb/b.dat"}));
  EXPECT_EQ(items_at_click, QStringList({"/kb/a.dat", "/kb/c.dat"}));
}

TEST_F(MruFileListTest, RemoveObsoleteDropsOnlyNamesWhoseFileIsGone) {
  for (const char* name : {"here.DAT", "KB.DAT"}) {
    QFile file(dir_.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  const QString present = dir_.filePath("here.DAT");
  const QString typed = dir_.filePath("kb.dat");  // the engine wrote KB.DAT
  // Names to drop and names to keep alternate, so an index slipping after a removal would show in
  // the result.
  Fill({dir_.filePath("gone1.dat"), present, dir_.filePath("gone2.dat"), typed});
  list_->ReopenMenu()->actions().last()->trigger();  // "&Remove Obsolete"
  EXPECT_EQ(list_->Items(), QStringList({present, typed}));
  // Two names are left, so the rebuilt submenu has 2 + 1 + 2 actions.
  EXPECT_EQ(list_->ReopenMenu()->actions().size(), 5);
}

TEST_F(MruFileListTest, LoadingTakesEveryStoredNameAndSavingWritesTheListAnew) {
  {
    // This object lives only in the inner block: its destructor writes the pending values out
    // before the list loads them.
    QSettings settings(Settings(), QSettings::IniFormat);
    settings.beginGroup(TMruFileList::kSettingsGroup);
    // Twelve values reach F10 and F11, which sort alphabetically between F1 and F2 and so test the
    // order.
    for (int i = 0; i < 12; ++i) settings.setValue(QString("F%1").arg(i), QString("/kb/%1.dat").arg(i));
  }
  QSettings settings(Settings(), QSettings::IniFormat);
  list_->Load(settings);
  ASSERT_EQ(list_->Items().size(), 12);
  EXPECT_EQ(list_->Items()[2], "/kb/2.dat");  // F2 before F10
  EXPECT_EQ(list_->Items()[11], "/kb/11.dat");

  list_->Add("/kb/new.dat");
  // Twelve loaded names and the new one make 13; the cut to five leaves the new one and the first
  // four.
  EXPECT_EQ(list_->Items(), QStringList({"/kb/new.dat", "/kb/0.dat", "/kb/1.dat", "/kb/2.dat", "/kb/3.dat"}));
  list_->Save(settings);

  QSettings reread(Settings(), QSettings::IniFormat);
  reread.beginGroup(TMruFileList::kSettingsGroup);
  // F5 to F11 from the first writing must be gone, not just F0 to F4 overwritten.
  EXPECT_EQ(reread.childKeys(), QStringList({"F0", "F1", "F2", "F3", "F4"}));
  EXPECT_EQ(reread.value("F0").toString(), "/kb/new.dat");
  EXPECT_EQ(reread.value("F4").toString(), "/kb/3.dat");

  list_->Clear();
  list_->Save(settings);
  QSettings emptied(Settings(), QSettings::IniFormat);
  // Saving an empty list removes the group and sets no value, and a group without values is not
  // listed.
  EXPECT_FALSE(emptied.childGroups().contains(TMruFileList::kSettingsGroup));
}

}  // namespace
}  // namespace kestrel::app::files
