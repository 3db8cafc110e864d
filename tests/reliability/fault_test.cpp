// A post meets a full disk, a short write or a refused lock at each of its
// writes (or locks) in turn. Each time the post raises its engine error, the
// table object cancels and closes without another, and after reopening every
// earlier post is there: the files are sound, or the repair makes them sound
// without losing any of it.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include "engine/EngineTable.h"
#include "engine/engine_error.h"
#include "engine/error_codes.h"
#include "engine/file_session.h"
#include "engine/table_repair.h"
#include "engine/testing/error_code.h"
#include "engine/testing/temp_dir.h"
#include "schema/topic_table_creation.h"
#include "tests/reliability/kb_records.h"
#include "tests/reliability/nth_fault_services.h"

namespace kestrel::reliability {
namespace {

using engine::TEngineTable;
using engine::TFileSession;
using engine::TTableState;
using engine::TValue;
using engine::test_support::CodeOf;
using engine::test_support::TTempDir;

enum class TFault { DiskFull, ShortWrite, RefusedLock };
enum class TOperation { Append, Edit, Delete };

// The knowledge base every case starts from: records 1..4 with memos of one
// to four blocks, and record 5 deleted so that an append reuses its slot.
constexpr int32_t kEarlierRecords = 4;
constexpr int32_t kTarget = 2;  // the record the edit and delete change
constexpr int32_t kAppendedId = 10;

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
  }
}

struct TCase {
  const char* name;
  TOperation operation;
  TFault fault;
};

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
    TNthFaultServices seam(session.Disk());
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
    if (id > kEarlierRecords && id != kAppendedId) lost += " " + std::to_string(id) + " came back;";
  }
  return lost;
}

TEST_P(PostFaultTest, EachFaultRaisesItsErrorAndEarlierPostsSurvive) {
  const TCase& c = GetParam();
  const int calls = CountCalls(c);
  ASSERT_GT(calls, 0);
  int repaired = 0;
  for (int k = 1; k <= calls; ++k) {
    SCOPED_TRACE("fault at call " + std::to_string(k) + " of " + std::to_string(calls));
    TTempDir dir;
    CopyTable(start_->Path(), dir.Path());
    {
      TFileSession session;
      TNthFaultServices seam(session.Disk());
      session.SetDisk(&seam);
      TEngineTable table(session);
      OpenShared(table, dir.Path());
      Prepare(table, c.operation);
      switch (c.fault) {
        case TFault::DiskFull:
          seam.FailWrite(k, ENOSPC);
          break;
        case TFault::ShortWrite:
          seam.ShortWrite(k);
          break;
        case TFault::RefusedLock:
          seam.RefuseLocks(k);
          break;
      }
      const int code = CodeOf([&] { RunOperation(table, c.operation); });
      seam.Disarm();
      switch (c.fault) {
        case TFault::DiskFull:
          EXPECT_EQ(code, engine::kErrUnknownOs);
          break;
        case TFault::ShortWrite:
          EXPECT_EQ(code, engine::kErrWrite);
          break;
        case TFault::RefusedLock:
          EXPECT_TRUE(IsLockCode(code)) << "code " << code;
          break;
      }
      if (table.State() == TTableState::Edit || table.State() == TTableState::Insert) {
        EXPECT_EQ(CodeOf([&] { table.Cancel(); }), 0);
      }
      EXPECT_EQ(CodeOf([&] { table.Close(); }), 0);
      session.SetDisk(nullptr);
    }
    TFileSession session;
    if (!CheckTable(session, dir.Path()).empty()) {
      ++repaired;
      engine::TTableRepair(session, dir.File(kTableName), [](const std::string&) {}).Run();
      ASSERT_EQ(CheckTable(session, dir.Path()), "");
    }
    EXPECT_EQ(EarlierPostsLost(ReadRecords(session, dir.Path()), c.operation), "");
  }
  std::printf("%s: %d faults injected, %d left files to repair\n", c.name, calls, repaired);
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
                      TCase{"DeleteRefusedLock", TOperation::Delete, TFault::RefusedLock}),
    [](const ::testing::TestParamInfo<TCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrel::reliability
