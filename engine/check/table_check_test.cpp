// The table check and repair on damage that only a byte editor or another
// program makes: record states, unique ids, memo chains that share or loop,
// a looping free block chain, a page no index holds, a duplicated primary key.
#include "engine/check/table_check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "base/coding.h"
#include "engine/EngineTable.h"
#include "engine/access/file_handler.h"
#include "engine/access/file_session.h"
#include "engine/check/table_repair.h"
#include "engine/create/table_creator.h"
#include "engine/data/data_file.h"
#include "engine/errors/engine_error.h"
#include "engine/errors/error_codes.h"
#include "engine/testing/engine_table_fixture.h"
#include "engine/testing/error_code.h"
#include "engine/testing/temp_dir.h"
#include "engine/testing/topic_table_fixture.h"

namespace kestrel::engine {
namespace {

using ::testing::HasSubstr;

// The topic table's records start at 7807, 306 bytes each; ID's value is at
// 10 and Content's at 277 in a record. Blocks are 512 bytes; a block's next
// link is at 4. The blob header's first free block is at 9, the index
// header's end offset at 9.
constexpr int64_t kRecordsStart = 7807;
constexpr int64_t kRecordLength = 306;
constexpr int64_t kIdValue = 10;
constexpr int64_t kContentValue = 277;
constexpr int64_t kBlockNext = 4;
constexpr int64_t kBlobFirstFree = 9;
constexpr int64_t kIndexEndOffset = 9;

// Tests here work on closed files: SetUp builds kb.DAT, kb.IDX and kb.BLB through the engine and
// closes them, Put and Put32 then change raw bytes, and CheckLines, Repair and Snapshot each open
// the table anew. Nothing stays open between these steps, so each one sees what is on disk.
class TableCheckTest : public ::testing::Test {
 public:
  std::string Path(const std::string& extension) const { return dir_.File("kb" + extension); }

  // Records count from 1, so record 1 is at 7807 and record 3 at 7807 + 2 * 306 = 8419. An n of 0
  // would wrap, since n is unsigned.
  int64_t RecordAt(uint32_t n) const { return kRecordsStart + (n - 1) * kRecordLength; }

  // Reads a stored little-endian number past the engine. The handler lives only for this call, so
  // the file is free again for the table objects that follow.
  uint32_t Get32(const std::string& extension, int64_t offset) {
    TFileHandler file(session_);
    file.SetFileName(Path(extension));
    file.Open();
    uint8_t bytes[4];
    file.ReadAt(offset, bytes, sizeof bytes);
    return base::GetLE32(bytes);
  }

  // Writes straight into the file: no index, counter or chain is updated along with the bytes,
  // which is what makes the damage.
  void Put(const std::string& extension, int64_t offset, const std::vector<uint8_t>& bytes) {
    TFileHandler file(session_);
    file.SetFileName(Path(extension));
    file.Open();
    file.WriteAt(offset, bytes.data(), bytes.size());
  }

  void Put32(const std::string& extension, int64_t offset, uint32_t value) {
    std::vector<uint8_t> bytes(4);
    base::PutLE32(bytes.data(), value);
    Put(extension, offset, bytes);
  }

  // The stored value is the offset of the memo's first block in the .BLB file, so adding
  // kBlockNext to it gives the place of that block's next link.
  uint32_t Content(uint32_t n) { return Get32(".DAT", RecordAt(n) + kContentValue); }

 protected:
  // Root-less topics 2 to 5 (physical records 1 to 4), each with a
  // three-block Content; topic 6 (record 5) is deleted again, so its blocks
  // are free.
  void SetUp() override {
    TEngineTable table(session_);
    testing::CreateTopicTable(table, dir_.Path(), "kb.dat");
    table.Open();
    for (int32_t id = 2; id <= 6; ++id) {
      testing::AddTopic(table, id, 1, id, "topic " + std::to_string(id));
      table.Edit();
      // Each memo repeats its own letter ('c' for topic 2, 'd' for topic 3), so a memo that ended
      // up with another record's blocks would show in Snapshot.
      table.FieldByName("Content").SetAsString(std::string(1000, static_cast<char>('a' + id)));
      table.Post();
    }
    // Topic 6 has the highest ID and so is last. Deleting it gives the tests a record on the free
    // chain and three blocks on the free block chain.
    table.Last();
    table.Delete();
    table.Close();
    // Taken after the delete, so topic 6 is not among the records a repair has to keep.
    original_ = Snapshot();
  }

  // Maps each ID to "topic|content" as a reader of the table sees it; a record whose memo was
  // dropped shows as "topic 2|". Two records with one ID would fall into a single entry, the later
  // one winning.
  std::map<int, std::string> Snapshot() {
    TEngineTable table(session_);
    table.SetDatabaseName(dir_.Path());
    table.SetTableName("kb.dat");
    table.SetReadOnly(true);
    table.Open();
    std::map<int, std::string> records;
    for (table.First(); !table.Eof(); table.Next()) {
      records[table.FieldByName("ID").AsInteger()] =
          table.FieldByName("Topic").AsString() + "|" + table.FieldByName("Content").AsString();
    }
    table.Close();
    return records;
  }

  // An empty string means a sound table, which is how the tests assert that a repair left nothing
  // behind.
  std::string CheckLines() {
    std::string lines;
    for (const TCheckFinding& finding : TTableCheck::CheckPath(session_, Path(".DAT")).findings) {
      lines += finding.Line() + "\n";
    }
    return lines;
  }

  // Returns the repair's notes, one per line. An engine error passes through to the caller, and
  // the random damage test depends on that to tell a refusal from a repair.
  std::string Repair() {
    std::string notes;
    TTableRepair(session_, Path(".DAT"), [&](const std::string& line) { notes += line + "\n"; }).Run();
    return notes;
  }

  TFileSession session_;
  testing::TTempDir dir_;
  std::map<int, std::string> original_;
};

TEST_F(TableCheckTest, ASoundTableHasNoFinding) {
  const TTableCheckReport report = TTableCheck::CheckPath(session_, Path(".DAT"));
  EXPECT_TRUE(report.Sound()) << CheckLines();
  // The deleted topic 6 is in neither the 4 records nor the 4 memos, while the 3 indexes include
  // "Sys Deleted".
  EXPECT_EQ(report.Summary(), "sound: 4 records, 3 indexes, 4 memos");
  EXPECT_EQ(report.deleted_records, 1u);
}

// One way to damage the table and what must come of it. The finding and the repair note are
// matched as substrings, so a case can leave out parts such as block offsets.
struct TByteDamage {
  std::string name;
  std::function<void(TableCheckTest&)> damage;
  std::string finding;
  std::string repair_note;
  std::map<int, std::string> changed;  // ID -> what the repaired table shows ("" = the record is gone)
};

// GoogleTest finds this overload by the argument's type and prints the name in messages; without
// it the struct would be dumped as raw bytes.
void PrintTo(const TByteDamage& damage, std::ostream* out) { *out << damage.name; }

class TableDamageTest : public TableCheckTest, public ::testing::WithParamInterface<TByteDamage> {};

TEST_P(TableDamageTest, IsFoundAndRepaired) {
  const TByteDamage& damage = GetParam();
  damage.damage(*this);
  // The check must run before the repair, as the finding is gone afterwards.
  EXPECT_THAT(CheckLines(), HasSubstr(damage.finding));

  EXPECT_THAT(Repair(), HasSubstr(damage.repair_note));
  EXPECT_EQ(CheckLines(), "");
  // Starts from all original records, so a repair that loses or alters anything not listed in the
  // case's changes fails the comparison below.
  std::map<int, std::string> expected = original_;
  for (const auto& [id, shown] : damage.changed) {
    if (shown.empty()) {
      expected.erase(id);
    } else {
      expected[id] = shown;
    }
  }
  EXPECT_EQ(Snapshot(), expected);
}

// The expected notes follow from SetUp. Five records took unique ids 1 to 5, so the duplicate gets
// 6. The repair goes through records in physical order, so with ID 2 stored twice record 1 keeps
// the key and record 2, once ID 3, is deleted.
INSTANTIATE_TEST_SUITE_P(
    Damages, TableDamageTest,
    ::testing::Values(
        TByteDamage{"StateByteOfALiveRecord",
                    [](TableCheckTest& t) { t.Put(".DAT", t.RecordAt(2), {7}); },
                    "kb.DAT: record 2 (ID 3): state 7 is neither live (0) nor deleted (1)",
                    "kb.DAT: record 2 (ID 3): state 7 made live (the record names itself)",
                    {}},
        TByteDamage{
            "UniqueIdUsedTwice",
            [](TableCheckTest& t) { t.Put32(".DAT", t.RecordAt(3) + 5, t.Get32(".DAT", t.RecordAt(2) + 5)); },
            "kb.DAT: record 3 (ID 4): unique id 2 is also record 2 (ID 3)'s",
            "kb.DAT: record 3 (ID 4): unique id 2 was also record 2's, now 6",
            {}},
        TByteDamage{"ChainNamesAnotherRecordsBlock",
                    [](TableCheckTest& t) { t.Put32(".DAT", t.RecordAt(1) + kContentValue, t.Content(2)); },
                    "kb.BLB: record 1 (ID 2) Content: block ",
                    "kb.BLB: record 1 (ID 2) Content: memo dropped (block ",
                    {{2, "topic 2|"}}},
        TByteDamage{"ChainLoopsOntoItself",
                    [](TableCheckTest& t) {
                      // The chain runs first, second, second and so on. The third block drops out
                      // of it, and the repair gives up the whole memo rather than keep a part.
                      const uint32_t second = t.Get32(".BLB", t.Content(3) + kBlockNext);
                      t.Put32(".BLB", second + kBlockNext, second);
                    },
                    "reached twice",
                    "kb.BLB: record 3 (ID 4) Content: memo dropped",
                    {{4, "topic 4|"}}},
        TByteDamage{"FreeBlockChainLoops",
                    [](TableCheckTest& t) {
                      // The first free block now names itself, so the other two blocks that topic
                      // 6 left can no longer be reached. The repair still counts 3, because it
                      // looks for blocks no memo holds and does not follow the old chain.
                      const uint32_t head = t.Get32(".BLB", kBlobFirstFree);
                      t.Put32(".BLB", head + kBlockNext, head);
                    },
                    "kb.BLB: free chain: returns to block ",
                    "kb.BLB: free block chain rebuilt with 3 blocks",
                    {}},
        TByteDamage{"PageInNoIndex",
                    [](TableCheckTest& t) {
                      // A page is appended at the end offset and the offset moved past it. Both
                      // are needed: the file still ends at its end offset, so the page that
                      // nothing refers to is the only thing wrong.
                      const uint32_t end = t.Get32(".IDX", kIndexEndOffset);
                      t.Put(".IDX", end, std::vector<uint8_t>(4096, 0));
                      t.Put32(".IDX", kIndexEndOffset, end + 4096);
                    },
                    "1 page in no index and on no free list",
                    "kb.IDX: 3 indexes rebuilt",
                    {}},
        TByteDamage{
            "PrimaryKeyTwice",
            [](TableCheckTest& t) { t.Put32(".DAT", t.RecordAt(2) + kIdValue, 2); },
            "kb.IDX: index Primary: record 2 (ID 2) has the same key as record 1 (ID 2)",
            "kb.DAT: record 2 (ID 2): its key is already in index Primary; deleted (it is in the backup)",
            {{3, ""}}}),
    [](const ::testing::TestParamInfo<TByteDamage>& info) { return info.param.name; });

// Bytes flipped anywhere in the three files: the check reports and never
// raises; the repair either refuses with an engine error or leaves a table the
// check finds sound.
TEST_F(TableCheckTest, RandomDamageIsReportedAndRepairedOrRefused) {
  const std::vector<std::string> extensions = {".DAT", ".IDX", ".BLB"};
  std::vector<std::vector<uint8_t>> pristine;
  for (const std::string& extension : extensions)
    pristine.push_back(testing::ReadFile(session_, Path(extension), false));
  for (uint32_t seed = 1; seed <= 150; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    // The engine's raw output is used without a distribution, so a seed named in a failure gives
    // the same damage on every platform.
    std::mt19937 random(seed);
    // Each seed starts from the undamaged bytes, so neither damage nor repairs carry over from one
    // round to the next.
    std::vector<std::vector<uint8_t>> files = pristine;
    // One to four bytes are overwritten. A random value can equal the old byte, so a round may
    // also leave the files as they were.
    for (int flips = 1 + static_cast<int>(random() % 4); flips > 0; --flips) {
      std::vector<uint8_t>& bytes = files[random() % files.size()];
      bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
    }
    for (size_t i = 0; i < extensions.size(); ++i)
      testing::WriteFile(session_, Path(extensions[i]), false, files[i]);
    // Each repair takes the first backup suffix not in use, so without this the copies of up to
    // 150 rounds would pile up.
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
      if (entry.path().string().find(".bak") != std::string::npos) std::filesystem::remove(entry.path());
    }

    EXPECT_NO_THROW(TTableCheck::CheckPath(session_, Path(".DAT")));
    // Only engine errors count as a refusal; an exception of another type escapes and fails the
    // test.
    try {
      Repair();
    } catch (const EEngineError&) {
      continue;
    }
    EXPECT_EQ(CheckLines(), "");
  }
}

// Without a primary key no "Sys Deleted" index is kept and deleted slots are
// never reused, but deleting still chains them.
TEST_F(TableCheckTest, ATableWithoutPrimaryKeyIsCheckedAndRepairedWithoutSysDeleted) {
  TTableFileSettings settings;
  settings.path = dir_.File("np.DAT");
  TTableStructure structure;
  structure.fields = testing::TopicFields();
  // The first slot, with no name and no fields, stands for the absent primary index, so
  // ParentTopic is the only index the summary counts.
  structure.indexes = {testing::IndexSlotDef("", {}), testing::IndexSlotDef("ParentTopic", {2, 6})};
  TTableCreator(session_).Create(settings, structure);
  {
    TEngineTable table(session_);
    table.SetDatabaseName(dir_.Path());
    table.SetTableName("np.dat");
    table.Open();
    for (int32_t id = 1; id <= 3; ++id) testing::AddTopic(table, id, 0, id);
    table.First();
    table.Delete();
    table.Close();
  }
  EXPECT_EQ(TTableCheck::CheckPath(session_, settings.path).Summary(), "sound: 2 records, 1 index, 0 memos");

  // The header's first free record (at 9) lost.
  TFileHandler data(session_);
  data.SetFileName(settings.path);
  data.Open();
  // With the chain's head set to 0 the deleted record is still marked deleted but nothing leads to
  // it, hence "0 records of the 1 deleted".
  const uint8_t none[4] = {0, 0, 0, 0};
  data.WriteAt(9, none, sizeof none);
  data.Close();
  const TTableCheckReport damaged = TTableCheck::CheckPath(session_, settings.path);
  ASSERT_EQ(damaged.findings.size(), 1u);
  EXPECT_EQ(damaged.findings[0].Line(), "np.DAT: free chain: holds 0 records of the 1 deleted");

  std::string notes;
  TTableRepair(session_, settings.path, [&](const std::string& line) { notes += line + "\n"; }).Run();
  EXPECT_THAT(notes, HasSubstr("np.IDX: 1 index rebuilt from 2 live and 1 deleted records"));
  EXPECT_TRUE(TTableCheck::CheckPath(session_, settings.path).Sound());
}

// Without the table's known definitions a damaged index header cannot be
// rebuilt: repair refuses before it makes a backup or writes a byte; given
// them, it writes the header anew and keeps every record.
TEST_F(TableCheckTest, ADamagedIndexHeaderIsRefusedUnlessItsDefinitionsAreKnown) {
  // The definitions are copied while the header is still sound: slot 0 is the primary index, slot
  // 1 the one secondary.
  std::vector<TIndexSlot> known;
  {
    TDataFile file(session_);
    file.SetFileName(Path(".DAT"));
    file.SetReadOnly(true);
    file.Open();
    known = {file.IndexFile().Header().slots[0], file.IndexFile().Header().slots[1]};
    file.Close();
  }
  constexpr int64_t kSecondaryCount = 13;
  // The header now counts two secondary indexes though only one is defined, so index 2 is read
  // from an empty slot: no name and key length 0.
  Put(".IDX", kSecondaryCount, {2});
  const std::vector<std::string> extensions = {".DAT", ".IDX", ".BLB"};
  std::vector<std::vector<uint8_t>> damaged;
  for (const std::string& extension : extensions)
    damaged.push_back(testing::ReadFile(session_, Path(extension), false));

  std::string notes;
  TTableRepair refused(session_, Path(".DAT"), [&](const std::string& line) { notes += line + "\n"; });
  EXPECT_EQ(testing::CodeOf([&] { refused.Run(); }), kErrHeaderCorrupt);
  EXPECT_THAT(notes, HasSubstr("kb.IDX: index 2 (no name): key length 0, and its definition is not valid"));
  EXPECT_TRUE(refused.Backups().empty());
  // Comparing whole files, and not just the backup list, shows that the refusal came before the
  // first write.
  for (size_t i = 0; i < extensions.size(); ++i) {
    EXPECT_EQ(testing::ReadFile(session_, Path(extensions[i]), false), damaged[i]) << extensions[i];
    EXPECT_FALSE(std::filesystem::exists(Path(extensions[i]) + ".bak"));
  }

  TTableRepair repair(session_, Path(".DAT"), [](const std::string&) {});
  // The definitions must be set before Run, which decides early on whether the index header can be
  // written anew.
  repair.SetExpectedIndexes(known);
  repair.Run();
  EXPECT_TRUE(TTableCheck::CheckPath(session_, Path(".DAT"), known).Sound());
  EXPECT_EQ(Snapshot(), original_);
}

}  // namespace
}  // namespace kestrel::engine
