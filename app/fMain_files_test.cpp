// The main window's File commands and update exchange, driven through the
// actions and the scripted dialogs, on real knowledge bases in a temporary
// folder. The user-scope settings live in the test program's own folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>
#include <csignal>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <memory>

#include "app/chrome/termination_signals.h"
#include "app/fMain.h"
#include "app/files/import_report.h"
#include "app/files/mru_file_list.h"
#include "app/test_knowledge_base.h"
#include "engine/os/forwarding_services.h"
#include "engine/testing/fixed_day.h"
#include "richbar/richedit/rich_edit.h"
#include "schema/topic_schema.h"
#include "testing/fake_dialogs.h"
#include "testing/screenshot.h"

namespace kestrel::app {
namespace {
using testing::TFakeDialogs;
using testing::TFixedDay;
using testing::TShownMessage;
using engine::TEngineTable;

// Files the user may read but not write (read-only, or immutable): they say
// so, and an open for writing is refused as the system refuses it.
class TReadOnlyDisk : public engine::TForwardingServices {
 public:
  using TForwardingServices::TForwardingServices;
  // The path is ignored, so the answer holds for whatever file the engine asks about.
  bool IsReadOnly(const std::string&) override { return true; }
  int Open(const std::string& path, engine::TOsOpenMode mode, engine::TOsHandle* handle) override {
    // Write opens are refused before they reach the wrapped services. Opens for reading are
    // forwarded, so the real files in the temporary folder can still be read. The error is
    // returned as an errno value rather than thrown.
    if (mode.access != engine::TOsAccess::ReadOnly) return EACCES;
    return TForwardingServices::Open(path, mode, handle);
  }
};

// The table btnExport writes in these tests. Its date has to agree with the day that fixed_day_
// gives the session, and month and day are written without leading zeros.
constexpr const char* kUpdateTable = "DUpdate-2001-10-1.DAT";

// QSettings cannot be copied; returning it by value works only because the object is built
// directly in the caller. The organisation and application names must be the ones the window uses,
// or the seeded recent files would not reach it.
QSettings UserSettings() {
  return QSettings(QSettings::NativeFormat, QSettings::UserScope, "Tarn", "Kestrel");
}

class FileCommandsTest : public ::testing::Test {
 protected:
  // Leaves each test with an empty folder as the current directory, the fixed day in the session
  // and no stored settings. Clearing the settings keeps the recent files of one test, or of an
  // earlier run, out of the next. The window is not built here; Form() does that on first use.
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    previous_directory_ = QDir::currentPath();
    QDir::setCurrent(dir_.path());
    session_.SetDisk(&fixed_day_);
    UserSettings().clear();
  }
  void TearDown() override {
    // The order matters. The window goes first, while the session it refers to still has its disk.
    // The session then gives up its pointer to fixed_day_, which is destroyed before session_.
    // Last, the current directory leaves the temporary folder, which dir_ removes later.
    form_.reset();
    session_.SetDisk(nullptr);
    QDir::setCurrent(previous_directory_);
  }

  // Builds the window on first use, so a test can seed settings, create files or change the disk
  // beforehand. After form_.reset() the next call gives a new window on the same session and
  // dialogs, and a reference taken from the old one is dangling.
  TForm1& Form() {
    if (!form_) form_ = std::make_unique<TForm1>(dialogs_, session_);
    return *form_;
  }
  // The folder as the engine names it, ending in a separator: the import report test puts a file
  // name straight after it.
  std::string Dir() const { return DirectoryOf(dir_); }
  QString Path(const char* name) const { return dir_.filePath(name); }
  // Queues the file names the scripted dialogs will hand out, then runs the action. The names must
  // be queued first because trigger() runs the command, dialogs included, before it returns. With
  // no names the file dialog counts as cancelled.
  void Trigger(const char* action, const QStringList& file_names = {}) {
    for (const QString& name : file_names) dialogs_.file_names.push_back(name);
    Form().Action(action)->trigger();
  }
  // Collects the text of every message shown, whatever its icon, so notices and questions count
  // too. An empty result means that the commands showed no message at all.
  QStringList Errors() const {
    QStringList texts;
    for (const TShownMessage& message : dialogs_.messages) texts.append(message.text);
    return texts;
  }

  // The IDs of a table of the folder in ID order, through a table object of its own.
  std::vector<int32_t> Ids(const std::string& table_name) {
    // A separate table object sees only what has been posted. A record still pending in the
    // window's table does not appear, and the tests use this to tell a started record from a
    // stored one.
    TEngineTable table(session_);
    table.SetDatabaseName(Dir());
    table.SetTableName(table_name);
    table.Open();
    std::vector<int32_t> ids;
    for (table.First(); !table.Eof(); table.Next()) ids.push_back(table.FieldByName("ID").AsInteger());
    return ids;
  }

  // Changes one field in the stored table behind the window's back, through a table object of its
  // own. The value is given as text for number fields too, such as "17" for Status.
  void SetField(int id, const char* field, const std::string& text) {
    TEngineTable table(session_);
    table.SetDatabaseName(Dir());
    table.SetTableName(kTestTableName);
    table.Open();
    // A failed ASSERT in a helper returns from the helper only. The calling test goes on and fails
    // later on the unchanged field.
    ASSERT_TRUE(table.Locate("ID", engine::TValue::Integer(id), 0));
    table.Edit();
    table.FieldByName(field).SetAsString(text);
    table.Post();
  }

  // The state the window's table must be in after an import or export, whether it succeeded or
  // failed: open, controls enabled, back on the parent order and unfiltered, with the exchange
  // table closed. A filter left behind would hide topics from the user.
  void ExpectDisplayRestored() {
    TEngineTable& topic = Form().TopicTable();
    EXPECT_TRUE(topic.Active());
    EXPECT_FALSE(topic.ControlsDisabled());
    EXPECT_EQ(topic.IndexFieldNames(), schema::kParentTopicFields);
    EXPECT_EQ(topic.Filter(), "");
    EXPECT_FALSE(topic.Filtered());
    EXPECT_FALSE(Form().ExchangeTable().Active());
  }

  // The declaration order is needed. fixed_day_ wraps the disk of session_, so the session must
  // exist first, and form_ comes last because it refers to dialogs_ and session_ and has to be
  // destroyed before them.
  QTemporaryDir dir_;
  QString previous_directory_;
  engine::TFileSession session_;
  TFixedDay fixed_day_{session_.Disk()};
  TFakeDialogs dialogs_;
  std::unique_ptr<TForm1> form_;
};

// ---- New

TEST_F(FileCommandsTest, NewCreatesTheTypedNameWithTheDatExtensionAndStartsTheRootRecord) {
  Trigger("FileNew1", {Path("KB")});
  // The table is named KB.dat, but the engine creates the file with an upper-case extension. On a
  // case-sensitive file system only KB.DAT passes this check.
  EXPECT_TRUE(QFile::exists(Path("KB.DAT")));
  TEngineTable& topic = Form().TopicTable();
  EXPECT_EQ(topic.DatabaseName(), Dir());
  EXPECT_EQ(topic.TableName(), "KB.dat");
  EXPECT_EQ(Form().MRUFileList().Items(), QStringList({Path("KB.dat")}));
  // New leaves the root as a pending insert with its fields filled in. Nothing is posted yet,
  // which is why Ids() finds an empty table below.
  ASSERT_EQ(topic.State(), engine::TTableState::Insert);
  EXPECT_EQ(topic.FieldByName("ID").AsInteger(), 1);
  EXPECT_EQ(topic.FieldByName("Parent").AsInteger(), 0);
  EXPECT_EQ(topic.FieldByName("Topic").AsString(), "Root");
  EXPECT_EQ(topic.FieldByName("Status").AsInteger(), schema::kStatusFilled);
  EXPECT_TRUE(Ids("KB.dat").empty());
  EXPECT_TRUE(Errors().isEmpty()) << Errors().join("\n").toStdString();
}

TEST_F(FileCommandsTest, NewOnAnExistingKnowledgeBaseOpensItAndAppendsNothing) {
  MakeKnowledgeBase(Dir(), 3, session_);
  Trigger("FileNew1", {Path(kTestTableName)});
  TEngineTable& topic = Form().TopicTable();
  ASSERT_TRUE(topic.Active());
  EXPECT_EQ(topic.State(), engine::TTableState::Browse);
  EXPECT_EQ(topic.RecordCount(), 3u);
  EXPECT_EQ(Form().windowTitle(), Path(kTestTableName));
  // With nothing pending this succeeds and stores nothing. Had New started a root here, the call
  // would have posted it or failed, and either would show in the checks.
  ASSERT_TRUE(Form().StorePendingEdits());
  EXPECT_EQ(Ids(kTestTableName), std::vector<int32_t>({1, 2, 3}));
  EXPECT_EQ(StoredField(Dir(), 1, "Topic", session_), "Topic 0");
  EXPECT_TRUE(Errors().isEmpty()) << Errors().join("\n").toStdString();
}

// The engine finds a knowledge base's files whatever the letter case of the
// name: so does New, which opens it and never replaces it.
TEST_F(FileCommandsTest, NewWithAnExistingNameInAnotherLetterCaseOpensIt) {
  MakeKnowledgeBase(Dir(), 3, session_);
  // One window serves all three rounds, so the second and third also cover New on the knowledge
  // base that is already open. "KB" further covers the added extension.
  for (const char* typed : {"kb.dat", "Kb.DaT", "KB"}) {
    SCOPED_TRACE(typed);
    Trigger("FileNew1", {Path(typed)});
    TEngineTable& topic = Form().TopicTable();
    ASSERT_TRUE(topic.Active());
    EXPECT_EQ(topic.State(), engine::TTableState::Browse) << "no second root";
    EXPECT_EQ(topic.RecordCount(), 3u);
  }
  // The filter ignores letter case, so a second file such as kb.dat, created beside the first on a
  // case-sensitive file system, would show up in this list.
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files).filter(".DAT", Qt::CaseInsensitive),
            QStringList({kTestTableName}));
  EXPECT_EQ(StoredField(Dir(), 1, "Topic", session_), "Topic 0");
  EXPECT_TRUE(Errors().isEmpty()) << Errors().join("\n").toStdString();
}

TEST_F(FileCommandsTest, ExportIsGreyedWhileNoKnowledgeBaseIsOpen) {
  QAction* exporting = Form().Action("btnExport");
  EXPECT_FALSE(exporting->isEnabled());
  // Triggering a disabled action emits nothing, so the export does not run and the folder stays
  // empty.
  exporting->trigger();
  EXPECT_TRUE(QDir(dir_.path()).entryList(QDir::Files).isEmpty()) << "no update table is left behind";
  EXPECT_TRUE(Errors().isEmpty());
  MakeKnowledgeBase(Dir(), 1, session_);
  Trigger("FileOpen1", {Path(kTestTableName)});
  EXPECT_TRUE(exporting->isEnabled());
  // The earlier knowledge base is closed before the new name is tried. When that fails, no table
  // is open and the action is greyed again.
  Trigger("FileOpen1", {Path("missing.dat")});
  EXPECT_FALSE(exporting->isEnabled()) << "a failed open leaves nothing open";
}

// The root started by New is stored when another knowledge base is opened.
TEST_F(FileCommandsTest, TheNewRootIsStoredBeforeAnotherKnowledgeBaseOpens) {
  MakeKnowledgeBase(Dir(), 2, session_);
  Trigger("FileNew1", {Path("fresh.dat")});
  Trigger("FileOpen1", {Path(kTestTableName)});
  // ID 1 was only pending when Open was triggered, so finding it in the file shows that Open
  // posted it before it left fresh.dat.
  EXPECT_EQ(Ids("fresh.dat"), std::vector<int32_t>({1}));
  EXPECT_EQ(Form().TopicTable().TableName(), kTestTableName);
  EXPECT_EQ(Form().TopicTable().RecordCount(), 2u);
}

// `kestrel FILE`: the file opens as File > Open opens it, under any letter
// case of its extension; a name that is not there leaves the window empty.
TEST_F(FileCommandsTest, TheFileNamedAtStartOpensAndAMissingOneIsReported) {
  MakeKnowledgeBase(Dir(), 2, session_);
  for (const char* name : {kTestTableName, "kb.dat"}) {
    SCOPED_TRACE(name);
    Form().OpenAtStart(Path(name));
    EXPECT_TRUE(Form().TopicTable().Active());
    EXPECT_EQ(Form().TopicTable().RecordCount(), 2u);
    EXPECT_EQ(Form().windowTitle(), Path(name));
    // The second name differs from the first only in letter case, and the list may keep either
    // spelling, so the comparison ignores case.
    EXPECT_TRUE(Form().MRUFileList().Items().contains(Path(name), Qt::CaseInsensitive));
    EXPECT_TRUE(Errors().isEmpty()) << Errors().join("\n").toStdString();
  }
  // A new window is needed for the missing name, since the old one still has a knowledge base open
  // and entries in its list.
  form_.reset();
  Form().OpenAtStart(Path("missing.dat"));
  EXPECT_FALSE(Form().TopicTable().Active());
  // A missing name given at start is not added to the recent files, unlike one given to File >
  // Open, which is listed even though the open fails.
  EXPECT_TRUE(Form().MRUFileList().Items().isEmpty());
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].icon, QMessageBox::Warning);
  EXPECT_TRUE(dialogs_.messages[0].text.contains(QStringLiteral("missing.dat does not exist")));
}

TEST_F(FileCommandsTest, ClosingTheWindowStoresThePendingRoot) {
  Trigger("FileNew1", {Path("fresh.dat")});
  // Makes sure there is something to store. Without a pending record the close would succeed and
  // prove nothing.
  ASSERT_EQ(Form().TopicTable().State(), engine::TTableState::Insert);
  EXPECT_TRUE(Form().close());
  EXPECT_EQ(Ids("fresh.dat"), std::vector<int32_t>({1}));
  EXPECT_TRUE(Errors().isEmpty()) << Errors().join("\n").toStdString();
}

// A pending record that cannot be stored (its ID is taken) stops Open, and
// closing the window asks before it drops the record.
TEST_F(FileCommandsTest, AChangeThatCannotBeStoredStopsOpenAndIsDroppedOnlyWhenTheUserSaysSo) {
  MakeKnowledgeBase(Dir(), 2, session_);
  // The second table is valid, so only the pending record can keep Open from switching to it.
  ASSERT_TRUE(schema::CreateTopicTable(Dir(), "other.dat", session_));
  Trigger("FileOpen1", {Path(kTestTableName)});
  TEngineTable& topic = Form().TopicTable();
  // Leaves an inserted record that cannot be posted: ID is the primary key and 1 is already taken.
  const auto start_duplicate = [&topic] {
    topic.Append();
    topic.FieldByName("ID").SetAsInteger(1);
  };
  start_duplicate();
  Trigger("FileOpen1", {Path("other.dat")});
  // The single message is the failed store. Open gives up there, so the table, its name and the
  // recent files are as before.
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].icon, QMessageBox::Critical);
  EXPECT_EQ(topic.TableName(), kTestTableName);
  EXPECT_EQ(Form().MRUFileList().Items(), QStringList({Path(kTestTableName)}));
  // Drops the duplicate. If it stayed pending, the Append in the next start_duplicate() would
  // first try to post it and fail.
  topic.Cancel();

  struct TCase {
    QMessageBox::StandardButton answer;
    bool closed;
  };
  // The No case has to come first: it leaves the window open for the next round, while Yes closes
  // it.
  for (const TCase& c : {TCase{QMessageBox::No, false}, TCase{QMessageBox::Yes, true}}) {
    SCOPED_TRACE(c.closed);
    dialogs_.messages.clear();
    // The answers are used in order. Ok dismisses the error about the failed store, and the second
    // answers the question whether to close and lose the record, hence two messages per round.
    dialogs_.answers = {QMessageBox::Ok, c.answer};
    start_duplicate();
    EXPECT_EQ(Form().close(), c.closed);
    ASSERT_EQ(dialogs_.messages.size(), 2u);
    EXPECT_EQ(dialogs_.messages[1].icon, QMessageBox::Question);
    // After No the duplicate is still pending and must go before the next round. After Yes the
    // close has dropped it already.
    if (!c.closed) topic.Cancel();
  }
  EXPECT_EQ(Ids(kTestTableName), std::vector<int32_t>({1, 2}));
}

TEST_F(FileCommandsTest, CancelledDialogsChangeNothing) {
  MakeKnowledgeBase(Dir(), 2, session_);
  Trigger("FileOpen1", {Path(kTestTableName)});
  const QString caption = Form().windowTitle();
  // No file name is queued, so each of these dialogs returns without a choice.
  for (const char* action : {"FileNew1", "FileOpen1", "btnImport"}) {
    SCOPED_TRACE(action);
    Trigger(action);
    EXPECT_TRUE(Form().TopicTable().Active());
    EXPECT_EQ(Form().TopicTable().TableName(), kTestTableName);
    EXPECT_EQ(Form().windowTitle(), caption);
    EXPECT_EQ(Form().MRUFileList().Items().size(), 1);
  }
}

// ---- Open and Reopen

TEST_F(FileCommandsTest, OpenNamesTheTableByFolderAndFileAndSetsTheCaption) {
  MakeKnowledgeBase(Dir(), 2, session_);
  Trigger("FileOpen1", {Path(kTestTableName)});
  TEngineTable& topic = Form().TopicTable();
  ASSERT_TRUE(topic.Active());
  EXPECT_EQ(topic.DatabaseName(), Dir());
  EXPECT_EQ(topic.TableName(), kTestTableName);
  EXPECT_EQ(topic.RecordCount(), 2u);
  EXPECT_EQ(Form().windowTitle(), Path(kTestTableName));
  EXPECT_EQ(Form().MRUFileList().Items(), QStringList({Path(kTestTableName)}));
  // Loading a topic into the editor must not mark it as modified, or merely looking at a topic
  // would count as an edit.
  EXPECT_FALSE(Form().TutorEdit().document()->isModified());
}

TEST_F(FileCommandsTest, AFailedOpenLeavesTheTableClosedWithTheNewNameShown) {
  MakeKnowledgeBase(Dir(), 1, session_);
  Trigger("FileOpen1", {Path(kTestTableName)});
  Trigger("FileOpen1", {Path("missing.dat")});
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].icon, QMessageBox::Critical);
  EXPECT_FALSE(Form().TopicTable().Active());
  EXPECT_EQ(Form().windowTitle(), Path("missing.dat"));
  // The newest entry comes first, and the name that failed to open is listed all the same.
  EXPECT_EQ(Form().MRUFileList().Items(), QStringList({Path("missing.dat"), Path(kTestTableName)}));
}

TEST_F(FileCommandsTest, AReadOnlyKnowledgeBaseOpensReadOnlyAndSaysSo) {
  MakeKnowledgeBase(Dir(), 2, session_);
  // Wraps fixed_day_ rather than the plain disk, so the fixed day stays in force while writing is
  // refused.
  TReadOnlyDisk read_only(fixed_day_);
  session_.SetDisk(&read_only);
  Trigger("FileOpen1", {Path(kTestTableName)});
  EXPECT_TRUE(Form().TopicTable().Active()) << Errors().join("\n").toStdString();
  EXPECT_TRUE(Form().TopicTable().ReadOnly());
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].icon, QMessageBox::Information);
  EXPECT_THAT(Errors()[0].toStdString(), ::testing::HasSubstr("is read-only: it is open for reading"));
  Form().close();
  // read_only is a local object that ends before TearDown() runs. The window has to be gone, and
  // the session back on fixed_day_, while read_only still exists.
  form_.reset();
  session_.SetDisk(&fixed_day_);
}

TEST_F(FileCommandsTest, ReopenSetsTheCaptionOnlyAfterTheTableOpened) {
  MakeKnowledgeBase(Dir(), 2, session_);
  Trigger("FileOpen1", {Path(kTestTableName)});
  Trigger("FileNew1", {Path("other.dat")});
  // Posts the root that New started, so that no pending record gets in the way of the reopen steps
  // below.
  ASSERT_TRUE(Form().StorePendingEdits());
  // The name on disk has the upper-case extension, as the engine creates it. On POSIX systems an
  // open file can be removed and stays usable through its handle, so the window's table remains
  // open.
  QFile::remove(Path("other.DAT"));
  QMenu* reopen = Form().MRUFileList().ReopenMenu();
  ASSERT_NE(reopen, nullptr);
  const QString before = Form().windowTitle();

  // other.dat, gone: the user is told so in words and keeps it in the list
  // (answering No); the open knowledge base stays open.
  dialogs_.answers.push_back(QMessageBox::No);
  // The first menu entry is the most recent file, here other.dat, which is also the knowledge base
  // still open in the window.
  reopen->actions()[0]->trigger();
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].text, "The knowledge base " + Path("other.dat") +
                                           " no longer exists. Remove it from the list of recent files?");
  EXPECT_EQ(dialogs_.messages[0].buttons, QMessageBox::Yes | QMessageBox::No);
  EXPECT_TRUE(Form().TopicTable().Active());
  EXPECT_EQ(Form().TopicTable().TableName(), "other.dat");
  EXPECT_EQ(Form().windowTitle(), before);
  EXPECT_EQ(Form().MRUFileList().Items().first(), Path("other.dat"));

  // The menu is asked for again because the list may have been rebuilt. Entry 1 is still KB.DAT
  // since the answer No changed nothing.
  Form().MRUFileList().ReopenMenu()->actions()[1]->trigger();  // KB.DAT
  EXPECT_EQ(dialogs_.messages.size(), 1u);
  ASSERT_TRUE(Form().TopicTable().Active());
  EXPECT_EQ(Form().TopicTable().TableName(), kTestTableName);
  EXPECT_EQ(Form().windowTitle(), Path(kTestTableName));
  // A successful reopen moves its file to the front: KB.DAT was second and is now first.
  EXPECT_EQ(Form().MRUFileList().Items(), QStringList({Path(kTestTableName), Path("other.dat")}));
}

TEST_F(FileCommandsTest, ReopenOfAGoneFileTakesItOffTheListWhenTheUserSaysYes) {
  MakeKnowledgeBase(Dir(), 2, session_);
  Trigger("FileOpen1", {Path(kTestTableName)});
  // Puts a name on the list that never had a file, so it becomes the first menu entry.
  Form().MRUFileList().Add(Path("gone.dat"));
  dialogs_.answers.push_back(QMessageBox::Yes);
  Form().MRUFileList().ReopenMenu()->actions()[0]->trigger();
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(Form().MRUFileList().Items(), QStringList({Path(kTestTableName)}));
  EXPECT_TRUE(Form().TopicTable().Active()) << "the open knowledge base is not closed for nothing";
  EXPECT_EQ(Form().TopicTable().RecordCount(), 2u);
}

TEST_F(FileCommandsTest, TheRecentFilesAreLoadedWithTheWindowAndWrittenAtTheEnd) {
  {
    // The inner scope ends before the window is built. The destructor of QSettings writes the
    // values out, so the window finds them when it loads its list.
    QSettings settings = UserSettings();
    settings.beginGroup(files::TMruFileList::kSettingsGroup);
    for (int i = 0; i < 8; ++i) settings.setValue(QString("F%1").arg(i), QString("/kb/%1.dat").arg(i));
  }
  EXPECT_EQ(Form().MRUFileList().Items().size(), 8);
  MakeKnowledgeBase(Dir(), 1, session_);
  Trigger("FileOpen1", {Path(kTestTableName)});
  Form().WriteRecentFiles();

  QSettings settings = UserSettings();
  settings.beginGroup(files::TMruFileList::kSettingsGroup);
  // Eight entries were loaded but five are written, and the seeded F5 to F7 are removed. The
  // opened file takes F0 and the others move down by one: /kb/0.dat becomes F1 and /kb/3.dat
  // becomes F4, the last one kept.
  EXPECT_EQ(settings.childKeys(), QStringList({"F0", "F1", "F2", "F3", "F4"}));
  EXPECT_EQ(settings.value("F0").toString(), Path(kTestTableName));
  EXPECT_EQ(settings.value("F4").toString(), "/kb/3.dat");
}

// ---- Ended by the system

// Logout and shutdown send SIGTERM or SIGHUP: the pending record is stored
// and the window closes as File > Exit closes it.
TEST_F(FileCommandsTest, SigtermAndSighupStoreThePendingEditsAndCloseTheWindow) {
  for (const int signal_number : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    // A name for each round, such as fresh15.dat for SIGTERM and fresh1.dat for SIGHUP on Linux,
    // so that New creates a new knowledge base both times.
    const QString name = QString("fresh%1.dat").arg(signal_number);
    // The window has to be visible first, because the loop below takes its disappearance as the
    // sign that it closed.
    Form().show();
    Trigger("FileNew1", {Path(name.toUtf8().constData())});
    ASSERT_EQ(Form().TopicTable().State(), engine::TTableState::Insert);
    {
      // The handlers must be in place before raise(), since the default action of both signals
      // would end the test program itself. The scope ends before the window is destroyed, so the
      // signal object does not outlive the window it is tied to.
      chrome::TTerminationSignals termination;
      Form().ExitWhenSignalled(termination);
      ASSERT_EQ(raise(signal_number), 0);
      // The window closes from the event loop, not inside raise(), so events are processed until
      // it is hidden. The limit of five seconds keeps a failure from hanging the test.
      QDeadlineTimer deadline(5000);
      while (Form().isVisible() && !deadline.hasExpired()) QCoreApplication::processEvents();
    }
    EXPECT_FALSE(Form().isVisible());
    EXPECT_EQ(Ids(name.toStdString()), std::vector<int32_t>({1}));
    EXPECT_TRUE(Errors().isEmpty()) << Errors().join("\n").toStdString();
    form_.reset();
  }
}

// Whether process `pid` catches `signal_number` (its handler is in place).
bool Catches(qint64 pid, int signal_number) {
  QFile status(QString("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return false;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("SigCgt:")) {
      // Seven characters are the length of "SigCgt:"; the rest of the line is a hexadecimal mask.
      const unsigned long long caught = line.mid(7).trimmed().toULongLong(nullptr, 16);
      // Signal n has bit n - 1. For SIGTERM, 15, the mask is shifted by 14; a mask of 4001
      // therefore has both SIGTERM and SIGHUP, which is 1 and uses bit 0.
      return (caught >> (signal_number - 1)) & 1;
    }
  }
  return false;
}

// The editor itself, headless in a process of its own: a signal ends it
// normally, and the recent-file list is written on the way out (the group
// is rewritten, so a key the editor never writes is gone).
TEST(EditorProcessTest, SigtermAndSighupEndTheEditorNormallyWithItsRecentFilesWritten) {
  for (const int signal_number : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // The path QSettings uses for this organisation and application when XDG_CONFIG_HOME points to
    // the config folder, as set for the process below.
    const QString conf = home.filePath("config/Tarn/Kestrel.conf");
    {
      // The block closes the settings before the editor starts, so the seeded keys are in the file
      // by then.
      QSettings seeded(conf, QSettings::IniFormat);
      seeded.beginGroup(files::TMruFileList::kSettingsGroup);
      seeded.setValue("F0", "/kb/a.dat");
      seeded.setValue("Stale", "x");
    }
    QProcess editor;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the editor run without a display server.
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("HOME", home.path());
    environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
    editor.setProcessEnvironment(environment);
    editor.start(KESTREL_PATH, {});
    ASSERT_TRUE(editor.waitForStarted(10000));
    QDeadlineTimer ready(20000);
    // A signal sent before both handlers are installed would end the process by its default action
    // and fail the test for the wrong reason. A started process is not yet a ready one, so its
    // mask is polled every 20 ms.
    while (!(Catches(editor.processId(), SIGTERM) && Catches(editor.processId(), SIGHUP)) && !ready.hasExpired()) {
      QThread::msleep(20);
    }
    ASSERT_FALSE(ready.hasExpired()) << "the editor never took the signals";
    ASSERT_EQ(kill(static_cast<pid_t>(editor.processId()), signal_number), 0);
    ASSERT_TRUE(editor.waitForFinished(20000));
    // QProcess reports CrashExit for a process that a signal killed. NormalExit with code 0
    // therefore shows that the editor caught the signal and left through its own exit path.
    EXPECT_EQ(editor.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(editor.exitCode(), 0);
    QSettings written(conf, QSettings::IniFormat);
    written.beginGroup(files::TMruFileList::kSettingsGroup);
    EXPECT_FALSE(written.childKeys().contains("Stale")) << "the list was not written";
    EXPECT_EQ(written.value("F0").toString(), "/kb/a.dat");
  }
}

// ---- Export

TEST_F(FileCommandsTest, ExportWritesTheDaysTableAndASecondExportReplacesTheFirst) {
  MakeKnowledgeBase(Dir(), 4, session_);
  // The export picks the records with Status 17. They are set in the order 3, 2, while the update
  // table lists them as 2, 3 by its key.
  for (int id : {3, 2}) SetField(id, "Status", "17");
  Trigger("FileOpen1", {Path(kTestTableName)});
  Trigger("btnExport");
  EXPECT_TRUE(Errors().isEmpty()) << Errors().join("\n").toStdString();
  EXPECT_EQ(Ids(kUpdateTable), std::vector<int32_t>({2, 3}));
  ExpectDisplayRestored();
  EXPECT_EQ(Form().TopicTable().FieldByName("ID").AsInteger(), 1);  // first in Parent;Sequence

  // Topic 2 no longer qualifies. If the second export added to the existing table instead of
  // replacing it, ID 2 would still be there.
  SetField(2, "Status", "2");
  Trigger("btnExport");
  EXPECT_EQ(Ids(kUpdateTable), std::vector<int32_t>({3}));

  // With nothing left to export the table is still written, but empty, so the records of the
  // previous export do not linger.
  SetField(3, "Status", "2");
  Trigger("btnExport");
  EXPECT_TRUE(QFile::exists(Path(kUpdateTable)));
  EXPECT_TRUE(Ids(kUpdateTable).empty());
  EXPECT_EQ(Ids(kTestTableName), std::vector<int32_t>({1, 2, 3, 4}));
  EXPECT_TRUE(Errors().isEmpty()) << Errors().join("\n").toStdString();
}

// The exported table read by kbtool, then imported into another knowledge base.
TEST_F(FileCommandsTest, AnExportReadByKbtoolImportsIntoAnotherKnowledgeBase) {
  MakeKnowledgeBase(Dir(), 3, session_);
  SetField(2, "Status", "17");
  SetField(2, "Code", "code two");
  Trigger("FileOpen1", {Path(kTestTableName)});
  Trigger("btnExport");

  QProcess kbtool;
  // kbtool prints the Code field of record 2, followed by a line break. As a separate process, it
  // shows that the exported file can be read outside this session.
  kbtool.start(KBTOOL_PATH, {"get", Path(kUpdateTable), "2", "Code"});
  ASSERT_TRUE(kbtool.waitForFinished());
  EXPECT_EQ(kbtool.exitCode(), 0) << kbtool.readAllStandardError().toStdString();
  EXPECT_EQ(kbtool.readAllStandardOutput(), "code two\n");

  QTemporaryDir other;
  // This knowledge base has only topic 1, so topic 2 arrives as a new record and must come over
  // whole, Notes and Code included.
  MakeKnowledgeBase(DirectoryOf(other), 1, session_);
  Trigger("FileOpen1", {other.filePath(kTestTableName)});
  Trigger("btnImport", {Path(kUpdateTable)});
  EXPECT_TRUE(Errors().isEmpty()) << Errors().join("\n").toStdString();
  for (const char* field : {"Topic", "Notes", "Code", "Example"}) {
    SCOPED_TRACE(field);
    EXPECT_EQ(StoredField(DirectoryOf(other), 2, field, session_), StoredField(Dir(), 2, field, session_));
  }
  kbtool.start(KBTOOL_PATH, {"check", other.filePath(kTestTableName)});
  ASSERT_TRUE(kbtool.waitForFinished());
  EXPECT_EQ(kbtool.exitCode(), 0) << kbtool.readAllStandardOutput().toStdString();
}

// ---- Import

TEST_F(FileCommandsTest, ImportAppendsNewIdsWholeAndUpdatesKnownOnesKeepingNotesAndCode) {
  MakeKnowledgeBase(Dir(), 2, session_);
  SetField(2, "Code", "kept code");
  ASSERT_TRUE(schema::CreateTopicTable(Dir(), "source.dat", session_));
  {
    TEngineTable source(session_);
    source.SetDatabaseName(Dir());
    source.SetTableName("source.dat");
    source.Open();
    // Gives each source record values that can be traced back to it: ID 9 with the word "new" has
    // Sequence 49 and Content "new Content".
    const auto add = [&source](int id, const std::string& word) {
      source.Append();
      source.FieldByName("ID").SetAsInteger(id);
      source.FieldByName("Parent").SetAsInteger(1);
      source.FieldByName("Sequence").SetAsInteger(40 + id);
      source.FieldByName("Topic").SetAsString(word + " topic");
      source.FieldByName("Status").SetAsInteger(17);
      source.FieldByName("Modified").SetAsDateTime(37165.0);
      for (const char* memo : {"Content", "Notes", "Example", "Code"})
        source.FieldByName(memo).SetAsString(word + " " + memo);
      source.Post();
    };
    // ID 2 exists in the target and is updated; ID 9 does not and is appended.
    add(2, "known");
    add(9, "new");
  }
  Trigger("FileOpen1", {Path(kTestTableName)});
  Trigger("btnImport", {Path("source.dat")});
  EXPECT_TRUE(Errors().isEmpty()) << Errors().join("\n").toStdString();
  ExpectDisplayRestored();
  EXPECT_EQ(Ids(kTestTableName), std::vector<int32_t>({1, 2, 9}));

  struct TCase {
    int id;
    const char* field;
    std::string stored;
  };
  // For ID 2 the fields come from the source except Notes and Code, which keep what was stored.
  // "Notes 1" is its original text, as the test knowledge base numbers its texts from 0 and its
  // IDs from 1. ID 9 takes all its fields from the source.
  const TCase cases[] = {
      {2, "Parent", "1"},
      {2, "Sequence", "42"},
      {2, "Topic", "known topic"},
      {2, "Status", "17"},
      {2, "Content", "known Content"},
      {2, "Example", "known Example"},
      {2, "Notes", "Notes 1"},
      {2, "Code", "kept code"},
      {9, "Parent", "1"},
      {9, "Sequence", "49"},
      {9, "Topic", "new topic"},
      {9, "Status", "17"},
      {9, "Content", "new Content"},
      {9, "Notes", "new Notes"},
      {9, "Example", "new Example"},
      {9, "Code", "new Code"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " " + c.field);
    EXPECT_EQ(StoredField(Dir(), c.id, c.field, session_), c.stored);
  }
  for (int id : {2, 9})
    EXPECT_EQ(StoredField(Dir(), id, "Modified", session_), StoredField(Dir(), 9, "Modified", session_));
  // Two empty values would also compare equal above, so the field must be shown to be filled.
  EXPECT_NE(StoredField(Dir(), 9, "Modified", session_), "");
}

// The day's update imported back into the knowledge base it came from, and a
// table without records: the records stay as they are.
TEST_F(FileCommandsTest, ImportingTheOwnExportOrAnEmptyTableChangesNoRecord) {
  MakeKnowledgeBase(Dir(), 3, session_);
  for (int id : {1, 3}) SetField(id, "Status", "17");
  SetField(3, "Code", "code three");
  ASSERT_TRUE(schema::CreateTopicTable(Dir(), "empty.dat", session_));
  Trigger("FileOpen1", {Path(kTestTableName)});
  Trigger("btnExport");
  for (const char* source : {kUpdateTable, "empty.dat"}) {
    SCOPED_TRACE(source);
    Trigger("btnImport", {Path(source)});
    EXPECT_TRUE(Errors().isEmpty()) << Errors().join("\n").toStdString();
    ExpectDisplayRestored();
    EXPECT_EQ(Ids(kTestTableName), std::vector<int32_t>({1, 2, 3}));
    for (int id = 1; id <= 3; ++id) {
      SCOPED_TRACE(id);
      // Texts and Sequence count from 0 while IDs count from 1: record 3 has "Topic 2" and
      // Sequence 2.
      const std::string number = std::to_string(id - 1);
      EXPECT_EQ(StoredField(Dir(), id, "Topic", session_), "Topic " + number);
      EXPECT_EQ(StoredField(Dir(), id, "Sequence", session_), number);
      EXPECT_EQ(StoredField(Dir(), id, "Example", session_), "Example " + number);
      EXPECT_EQ(StoredField(Dir(), id, "Notes", session_), "Notes " + number);
    }
    EXPECT_EQ(StoredField(Dir(), 3, "Code", session_), "code three");
  }
}

// Two copies of one knowledge base each added a topic, which got the same ID.
TEST_F(FileCommandsTest, ImportReportsTheCollisionsInItsWindowAndKeepsTheReplacedTopics) {
  MakeKnowledgeBase(Dir(), 2, session_);
  QTemporaryDir author;
  // The copy is made before either side adds a topic, so records 1 and 2 are the same in both and
  // the two new topics get ID 3 independently.
  CopyKnowledgeBase(dir_.path(), author.path());
  const auto add = [this](const std::string& directory, int id, const std::string& topic) {
    TEngineTable table(session_);
    table.SetDatabaseName(directory);
    table.SetTableName(kTestTableName);
    table.Open();
    table.Append();
    table.FieldByName("ID").SetAsInteger(id);
    table.FieldByName("Parent").SetAsInteger(1);
    table.FieldByName("Topic").SetAsString(topic);
    table.FieldByName("Code").SetAsString(topic + " code");
    table.Post();
  };
  add(Dir(), 3, "Owls");
  add(DirectoryOf(author), 3, "Falcons");
  add(DirectoryOf(author), 4, "Hawks");

  QString shown;
  // Called for each modal dialog in place of a user. It keeps the text of the latest report, and
  // takes the screenshot only the first time, while shown is still empty.
  dialogs_.on_modal = [&shown](QDialog& dialog) {
    auto* report = qobject_cast<files::TImportReport*>(&dialog);
    ASSERT_NE(report, nullptr);
    if (shown.isEmpty()) {
      dialog.show();
      kestrel::testing::SaveScreenshot(dialog, "import_report");
    }
    shown = report->Text();
  };
  Trigger("FileOpen1", {Path(kTestTableName)});
  Trigger("btnImport", {author.filePath(kTestTableName)});
  EXPECT_TRUE(Errors().isEmpty()) << Errors().join("\n").toStdString();
  ASSERT_EQ(dialogs_.shown_modal, std::vector<QString>{"ImportReport"});
  // The counts follow from the records: 3 exists on both sides and is updated, 4 is appended, and
  // 1 and 2 are unchanged. Only 3 has a caption that differs from the stored one, so only it is
  // listed.
  const QString expected = QString::fromStdString(
      "1 updated, 1 appended, 2 unchanged\n"
      "1 replaced record looks like a different topic (ID: stored caption, then the imported one):\n"
      "  3: \"Owls\" replaced by \"Falcons\"\n"
      "The replaced records are kept in DReplaced-2001-10-1 (" +
      Dir() + "DReplaced-2001-10-1.DAT); importing it brings them back.\n");
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(StoredField(Dir(), 3, "Topic", session_), "Falcons");
  EXPECT_EQ(StoredField(Dir(), 3, "Code", session_), "Owls code") << "Code stays";

  // Importing the kept records undoes the replacement, so topic 3 is "Owls" again.
  Trigger("btnImport", {Path("DReplaced-2001-10-1.DAT")});
  EXPECT_TRUE(Errors().isEmpty()) << Errors().join("\n").toStdString();
  EXPECT_EQ(StoredField(Dir(), 3, "Topic", session_), "Owls");
  // The undo itself replaces "Falcons", which is kept in turn. The first table of that day exists
  // already, so the new one gets the suffix _2; the space in the expected text makes sure that the
  // name ends there.
  EXPECT_TRUE(shown.contains("kept in DReplaced-2001-10-1_2 ")) << shown.toStdString();
  ExpectDisplayRestored();
}

TEST_F(FileCommandsTest, AFailedImportShowsTheErrorAndRestoresTheDisplay) {
  MakeKnowledgeBase(Dir(), 2, session_);
  {
    // Builds a source with only ID and Topic, so an import that needs Parent must fail. The scope
    // ends the table object before the import opens the file.
    TEngineTable source(session_);
    source.SetDatabaseName(Dir());
    source.SetTableName("short.dat");
    source.FieldDefs().Add("ID", engine::kFieldInteger, 0, false);
    source.FieldDefs().Add("Topic", engine::kFieldString, 250, false);
    source.IndexDefs().Add("", "ID", engine::kIndexPrimary | engine::kIndexUnique);
    source.CreateTable();
    source.Open();
    source.Append();
    source.FieldByName("ID").SetAsInteger(7);
    source.Post();
  }
  Trigger("FileOpen1", {Path(kTestTableName)});
  struct TCase {
    const char* name;
    const char* file;
  };
  for (const TCase& c :
       {TCase{"a source without Parent", "short.dat"}, TCase{"a missing source", "none.dat"}}) {
    SCOPED_TRACE(c.name);
    // Each case must produce one message of its own, so those of the previous case are removed
    // first.
    dialogs_.messages.clear();
    Trigger("btnImport", {Path(c.file)});
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(dialogs_.messages[0].icon, QMessageBox::Critical);
    ExpectDisplayRestored();
    // Record 7 of short.dat must not appear: the import fails before it leaves a partly filled
    // topic behind.
    EXPECT_EQ(Ids(kTestTableName), std::vector<int32_t>({1, 2}));
  }
  // The messages were cleared in each round, so this is the error of the last case, and it has to
  // name the missing source.
  EXPECT_TRUE(dialogs_.messages[0].text.contains("none")) << dialogs_.messages[0].text.toStdString();
}

TEST_F(FileCommandsTest, AFailedExportShowsTheErrorAndRestoresTheDisplay) {
  MakeKnowledgeBase(Dir(), 2, session_);
  SetField(2, "Status", "17");
  Trigger("FileOpen1", {Path(kTestTableName)});
  // The update table is held exclusively elsewhere: the export cannot open it.
  ASSERT_TRUE(schema::CreateTopicTable(Dir(), kUpdateTable, session_));
  TEngineTable holder(session_);
  holder.SetDatabaseName(Dir());
  holder.SetTableName(kUpdateTable);
  holder.SetExclusive(true);
  // One attempt on each side keeps the lock conflict short. The window's exchange table gets the
  // same setting below, as it is the one that the export opens.
  holder.SetLockRetryCount(1);
  holder.Open();
  Form().ExchangeTable().SetLockRetryCount(1);
  Trigger("btnExport");
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].icon, QMessageBox::Critical);
  // The failure comes after the export has begun to work with the tables, so the display must be
  // put back on the error path as well.
  ExpectDisplayRestored();
  EXPECT_EQ(Form().TopicTable().RecordCount(), 2u);
}

}  // namespace
}  // namespace kestrel::app
