// A post meets a full disk, a short write or a refused lock at each of its
// writes (or locks) in turn. Each time the post raises its engine error, the
// table object cancels and closes without another, the files are sound
// without a repair, every earlier post is there, and the next post on the
// same table object is stored. A post cut off at each of its writes (the
// machine stopped, the rollback journal left behind) is rolled back by the
// next reader or opener, and with write-through on a power cut loses no post
// that returned.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "engine/EngineTable.h"
#include "engine/access/file_session.h"
#include "engine/check/table_repair.h"
#include "engine/errors/engine_error.h"
#include "engine/errors/error_codes.h"
#include "engine/testing/error_code.h"
#include "engine/testing/fake_clock_services.h"
#include "engine/testing/fault_services.h"
#include "engine/testing/power_cut_services.h"
#include "engine/testing/temp_dir.h"
#include "schema/topic_table_creation.h"
#include "tests/reliability/kb_records.h"

namespace kestrel::reliability {
namespace {

using engine::TEngineTable;
using engine::TFileSession;
using engine::TTableState;
using engine::TValue;
using testing::CodeOf;
using testing::TFakeClockServices;
using testing::TFaultServices;
using testing::TPowerCutServices;
using testing::TTempDir;

enum class TFault { DiskFull, ShortWrite, RefusedLock };
enum class TOperation { Append, Edit, Delete, ReplaceMemo };

// The knowledge base every case starts from: records 1..4 with memos of one
// to four blocks, and record 5 deleted so that an append reuses its slot.
constexpr int32_t kEarlierRecords = 4;
constexpr int32_t kTarget = 2;  // the record the edit and delete change
constexpr int32_t kAppendedId = 10;

constexpr int32_t kLaterId = 20;
constexpr size_t kReplacedMemoLength = 2600;

TPost LaterPost() { return {kLaterId, 0, 77, 1, 1300}; }

TPost EarlierPost(int32_t id) { return {id, 0, id, 0, static_cast<size_t>(450 * id)}; }

void MakeStartingTable(const std::string& directory) {
  TFileSession session;
  schema::CreateTopicTable(directory + "/", kTableName, session);
  TEngineTable table(session);
  OpenShared(table, directory);
  for (int32_t id = 1; id <= kEarlierRecords + 1; ++id) {
    table.Append();
    WritePost(table, EarlierPost(id));
    table.Post();
  }
  table.Delete();  // record 5, the current one
}

void CopyTable(const std::string& from, const std::string& to) {
  for (const char* extension : {".DAT", ".IDX", ".BLB"}) {
    std::filesystem::copy_file(from + "/KB" + extension, to + "/KB" + extension);
  }
}

// Moves onto the record the operation changes; the operation itself.
void Prepare(TEngineTable& table, TOperation operation) {
  if (operation != TOperation::Append) {
    ASSERT_TRUE(table.Locate("ID", TValue::Integer(kTarget), 0));
  }
}

void RunOperation(TEngineTable& table, TOperation operation) {
  switch (operation) {
    case TOperation::Append:
      table.Append();
      WritePost(table, {kAppendedId, 0, 99, 1, 1700});
      table.Post();
      break;
    case TOperation::Edit:
      table.Edit();
      WritePost(table, {kTarget, 1, 99, 1, 2100});
      table.Post();
      break;
    case TOperation::Delete:
      table.Delete();
      break;
    case TOperation::ReplaceMemo:
      // The memo alone: no key changes, the old chain is freed, a longer one written.
      table.Edit();
      table.FieldByName("Content").SetAsString(MemoText(kTarget, 0, kReplacedMemoLength));
      table.Post();
      break;
  }
}

struct TCase {
  const char* name;
  TOperation operation;
  TFault fault;
};

void PrintTo(const TCase& c, std::ostream* out) { *out << c.name; }

const char* OperationName(TOperation operation) {
  switch (operation) {
    case TOperation::Append:
      return "Append";
    case TOperation::Edit:
      return "Edit";
    case TOperation::Delete:
      return "Delete";
    case TOperation::ReplaceMemo:
      return "ReplaceMemo";
  }
  return "";
}

void PrintTo(TOperation operation, std::ostream* out) { *out << OperationName(operation); }

class PostFaultTest : public ::testing::TestWithParam<TCase> {
 protected:
  static void SetUpTestSuite() {
    start_ = new TTempDir;
    MakeStartingTable(start_->Path());
  }
  static void TearDownTestSuite() {
    delete start_;
    start_ = nullptr;
  }

  // The writes or locks the operation makes on a copy without faults.
  int CountCalls(const TCase& c) {
    TTempDir dir;
    CopyTable(start_->Path(), dir.Path());
    TFileSession session;
    TFakeClockServices clock(session.Disk());  // the engine's lock waits pass at once
    TFaultServices seam(clock);
    session.SetDisk(&seam);
    {
      TEngineTable table(session);
      OpenShared(table, dir.Path());
      Prepare(table, c.operation);
      const int writes = seam.Writes();
      const int locks = seam.Locks();
      RunOperation(table, c.operation);
      const int count = c.fault == TFault::RefusedLock ? seam.Locks() - locks : seam.Writes() - writes;
      table.Close();
      session.SetDisk(nullptr);
      return count;
    }
  }

  static TTempDir* start_;
};

TTempDir* PostFaultTest::start_ = nullptr;

// Whether `stored` holds every earlier record as it was; the one the
// operation changes may hold the old or the new post.
std::string EarlierPostsLost(const TStoredRecords& stored, TOperation operation) {
  std::string lost;
  for (int32_t id = 1; id <= kEarlierRecords; ++id) {
    const auto it = stored.find(id);
    const bool changeable = id == kTarget && operation != TOperation::Append;
    if (it == stored.end()) {
      if (!(changeable && operation == TOperation::Delete)) lost += " " + std::to_string(id) + " missing;";
      continue;
    }
    const TPost post = EarlierPost(id);
    const bool as_before = it->second.version == 0 && it->second.stamp == post.stamp &&
                           it->second.memo_length == post.memo_length && it->second.memo_matches;
    if (!as_before && !changeable) lost += " " + std::to_string(id) + " changed;";
  }
  for (const auto& [id, record] : stored) {
    if (id > kEarlierRecords && id != kAppendedId && id != kLaterId)
      lost += " " + std::to_string(id) + " came back;";
  }
  return lost;
}

// What one run with the fault at call k did: the operation's code, and
// the code of the later post on the same table object.
struct TFaultRun {
  int code = 0;
  int later_code = 0;
};

TFaultRun RunWithFault(const TCase& c, int k, const std::string& directory) {
  TFaultRun run;
  TFileSession session;
  TFakeClockServices clock(session.Disk());  // the engine's lock waits pass at once
  TFaultServices seam(clock);
  session.SetDisk(&seam);
  TEngineTable table(session);
  OpenShared(table, directory);
  Prepare(table, c.operation);
  switch (c.fault) {
    case TFault::DiskFull:
      seam.FailWrite(k, ENOSPC);
      break;
    case TFault::ShortWrite:
      seam.ShortWrite(k);
      break;
    case TFault::RefusedLock:
      seam.RefuseLocksFrom(k);
      break;
  }
  run.code = CodeOf([&] { RunOperation(table, c.operation); });
  seam.Disarm();
  if (table.State() == TTableState::Edit || table.State() == TTableState::Insert) {
    EXPECT_EQ(CodeOf([&] { table.Cancel(); }), 0);
  }
  // The table object goes on after the failure.
  run.later_code = CodeOf([&] {
    table.Append();
    WritePost(table, LaterPost());
    table.Post();
  });
  if (run.later_code != 0 && table.State() == TTableState::Insert) table.Cancel();
  EXPECT_EQ(CodeOf([&] { table.Close(); }), 0);
  session.SetDisk(nullptr);
  return run;
}

TEST_P(PostFaultTest, EachFaultRaisesItsErrorAndEarlierPostsSurvive) {
  const TCase& c = GetParam();
  const int calls = CountCalls(c);
  ASSERT_GT(calls, 0);
  for (int k = 1; k <= calls; ++k) {
    SCOPED_TRACE("fault at call " + std::to_string(k) + " of " + std::to_string(calls));
    TTempDir dir;
    CopyTable(start_->Path(), dir.Path());
    const TFaultRun run = RunWithFault(c, k, dir.Path());
    switch (c.fault) {
      case TFault::DiskFull:
        EXPECT_EQ(run.code, engine::kErrUnknownOs);
        break;
      case TFault::ShortWrite:
        EXPECT_EQ(run.code, engine::kErrWrite);
        break;
      case TFault::RefusedLock:
        // Reader bytes refused after the write are no failure of the post.
        EXPECT_TRUE(run.code == 0 || IsLockCode(run.code)) << "code " << run.code;
        break;
    }
    TFileSession session;
    EXPECT_EQ(CheckTable(session, dir.Path()), "");
    const TStoredRecords stored = ReadRecords(session, dir.Path());
    EXPECT_EQ(EarlierPostsLost(stored, c.operation), "");
    EXPECT_EQ(run.later_code, 0);
    if (run.later_code == 0) {
      ASSERT_TRUE(stored.contains(kLaterId)) << "a post after the fault returned but is not in the files";
      EXPECT_TRUE(stored.at(kLaterId).memo_matches);
      EXPECT_EQ(stored.at(kLaterId).memo_length, LaterPost().memo_length);
    }
  }
  std::printf("%s: %d faults injected\n", c.name, calls);
}

bool Holds(const TStoredRecords& stored, int32_t id, int32_t version, int32_t stamp, size_t memo_length) {
  const auto it = stored.find(id);
  return it != stored.end() && it->second.version == version && it->second.stamp == stamp &&
         it->second.memo_length == memo_length && it->second.memo_matches;
}

// The record the operation changes: "before", "after", or "part" of the change.
std::string ChangeState(const TStoredRecords& stored, TOperation operation) {
  const TPost target = EarlierPost(kTarget);
  const bool before = operation == TOperation::Append
                          ? !stored.contains(kAppendedId)
                          : Holds(stored, kTarget, 0, target.stamp, target.memo_length);
  bool after = false;
  switch (operation) {
    case TOperation::Append:
      after = Holds(stored, kAppendedId, 0, 99, 1700);
      break;
    case TOperation::Edit:
      after = Holds(stored, kTarget, 1, 99, 2100);
      break;
    case TOperation::Delete:
      after = !stored.contains(kTarget);
      break;
    case TOperation::ReplaceMemo:
      after = Holds(stored, kTarget, 0, target.stamp, kReplacedMemoLength);
      break;
  }
  return before ? "before" : after ? "after" : "part";
}

// A failed operation leaves nothing in the table object's buffers for the
// next post to write, and nothing of itself in the files: the change is in
// them exactly when the operation reported success (a refused lock may come
// after the post's writes, when read access is taken again).
TEST_P(PostFaultTest, AFailedPostLeavesNoChange) {
  const TCase& c = GetParam();
  const int calls = CountCalls(c);
  for (int k = 1; k <= calls; ++k) {
    SCOPED_TRACE("fault at call " + std::to_string(k) + " of " + std::to_string(calls));
    TTempDir dir;
    CopyTable(start_->Path(), dir.Path());
    const TFaultRun run = RunWithFault(c, k, dir.Path());
    ASSERT_EQ(run.later_code, 0);
    TFileSession session;
    const TStoredRecords stored = ReadRecords(session, dir.Path());
    EXPECT_EQ(ChangeState(stored, c.operation), run.code == 0 ? "after" : "before")
        << "operation code " << run.code;
    EXPECT_TRUE(stored.contains(kLaterId));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Reliability, PostFaultTest,
    ::testing::Values(TCase{"AppendDiskFull", TOperation::Append, TFault::DiskFull},
                      TCase{"AppendShortWrite", TOperation::Append, TFault::ShortWrite},
                      TCase{"AppendRefusedLock", TOperation::Append, TFault::RefusedLock},
                      TCase{"EditDiskFull", TOperation::Edit, TFault::DiskFull},
                      TCase{"EditShortWrite", TOperation::Edit, TFault::ShortWrite},
                      TCase{"EditRefusedLock", TOperation::Edit, TFault::RefusedLock},
                      TCase{"DeleteDiskFull", TOperation::Delete, TFault::DiskFull},
                      TCase{"DeleteShortWrite", TOperation::Delete, TFault::ShortWrite},
                      TCase{"DeleteRefusedLock", TOperation::Delete, TFault::RefusedLock},
                      TCase{"ReplaceMemoDiskFull", TOperation::ReplaceMemo, TFault::DiskFull},
                      TCase{"ReplaceMemoShortWrite", TOperation::ReplaceMemo, TFault::ShortWrite},
                      TCase{"ReplaceMemoRefusedLock", TOperation::ReplaceMemo, TFault::RefusedLock}),
    [](const ::testing::TestParamInfo<TCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrel::reliability

namespace kestrel::reliability {
namespace {

// With write-through on, the machine stops at each write, truncation and
// flush of a post in turn and loses every write not yet synced. The next
// opener finds the table sound without a repair, as before the post or as
// after it, and after it whenever the post returned.
// Each operation on a copy of the starting table.
class OperationTest : public ::testing::TestWithParam<TOperation> {
 protected:
  static void SetUpTestSuite() {
    start_ = new TTempDir;
    MakeStartingTable(start_->Path());
  }
  static void TearDownTestSuite() {
    delete start_;
    start_ = nullptr;
  }

  static TTempDir* start_;
};

TTempDir* OperationTest::start_ = nullptr;

class PowerCutTest : public OperationTest {
 protected:
  // The operation's code when the machine stops at its changing call `stop`
  // (0: never), and the changing calls it made; the power fails at the end.
  static std::pair<int, int> RunUntil(const std::string& directory, int stop, bool write_through = true) {
    TFileSession session;
    TPowerCutServices disk(session.Disk());
    session.SetDisk(&disk);
    int code = 0;
    int calls = 0;
    {
      TEngineTable table(session);
      table.SetForceBufferFlush(write_through);
      OpenShared(table, directory);
      Prepare(table, GetParam());
      const int before = disk.Calls();
      if (stop > 0) disk.StopAfter(stop);
      code = CodeOf([&] { RunOperation(table, GetParam()); });
      calls = disk.Calls() - before;
      if (table.State() == TTableState::Edit || table.State() == TTableState::Insert) table.Cancel();
      CodeOf([&] { table.Close(); });
    }
    session.SetDisk(nullptr);
    disk.PowerCut();
    return {code, calls};
  }

  // A writer whose post stops at changing call `stop`, write-through off:
  // its process ended there, and the journal holds the post.
  static void StopWriter(const std::string& directory, int stop) {
    TFileSession session;
    TPowerCutServices disk(session.Disk());
    session.SetDisk(&disk);
    {
      TEngineTable writer(session);
      OpenShared(writer, directory);
      Prepare(writer, GetParam());
      disk.StopAfter(stop);
      EXPECT_NE(CodeOf([&] { RunOperation(writer, GetParam()); }), 0);
      if (writer.State() == TTableState::Edit || writer.State() == TTableState::Insert) writer.Cancel();
      CodeOf([&] { writer.Close(); });
    }
    session.SetDisk(nullptr);
  }
};

TEST_P(PowerCutTest, NoReturnedPostIsLostAndNoneIsHalfStored) {
  int calls = 0;
  {
    TTempDir dir;
    CopyTable(start_->Path(), dir.Path());
    calls = RunUntil(dir.Path(), 0).second;
  }
  ASSERT_GT(calls, 0);
  for (int stop = 1; stop <= calls + 1; ++stop) {
    SCOPED_TRACE("the power fails at changing call " + std::to_string(stop) + " of " + std::to_string(calls));
    TTempDir dir;
    CopyTable(start_->Path(), dir.Path());
    const int code = RunUntil(dir.Path(), stop).first;
    EXPECT_EQ(code == 0, stop > calls) << "code " << code;
    // The next opener rolls the post back: a shared one, or every other
    // time an exclusive one (ReadRecords below).
    TFileSession session;
    if (stop % 2 == 1) {
      TEngineTable table(session);
      ASSERT_EQ(CodeOf([&] { OpenShared(table, dir.Path()); }), 0);
    }
    const TStoredRecords opened = ReadRecords(session, dir.Path());
    EXPECT_EQ(CheckTable(session, dir.Path()), "");
    EXPECT_EQ(EarlierPostsLost(opened, GetParam()), "");
    EXPECT_EQ(ChangeState(opened, GetParam()), code == 0 ? "after" : "before");
  }
  std::printf("%s, write-through: the power failed at each of %d changing calls and after them\n",
              OperationName(GetParam()), calls);
}

// The repair rolls a post cut off back before it looks at the files, and a
// table created under the name of one whose files were removed leaves the
// old journal out of it.
TEST_P(PowerCutTest, RepairAndCreationAfterAPostCutOff) {
  const int stop = 4;  // the journal and three writes of the post are in the files
  {
    TTempDir dir;
    CopyTable(start_->Path(), dir.Path());
    StopWriter(dir.Path(), stop);
    TFileSession session;
    EXPECT_NE(CheckTable(session, dir.Path()).find("KB.JNL: holds a post that was cut off"),
              std::string::npos);
    engine::TTableRepair(session, dir.File(kTableName), [](const std::string&) {}).Run();
    EXPECT_EQ(CheckTable(session, dir.Path()), "");
    const TStoredRecords stored = ReadRecords(session, dir.Path());
    EXPECT_EQ(EarlierPostsLost(stored, GetParam()), "");
    EXPECT_EQ(ChangeState(stored, GetParam()), "before");
  }
  TTempDir dir;
  CopyTable(start_->Path(), dir.Path());
  StopWriter(dir.Path(), stop);
  for (const char* extension : {".DAT", ".IDX", ".BLB"})
    std::filesystem::remove(dir.Path() + "/KB" + extension);
  TFileSession session;
  ASSERT_TRUE(schema::CreateTopicTable(dir.Path() + "/", kTableName, session));
  {
    TEngineTable table(session);
    OpenShared(table, dir.Path());
  }
  EXPECT_EQ(CheckTable(session, dir.Path()), "");
  EXPECT_TRUE(ReadRecords(session, dir.Path()).empty());
}

// A post that failed on a full disk is posted again once there is room, as
// the editor does with the text it kept: the second try stores it whole.
using RetryTest = OperationTest;

TEST_P(RetryTest, APostRetriedAfterAFullDiskIsStored) {
  for (int k = 1;; ++k) {
    SCOPED_TRACE("full disk at write " + std::to_string(k));
    TTempDir dir;
    CopyTable(start_->Path(), dir.Path());
    int code = 0;
    {
      TFileSession session;
      TFakeClockServices clock(session.Disk());  // the engine's lock waits pass at once
      TFaultServices seam(clock);
      session.SetDisk(&seam);
      TEngineTable table(session);
      OpenShared(table, dir.Path());
      Prepare(table, GetParam());
      seam.FailWrite(k, ENOSPC);
      code = CodeOf([&] { RunOperation(table, GetParam()); });
      seam.Disarm();
      if (code != 0 && (table.State() == TTableState::Edit || table.State() == TTableState::Insert)) {
        EXPECT_EQ(CodeOf([&] { table.Post(); }), 0) << "the kept change is posted again";
      } else if (code != 0) {
        EXPECT_EQ(CodeOf([&] { RunOperation(table, GetParam()); }), 0) << "the operation runs again";
      }
      EXPECT_EQ(CodeOf([&] { table.Close(); }), 0);
      session.SetDisk(nullptr);
    }
    TFileSession session;
    EXPECT_EQ(CheckTable(session, dir.Path()), "");
    const TStoredRecords stored = ReadRecords(session, dir.Path());
    EXPECT_EQ(EarlierPostsLost(stored, GetParam()), "");
    EXPECT_EQ(ChangeState(stored, GetParam()), "after");
    if (code == 0) break;  // the fault fell after the post's last write
  }
}

INSTANTIATE_TEST_SUITE_P(Reliability, PowerCutTest,
                         ::testing::Values(TOperation::Append, TOperation::Edit, TOperation::ReplaceMemo,
                                           TOperation::Delete),
                         [](const ::testing::TestParamInfo<TOperation>& info) {
                           return std::string(OperationName(info.param));
                         });

INSTANTIATE_TEST_SUITE_P(Reliability, RetryTest,
                         ::testing::Values(TOperation::Append, TOperation::Edit, TOperation::ReplaceMemo,
                                           TOperation::Delete),
                         [](const ::testing::TestParamInfo<TOperation>& info) {
                           return std::string(OperationName(info.param));
                         });

// A writer stops at each write of its post (its process ended there, the
// journal holding the post). A reader that opened the table before and reads
// only now finds the moved counters, rolls the post back under the writer's
// locks and reads the table as it was before the post.
TEST_P(PowerCutTest, AReaderOpenedBeforeTheCutRollsThePostBack) {
  int calls = 0;
  {
    TTempDir dir;
    CopyTable(start_->Path(), dir.Path());
    calls = RunUntil(dir.Path(), 0, false).second;
  }
  for (int stop = 1; stop <= calls; ++stop) {
    SCOPED_TRACE("the writer stops at changing call " + std::to_string(stop) + " of " +
                 std::to_string(calls));
    TTempDir dir;
    CopyTable(start_->Path(), dir.Path());
    TFileSession reader_session;
    TEngineTable reader(reader_session);
    OpenShared(reader, dir.Path());
    StopWriter(dir.Path(), stop);
    const TStoredRecords stored = ReadRecords(reader);
    EXPECT_EQ(EarlierPostsLost(stored, GetParam()), "");
    EXPECT_EQ(ChangeState(stored, GetParam()), "before");
    reader.Close();
    // A journal whose post reached no file moved no counter: the reader had
    // no cause to look, and the files are sound with it.
    TFileSession session;
    std::string findings = CheckTable(session, dir.Path());
    if (findings.starts_with("KB.JNL: ")) findings.erase(0, findings.find('\n') + 1);
    EXPECT_EQ(findings, "") << "the reader's roll-back left the files sound";
  }
}

}  // namespace
}  // namespace kestrel::reliability
