#include "app/pages/tutor_page.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QUrl>

#include "app/chrome/status_panels.h"
#include "app/fMain.h"
#include "app/test_knowledge_base.h"
#include "content/rtf/plain_text.h"
#include "content/rtf/rtf_reader.h"
#include "engine/testing/fixed_day.h"
#include "richbar/richedit/rich_edit.h"
#include "schema/tutor_content.h"
#include "testing/fake_dialogs.h"

namespace kestrel::app::pages {

namespace rtf = content::rtf;

namespace {
using testing::TFakeDialogs;

constexpr int kListPage = 0;
constexpr int kTutorPage = 1;

std::span<const uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::string Rtf(const std::string& text) { return "{\\rtf1\\ansi\\ansicpg1252 " + text + "\\par}"; }

// The knowledge base of these tests: records with ID 1 to 3 and, in the
// main window, the first of them current with its Tutor text shown, as the
// tree leaves it after reading the table. The tests play the tree's part
// themselves (TopicTreeChanging, a move, TopicTreeChange), so the window's
// tree is detached from the table unless a test attaches it again.
class TutorPageTest : public ::testing::Test {
 protected:
  TutorPageTest() : form_(dialogs_, session_) {
    session_.SetDisk(&fixed_day_);
    MakeKnowledgeBase(DirectoryOf(dir_), 3, session_);
    form_.TopicTree().SetTable(nullptr);
  }
  ~TutorPageTest() override { session_.SetDisk(nullptr); }

  void Open() {
    engine::TEngineTable& table = form_.TopicTable();
    table.SetDatabaseName(DirectoryOf(dir_));
    table.SetTableName(kTestTableName);
    table.SetLockRetryCount(1);
    table.SetLockWaitTime(1);
    table.Open();
    form_.TopicTreeChange();
  }

  // What the tree does when the user selects the record with `id`.
  void Select(int id) {
    form_.TopicTreeChanging();
    form_.TopicTable().Locate("ID", engine::TValue::Integer(id), 0);
    form_.TopicTreeChange();
  }

  // Writes fields of a record through a table object of its own.
  void WriteStored(int id, const std::function<void(engine::TEngineTable&)>& write) {
    engine::TEngineTable table(session_);
    table.SetDatabaseName(DirectoryOf(dir_));
    table.SetTableName(kTestTableName);
    table.Open();
    ASSERT_TRUE(table.Locate("ID", engine::TValue::Integer(id), 0));
    table.Edit();
    write(table);
    table.Post();
  }
  void StoreContent(int id, const std::string& content) {
    WriteStored(id, [&](engine::TEngineTable& table) { table.FieldByName("Content").SetAsString(content); });
  }

  std::string StoredContent(int id) { return StoredField(DirectoryOf(dir_), id, "Content", session_); }
  // The stored `Modified`; 0 when null.
  double StoredModified(int id) {
    engine::TEngineTable table(session_);
    table.SetDatabaseName(DirectoryOf(dir_));
    table.SetTableName(kTestTableName);
    table.Open();
    EXPECT_TRUE(table.Locate("ID", engine::TValue::Integer(id), 0));
    return table.FieldByName("Modified").AsDateTime();
  }

  richbar::richedit::TRichEdit& Editor() { return form_.TutorEdit(); }
  QString Panel(chrome::TStatusPanels::TPanel panel) { return form_.StatusPanels().Text(panel); }

  // Types `text` at the end of the page.
  void Type(const QString& text) {
    Editor().moveCursor(QTextCursor::End);
    Editor().insertPlainText(text);
  }

  // Types a text whose rich-text stream is exactly `size` bytes long.
  void TypeStreamOf(size_t size) {
    int letters = static_cast<int>(size);
    for (int attempt = 0; attempt < 20; ++attempt) {
      Editor().setPlainText(QString(letters, QLatin1Char('a')));
      const int written = static_cast<int>(Editor().SaveToStream().size());
      if (written == static_cast<int>(size)) break;
      letters += static_cast<int>(size) - written;
    }
    Editor().setPlainText(QString(letters - 1, QLatin1Char('a')));
    Type(QStringLiteral("a"));
    ASSERT_EQ(Editor().SaveToStream().size(), size);
    ASSERT_TRUE(Editor().document()->isModified());
  }

  QTemporaryDir dir_;
  engine::TFileSession session_;
  testing::TFixedDay fixed_day_{session_.Disk()};
  TFakeDialogs dialogs_;
  TForm1 form_;
};

TEST_F(TutorPageTest, StoresFromAThousandBytesPackedAndShorterTextsAsTheyAre) {
  struct TCase {
    int id;
    size_t size;
    bool packed;
  };
  const TCase cases[] = {{1, 999, false}, {2, 1000, true}, {3, 4000, true}};
  Open();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.size);
    Select(c.id);
    TypeStreamOf(c.size);
    const std::string stream = Editor().SaveToStream();
    QSignalSpy gauge(&form_.StatusPanels().Gauge(), &QProgressBar::valueChanged);
    form_.TopicTreeChanging();

    const std::string stored = StoredContent(c.id);
    EXPECT_EQ(schema::IsTutorContainer(Bytes(stored)), c.packed);
    EXPECT_EQ(schema::TutorText(Bytes(stored)), stream);
    EXPECT_EQ(StoredModified(c.id), testing::kFixedDate);
    EXPECT_FALSE(Editor().document()->isModified());
    EXPECT_EQ(Panel(chrome::TStatusPanels::kSize), QStringLiteral(" Size: %1").arg(c.size));
    if (c.packed) {
      EXPECT_EQ(stored.substr(0, 5), std::string("PK\x03\x04\x14", 5));
      EXPECT_EQ(Panel(chrome::TStatusPanels::kZipped), QStringLiteral(" Zipped: %1").arg(stored.size()));
      // The gauge follows the packing up to 100 and is back at 0 after it.
      ASSERT_GE(gauge.count(), 2);
      EXPECT_EQ(gauge.at(gauge.count() - 2).at(0).toInt(), 100);
      EXPECT_EQ(form_.StatusPanels().Gauge().value(), 0);
    } else {
      EXPECT_EQ(stored, stream);
      // A text stored as it is has no container: a size from an earlier text must not stay.
      EXPECT_EQ(Panel(chrome::TStatusPanels::kZipped), " UnZipped: ");
      EXPECT_EQ(gauge.count(), 0);
    }
  }
  EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(TutorPageTest, LoadsEveryStoredFormAndShowsItsSizes) {
  const std::string long_text = Rtf(std::string(3000, 'x'));
  const std::string packed = schema::StoredTutorContent(long_text);
  StoreContent(2, Rtf("short rich"));
  StoreContent(3, packed);
  struct TCase {
    const char* label;
    int id;
    QString shown;
    QString size;
    QString zipped;
  };
  const TCase cases[] = {
      {"null", 1, "", kBlankSizePanel, kBlankZippedPanel},
      {"rich text", 2, "short rich", QStringLiteral(" Size: %1").arg(Rtf("short rich").size()),
       " UnZipped: "},
      {"container", 3, QString(3000, QLatin1Char('x')), QStringLiteral(" Size: %1").arg(long_text.size()),
       QStringLiteral(" Zipped: %1").arg(packed.size())},
  };
  Open();
  form_.TopicTable().Last();
  form_.TopicTreeChange();  // a first text, for the null record to replace
  QSignalSpy gauge(&form_.StatusPanels().Gauge(), &QProgressBar::valueChanged);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.label);
    Select(c.id);
    EXPECT_EQ(Editor().toPlainText(), c.shown);
    EXPECT_EQ(Panel(chrome::TStatusPanels::kSize), c.size);
    EXPECT_EQ(Panel(chrome::TStatusPanels::kZipped), c.zipped);
    EXPECT_FALSE(Editor().isReadOnly());
    EXPECT_FALSE(Editor().document()->isModified());
    EXPECT_FALSE(form_.TutorReloadPending());
    EXPECT_EQ(form_.TutorPage().LoadedId(), c.id);
  }
  // The unpacking drove the gauge and set it back.
  ASSERT_FALSE(gauge.isEmpty());
  EXPECT_EQ(form_.StatusPanels().Gauge().value(), 0);
  EXPECT_TRUE(dialogs_.messages.empty());
  EXPECT_EQ(StoredContent(3), packed);  // loading stores nothing
}

// Counts the paintings of a widget.
class TPaintCounter final : public QObject {
 public:
  explicit TPaintCounter(QWidget& widget) { widget.installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

TEST_F(TutorPageTest, TheGaugeRepaintsAtEachStepOnlyOnceTheWorkHasRunLongEnoughToBeWatched) {
  form_.show();
  QApplication::processEvents();
  QProgressBar& gauge = form_.StatusPanels().Gauge();
  TPaintCounter counter(gauge);
  TTutorPage& page = form_.TutorPage();
  page.ShowProgress(40);
  page.ShowProgress(100);
  EXPECT_EQ(gauge.value(), 100);
  EXPECT_EQ(counter.paints, 0) << "a quick step waits for the window's next painting";
  page.EndProgress();
  EXPECT_EQ(gauge.value(), 0);
  QApplication::processEvents();
  EXPECT_GE(counter.paints, 1) << "the last value is painted with the window";

  counter.paints = 0;
  page.ShowProgress(10);
  QTest::qWait(TTutorPage::kWatchedProgressMs + 20);
  counter.paints = 0;
  page.ShowProgress(60);
  EXPECT_EQ(counter.paints, 1) << "a long unpacking shows each step at once";
  page.EndProgress();
  EXPECT_EQ(gauge.value(), 0);
  counter.paints = 0;
  page.ShowProgress(30);
  EXPECT_EQ(counter.paints, 0) << "the next unpacking starts its own clock";
  page.EndProgress();
}

TEST_F(TutorPageTest, ADamagedValueIsReportedLeavesThePageEmptyAndIsKept) {
  std::string bad_crc = schema::StoredTutorContent(Rtf(std::string(3000, 'y')));
  bad_crc[14] = static_cast<char>(bad_crc[14] ^ 1);
  bad_crc[bad_crc.find("PK\x01\x02") + 16] ^= 1;
  // Inflates beyond the page reader's limit, and its headers claim 4 GB.
  std::string endless = schema::StoredTutorContent(std::string(rtf::kMaxStreamBytes + 1, 'e'));
  const size_t central = endless.find("PK\x01\x02");
  for (const size_t at : {size_t{22}, central + 24}) endless.replace(at, 4, "\xFF\xFF\xFF\xFF");
  struct TCase {
    const char* label;
    std::string stored;
    QString message;
  };
  const TCase cases[] = {
      {"container signature without a container", std::string("PK\x03\x04\x14 garbage", 13),
       "Incomplete Zip File"},
      {"member with a wrong check value", bad_crc,
       "The Tutor text of this record is damaged: its container holds no intact text"},
      {"neither rich text nor text", std::string("bin\0ary", 7), "Failed to Load Stream"},
      {"member inflating without end", endless,
       QString("The member unpacks to more than %1 bytes").arg(rtf::kMaxStreamBytes)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.label);
    StoreContent(2, c.stored);
    Open();
    Type("typed into record 1");
    dialogs_.messages.clear();
    Select(2);
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(dialogs_.messages[0].icon, QMessageBox::Critical);
    EXPECT_EQ(dialogs_.messages[0].text, c.message);
    EXPECT_EQ(Editor().toPlainText(), "");
    EXPECT_EQ(Panel(chrome::TStatusPanels::kSize), kBlankSizePanel);
    EXPECT_EQ(Panel(chrome::TStatusPanels::kZipped), kBlankZippedPanel);
    // Nothing typed can overwrite the damaged value, which stays for repair.
    EXPECT_TRUE(Editor().isReadOnly());
    Select(3);
    EXPECT_EQ(StoredContent(2), c.stored);
    EXPECT_NE(rtf::PlainText(StoredContent(1)).find("typed into record 1"), std::string::npos);
    form_.TopicTable().Close();
  }
}

// A tree operation that makes a new record current before it changes the
// selection (adding a node, a drag-copy) must not take the typed text along.
TEST_F(TutorPageTest, StoresIntoTheRecordTheTextCameFromAfterTheCurrentRecordMoved) {
  Open();
  Type("for record 1");
  form_.TopicTable().Next();
  form_.TopicTable().Edit();
  form_.TopicTable().FieldByName("Topic").SetAsString("renamed 2");  // a pending change of the new record
  form_.TopicTreeChanging();
  EXPECT_EQ(rtf::PlainText(StoredContent(1)), "for record 1");
  EXPECT_EQ(StoredModified(1), testing::kFixedDate);
  EXPECT_EQ(StoredContent(2), "");
  EXPECT_EQ(StoredModified(2), 0.0);
  EXPECT_EQ(StoredField(DirectoryOf(dir_), 2, "Topic", session_), "renamed 2");
  EXPECT_EQ(form_.TopicTable().FieldByName("ID").AsInteger(), 2);
  form_.TopicTreeChange();
  EXPECT_EQ(form_.TutorPage().LoadedId(), 2);

  // A record deleted since its text was loaded takes nothing, and nothing
  // else does unasked: the user is offered a new topic in its place or the
  // clipboard, and takes the clipboard.
  Type("for record 2");
  form_.TopicTable().Delete();
  dialogs_.answers = {QMessageBox::No};
  form_.TopicTreeChanging();
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].buttons, QMessageBox::Yes | QMessageBox::No);
  EXPECT_TRUE(
      dialogs_.messages[0].text.startsWith("The topic \"renamed 2\" is no longer in the knowledge base"))
      << dialogs_.messages[0].text.toStdString();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "for record 2");
  EXPECT_FALSE(Editor().document()->isModified());
  EXPECT_EQ(StoredContent(3), "");
  EXPECT_EQ(form_.TopicTable().RecordCount(), 2u);
  dialogs_.messages.clear();

  // A new record that nothing was written into is dropped by the visit, not stored empty.
  form_.TopicTreeChange();
  const std::optional<int32_t> loaded = form_.TutorPage().LoadedId();
  ASSERT_TRUE(loaded.has_value());
  Type("beside a new record");
  form_.TopicTable().Append();
  form_.TopicTreeChanging();
  EXPECT_EQ(rtf::PlainText(StoredContent(*loaded)), "beside a new record");
  EXPECT_EQ(form_.TopicTable().RecordCount(), 2u);
  EXPECT_TRUE(dialogs_.messages.empty());
}

// The whole request: clicking another node of the tree stores the text typed
// into the record it came from, then shows the new record's text.
TEST_F(TutorPageTest, SelectingANodeInTheTreeStoresTheTextThenLoadsTheNewRecord) {
  StoreContent(3, Rtf("third"));
  tree::TTopicTree& tree = form_.TopicTree();
  tree.SetTable(&form_.TopicTable());
  Open();
  ASSERT_NE(tree.FindNode(1), nullptr);
  tree.SetSelected(tree.FindNode(1));
  Type("typed for 1");
  tree.SetSelected(tree.FindNode(3));
  EXPECT_EQ(rtf::PlainText(StoredContent(1)), "typed for 1");
  EXPECT_EQ(form_.TopicTable().FieldByName("ID").AsInteger(), 3);
  EXPECT_EQ(form_.TutorPage().LoadedId(), 3);
  EXPECT_EQ(Editor().toPlainText(), "third");
  EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(TutorPageTest, TheListPageDefersLoadingToOneLoadWhenTheTutorPageIsShownAgain) {
  StoreContent(3, Rtf("three"));
  Open();
  Type("typed");
  form_.PageCtl1().setCurrentIndex(kListPage);  // leaving the page stores the text
  EXPECT_EQ(rtf::PlainText(StoredContent(1)), "typed");
  EXPECT_FALSE(Editor().document()->isModified());

  Select(2);
  Select(3);
  EXPECT_TRUE(form_.TutorReloadPending());
  EXPECT_EQ(Editor().toPlainText(), "typed");  // not loaded while hidden
  form_.PageCtl1().setCurrentIndex(kTutorPage);
  EXPECT_EQ(Editor().toPlainText(), "three");
  EXPECT_FALSE(form_.TutorReloadPending());

  // Loaded once: a second visit to the list page with no new record keeps the page as it is.
  StoreContent(3, Rtf("changed elsewhere"));
  form_.PageCtl1().setCurrentIndex(kListPage);
  form_.PageCtl1().setCurrentIndex(kTutorPage);
  EXPECT_EQ(Editor().toPlainText(), "three");
  EXPECT_EQ(StoredContent(3), Rtf("changed elsewhere"));  // the unchanged page stored nothing
}

TEST_F(TutorPageTest, CollapseAllMarksThePageForReloadingInsteadOfLoading) {
  StoreContent(2, Rtf("two"));
  Open();
  Type("typed before the collapse");
  form_.SetCollapsingAll(true);
  Select(2);  // the collapse hid the selected node
  form_.SetCollapsingAll(false);
  EXPECT_EQ(rtf::PlainText(StoredContent(1)), "typed before the collapse");
  EXPECT_TRUE(form_.TutorReloadPending());
  EXPECT_EQ(Editor().toPlainText(), "typed before the collapse");
  form_.PageCtl1().setCurrentIndex(kListPage);
  form_.PageCtl1().setCurrentIndex(kTutorPage);
  EXPECT_EQ(Editor().toPlainText(), "two");
  EXPECT_FALSE(form_.TutorReloadPending());
}

TEST_F(TutorPageTest, AnUnmodifiedPageStoresNothing) {
  StoreContent(2, Rtf("two"));
  Open();
  Select(2);
  Select(3);
  form_.PageCtl1().setCurrentIndex(kListPage);
  EXPECT_TRUE(form_.StorePendingEdits());
  for (int id : {1, 2, 3}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(StoredModified(id), 0.0);
  }
  EXPECT_EQ(StoredContent(1), "");
  EXPECT_EQ(StoredContent(2), Rtf("two"));
}

// Before TopicTable closes (New, Open, Reopen, an exchange, the end) the typed
// Tutor text and a pending change of the current record are stored.
TEST_F(TutorPageTest, StorePendingEditsStoresTheTypedTextAndPostsThePendingChange) {
  struct TCase {
    const char* label;
    bool move_first;
  };
  for (const TCase c :
       {TCase{"on the current record", false}, TCase{"after the current record moved", true}}) {
    SCOPED_TRACE(c.label);
    Open();
    Editor().selectAll();
    Editor().insertPlainText(QString::fromUtf8(c.label));  // typed over the text stored before
    if (c.move_first) form_.TopicTable().Next();
    form_.TopicTable().Edit();
    form_.TopicTable().FieldByName("Topic").SetAsString(c.label);
    const int current = form_.TopicTable().FieldByName("ID").AsInteger();

    EXPECT_TRUE(form_.StorePendingEdits());
    EXPECT_EQ(form_.TopicTable().State(), engine::TTableState::Browse);
    EXPECT_EQ(rtf::PlainText(StoredContent(1)), c.label);
    EXPECT_EQ(StoredField(DirectoryOf(dir_), current, "Topic", session_), c.label);
    form_.TopicTable().Close();
    EXPECT_TRUE(Editor().toPlainText().isEmpty());
    EXPECT_TRUE(Editor().isReadOnly());
  }
  EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(TutorPageTest, AFailedStoreKeepsTheTextAndTheEndOfTheProgramAsksFirst) {
  Open();
  form_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form_));
  Type("kept");
  auto locker = std::make_unique<engine::TEngineTable>(session_);
  locker->SetDatabaseName(DirectoryOf(dir_));
  locker->SetTableName(kTestTableName);
  locker->Open();
  locker->Edit();  // record 1 is locked by another editor

  // No error for what another user does: the page says it in words, and
  // the command that wanted the text stored first says why it stops.
  EXPECT_FALSE(form_.StorePendingEdits());
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].icon, QMessageBox::Information);
  EXPECT_EQ(dialogs_.messages[0].text, TForm1::kTextStillKept);
  dialogs_.messages.clear();
  const QLabel* notice = form_.findChild<QLabel*>("TabSheet2Notice");
  ASSERT_NE(notice, nullptr);
  EXPECT_TRUE(notice->isVisible());
  EXPECT_EQ(
      notice->text(),
      "The topic \"Topic 0\" is being edited in another window; your text is kept and stored when it is "
      "free.");
  // Moving on does not drop the text: it stays, modified, for the next try.
  Select(2);
  EXPECT_EQ(Editor().toPlainText(), "kept");
  EXPECT_TRUE(Editor().document()->isModified());
  EXPECT_EQ(form_.TutorPage().LoadedId(), 1);
  EXPECT_TRUE(form_.TutorReloadPending());

  struct TCase {
    QMessageBox::StandardButton answer;
    bool closed;
  };
  for (const TCase c : {TCase{QMessageBox::No, false}, TCase{QMessageBox::Yes, true}}) {
    SCOPED_TRACE(c.answer);
    dialogs_.messages.clear();
    dialogs_.answers = {c.answer};
    form_.close();
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(dialogs_.messages[0].icon, QMessageBox::Question);
    EXPECT_EQ(dialogs_.messages[0].text, "Your changes could not be stored. Quit without saving them?");
    EXPECT_EQ(dialogs_.messages[0].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(form_.isVisible(), !c.closed);
    EXPECT_EQ(StoredContent(1), "");
  }

  // Once the lock is gone, the text reaches its record and the next one loads.
  locker.reset();
  form_.show();
  dialogs_.messages.clear();
  Select(3);
  EXPECT_EQ(rtf::PlainText(StoredContent(1)), "kept");
  EXPECT_EQ(form_.TutorPage().LoadedId(), 3);
  EXPECT_FALSE(notice->isVisible());
  form_.close();
  EXPECT_FALSE(form_.isVisible());
  EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(TutorPageTest, TheEndOfTheProgramStoresTypedTextWithoutAsking) {
  Open();
  form_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form_));
  Type("stored at the end");
  form_.close();
  EXPECT_FALSE(form_.isVisible());
  EXPECT_EQ(rtf::PlainText(StoredContent(1)), "stored at the end");
  EXPECT_TRUE(dialogs_.messages.empty());
}

// A new knowledge base shows its root record before it is stored: typing on
// the page then stores the record with its text.
TEST_F(TutorPageTest, TheUnpostedRootOfANewKnowledgeBaseTakesTheText) {
  QTemporaryDir empty;
  MakeKnowledgeBase(DirectoryOf(empty), 0, session_);
  engine::TEngineTable& table = form_.TopicTable();
  table.SetDatabaseName(DirectoryOf(empty));
  table.SetTableName(kTestTableName);
  table.Open();
  form_.TopicTreeChange();
  EXPECT_TRUE(Editor().isReadOnly());  // an empty table: no record to type into

  table.Append();
  table.FieldByName("Parent").SetAsInteger(0);
  table.FieldByName("Topic").SetAsString("Root");
  table.FieldByName("ID").SetAsInteger(1);
  form_.TopicTreeChange();
  EXPECT_FALSE(Editor().isReadOnly());
  Type("root text");
  EXPECT_TRUE(form_.StorePendingEdits());
  EXPECT_EQ(StoredField(DirectoryOf(empty), 1, "Topic", session_), "Root");
  EXPECT_EQ(rtf::PlainText(StoredField(DirectoryOf(empty), 1, "Content", session_)), "root text");
}

TEST_F(TutorPageTest, NothingOpenLeavesThePageEmptyAndReadOnly) {
  EXPECT_TRUE(Editor().isReadOnly());
  form_.TopicTreeChange();
  EXPECT_TRUE(Editor().isReadOnly());
  EXPECT_EQ(Panel(chrome::TStatusPanels::kSize), kBlankSizePanel);
  EXPECT_TRUE(form_.StorePendingEdits());
  EXPECT_TRUE(dialogs_.messages.empty());
}

// Stands in for the desktop's browser.
class TUrlCatcher : public QObject {
  Q_OBJECT
 public:
  Q_INVOKABLE void Open(const QUrl& url) { opened.append(url); }
  QList<QUrl> opened;
};

TEST_F(TutorPageTest, LinksToTheOwnSiteShowThePrefixInsteadOfOpening) {
  ASSERT_EQ(kReservedLinkPrefix.size(), 11);
  struct TCase {
    QString link;
    bool opened;
  };
  const TCase cases[] = {
      {"www.kestrel-kb.example/help", false},
      {"WWW.KESTREL-kb.example/help", true},
      {"http://www.kestrel-kb.example", true},
      {"www.kestre", true},
  };
  TUrlCatcher catcher;
  QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "Open");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.link.toStdString());
    catcher.opened.clear();
    dialogs_.messages.clear();
    emit Editor().LinkClicked(c.link);
    EXPECT_EQ(catcher.opened.size(), c.opened ? 1 : 0);
    if (c.opened) {
      EXPECT_TRUE(dialogs_.messages.empty());
    } else {
      ASSERT_EQ(dialogs_.messages.size(), 1u);
      EXPECT_EQ(dialogs_.messages[0].text, kReservedLinkPrefix);
      EXPECT_EQ(dialogs_.messages[0].caption, "Kestrel");
    }
  }
  QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
  EXPECT_TRUE(form_.TutorProtectChange());
}

}  // namespace
}  // namespace kestrel::app::pages

#include "tutor_page_test.moc"
