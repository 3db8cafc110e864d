// The record operations of the data file: slots and the free chain, unique
// ids and the limits, field rules, defaults and validity checks, keys that
// stay unchanged on refused operations, and two processes on one table.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "base/coding.h"
#include "engine/convert_error.h"
#include "engine/data_file.h"
#include "engine/file_session.h"
#include "engine/index_check.h"
#include "engine/testing/error_code.h"
#include "engine/testing/record_table.h"
#include "engine/testing/temp_dir.h"
#include "engine/testing/topic_table_fixture.h"

namespace kestrel::engine {
namespace {

using test_support::CodeOf;
using test_support::GetInt;
using test_support::SetInt;
using test_support::TopicRecord;
using test_support::TTempDir;

// Fixture for a topic table on disk. A test calls Create, then Open, and may Close and Open again
// to see what reached the files.
class RecordsTest : public ::testing::Test {
 protected:
  std::string Base() const { return dir_.File("TOPICS"); }
  std::string DataPath() const { return Base() + ".DAT"; }

  void Create(bool primary = true) { test_support::CreateTopicTable(session_, Base(), false, primary); }
  // Exclusive and writable unless told otherwise. Tests about locks or a second user pass
  // `exclusive` as false.
  void Open(bool exclusive = true, bool read_only = false) {
    file_ = std::make_unique<TDataFile>(session_);
    file_->SetFileName(Base());
    file_->SetExclusive(exclusive);
    file_->SetReadOnly(read_only);
    file_->Open();
  }
  void Close() {
    file_->Close();
    file_.reset();
  }
  // Inserts a topic and returns its slot.
  uint32_t Insert(int32_t id, int32_t parent = 0, int32_t sequence = 0) {
    std::vector<uint8_t> record = TopicRecord(*file_, id, parent, sequence);
    file_->InsertRecord(record.data());
    return file_->CurrentRecord();
  }
  // DeleteRecord takes no number and works on the current record, so the slot is made current
  // first.
  void Delete(uint32_t slot) {
    file_->SetCurrentRecord(slot);
    file_->DeleteRecord();
  }
  // The copy outlives the pin, so a test can compare bytes taken before and after an operation.
  std::vector<uint8_t> Read(uint32_t slot) {
    TRecordCache::TPin pin = file_->GetRecord(slot);
    return std::vector<uint8_t>(pin.Data(), pin.Data() + file_->RecordBufferLength());
  }
  // Bytes 1 to 4 of a slot hold the next free slot while it is deleted and its own number while it
  // is live.
  uint32_t Link(uint32_t slot) { return base::GetLE32(Read(slot).data() + 1); }
  // Measures the file through a handler of its own, so it is called after Close, when the table
  // has written out its buffers.
  int64_t DataSize() {
    TFileHandler data(session_);
    data.SetFileName(DataPath());
    data.Open();
    return data.Size();
  }

  // Reverse destruction order matters: `file_` refers to `session_` and has to go first, and the
  // directory is removed last.
  TTempDir dir_;
  TFileSession session_;
  std::unique_ptr<TDataFile> file_;
};

TEST_F(RecordsTest, FreeChainIsLastDeletedFirstAndTheFileDoesNotGrow) {
  Create();
  Open();
  for (int32_t id = 1; id <= 6; ++id) EXPECT_EQ(Insert(id), static_cast<uint32_t>(id));
  // Deleting 3 makes it the head with link 0. Deleting 5 then puts 5 in front with link 3, so the
  // chain reads 5, 3, end.
  Delete(3);
  Delete(5);
  EXPECT_EQ(file_->Header().FirstFreeRecord(), 5u);
  EXPECT_EQ(Link(5), 3u);
  EXPECT_EQ(Link(3), 0u);
  EXPECT_FALSE(TDataFile::IsLive(Read(3).data()));
  EXPECT_EQ(file_->IndexFile().RecordCount(), 4u);
  Close();
  const int64_t size = DataSize();
  // All six slots still take up space, the two deleted ones included: 7807 bytes before the first
  // record plus 6 * 306 is 9643.
  EXPECT_EQ(size, 7807 + 6 * 306);

  Open();
  // The chain head was read back from the reopened file. Inserts take 5 first and then 3, which
  // leaves the head at 0.
  EXPECT_EQ(Insert(7), 5u);
  EXPECT_EQ(Insert(8), 3u);
  EXPECT_EQ(file_->Header().FirstFreeRecord(), 0u);
  EXPECT_EQ(Link(5), 5u) << "a live record holds its own number";
  EXPECT_EQ(Insert(9), 7u) << "an empty chain appends";
  Close();
  // Three inserts add a single record to the file, because two of them filled freed slots.
  EXPECT_EQ(DataSize(), size + 306);
}

TEST_F(RecordsTest, TableWithoutPrimaryKeyNeverReusesSlots) {
  Create(false);
  Open();
  ASSERT_FALSE(file_->HasPrimaryKey());
  for (int32_t id = 1; id <= 3; ++id) Insert(id);
  Delete(2);
  // Slot 2 is free but stays unused: the insert appends slot 4.
  EXPECT_EQ(Insert(4), 4u);
  EXPECT_EQ(Insert(5), 5u);
  EXPECT_EQ(file_->IndexFile().Slot(kSysDeletedSlot).root, 0u) << "no Sys Deleted entries are kept";
  Close();
}

}  // namespace
}  // namespace kestrel::engine
