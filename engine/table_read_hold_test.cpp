// Readers under writers: a listing taken under a read hold is one picture of
// the table while other processes rewrite memos, move records in the index,
// append and delete.
#include "engine/table_read_hold.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/EngineTable.h"
#include "engine/errors/engine_error.h"
#include "engine/errors/error_codes.h"
#include "engine/access/file_session.h"
#include "engine/testing/child_process.h"
#include "engine/testing/engine_table_fixture.h"
#include "engine/testing/temp_dir.h"

namespace kestrel::engine {
namespace {

constexpr int kRecords = 30;
constexpr int kWriters = 4;
constexpr int32_t kTemporaryIds = 1000;  // appended and deleted again by the writers

void OpenShared(TEngineTable& table, const std::string& directory, bool read_only) {
  table.SetDatabaseName(directory + "/");
  table.SetTableName("Shared.DAT");
  table.SetIndexFieldNames("Parent;Sequence");
  table.SetReadOnly(read_only);
  table.SetLockRetryCount(2);
  table.SetLockWaitTime(5);
  table.Open();
}

std::string Memo(std::mt19937& random, int32_t id) {
  return std::string(100 + random() % 3000, static_cast<char>('a' + id % 26));
}

// Edits its own records (a new memo length, a new place in the index) and
// appends and deletes a record of its own, until `seconds` have passed; 4
// when not one round got through.
int Writer(const std::string& directory, int writer, double seconds) {
  TFileSession session;
  TEngineTable table(session);
  OpenShared(table, directory, false);
  std::mt19937 random(static_cast<unsigned>(writer + 1));
  int rounds_done = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (int32_t round = 0; std::chrono::steady_clock::now() < end; ++round) {
    try {
      const int32_t id = 1 + writer + kWriters * static_cast<int32_t>(random() % (kRecords / kWriters));
      if (!table.Locate("ID", TValue::Integer(id), 0)) return 1;
      table.Edit();
      table.FieldByName("Sequence").SetAsInteger(static_cast<int64_t>(random() % 1000));
      table.FieldByName("Content").SetAsString(Memo(random, id));
      table.Post();
      const int32_t temporary = kTemporaryIds + writer * 100000 + round;
      testing::AddTopic(table, temporary, 0, static_cast<int32_t>(random() % 1000));
      if (!table.Locate("ID", TValue::Integer(temporary), 0)) return 2;
      table.Delete();
      ++rounds_done;
    } catch (const EEngineError& error) {
      // Another writer's record lock or writer lock: the round is skipped.
      if (error.Code() != kErrRecordLocked && error.Code() != kErrLockFailure) return 3;
      table.Cancel();
    }
  }
  return rounds_done > 0 ? 0 : 4;
}

TEST(TableReadHoldTest, ListingsUnderWritersAreWholeAndReadEveryMemo) {
  testing::TTempDir dir;
  TFileSession session;
  {
    TEngineTable table(session);
    testing::CreateTopicTable(table, dir.Path(), "Shared.DAT");
    OpenShared(table, dir.Path(), false);
    std::mt19937 random(99);
    for (int32_t id = 1; id <= kRecords; ++id) {
      testing::AddTopic(table, id, 0, id);
      table.Edit();
      table.FieldByName("Content").SetAsString(Memo(random, id));
      table.Post();
    }
    table.Close();
  }
  constexpr double kSeconds = 2.0;
  std::vector<std::unique_ptr<testing::TChildProcess>> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.push_back(std::make_unique<testing::TChildProcess>(
        [&, w](testing::TStepChannel&) { return Writer(dir.Path(), w, kSeconds); }));
  }

  TEngineTable reader(session);
  OpenShared(reader, dir.Path(), true);
  int listings = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(kSeconds);
  while (std::chrono::steady_clock::now() < end) {
    std::map<int32_t, int> seen;
    {
      const TTableReadHold hold(reader);
      for (reader.First(); !reader.Eof(); reader.Next()) {
        const int32_t id = static_cast<int32_t>(reader.FieldByName("ID").AsInteger());
        if (id >= kTemporaryIds) continue;
        const std::string memo = reader.FieldByName("Content").AsString();
        ASSERT_FALSE(memo.empty()) << "record " << id;
        ASSERT_EQ(memo.find_first_not_of(static_cast<char>('a' + id % 26)), std::string::npos) << "record " << id;
        ++seen[id];
      }
    }
    ++listings;
    ASSERT_EQ(seen.size(), static_cast<size_t>(kRecords)) << "listing " << listings;
    for (const auto& [id, count] : seen) ASSERT_EQ(count, 1) << "record " << id << ", listing " << listings;
  }
  reader.Close();
  for (auto& writer : writers) EXPECT_EQ(writer->Wait(20000), 0);
  EXPECT_GT(listings, 1);
}

}  // namespace
}  // namespace kestrel::engine
