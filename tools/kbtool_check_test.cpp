// kbtool check and repair on knowledge bases damaged the ways a crash or a bad
// copy damages them, run as a user runs them: the built executable in a
// temporary directory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "base/coding.h"
#include "engine/EngineTable.h"
#include "engine/access/file_session.h"
#include "engine/errors/engine_error.h"
#include "engine/testing/temp_dir.h"
#include "tools/kbtool_harness.h"

namespace kestrel::tools {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::ReadAll;
using testing::TRun;

// The topic table's layout: records from 7807, 306 bytes each; Content's
// value at 277 and Notes' at 287 in a record; the data header's first free
// record at 9 and next record number at 13; the index header's live-record
// count at 3974; the blob header's first free block at 9, blocks of 512
// bytes from 512 with the next link at 4.
constexpr int64_t kRecordsStart = 7807;
// Record n starts at 7807 + (n - 1) * 306, counting from 1: record 3 at 8419, its Content value at
// 8696.
constexpr int64_t kRecordLength = 306;
constexpr int64_t kContentValue = 277;
constexpr int64_t kDataFirstFree = 9;
constexpr int64_t kDataNextRecord = 13;
constexpr int64_t kIndexRecordCount = 3974;
// The index header's secondary count at 13 and slot k's key length at
// 14 + 120 k + 31 (slot 0 the primary index, 1 "ParentTopic", 31 "Sys Deleted");
// the blob header's end of blocks at 13.
constexpr int64_t kIndexSecondaryCount = 13;
// Gives 45 for slot 0, 165 for slot 1 and 3765 for slot 31, all before the record count at 3974.
constexpr int64_t IndexKeyLength(int slot) { return 14 + 120 * slot + 31; }
constexpr int64_t kBlobEndOfBlocks = 13;
constexpr int64_t kBlobFirstFree = 9;
constexpr int64_t kBlockSize = 512;
constexpr int64_t kBlockNext = 4;

// One topic for AddTopics, which puts each of them under the root, so there is no parent here.
struct TTopic {
  int32_t id;
  int32_t sequence;
  std::string content;  // "" leaves the memo null
  std::string notes;
};

// Everything a user sees of one record.
using TSnapshot = std::map<int, std::string>;

// Gives each test a knowledge base of its own in a temporary directory, with helpers to damage its
// files byte by byte. The helpers close the table before they return, so patches and kbtool runs
// meet finished files.
class KbtoolCheckTest : public ::testing::Test {
 public:
  // Root (ID 1), then IDs 2 to 6 under it with memos of one, three and four
  // blocks; ID 4 is deleted again, so the free record and block chains hold
  // something. The index file as it was after IDs 2 and 3 is kept.
  void SetUp() override {
    ASSERT_EQ(Kbtool({"create", "kb.dat"}).exit_code, 0);
    // Records are appended in ID order after the root, so record numbers equal IDs, and a test can
    // address ID 3 as record 3.
    AddTopics({{2, 1, "short", ""}, {3, 2, std::string(1000, 'c'), std::string(600, 'n')}});
    // Read between the two AddTopics calls: it must lack IDs 4 to 6 to serve as a stale index
    // later.
    old_index_ = ReadAll(dir_.File("kb.IDX"));
    AddTopics({{4, 3, std::string(100, 'd'), ""}, {5, 4, std::string(2000, 'e'), ""}, {6, 5, "", "n6"}});
    DeleteTopic(4);
    // Taken after the delete, so it holds IDs 1, 2, 3, 5 and 6. Expected results are derived from
    // it.
    original_ = Snapshot();
  }

  // The executable runs in the temporary directory, so tests pass plain file names.
  TRun Kbtool(const std::vector<std::string>& arguments) {
    return testing::RunKbtool(dir_.Path(), arguments);
  }

  // Builds the table on a session other than the process-wide instance. Callers declare the
  // session before the table, so that the table is destroyed first.
  std::unique_ptr<engine::TEngineTable> Table(engine::TFileSession& session) {
    auto table = std::make_unique<engine::TEngineTable>(session);
    table->SetDatabaseName(dir_.Path());
    table->SetTableName("kb.dat");
    return table;
  }

  void AddTopics(const std::vector<TTopic>& topics) {
    engine::TFileSession session;
    auto table = Table(session);
    table->Open();
    for (const TTopic& topic : topics) {
      table->Append();
      table->FieldByName("ID").SetAsInteger(topic.id);
      table->FieldByName("Parent").SetAsInteger(1);
      table->FieldByName("Sequence").SetAsInteger(topic.sequence);
      table->FieldByName("Topic").SetAsString("topic " + std::to_string(topic.id));
      // An empty text is skipped rather than assigned, so the field is left as Append made it.
      if (!topic.content.empty()) table->FieldByName("Content").SetAsString(topic.content);
      if (!topic.notes.empty()) table->FieldByName("Notes").SetAsString(topic.notes);
      table->Post();
    }
    table->Close();
  }

  void DeleteTopic(int32_t id) {
    engine::TFileSession session;
    auto table = Table(session);
    table->SetIndexFieldNames("");
    table->Open();
    for (table->First(); !table->Eof(); table->Next()) {
      if (table->FieldByName("ID").AsInteger() == id) {
        // The loop must end here, since the walk would otherwise go on from a cursor that the
        // delete has moved. An ID that is not found deletes nothing.
        table->Delete();
        break;
      }
    }
    table->Close();
  }

  // Every record in ID order with its fields and memos.
  TSnapshot Snapshot() {
    // A new session for each snapshot, so that it reads what another process, such as a repair,
    // has left in the files.
    engine::TFileSession session;
    auto table = Table(session);
    table->SetReadOnly(true);
    table->SetIndexFieldNames("");
    table->Open();
    TSnapshot records;
    for (table->First(); !table->Eof(); table->Next()) {
      std::string fields;
      for (const char* name :
           {"Parent", "Sequence", "Topic", "Status", "Content", "Notes", "Example", "Code"}) {
        // Each value ends with "|", the last one too, so a field can be found by counting
        // separators. This holds as long as no test text contains that character.
        fields += table->FieldByName(name).AsString() + "|";
      }
      records[table->FieldByName("ID").AsInteger()] = fields;
    }
    table->Close();
    return records;
  }

  std::string Path(const std::string& name) const { return dir_.File(name); }

  // Reads the file anew on each call and so sees earlier patches. The four bytes must lie within
  // the file: an offset past its end makes substr throw, and fewer than four bytes would be read
  // beyond.
  uint32_t ReadLE32(const std::string& name, int64_t offset) const {
    const std::string bytes = ReadAll(Path(name)).substr(static_cast<size_t>(offset), 4);
    return base::GetLE32(reinterpret_cast<const uint8_t*>(bytes.data()));
  }

  void Patch(const std::string& name, int64_t offset, const std::string& bytes) const {
    // Opening for both input and output keeps the existing content; output alone would truncate
    // the file.
    std::fstream file(Path(name), std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(offset);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  void PatchLE32(const std::string& name, int64_t offset, uint32_t value) const {
    uint8_t bytes[4];
    // Low byte first: 99 is written as 63 00 00 00.
    base::PutLE32(bytes, value);
    Patch(name, offset, std::string(reinterpret_cast<const char*>(bytes), 4));
  }

  // The first block of record n's Content and the block after it.
  uint32_t ContentBlock(uint32_t n) const {
    // The value stored in the record is a byte offset in the blob file, so NextBlock and Patch can
    // use it directly.
    return ReadLE32("kb.DAT", kRecordsStart + (n - 1) * kRecordLength + kContentValue);
  }
  // Follows one link of the chain: applied to ContentBlock(n) it gives the second block of a memo
  // that has more than one.
  uint32_t NextBlock(uint32_t block) const { return ReadLE32("kb.BLB", block + kBlockNext); }

  std::vector<std::string> BackupNames() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
      const std::string name = entry.path().filename().string();
      // Matches the numbered names too, such as kb.DAT.bak1.
      if (name.find(".bak") != std::string::npos) names.push_back(name);
    }
    // Directory iteration has no defined order, and the tests compare the whole list.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Public like the helpers, because the damage functions are lambdas outside the class and reach
  // it through a reference to the fixture.
  std::string old_index_;

 protected:
  testing::TTempDir dir_;
  // The state before any damage, against which the records after a repair are compared.
  TSnapshot original_;
};

TEST_F(KbtoolCheckTest, ASoundKnowledgeBasePassesAndRepairChangesNoRecord) {
  const TRun check = Kbtool({"check", "kb.dat"});
  EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
  // The five records are IDs 1, 2, 3, 5 and 6. The five memos are Content of IDs 2, 3 and 5 and
  // Notes of IDs 3 and 6; the deleted ID 4 counts in neither.
  EXPECT_EQ(check.out, "sound: 5 records, 3 indexes, 5 memos\n");

  const TRun repair = Kbtool({"repair", "kb.dat"});
  EXPECT_EQ(repair.exit_code, 0) << repair.out << repair.err;
  EXPECT_THAT(repair.out, HasSubstr("backups: kb.DAT.bak, kb.IDX.bak, kb.BLB.bak\n"));
  EXPECT_THAT(repair.out, HasSubstr("after the repair: sound: 5 records, 3 indexes, 5 memos\n"));
  // A repair of sound files rebuilds them too, so the test also makes sure that no memo was lost
  // on the way.
  EXPECT_THAT(repair.out, Not(HasSubstr("dropped")));
  EXPECT_EQ(Snapshot(), original_);
}

// One way to damage the files and what check and repair must make of it. A record in `lost` is
// gone entirely, while one in `dropped` stays and loses a single memo.
struct TDamage {
  std::string name;
  std::function<void(KbtoolCheckTest&)> damage;
  std::string finding;                 // a line check prints
  std::string repair_note;             // a line repair prints ("" = none expected beyond the usual)
  std::set<int> lost;                  // IDs of records the damage destroyed
  std::map<int, std::string> dropped;  // ID -> the memo field repair drops
};

// GoogleTest finds this by argument lookup and prints the case's name in messages instead of the
// bytes of the struct.
void PrintTo(const TDamage& damage, std::ostream* out) { *out << damage.name; }

// Joins the fixture with the parameter, so SetUp builds fresh files for each case and no damage
// carries over to the next.
class KbtoolDamageTest : public KbtoolCheckTest, public ::testing::WithParamInterface<TDamage> {};

// Runs check, repair and check again on one damaged copy, then compares every record left with the
// original. Exit code 1 must turn into 0, and nothing beyond the listed losses may be missing.
TEST_P(KbtoolDamageTest, CheckFindsTheDamageAndRepairKeepsEveryIntactRecord) {
  const TDamage& damage = GetParam();
  damage.damage(*this);

  const TRun check = Kbtool({"check", "kb.dat"});
  EXPECT_EQ(check.exit_code, 1) << check.out;
  EXPECT_THAT(check.out, HasSubstr(damage.finding));
  EXPECT_THAT(check.out, HasSubstr(" found\n"));

  // Read after the damage and before the repair: the backups must hold the files as repair found
  // them, damage included.
  const std::map<std::string, std::string> damaged = {{"kb.DAT", ReadAll(Path("kb.DAT"))},
                                                      {"kb.IDX", ReadAll(Path("kb.IDX"))},
                                                      {"kb.BLB", ReadAll(Path("kb.BLB"))}};
  const TRun repair = Kbtool({"repair", "kb.dat"});
  EXPECT_EQ(repair.exit_code, 0) << repair.out << repair.err;
  EXPECT_THAT(repair.out, HasSubstr(damage.repair_note));
  for (const auto& [id, field] : damage.dropped) {
    EXPECT_THAT(repair.out, HasSubstr("(ID " + std::to_string(id) + ") " + field + ": memo dropped"));
  }
  // The names have no number because this directory holds no earlier backup.
  for (const auto& [name, bytes] : damaged) EXPECT_EQ(ReadAll(Path(name + ".bak")), bytes) << name;

  // Repair checks its own result; this separate run confirms it from the files on disk.
  const TRun again = Kbtool({"check", "kb.dat"});
  EXPECT_EQ(again.exit_code, 0) << again.out;

  // Starts from the undamaged state and takes away only what the case declares, so any further
  // loss or change fails the comparison.
  TSnapshot expected = original_;
  for (int id : damage.lost) expected.erase(id);
  for (const auto& [id, field] : damage.dropped) {
    // Content is the fifth field of the snapshot, Notes the sixth.
    std::string& fields = expected[id];
    size_t start = 0;
    // Skips four separators for Content or five for Notes, which leaves `start` at the first
    // character of that field.
    for (int skip = field == "Content" ? 4 : 5; skip > 0; --skip) start = fields.find('|', start) + 1;
    // Removes the text up to the next separator but not the separator, because an empty memo still
    // contributes its "|" to a snapshot.
    fields.erase(start, fields.find('|', start) - start);
  }
  EXPECT_EQ(Snapshot(), expected);
}

// Each case gives its name, the damage, a line from check, a line from repair, the lost IDs and
// the dropped memos. The name becomes part of the test name, so it must be unique and made of
// letters and digits. Cases that damage only the index or a header expect no loss, since the
// records and memo chains they leave intact suffice for the rebuild.
INSTANTIATE_TEST_SUITE_P(
    Damages, KbtoolDamageTest,
    ::testing::Values(TDamage{"TruncatedDataFile",
                              [](KbtoolCheckTest& t) {
                                // The six records end at 7807 + 6 * 306 = 9643. Cutting 100 bytes
                                // leaves 306 - 100 = 206 bytes of the last one, so just ID 6 is
                                // lost.
                                std::filesystem::resize_file(t.Path("kb.DAT"),
                                                             kRecordsStart + 6 * kRecordLength - 100);
                              },
                              "5 whole records and 206 bytes of a partial one; the header counts 6 records",
                              "kb.DAT: cut 206 bytes of a partial record after 5 whole records",
                              {6},
                              {}},
                      TDamage{"HeaderCountsARecordTheFileLacks",
                              [](KbtoolCheckTest& t) { t.PatchLE32("kb.DAT", kDataNextRecord, 8); },
                              "6 whole records and 0 bytes of a partial one; the header counts 7 records",
                              "kb.DAT: the header counted 7 records, the file holds 6",
                              {},
                              {}},
                      TDamage{"StaleIndexPages",
                              [](KbtoolCheckTest& t) { t.Patch("kb.IDX", 4096, t.old_index_.substr(4096)); },
                              "kb.IDX: index ",
                              "kb.IDX: 3 indexes rebuilt from 5 live and 1 deleted records",
                              {},
                              {}},
                      TDamage{"OverwrittenBlobBlock",
                              [](KbtoolCheckTest& t) {
                                // Wipes the second block of the memo. The record still points to
                                // an intact first block, so the break shows only when the chain is
                                // followed. Notes of the same record have their own chain and must
                                // survive.
                                t.Patch("kb.BLB", t.NextBlock(t.ContentBlock(3)),
                                        std::string(kBlockSize, '\0'));
                              },
                              "kb.BLB: record 3 (ID 3) Content: block ",
                              "kb.BLB: free block chain rebuilt",
                              {},
                              {{3, "Content"}}},
                      TDamage{"BlobBlockFreedWhileInUse",
                              [](KbtoolCheckTest& t) {
                                // Makes the free chain start inside a live memo, so the same block
                                // counts as free and as used. The expected result is that repair
                                // drops this memo and keeps the rest of record 5.
                                t.PatchLE32("kb.BLB", kBlobFirstFree, t.NextBlock(t.ContentBlock(5)));
                              },
                              "kb.BLB: free chain: block ",
                              "kb.BLB: free block chain rebuilt",
                              {},
                              {{5, "Content"}}},
                      TDamage{"OverwrittenBlobHeader",
                              [](KbtoolCheckTest& t) { t.Patch("kb.BLB", 0, std::string(kBlockSize, '\0')); },
                              "kb.BLB: cannot be opened: Engine Error # 12035",
                              "kb.BLB: a new header over 13 blocks",
                              {},
                              {}},
                      TDamage{"WrongRecordCount",
                              [](KbtoolCheckTest& t) { t.PatchLE32("kb.IDX", kIndexRecordCount, 99); },
                              "kb.IDX: header: counts 99 live records, the data file holds 5",
                              "kb.IDX: 3 indexes rebuilt from 5 live and 1 deleted records",
                              {},
                              {}},
                      TDamage{"FreeChainReachesALiveRecord",
                              [](KbtoolCheckTest& t) { t.PatchLE32("kb.DAT", kDataFirstFree, 2); },
                              "kb.DAT: free chain: reaches record 2 (ID 2), which is not deleted",
                              "kb.DAT: free record chain rebuilt with 1 record",
                              {},
                              {}},
                      TDamage{"FreeChainLost",
                              [](KbtoolCheckTest& t) { t.PatchLE32("kb.DAT", kDataFirstFree, 0); },
                              "kb.DAT: free chain: holds 0 records of the 1 deleted",
                              "kb.DAT: free record chain rebuilt with 1 record",
                              {},
                              {}},
                      // One damaged byte of the index header's definitions:
                      // repair writes the topic table's definitions anew and
                      // moves no record to the backup.
                      TDamage{"SecondaryCountRaised",
                              [](KbtoolCheckTest& t) { t.Patch("kb.IDX", kIndexSecondaryCount, "\x02"); },
                              "kb.IDX: header: 2 secondary indexes, the table has 1",
                              "kb.IDX: the index header written anew from the table's known index definitions",
                              {},
                              {}},
                      TDamage{"SecondaryCountAtItsLimit",
                              [](KbtoolCheckTest& t) { t.Patch("kb.IDX", kIndexSecondaryCount, "\x1E"); },
                              "kb.IDX: header: index 30 (no name): key length 0",
                              "kb.IDX: 3 indexes rebuilt from 5 live and 1 deleted records",
                              {},
                              {}},
                      TDamage{"SecondaryCountZero",
                              [](KbtoolCheckTest& t) { t.Patch("kb.IDX", kIndexSecondaryCount, std::string(1, '\0')); },
                              "kb.IDX: header: 0 secondary indexes, the table has 1",
                              "kb.IDX: 3 indexes rebuilt from 5 live and 1 deleted records",
                              {},
                              {}},
                      TDamage{"PrimaryKeyLengthZero",
                              [](KbtoolCheckTest& t) { t.Patch("kb.IDX", IndexKeyLength(0), std::string(2, '\0')); },
                              "kb.IDX: header: the primary index: key length 0, its fields give 5",
                              "kb.IDX: the index header written anew from the table's known index definitions",
                              {},
                              {}},
                      TDamage{"ParentTopicKeyLengthZero",
                              [](KbtoolCheckTest& t) { t.Patch("kb.IDX", IndexKeyLength(1), std::string(2, '\0')); },
                              "kb.IDX: header: index 1 \"ParentTopic\": key length 0, its fields give 14",
                              "kb.IDX: the index header written anew from the table's known index definitions",
                              {},
                              {}},
                      TDamage{"SysDeletedKeyLengthZero",
                              [](KbtoolCheckTest& t) { t.Patch("kb.IDX", IndexKeyLength(31), std::string(2, '\0')); },
                              "kb.IDX: header: slot 31: not \"Sys Deleted\" with key length 5",
                              "kb.IDX: the index header written anew from the table's known index definitions",
                              {},
                              {}},
                      TDamage{"SysDeletedKeyLengthOne",
                              [](KbtoolCheckTest& t) { t.Patch("kb.IDX", IndexKeyLength(31), "\x01"); },
                              "kb.IDX: header: slot 31: not \"Sys Deleted\" with key length 5 (name \"Sys Deleted\", key length 1)",
                              "kb.IDX: 3 indexes rebuilt from 5 live and 1 deleted records",
                              {},
                              {}},
                      // Repair takes the blocks from the file: a 2 GB end
                      // would otherwise grow the file to it.
                      TDamage{"BlobEndOfBlocksBeyondTheFile",
                              [](KbtoolCheckTest& t) { t.PatchLE32("kb.BLB", kBlobEndOfBlocks, 2147483648u); },
                              "kb.BLB: ",
                              "kb.BLB: a new header over 13 blocks",
                              {},
                              {}}),
    [](const ::testing::TestParamInfo<TDamage>& info) { return info.param.name; });

// A stored day far outside every calendar (a damaged record) is no date: list,
// get and the JSON form all show its day number, and nothing overflows.
TEST_F(KbtoolCheckTest, ADayNumberNoCalendarHoldsShowsAsItsNumber) {
  // Record 1, the root, starts at kRecordsStart itself, so the offset needs no multiple of the
  // record length.
  constexpr int64_t kModified = 301;  // indicator byte, then the day as 4 bytes
  // The length is given because the literal contains null bytes, at which a plain string would
  // end. The four bytes after the indicator are the lowest signed 32-bit number, -2147483648.
  Patch("kb.DAT", kRecordsStart + kModified, std::string("\x01\x00\x00\x00\x80", 5));
  // This is 693594 less than the stored number and no longer fits 32 bits, so the conversion to a
  // date value must be done in a wider type.
  const std::string day = "-2148177242.0";
  EXPECT_EQ(Kbtool({"get", "kb.dat", "1", "Modified"}).out, day + "\n");
  // The tab and the line feed around the number show that it is a whole column and the last one of
  // its line.
  EXPECT_THAT(Kbtool({"list", "kb.dat", "--filter", "ID = 1"}).out, HasSubstr("\t" + day + "\n"));
  // The missing quotes matter: in JSON such a day is a number and not a string.
  EXPECT_THAT(Kbtool({"list", "kb.dat", "--format", "json", "--filter", "ID = 1"}).out,
              HasSubstr("\"Modified\": " + day));
}

TEST_F(KbtoolCheckTest, RepairRefusesAKnowledgeBaseInUseAndTouchesNothing) {
  // All three files in one string, so a single comparison at the end covers them.
  const std::string before = ReadAll(Path("kb.DAT")) + ReadAll(Path("kb.IDX")) + ReadAll(Path("kb.BLB"));
  engine::TFileSession session;
  auto table = Table(session);
  // This process keeps the table open in shared mode while kbtool runs as another process, which
  // therefore cannot get the exclusive access that repair needs.
  table->Open();
  const TRun repair = Kbtool({"repair", "kb.dat"});
  table->Close();
  EXPECT_EQ(repair.exit_code, 1);
  // Repair prints a note for each change as it makes it, so empty output means that it was refused
  // before the first one.
  EXPECT_EQ(repair.out, "");
  EXPECT_THAT(repair.err, HasSubstr("Engine Error # 11013"));
  EXPECT_THAT(repair.err, HasSubstr("must be closed everywhere"));
  // Backups come before any change, so their absence shows how early the refusal was.
  EXPECT_TRUE(BackupNames().empty());
  EXPECT_EQ(ReadAll(Path("kb.DAT")) + ReadAll(Path("kb.IDX")) + ReadAll(Path("kb.BLB")), before);

  // check only reads: it runs beside the editor.
  table->Open();
  EXPECT_EQ(Kbtool({"check", "kb.dat"}).exit_code, 0);
  table->Close();
}

// A backup name already in use makes repair take the next number. Only the index has an older
// backup here, yet all three files must move to the same number, so that a set of backups can be
// told by its suffix.
TEST_F(KbtoolCheckTest, RepairNeverOverwritesABackup) {
  { std::ofstream(Path("kb.IDX.bak")) << "an older backup"; }
  const std::string data = ReadAll(Path("kb.DAT"));
  const TRun first = Kbtool({"repair", "kb.dat"});
  EXPECT_EQ(first.exit_code, 0) << first.err;
  EXPECT_THAT(first.out, HasSubstr("backups: kb.DAT.bak1, kb.IDX.bak1, kb.BLB.bak1\n"));
  // The second run finds the names ending in .bak1 taken by the first and goes on to .bak2.
  const TRun second = Kbtool({"repair", "kb.dat"});
  EXPECT_THAT(second.out, HasSubstr("backups: kb.DAT.bak2, kb.IDX.bak2, kb.BLB.bak2\n"));
  EXPECT_EQ(ReadAll(Path("kb.IDX.bak")), "an older backup");
  // The first run's backup still holds the data from before any repair, so the second run has not
  // replaced it.
  EXPECT_EQ(ReadAll(Path("kb.DAT.bak1")), data);
  // The complete list, sorted: nothing but the older file and two full sets of three.
  EXPECT_EQ(BackupNames(),
            (std::vector<std::string>{"kb.BLB.bak1", "kb.BLB.bak2", "kb.DAT.bak1", "kb.DAT.bak2",
                                      "kb.IDX.bak", "kb.IDX.bak1", "kb.IDX.bak2"}));
}

// The two commands report the same error in different places: check prints it as a finding to
// standard output, repair fails with it on standard error.
TEST_F(KbtoolCheckTest, AMissingKnowledgeBaseIsReported) {
  const TRun check = Kbtool({"check", "none.dat"});
  EXPECT_EQ(check.exit_code, 1);
  EXPECT_THAT(check.out, HasSubstr("none.DAT: cannot be opened: Engine Error # 11010"));

  const TRun repair = Kbtool({"repair", "none.dat"});
  EXPECT_EQ(repair.exit_code, 1);
  EXPECT_THAT(repair.err, HasSubstr("Engine Error # 11010"));
  // There was nothing to copy, and repair must not leave empty backups behind.
  EXPECT_TRUE(BackupNames().empty());
}

}  // namespace
}  // namespace kestrel::tools
