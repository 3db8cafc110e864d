// Records against a model: seeded random inserts, updates that move the
// ParentTopic keys, and deletes, with memos of 0 to 20 KB, checked against a
// std::map; then every index, the free chain and the live-record count are
// checked against the records, before and after reopening.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/coding.h"
#include "engine/access/file_session.h"
#include "engine/btree/index_check.h"
#include "engine/data/data_file.h"
#include "engine/testing/record_table.h"
#include "engine/testing/temp_dir.h"

namespace kestrel::engine {
namespace {

using testing::GetInt;
using testing::kParentTopicSlot;
using testing::kTopicContent;
using testing::kTopicParent;
using testing::kTopicSequence;
using testing::SetInt;
using testing::TopicRecord;

// What the table should hold for one topic, keyed by id in model_. A sequence of 0 stands for a
// null field, and slot is the record number the insert received, which later updates keep.
struct TModelRow {
  int32_t parent = 0;
  int32_t sequence = 0;
  std::string memo;
  uint32_t slot = 0;
};

struct TModelCase {
  const char* name;
  bool in_memory;
  bool exclusive;
  bool encrypted;
};
// gtest finds this by argument-dependent lookup and prints the case's name in place of a dump of
// its bytes.
void PrintTo(const TModelCase& c, std::ostream* out) { *out << c.name; }

class RecordsModelTest : public ::testing::TestWithParam<TModelCase> {
 protected:
  std::string Base() const { return dir_.File("TOPICS"); }
  // Makes a new TDataFile each time, so a reopened table is read without anything cached in the
  // previous object. The settings go in before the file is opened.
  void Open() {
    file_ = std::make_unique<TDataFile>(session_);
    file_->SetFileName(Base());
    file_->SetInMemory(GetParam().in_memory);
    file_->SetExclusive(GetParam().exclusive);
    file_->Open();
  }
  void Close() {
    file_->Close();
    file_.reset();
  }
  const TFieldDef& Content() const { return file_->FieldDefs()[kTopicContent]; }

  // Draws from the shared generator, so one more or one fewer draw here changes all operations
  // that follow.
  std::string RandomMemo() {
    // Mostly short memos, some spanning many blocks, some empty.
    const size_t length = rng_() % 4 == 0 ? rng_() % 20481 : rng_() % 600;
    std::string memo(length, '\0');
    for (char& c : memo) c = static_cast<char>('a' + rng_() % 26);
    return memo;
  }
  // Leaves the blob open: the caller posts the record next and then calls ReleaseAllBlobs. The
  // owner is 0 for a record that has no slot yet. Truncating first keeps the tail of a longer old
  // memo from surviving a shorter new one.
  void PutMemo(uint8_t* record, uint32_t owner, const std::string& memo) {
    TBlobBuffer& blob = file_->BlobFile()->OpenBlob(record, Content(), owner, TBlobMode::Write);
    blob.Truncate(0);
    blob.Write(0, static_cast<uint32_t>(memo.size()), reinterpret_cast<const uint8_t*>(memo.data()));
  }
  std::string ReadMemo(uint8_t* record, uint32_t owner) {
    TBlobBuffer& blob = file_->BlobFile()->OpenBlob(record, Content(), owner, TBlobMode::Read);
    std::string memo(blob.Size(), '\0');
    blob.Read(0, blob.Size(), reinterpret_cast<uint8_t*>(memo.data()));
    file_->BlobFile()->ReleaseAllBlobs();
    return memo;
  }

  // The memo is written into the open blob before the record is posted, and the slot is known only
  // afterwards, when CurrentRecord may name a reused one.
  void Insert(int32_t id) {
    // Braced initializers are evaluated left to right, so the draws come in a fixed order. 20
    // parents and 6 sequences give 120 pairs, so many records share one.
    TModelRow row{static_cast<int32_t>(rng_() % 20), static_cast<int32_t>(rng_() % 6), RandomMemo()};
    std::vector<uint8_t> record = TopicRecord(*file_, id, row.parent, row.sequence);
    if (row.sequence == 0) file_->SetField(file_->FieldDefs()[kTopicSequence], record.data(), nullptr);
    PutMemo(record.data(), 0, row.memo);
    file_->InsertRecord(record.data());
    file_->BlobFile()->ReleaseAllBlobs();
    row.slot = file_->CurrentRecord();
    model_[id] = row;
  }
  // Starts from the stored bytes, so the id and all other fields not set here keep their values,
  // and changes the model row along with the record.
  void Update(TModelRow& row) {
    std::vector<uint8_t> record = Record(row.slot);
    row.parent = static_cast<int32_t>(rng_() % 20);
    row.sequence = static_cast<int32_t>(rng_() % 6);
    SetInt(*file_, kTopicParent, record.data(), row.parent);
    if (row.sequence == 0) {
      file_->SetField(file_->FieldDefs()[kTopicSequence], record.data(), nullptr);
    } else {
      SetInt(*file_, kTopicSequence, record.data(), row.sequence);
    }
    // About half of the updates leave the memo alone; the row then keeps its old text, which
    // checks that such an update preserves the stored memo.
    if (rng_() % 2 == 0) {
      row.memo = RandomMemo();
      PutMemo(record.data(), row.slot, row.memo);
    }
    file_->SetCurrentRecord(row.slot);
    file_->UpdateRecord(record.data(), true);
    file_->BlobFile()->ReleaseAllBlobs();
  }
  // Changes the file only; the caller erases the model row.
  void Delete(uint32_t slot) {
    file_->SetCurrentRecord(slot);
    file_->DeleteRecord();
  }
  // Returns a copy, so the bytes stay usable after the pin is gone. Deleted slots are read this
  // way too.
  std::vector<uint8_t> Record(uint32_t slot) {
    TRecordCache::TPin pin = file_->GetRecord(slot);
    EXPECT_TRUE(pin);
    std::vector<uint8_t> copy(pin.Data(), pin.Data() + file_->RecordBufferLength());
    file_->EndCursorOperation();
    return copy;
  }

  // Every key of `slot`'s tree belongs to a record of `slots` and is exactly
  // the key that record builds; every record of `slots` has one.
  void ExpectKeysMatch(int slot, const std::set<uint32_t>& slots,
                       const std::vector<std::vector<uint8_t>>& records) {
    SCOPED_TRACE(slot);
    TIndexTree& tree = file_->IndexFile().Tree(slot);
    // The tree's structure is checked before its keys are walked. A failing ASSERT leaves this
    // helper but not the test that called it.
    const TIndexCheckReport report = TIndexCheck(tree).Run();
    ASSERT_TRUE(report.Sound()) << report.error;
    EXPECT_EQ(report.key_count, slots.size());
    std::set<uint32_t> seen;
    std::vector<uint8_t> key(tree.KeyLength());
    TTreePosition position;
    for (bool on = tree.First(position); on; on = tree.Next(position)) {
      const uint32_t n = position.RecordNumber();
      // Checked before records[n] is read, since a stray record number could index past the
      // vector.
      ASSERT_TRUE(slots.count(n)) << n;
      EXPECT_TRUE(seen.insert(n).second) << n;
      if (slot == kSysDeletedSlot) {
        TKeyBuilder::BuildSysDeletedKey(records[n].data(), key.data());
      } else {
        file_->IndexFile().BuildKey(slot, records[n].data(), key.data());
      }
      EXPECT_EQ(std::memcmp(key.data(), position.Key(), key.size()), 0) << n;
    }
    position.Clear();
    EXPECT_EQ(seen, slots);
  }

  // Slots run from 1 to next - 1, so records[0] stays empty. Each slot is sorted into live or
  // deleted by its own bytes, and the indexes and the chain are then held against those sets.
  void ExpectMatchesModel() {
    const uint32_t next = file_->Header().NextRecordNumber();
    std::vector<std::vector<uint8_t>> records(next);
    std::set<uint32_t> live, deleted, all;
    for (uint32_t n = 1; n < next; ++n) {
      records[n] = Record(n);
      (TDataFile::IsLive(records[n].data()) ? live : deleted).insert(n);
      all.insert(n);
    }
    ASSERT_EQ(live.size(), model_.size());
    EXPECT_EQ(file_->IndexFile().RecordCount(), model_.size());
    for (auto& [id, row] : model_) {
      SCOPED_TRACE(id);
      ASSERT_TRUE(live.count(row.slot));
      uint8_t* record = records[row.slot].data();
      EXPECT_EQ(GetInt(*file_, testing::kTopicId, record), id);
      EXPECT_EQ(GetInt(*file_, kTopicParent, record), row.parent);
      // GetInt gives -1 for a null field, so a model sequence of 0 is expected back as -1.
      EXPECT_EQ(GetInt(*file_, kTopicSequence, record), row.sequence == 0 ? -1 : row.sequence);
      EXPECT_EQ(ReadMemo(record, row.slot), row.memo);
    }
    ExpectKeysMatch(kPrimarySlot, live, records);
    ExpectKeysMatch(kParentTopicSlot, live, records);
    // The Sys Deleted tree has a key for deleted slots as well as live ones, unlike the two trees
    // above.
    ExpectKeysMatch(kSysDeletedSlot, all, records);

    // The free chain holds every deleted slot once and ends in 0.
    std::set<uint32_t> chain;
    // A deleted record keeps the number of the next free slot in bytes 1 to 4, little-endian.
    for (uint32_t n = file_->Header().FirstFreeRecord(); n != 0; n = base::GetLE32(records[n].data() + 1)) {
      ASSERT_LT(n, next);
      ASSERT_TRUE(chain.insert(n).second) << "the chain runs in a circle at " << n;
      EXPECT_FALSE(TDataFile::IsLive(records[n].data()));
    }
    EXPECT_EQ(chain, deleted);
  }

  // Members are destroyed in reverse order: the data file goes before the session it uses, and the
  // directory goes last.
  testing::TTempDir dir_;
  TFileSession session_;
  std::unique_ptr<TDataFile> file_;
  // The fixed seed makes a failure repeatable. Plain modulo is used because the results of the
  // standard distributions differ between library implementations.
  std::mt19937 rng_{20240229};
  std::map<int32_t, TModelRow> model_;
};

TEST_P(RecordsModelTest, RandomOperationsKeepRecordsIndexesAndFreeChainInStep) {
  testing::TTopicTableOptions options;
  options.encrypted = GetParam().encrypted;
  options.password = options.encrypted ? "secret" : "";
  testing::CreateTopicTable(session_, Base(), GetParam().in_memory, true, options);
  Open();
  int32_t next_id = 1;
  for (int op = 0; op < 2500; ++op) {
    const unsigned choice = rng_() % 10;
    // Below 20 rows the step is an insert whatever was drawn. Otherwise 0 to 4 insert, 5 to 7
    // update, 8 and 9 delete, a net gain of about 0.3 rows a step, or some 750 rows at the end.
    // Ids only rise, so no primary key repeats.
    if (model_.size() < 20 || choice < 5) {
      Insert(next_id++);
      continue;
    }
    auto it = model_.begin();
    std::advance(it, rng_() % model_.size());
    if (choice < 8) {
      Update(it->second);
    } else {
      // The slot is read from the row before erase destroys it.
      Delete(it->second.slot);
      model_.erase(it);
    }
  }
  ExpectMatchesModel();
  Close();
  Open();
  ExpectMatchesModel();
  Close();
}

// gtest accepts only letters, digits and underscores in these names, so the cases are named
// without spaces.
INSTANTIATE_TEST_SUITE_P(Files, RecordsModelTest,
                         ::testing::Values(TModelCase{"DiskExclusive", false, true, false},
                                           TModelCase{"MemoryExclusive", true, true, false},
                                           TModelCase{"DiskSharedEncrypted", false, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrel::engine
