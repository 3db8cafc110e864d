// The record cache: pinned buffers stay, the pin limit, modified buffers are
// not reused before write-back, and write-back merges consecutive records.
#include "engine/data/record_cache.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "base/coding.h"
#include "engine/access/file_session.h"
#include "engine/data/data_file.h"
#include "engine/os/forwarding_services.h"
#include "engine/testing/error_code.h"
#include "engine/testing/record_table.h"
#include "engine/testing/temp_dir.h"

namespace kestrel::engine {
namespace {

using testing::CodeOf;

// Four buffers: 131070 / 32767.
constexpr size_t kFourBuffers = 32767;

// Members are declared in the order they depend on each other: the cache refers to the file
// handler, which refers to the session, so destruction runs the other way round.
class RecordCacheTest : public ::testing::Test {
 protected:
  RecordCacheTest() : file_(session_) { cache_.Configure(kFourBuffers); }
  ~RecordCacheTest() override { cache_.DropAll(); }

  // Takes and names a slot in one step and passes on an empty pin when no slot is free. A result
  // that is not kept drops its pin at the end of the statement, leaving the buffer cached but
  // evictable.
  TRecordCache::TPin Place(uint32_t n) {
    TRecordCache::TPin pin = cache_.TakeSlot();
    if (pin) cache_.Place(pin, n);
    return pin;
  }

  TFileSession session_;
  TFileHandler file_;
  TRecordCache cache_{file_};
};

TEST_F(RecordCacheTest, CapacityFollowsTheBufferLength) {
  // 428 buffers of 306 bytes take 130968 bytes; one more would pass the limit of 131070.
  EXPECT_EQ(TRecordCache::CapacityFor(306), 428u);
  EXPECT_EQ(TRecordCache::CapacityFor(1), 65535u);
  EXPECT_EQ(TRecordCache::CapacityFor(65535 + 100), 1u);
  EXPECT_EQ(cache_.Capacity(), 4u);
}

TEST_F(RecordCacheTest, PinnedBufferIsNeverEvicted) {
  TRecordCache::TPin kept = Place(1);
  kept.Data()[0] = 0x42;
  // Each pin is gone before the next pass, so 2 to 40 share the three slots that 1 leaves: 5 takes
  // over the buffer of 2, and 38, 39 and 40 remain at the end.
  for (uint32_t n = 2; n <= 40; ++n) ASSERT_TRUE(Place(n)) << n;
  ASSERT_NE(cache_.Find(1), nullptr);
  EXPECT_EQ(cache_.Find(1)->bytes[0], 0x42);
  EXPECT_EQ(cache_.Size(), 4u);
  EXPECT_EQ(cache_.Find(2), nullptr) << "the least recently used went first";
  EXPECT_NE(cache_.Find(40), nullptr);
}

TEST_F(RecordCacheTest, SixtyFifthPinFails) {
  std::vector<TRecordCache::TPin> pins;
  pins.push_back(Place(7));
  // Place already holds one pin, so 63 more reach the limit of 64. The limit applies to a single
  // buffer, not to the cache.
  for (int i = 1; i < 64; ++i) pins.push_back(cache_.Pin(*cache_.Find(7)));
  EXPECT_EQ(CodeOf([&] { cache_.Pin(*cache_.Find(7)); }), kErrRecordBuffers);
  pins.pop_back();
  EXPECT_TRUE(cache_.Pin(*cache_.Find(7)));
}

TEST_F(RecordCacheTest, ModifiedOrPinnedBuffersAreNotReusedUntilWrittenBack) {
  std::vector<TRecordCache::TPin> pins;
  for (uint32_t n = 1; n <= 4; ++n) pins.push_back(Place(n));
  EXPECT_FALSE(cache_.TakeSlot()) << "all pinned";
  pins[0].MarkModified();
  pins[2].MarkModified();
  // With the pins gone, only the modified mark protects 1 and 3, while 2 and 4 are free for 5 and
  // 6.
  pins.clear();
  std::vector<TRecordCache::TEntry*> modified;
  cache_.CollectModified(false, &modified);
  ASSERT_EQ(modified.size(), 2u);
  EXPECT_EQ(modified[0]->number, 1u);
  EXPECT_EQ(modified[1]->number, 3u);
  TRecordCache::TPin five = Place(5);
  TRecordCache::TPin six = Place(6);
  EXPECT_TRUE(five && six);
  EXPECT_FALSE(cache_.TakeSlot()) << "only pinned and modified buffers are left";
  EXPECT_NE(cache_.Find(1), nullptr);
  EXPECT_NE(cache_.Find(3), nullptr);
}

// The modified buffers come from a list kept as they are marked: written
// back, reused or dropped, a buffer leaves it; marked again, it is there once.
TEST_F(RecordCacheTest, CollectedModifiedBuffersFollowWriteBacksReuseAndDrops) {
  std::vector<TRecordCache::TEntry*> modified;
  auto numbers = [&](bool include_pinned) {
    cache_.CollectModified(include_pinned, &modified);
    std::vector<uint32_t> out;
    for (const TRecordCache::TEntry* entry : modified) out.push_back(entry->number);
    return out;
  };
  TRecordCache::TPin two = Place(2);
  two.MarkModified();
  // Marking twice must not list the buffer twice.
  two.MarkModified();
  // The temporary pin ends with this statement, so 4 is modified but unpinned and is collected
  // even without the pinned buffers.
  Place(4).MarkModified();
  EXPECT_EQ(numbers(false), std::vector<uint32_t>{4}) << "a pinned buffer waits";
  EXPECT_EQ(numbers(true), (std::vector<uint32_t>{2, 4}));
  // Clears only the flag, as a write-back would; the buffer leaves the list at the collection on
  // the next line, and the mark after that has to put it back.
  cache_.Find(4)->modified = false;  // written back
  EXPECT_EQ(numbers(true), std::vector<uint32_t>{2});
  cache_.Pin(*cache_.Find(4)).MarkModified();
  EXPECT_EQ(numbers(true), (std::vector<uint32_t>{2, 4})) << "marked again after the write-back";
  two.Release();
  cache_.DropAll();
  EXPECT_TRUE(numbers(true).empty());
  Place(3).MarkModified();
  EXPECT_EQ(numbers(true), std::vector<uint32_t>{3});
}

TEST_F(RecordCacheTest, DroppingKeepsPinnedBuffersUntilReleased) {
  TRecordCache::TPin pinned = Place(9);
  pinned.MarkModified();
  cache_.DropAll();
  EXPECT_EQ(cache_.Find(9), nullptr);
  // The pin outlives the drop and still points to its buffer, so holders have to check for number
  // 0 before they take the bytes as a record.
  EXPECT_EQ(pinned.Number(), 0u);
  EXPECT_FALSE(pinned.Modified()) << "another user's change replaces it";
  pinned.Release();
  for (uint32_t n = 1; n <= 4; ++n) EXPECT_TRUE(Place(n));
}

// Records the reads and writes of records that reach the data file.
class TWriteLog : public TForwardingServices {
 public:
  using TForwardingServices::TForwardingServices;
  int Open(const std::string& path, TOsOpenMode mode, TOsHandle* handle) override {
    const int result = TForwardingServices::Open(path, mode, handle);
    // Remembers the handle of the file ending in ".DAT", so traffic on the table's other files
    // stays out of the log.
    if (result == 0 && path.ends_with(".DAT")) data_ = *handle;
    return result;
  }
  int Write(TOsHandle handle, int64_t offset, const void* buffer, size_t count, size_t* done) override {
    // Writes at offset 0 are those of the header and are left out.
    if (handle == data_ && offset > 0) writes.push_back({offset, count});
    return TForwardingServices::Write(handle, offset, buffer, count, done);
  }
  int Read(TOsHandle handle, int64_t offset, void* buffer, size_t count, size_t* done) override {
    // Records start at 7807, so reads of the header and the field definitions are not logged.
    if (handle == data_ && offset >= 7807) reads.push_back({offset, count});
    return TForwardingServices::Read(handle, offset, buffer, count, done);
  }
  struct TWrite {
    int64_t offset;
    size_t count;
    bool operator==(const TWrite&) const = default;
  };
  std::vector<TWrite> writes;
  std::vector<TWrite> reads;

 private:
  TOsHandle data_ = kNoOsHandle;
};

TEST(RecordWriteBackTest, ConsecutiveModifiedRecordsGoOutWithOneWrite) {
  testing::TTempDir dir;
  TFileSession session;
  const std::string base = dir.File("TOPICS");
  testing::CreateTopicTable(session, base, false, true);
  // Wraps the session's current disk, so the table is really written while the log watches. The
  // table was created before this, which keeps its own writes out.
  TWriteLog log(session.Disk());
  session.SetDisk(&log);
  {
    TDataFile file(session);
    file.SetFileName(base);
    file.SetExclusive(true);
    file.Open();
    for (int32_t id = 1; id <= 6; ++id) {
      std::vector<uint8_t> record = testing::TopicRecord(file, id, 0, id);
      file.InsertRecord(record.data());
    }
    EXPECT_TRUE(log.writes.empty()) << "exclusive: nothing is written before it must be";
    file.FlushAll(false, false);
    constexpr int64_t kFirst = 7807;
    // Six neighbouring records go out as one block of 6 * 306 = 1836 bytes.
    EXPECT_EQ(log.writes, (std::vector<TWriteLog::TWrite>{{kFirst, 6 * 306}}));

    log.writes.clear();
    file.SetCurrentRecord(2);
    file.DeleteRecord();
    for (uint32_t n : {4u, 5u}) {
      TRecordCache::TPin pin = file.GetRecord(n);
      std::vector<uint8_t> record(pin.Data(), pin.Data() + file.RecordBufferLength());
      // The bytes were copied out first, so the pin can go before the update changes the record.
      pin.Release();
      testing::SetInt(file, testing::kTopicParent, record.data(), 9);
      file.SetCurrentRecord(n);
      file.UpdateRecord(record.data(), false);
    }
    // The current record stays pinned by its cursor; flushing still writes it.
    TRecordCache::TPin current = file.GetRecord(5);
    file.FlushAll(false, false);
    // Record 3 is unchanged and splits the output: record 2 alone at 7807 + 306 = 8113, then 4 and
    // 5 together at 7807 + 918 = 8725.
    EXPECT_EQ(log.writes, (std::vector<TWriteLog::TWrite>{{kFirst + 306, 306}, {kFirst + 3 * 306, 2 * 306}}));
    EXPECT_FALSE(current.Modified());
    current.Release();
    file.Close();

    // Reading back: one read per run, forward from n or backward up to n,
    // never past the last record.
    file.Open();
    TRecordCache::TPin second = file.GetRecord(2, TReadDirection::Forward, 10);
    // Ten records are asked for, but only 2 to 6 exist, so 5 * 306 = 1530 bytes are read. The log
    // was never cleared of reads, so this also shows that the earlier steps were served from the
    // cache.
    EXPECT_EQ(log.reads, (std::vector<TWriteLog::TWrite>{{kFirst + 306, 5 * 306}}));
    EXPECT_FALSE(TDataFile::IsLive(second.Data())) << "2 was deleted";
    TRecordCache::TPin fourth = file.GetRecord(4);
    EXPECT_EQ(base::GetLE32(fourth.Data() + 1), 4u) << "a live record holds its own number";
    EXPECT_EQ(log.reads.size(), 1u) << "3 to 6 came with 2";
    TRecordCache::TPin first = file.GetRecord(1, TReadDirection::Backward, 3);
    // Backward from 1 there is nothing before it, so the run of three shrinks to one record.
    EXPECT_EQ(log.reads.back(), (TWriteLog::TWrite{kFirst, 306}));
    second.Release(), fourth.Release(), first.Release();
    file.Close();
  }
  // The log is destroyed before the session, which must not keep a pointer to it.
  session.SetDisk(nullptr);
}

}  // namespace
}  // namespace kestrel::engine
