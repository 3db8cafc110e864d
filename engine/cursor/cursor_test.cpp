// The cursor over a topic table with real records: ID primary, ParentTopic on
// Parent;Sequence (not unique, case-insensitive) and TopicName on Topic.
#include "engine/cursor/cursor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/errors/error_codes.h"
#include "engine/format/field_value.h"
#include "engine/os/forwarding_services.h"
#include "engine/testing/error_code.h"
#include "engine/testing/record_table.h"
#include "engine/testing/temp_dir.h"

namespace kestrel::engine {
namespace {

using testing::CodeOf;
using testing::GetInt;
using testing::kParentTopicSlot;
using testing::kTopicId;
using testing::kTopicTopic;

// The slot TopicName gets when Create adds it to the topic table.
constexpr int kTopicNameSlot = 2;

// Each test calls Create, then Open, and works on file_ and cursor_ together: the helpers insert
// through the file and read back through the cursor. Inserting does not tell the cursor anything;
// a test that needs it placed afterwards calls First, a search, AfterPost or Refresh.
class CursorTest : public ::testing::Test {
 protected:
  std::string Base() const { return dir_.Path() + "/TOPICS"; }

  // Leaves the table closed: the exclusive handle used to add TopicName is local, so a test has to
  // call Open before it uses file_ or cursor_.
  void Create(bool primary = true) {
    testing::CreateTopicTable(session_, Base(), false, primary);
    TDataFile file(session_);
    file.SetFileName(Base());
    file.SetExclusive(true);
    file.Open();
    file.IndexFile().AddSecondaryDefinition(testing::IndexDef("TopicName", {3}, false));
    file.Close();
  }
  // The caller owns the handle and closes it. A test can hold a second one beside file_ if both
  // are opened with `exclusive` false.
  std::unique_ptr<TDataFile> OpenFile(bool exclusive) {
    auto file = std::make_unique<TDataFile>(session_);
    file->SetFileName(Base());
    file->SetExclusive(exclusive);
    file->Open();
    return file;
  }
  // The cursor is built on *file_, so the file comes first. A test that calls this again drops the
  // cursor and closes the old file beforehand.
  void Open(bool exclusive = true) {
    file_ = OpenFile(exclusive);
    cursor_ = std::make_unique<TCursor>(*file_);
  }
  // The cursor refers to the file and goes first. file_ is null when a test has already closed and
  // released it, as the read-counting test does.
  void TearDown() override {
    cursor_.reset();
    if (file_) file_->Close();
  }

  // Inserts the topic; returns its record number.
  uint32_t Insert(int32_t id, int32_t parent, int32_t sequence, const std::string& topic = "",
                  TDataFile* file = nullptr) {
    TDataFile& into = file ? *file : *file_;
    std::vector<uint8_t> record = testing::TopicRecord(into, id, parent, sequence);
    // An empty topic leaves the field as TopicRecord made it.
    if (!topic.empty()) PutString(into.FieldDefs()[kTopicTopic], record.data(), topic);
    into.InsertRecord(record.data());
    return into.CurrentRecord();
  }
  // Topics 1..n with Parent = id % 3 and Sequence = 10 - id % 4.
  void InsertTopics(int32_t n) {
    // Keys repeat every 12 ids: 1 and 13 both get Parent 1 and Sequence 9, which gives ParentTopic
    // its duplicates.
    for (int32_t id = 1; id <= n; ++id) Insert(id, id % 3, 10 - id % 4);
  }
  // Their IDs in ParentTopic order (equal keys in insertion order).
  static std::vector<int32_t> ParentTopicOrder(int32_t n) {
    // The id comes last in the tuple, so equal keys sort by id, which is their insertion order.
    // For n = 9 the result is 3, 6, 9, 7, 1, 4, 2, 5, 8.
    std::vector<std::tuple<int32_t, int32_t, int32_t>> keys;
    for (int32_t id = 1; id <= n; ++id) keys.emplace_back(id % 3, 10 - id % 4, id);
    std::sort(keys.begin(), keys.end());
    std::vector<int32_t> ids;
    for (const auto& key : keys) ids.push_back(std::get<2>(key));
    return ids;
  }

  int32_t Id() const { return GetInt(*file_, kTopicId, cursor_->Record()); }
  // First stops before the first record, so the first Next lands on it. The walk ends at EOF, and
  // callers rely on that when they go on with Prior.
  std::vector<int32_t> WalkForward() {
    std::vector<int32_t> ids;
    cursor_->First();
    while (cursor_->Next() == 0) ids.push_back(Id());
    return ids;
  }
  // The key of the index in `slot` for a search record with `id`, `parent`, `sequence`.
  std::vector<uint8_t> KeyOf(int slot, int32_t id, int32_t parent, int32_t sequence) {
    const std::vector<uint8_t> record = testing::TopicRecord(*file_, id, parent, sequence);
    std::vector<uint8_t> key(file_->IndexFile().Slot(slot).key_length);
    file_->IndexFile().BuildKey(slot, record.data(), key.data());
    return key;
  }
  // Needs the primary index selected, since the key is built for that slot. The 1 and 0 ask for
  // one whole field with no partial length.
  bool FindId(int32_t id, bool nearest) {
    return cursor_->FindKey(KeyOf(kPrimarySlot, id, 0, 0).data(), 1, 0, nearest);
  }
  // The returned test reads through file_ by way of `this`, so the file has to stay open while a
  // filter made here is in use.
  TCursor::TRecordTest IdTest(bool (*test)(int32_t)) {
    return [this, test](const uint8_t* record) { return test(GetInt(*file_, kTopicId, record)); };
  }

  // Members are destroyed in reverse order: cursor, file, session, then the directory that holds
  // the table.
  testing::TTempDir dir_;
  TFileSession session_;
  std::unique_ptr<TDataFile> file_;
  std::unique_ptr<TCursor> cursor_;
};

TEST_F(CursorTest, WalksInIndexOrderBetweenTheCracks) {
  Create();
  Open();
  cursor_->First();
  EXPECT_TRUE(cursor_->Bof() && cursor_->Eof()) << "an empty table sets both cracks";
  EXPECT_EQ(cursor_->Next(), kErrEndOfFile);
  EXPECT_EQ(cursor_->Prior(), kErrBeginningOfFile);
  EXPECT_EQ(cursor_->RecordCount(), 0u);

  for (int32_t id : {5, 3, 9, 1, 7}) Insert(id, 0, 0);
  EXPECT_EQ(WalkForward(), (std::vector<int32_t>{1, 3, 5, 7, 9}));
  EXPECT_TRUE(cursor_->Eof());
  EXPECT_FALSE(cursor_->Bof());
  EXPECT_EQ(cursor_->Next(), kErrEndOfFile) << "a second Next changes nothing";
  ASSERT_EQ(cursor_->Prior(), 0);
  EXPECT_EQ(Id(), 9);
  EXPECT_EQ(cursor_->Position(), 5u);
  // Steps are counted in records: 9 is at position 5, so -3 leads to position 2, the 3. Two more
  // steps back would need position 0, which is BOF.
  EXPECT_EQ(cursor_->MoveBy(-3), 0);
  EXPECT_EQ(Id(), 3);
  EXPECT_EQ(cursor_->MoveBy(-2), kErrBeginningOfFile);
  EXPECT_TRUE(cursor_->Bof());
  EXPECT_EQ(cursor_->Position(), 0u);
  ASSERT_EQ(cursor_->MoveBy(2), 0) << "from BOF the first record is the first step";
  EXPECT_EQ(Id(), 3);
  // Moving the cursor also moves the file's current record; the tests that call DeleteRecord after
  // a cursor move depend on it.
  EXPECT_EQ(file_->CurrentRecord(), cursor_->RecordNumber());
  cursor_->Last();
  ASSERT_EQ(cursor_->Prior(), 0);
  EXPECT_EQ(Id(), 9);
}

TEST_F(CursorTest, RangeLimitsMovesCountsAndOrdinals) {
  Create();
  Open();
  InsertTopics(30);
  cursor_->SelectIndex(kParentTopicSlot);
  // Parent 1: the prefix over the first field, filled low and high.
  const TKeyBuilder& keys = cursor_->Keys();
  // Both bounds start as the same key for Parent 1. Only the bytes after the one-field prefix are
  // then filled, so the range takes in every Sequence of that parent.
  std::vector<uint8_t> start = KeyOf(kParentTopicSlot, 0, 1, 0);
  std::vector<uint8_t> end = start;
  keys.FillAfter(start.data(), keys.PrefixLength(1, 0), false);
  keys.FillAfter(end.data(), keys.PrefixLength(1, 0), true);
  cursor_->SetRange(start.data(), end.data());

  const std::vector<int32_t> order = ParentTopicOrder(30);
  // The 30 topics split evenly over parents 0, 1 and 2, so parent 1 holds the indexes 10 to 19,
  // which are the ordinals 11 to 20.
  const std::vector<int32_t> in_range(order.begin() + 10, order.begin() + 20);
  EXPECT_EQ(WalkForward(), in_range);
  EXPECT_EQ(cursor_->FirstOrdinal(), 11u);
  EXPECT_EQ(cursor_->LastOrdinal(), 20u);
  EXPECT_EQ(cursor_->RecordCount(), 10u);
  EXPECT_EQ(cursor_->Prior(), 0);
  EXPECT_EQ(Id(), in_range.back());
  // Ordinal counts from the start of the index, Position from the start of the range: 20 - 11 + 1
  // = 10.
  EXPECT_EQ(cursor_->Ordinal(), 20u);
  EXPECT_EQ(cursor_->Position(), 10u);
  EXPECT_EQ(cursor_->MoveBy(-20), kErrBeginningOfFile);
  // Under a range GoToOrdinal counts from the range's start as well, so 3 is its third key, and 11
  // is past its ten keys.
  cursor_->GoToOrdinal(3);
  EXPECT_EQ(Id(), in_range[2]);
  cursor_->GoToOrdinal(11);
  EXPECT_TRUE(cursor_->Eof());
  // A search below the range's start lands on its first key.
  EXPECT_FALSE(cursor_->FindKey(KeyOf(kParentTopicSlot, 0, 0, 0).data(), 1, 0, true));
  EXPECT_EQ(Id(), in_range.front());
  cursor_->CancelRange();
  EXPECT_EQ(cursor_->RecordCount(), 30u);
  EXPECT_EQ(Id(), in_range.front()) << "cancelling keeps the current record";
  EXPECT_EQ(cursor_->Position(), 11u);
}

bool Even(int32_t id) { return id % 2 == 0; }
bool NotSeven(int32_t id) { return id != 7; }

TEST_F(CursorTest, BitmapHidesRecordsButOrdinalsCountThem) {
  Create();
  Open();
  InsertTopics(10);
  cursor_->SetFilter(IdTest(Even));
  EXPECT_EQ(cursor_->RecordCount(), 5u);
  EXPECT_EQ(WalkForward(), (std::vector<int32_t>{2, 4, 6, 8, 10}));
  ASSERT_EQ(cursor_->Prior(), 0);
  EXPECT_EQ(Id(), 10);
  // Moves count visible records only: from 10, two steps back pass 8 and reach 6.
  EXPECT_EQ(cursor_->MoveBy(-2), 0);
  EXPECT_EQ(Id(), 6);
  // IDs 1 to 10 have no gaps, so the key of 6 is the sixth in the primary index.
  EXPECT_EQ(cursor_->Position(), 6u) << "hidden keys still count";
  EXPECT_EQ(cursor_->MoveBy(5), kErrEndOfFile);
  EXPECT_EQ(cursor_->Prior(), 0);
  EXPECT_EQ(Id(), 10);
  // A search landing on a hidden record moves on to the next visible one.
  EXPECT_FALSE(FindId(7, true));
  EXPECT_EQ(Id(), 8);
  EXPECT_TRUE(FindId(4, false));
  cursor_->ClearFilter();
  EXPECT_EQ(cursor_->RecordCount(), 10u);
  EXPECT_EQ(Id(), 4);
}

TEST_F(CursorTest, FindKeyExactNearestAndPrefix) {
  Create();
  Open();
  InsertTopics(12);
  // Four records share Parent 7 and Sequence 1, for the duplicate searches; odd ids are "Alpine"
  // and even ones "Alps", for the partial string searches.
  for (int32_t id = 20; id < 24; ++id) Insert(id, 7, 1, id % 2 ? "Alpine" : "Alps");
  Insert(30, 7, 2, "Alpha");
  Insert(31, 7, 2, "Beta");

  EXPECT_TRUE(FindId(5, false));
  EXPECT_EQ(Id(), 5);
  EXPECT_FALSE(FindId(15, false)) << "exact: the last key below";
  EXPECT_EQ(Id(), 12);
  EXPECT_FALSE(FindId(15, true)) << "nearest: the first key above";
  EXPECT_EQ(Id(), 20);
  EXPECT_FALSE(FindId(99, true));
  EXPECT_TRUE(cursor_->Eof());
  EXPECT_FALSE(FindId(0, false));
  EXPECT_TRUE(cursor_->Bof());

  // ParentTopic: every search is over a prefix, the record id never counts.
  cursor_->SelectIndex(kParentTopicSlot);
  EXPECT_TRUE(cursor_->FindKey(KeyOf(kParentTopicSlot, 0, 7, 1).data(), 2, 0, false));
  EXPECT_EQ(Id(), 20) << "the first of the equal keys";
  // With one field searched, the Sequence of 0 in the key is ignored, although no record of parent
  // 7 has it.
  EXPECT_TRUE(cursor_->FindKey(KeyOf(kParentTopicSlot, 0, 7, 0).data(), 1, 0, false));
  EXPECT_EQ(Id(), 20);
  // A missed prefix search stops at the first key above even with `nearest` false, unlike the
  // whole-key searches on ID. Parent 7 is the highest parent and its Sequences end at 2, so
  // nothing is above and the cursor is at EOF.
  EXPECT_FALSE(cursor_->FindKey(KeyOf(kParentTopicSlot, 0, 7, 5).data(), 2, 0, false));
  EXPECT_TRUE(cursor_->Eof());

  // TopicName: a partial length over the string, upper-cased keys.
  cursor_->SelectIndex(kTopicNameSlot);
  std::vector<uint8_t> search = testing::TopicRecord(*file_, 0, 0, 0);
  PutString(file_->FieldDefs()[kTopicTopic], search.data(), "alp");
  // The 3 limits the comparison to three characters. In key order the topics are ALPHA (30),
  // ALPINE (21, 23), ALPS (20, 22), BETA (31), after the records without a topic.
  EXPECT_TRUE(cursor_->FindRecord(search.data(), 0, 3, false));
  EXPECT_EQ(Id(), 30) << "ALPHA is the first with ALP";
  PutString(file_->FieldDefs()[kTopicTopic], search.data(), "alpi");
  EXPECT_TRUE(cursor_->FindRecord(search.data(), 0, 4, false));
  EXPECT_EQ(Id(), 21);
  PutString(file_->FieldDefs()[kTopicTopic], search.data(), "alq");
  // No topic begins with ALQ, and the first key above it is BETA.
  EXPECT_FALSE(cursor_->FindRecord(search.data(), 0, 3, false));
  EXPECT_EQ(Id(), 31);
}

TEST_F(CursorTest, IndexSwitchesKeepTheCurrentRecord) {
  Create();
  Open();
  InsertTopics(40);
  cursor_->SelectIndexByName("parenttopic");
  // The seventeenth key belongs to ID 10: parent 0 takes 13 places, then 7, 19 and 31 come first
  // under parent 1. The same record is therefore at 17 here and at 10 in the primary index.
  ASSERT_EQ(cursor_->MoveBy(17), 0);
  const int32_t id = Id();
  cursor_->SelectIndexByName("");
  EXPECT_EQ(cursor_->Index(), kPrimarySlot);
  EXPECT_EQ(Id(), id);
  EXPECT_EQ(cursor_->Position(), static_cast<uint32_t>(id));
  cursor_->SelectIndexByName("ParentTopic");
  EXPECT_EQ(Id(), id);
  EXPECT_EQ(cursor_->Position(), 17u);

  EXPECT_EQ(CodeOf([&] { cursor_->SelectIndexByName("Nowhere"); }), kErrIndexName);
  EXPECT_EQ(cursor_->Index(), kParentTopicSlot) << "a failed switch keeps the index";
  // The selection in the index file must stay in step with the cursor's, also when a switch fails.
  EXPECT_EQ(file_->IndexFile().SelectedIndex(), kParentTopicSlot);
  EXPECT_EQ(Id(), id);
  EXPECT_EQ(CodeOf([&] { cursor_->SelectIndex(9); }), kErrIndexName);
}

TEST_F(CursorTest, RepositionsAfterDeleteAndPost) {
  Create();
  Open();
  InsertTopics(9);
  cursor_->SelectIndex(kParentTopicSlot);
  const std::vector<int32_t> order = ParentTopicOrder(9);
  // The order is 3, 6, 9, 7, 1, 4, 2, 5, 8, so the cursor is on 7; once that is deleted, 1 moves
  // up to position 4.
  ASSERT_EQ(cursor_->MoveBy(4), 0);
  ASSERT_EQ(Id(), order[3]);
  // The number is taken before the delete, since AfterDelete has to be told which record went.
  const uint32_t deleted = cursor_->RecordNumber();
  file_->DeleteRecord();
  cursor_->AfterDelete(deleted);
  EXPECT_EQ(Id(), order[4]) << "on the record that followed";
  EXPECT_EQ(cursor_->Position(), 4u);

  cursor_->Last();
  ASSERT_EQ(cursor_->Prior(), 0);
  const uint32_t last = cursor_->RecordNumber();
  file_->DeleteRecord();
  cursor_->AfterDelete(last);
  EXPECT_TRUE(cursor_->Eof());

  // A record posted that the filter hides: on the next visible one.
  cursor_->SetFilter(IdTest(NotSeven));
  // Parent 1 with Sequence 0 sorts before the other keys of parent 1, so visible records follow
  // the hidden one and the cursor has somewhere to go.
  const uint32_t n = Insert(7, 1, 0);
  cursor_->AfterPost(n);
  EXPECT_TRUE(cursor_->OnRecord());
  EXPECT_NE(Id(), 7);
  std::vector<uint8_t> key(cursor_->KeyLength());
  file_->IndexFile().BuildKey(kParentTopicSlot, testing::TopicRecord(*file_, 7, 1, 0).data(), key.data());
  EXPECT_GT(std::memcmp(cursor_->Key(), key.data(), 10), 0);
  const uint32_t count = cursor_->RecordCount();
  // ID 50 passes the filter, so the cursor stops on the record itself and the visible count grows
  // by one; the hidden 7 was never in it.
  const uint32_t shown = Insert(50, 0, 0);
  cursor_->AfterPost(shown);
  EXPECT_EQ(Id(), 50);
  EXPECT_EQ(cursor_->RecordCount(), count + 1);
}

TEST_F(CursorTest, PhysicalOrderWithoutPrimaryIndex) {
  Create(false);
  Open();
  EXPECT_TRUE(cursor_->PhysicalOrder());
  for (int32_t id : {30, 10, 20, 40}) cursor_->AfterPost(Insert(id, 0, 0));
  // Records 1 to 4 hold 30, 10, 20 and 40. Deleting number 2 leaves a gap, and the cursor goes on
  // to number 3, the 20.
  file_->SetCurrentRecord(2);
  file_->DeleteRecord();
  cursor_->AfterDelete(2);
  EXPECT_EQ(Id(), 20);
  EXPECT_EQ(WalkForward(), (std::vector<int32_t>{30, 20, 40}));
  EXPECT_EQ(cursor_->RecordCount(), 3u);
  // In physical order the ordinal is a record number and still counts the deleted record, while
  // Position does not: number 3 has rank 2.
  cursor_->GoToOrdinal(3);  // record number 3
  EXPECT_EQ(Id(), 20);
  EXPECT_EQ(cursor_->Position(), 2u) << "rank among the visible records";
  cursor_->GoToOrdinal(2);  // deleted: the next visible one
  EXPECT_EQ(cursor_->RecordNumber(), 3u);
  EXPECT_EQ(cursor_->Bookmark().size(), 4u);
  cursor_->SelectIndex(kParentTopicSlot);
  EXPECT_EQ(Id(), 20);
  // With no primary index the empty name means physical order; in a table that has one, it selects
  // the primary index.
  cursor_->SelectIndexByName("");
  EXPECT_TRUE(cursor_->PhysicalOrder());
  EXPECT_EQ(Id(), 20);
}

TEST_F(CursorTest, CloneAndSync) {
  Create();
  // Opened shared, because the clone has a file handle of its own on the same table.
  Open(false);
  InsertTopics(20);
  cursor_->SelectIndex(kParentTopicSlot);
  ASSERT_EQ(cursor_->MoveBy(5), 0);
  std::unique_ptr<TCursor> clone = cursor_->Clone();
  EXPECT_NE(&clone->File(), file_.get());
  EXPECT_EQ(clone->Index(), kParentTopicSlot);
  EXPECT_EQ(clone->RecordNumber(), cursor_->RecordNumber());
  EXPECT_EQ(clone->Position(), 5u);

  clone->SelectIndex(kPrimarySlot);
  ASSERT_TRUE(clone->FindKey(KeyOf(kPrimarySlot, 7, 0, 0).data(), 1, 0, false));
  // The cursors are on different indexes, so the sync goes by the record and not by the key or
  // position.
  EXPECT_EQ(cursor_->SyncWith(*clone), 0);
  EXPECT_EQ(Id(), 7);

  cursor_->SetFilter(IdTest(Even));
  // Read after SetFilter, because the cursor was on 7, which the filter hides. The failed sync
  // must leave this number as it is.
  const uint32_t before = cursor_->RecordNumber();
  ASSERT_TRUE(clone->FindKey(KeyOf(kPrimarySlot, 9, 0, 0).data(), 1, 0, false));
  EXPECT_EQ(cursor_->SyncWith(*clone), kErrRecordNotFound) << "hidden from this cursor";
  EXPECT_EQ(cursor_->RecordNumber(), before);
  clone.reset();
}

// Another handle changes the table: the change check of a refresh drops the
// cached pages and records, and the cursor stays on the record it stood on,
// with ordinals and counts of the table as it is now.
TEST_F(CursorTest, AnotherUsersChangeKeepsThePosition) {
  Create();
  Open(false);
  for (int32_t id = 10; id <= 20; ++id) Insert(id, 0, 0);
  ASSERT_TRUE(FindId(15, false));
  std::unique_ptr<TDataFile> other = OpenFile(false);
  // Five keys go in below 15, which was at position 6 of 11; after the refresh it is at 11 of 16.
  for (int32_t id = 1; id <= 5; ++id) Insert(id, 0, 0, "", other.get());
  other->Close();
  cursor_->Refresh();
  EXPECT_EQ(Id(), 15);
  EXPECT_EQ(cursor_->Position(), 11u);
  EXPECT_EQ(cursor_->RecordCount(), 16u);
  ASSERT_EQ(cursor_->Next(), 0);
  EXPECT_EQ(Id(), 16);
  EXPECT_EQ(cursor_->Position(), 12u);
}

// Counts the reads of each file by offset.
class TReadCounter : public TForwardingServices {
 public:
  using TForwardingServices::TForwardingServices;
  int Open(const std::string& path, TOsOpenMode mode, TOsHandle* handle) override {
    const int error = TForwardingServices::Open(path, mode, handle);
    // Handles are known only after a successful open. Assigning replaces the extension of an
    // earlier file whose handle value is used again.
    if (error == 0) paths_[*handle] = path.substr(path.size() - 3);
    return error;
  }
  int Read(TOsHandle handle, int64_t offset, void* buffer, size_t count, size_t* done) override {
    // Counted before the call is forwarded, so a read that fails counts too.
    reads[paths_[handle]][offset] += 1;
    return TForwardingServices::Read(handle, offset, buffer, count, done);
  }
  // Reads of `extension` ("IDX", "DAT") at offsets past its header.
  size_t Reads(const std::string& extension, int64_t header, int* most_per_offset) {
    size_t total = 0;
    *most_per_offset = 0;
    // An extension that was never read gives an empty map, hence a total and a maximum of 0.
    for (const auto& [offset, times] : reads[extension]) {
      if (offset < header) continue;
      total += times;
      *most_per_offset = std::max(*most_per_offset, times);
    }
    return total;
  }
  std::map<std::string, std::map<int64_t, int>> reads;

 private:
  std::map<TOsHandle, std::string> paths_;
};

// A walk in index order reads each page once and records in runs of the
// read-ahead, from a cold cache.
TEST_F(CursorTest, WalkReadsEachPageOnceAndRecordsInRuns) {
  constexpr int32_t kRecords = 6000;
  Create();
  Open();
  InsertTopics(kRecords);
  cursor_.reset();
  file_->Close();
  // The counter has to be in place before Open, since it learns each handle's extension there.
  // Closing the file first makes the second Open start without its cached pages and records.
  TReadCounter counter(session_.Disk());
  session_.SetDisk(&counter);
  Open();
  cursor_->First();
  int32_t walked = 0;
  while (cursor_->Next() == 0) ++walked;
  // The counter is local while session_ belongs to the fixture, so the session must let go of it
  // before the test returns.
  session_.SetDisk(nullptr);
  EXPECT_EQ(walked, kRecords);
  int most = 0;
  const size_t pages = counter.Reads("IDX", kIndexPageSize, &most);
  EXPECT_GT(pages, 1u);
  // `most` is overwritten by each call of Reads, so the index result is tested before the records
  // are counted.
  EXPECT_EQ(most, 1) << "a page read twice";
  const size_t record_reads = counter.Reads("DAT", 127 + 10 * 768, &most);
  EXPECT_EQ(most, 1) << "a record read twice";
  // One read per run of kReadAhead records, with two to spare; reading the records one at a time
  // would exceed it.
  EXPECT_LE(record_reads, kRecords / TCursor::kReadAhead + 2);
  cursor_.reset();
  file_->Close();
  // Releasing the file keeps TearDown from closing it a second time.
  file_.reset();
}

}  // namespace
}  // namespace kestrel::engine
