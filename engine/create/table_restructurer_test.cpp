/*
 * Runs restructures on real files in a temporary directory and looks at what is left there. Most
 * tests create the topic table, fill it, change one thing in a fresh copy of its structure and
 * restructure. They then compare the directory listing, the records read back and the definitions
 * of the reopened table. Reading the records back also checks the index trees, so a comparison of
 * rows covers the indexes too.
 */
#include "engine/create/table_restructurer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "base/coding.h"
#include "engine/access/file_session.h"
#include "engine/btree/index_check.h"
#include "engine/data/data_file.h"
#include "engine/format/field_value.h"
#include "engine/index/index_file.h"
#include "engine/testing/error_code.h"
#include "engine/testing/temp_dir.h"
#include "engine/testing/topic_table_fixture.h"

namespace kestrel::engine {
namespace {

using testing::Field;
using testing::IndexSlotDef;
using testing::TTempDir;

// The common starting point: tests alter a copy of it, so the difference from the created table is
// exactly the alteration. Slot 0 is a unique index on field 1, slot 1 a secondary one on fields 2
// and 6.
TTableStructure TopicStructure(uint8_t compression) {
  TTableStructure structure;
  structure.fields = testing::TopicFields();
  structure.indexes = {IndexSlotDef("", {1}, true, false, compression),
                       IndexSlotDef("ParentTopic", {2, 6}, false, true, compression)};
  return structure;
}

class TableRestructurerTest : public ::testing::Test {
 protected:
  // Temporary tables of a full rebuild go beside the table, where the test sees them.
  TableRestructurerTest() { session_.SetPrivateDir(dir_.Path()); }

  TTableFileSettings Settings() const {
    TTableFileSettings settings;
    settings.path = dir_.Path() + "/Topics.DAT";
    return settings;
  }
  // The directory is listed in no fixed order, so the names are sorted to allow comparison with a
  // literal list.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // Records with ID 1..count, Parent id % 3, Topic "T<id>" and a Notes memo.
  void Fill(int count) {
    TDataFile table(session_);
    ConfigureDataFile(table, Settings());
    table.Open();
    const std::vector<TFieldDef>& f = table.FieldDefs();
    std::vector<uint8_t> record(table.RecordBufferLength());
    for (int id = 1; id <= count; ++id) {
      table.InitRecordBuffer(record.data());
      PutInt32(f[0], record.data(), id);
      PutInt32(f[1], record.data(), id % 3);
      PutString(f[2], record.data(), "T" + std::to_string(id));
      // Each memo has its own length, 701 for record 1 and 1000 for record 300, so a memo attached
      // to the wrong record shows up in Records().
      const std::string notes(700 + id, 'n');
      // The blob is written before the insert and released after it, the same order CopyRecords
      // follows.
      table.BlobFile()
          ->OpenBlob(record.data(), f[6], 0, TBlobMode::Write)
          .Write(0, static_cast<uint32_t>(notes.size()), reinterpret_cast<const uint8_t*>(notes.data()));
      table.InsertRecord(record.data());
      table.BlobFile()->ReleaseAllBlobs();
    }
    table.Close();
  }
  // The live records' (ID, Topic, Notes length) in physical order.
  std::vector<std::tuple<int32_t, std::string, uint32_t>> Records() {
    TDataFile table(session_);
    ConfigureDataFile(table, Settings());
    table.Open();
    std::vector<std::tuple<int32_t, std::string, uint32_t>> rows;
    const std::vector<TFieldDef>& f = table.FieldDefs();
    // Looks fields up by name because some tests drop fields, after which a position may belong to
    // another field.
    const auto field = [&](const char* name) -> const TFieldDef& {
      for (const TFieldDef& d : f) {
        if (d.name == name) return d;
      }
      ADD_FAILURE() << name;
      // The failure is already recorded; this just gives the lambda a valid reference to return.
      return f[0];
    };
    // Visits every slot ever given out, so deleted records must be passed over.
    for (uint32_t n = 1; n < table.Header().NextRecordNumber(); ++n) {
      TRecordCache::TPin record = table.GetRecord(n);
      if (!TDataFile::IsLive(record.Data())) continue;
      TBlobBuffer& notes = table.BlobFile()->OpenBlob(record.Data(), field("Notes"), n, TBlobMode::Read);
      rows.emplace_back(GetInt32(field("ID"), record.Data()), GetString(field("Topic"), record.Data()),
                        notes.Size());
      table.BlobFile()->CloseBlob(record.Data(), field("Notes"));
    }
    // Each index must be sound and hold one key per live record. A key missing after a refill, or
    // left behind by a deleted record, fails here even if the rows look right.
    for (int slot = 0; slot <= table.IndexFile().SecondaryCount(); ++slot) {
      const TIndexCheckReport report = TIndexCheck(table.IndexFile().Tree(slot)).Run();
      EXPECT_TRUE(report.Sound()) << report.error;
      EXPECT_EQ(report.key_count, rows.size());
    }
    return rows;
  }

  // Declared before the session so that it is destroyed after it: the session is gone by the time
  // the directory is cleared.
  TTempDir dir_;
  TFileSession session_;
};

// What creating a knowledge base does: create, then restructure at once with
// compression 3 on both indexes.
TEST_F(TableRestructurerTest, CreateThenRestructureLeavesTheTopicTable) {
  TTableCreator(session_).Create(Settings(), TopicStructure(kCompressNone));
  TTableStructure restructured = TopicStructure(kCompressBoth);
  // No handlers are given, and with the flag on the replaced index file leaves no backup in the
  // listing below.
  TTableRestructurer(session_, {}).Restructure(Settings(), restructured, true);
  EXPECT_EQ(Files(), (std::vector<std::string>{"Topics.BLB", "Topics.DAT", "Topics.IDX"}));
  // No record has been inserted, so the sizes cover just the fixed parts of the files and notice
  // any change in their layout.
  EXPECT_EQ(std::filesystem::file_size(dir_.Path() + "/Topics.DAT"), 7807u);
  EXPECT_EQ(std::filesystem::file_size(dir_.Path() + "/Topics.IDX"), 4096u);
  EXPECT_EQ(std::filesystem::file_size(dir_.Path() + "/Topics.BLB"), 512u);
  TDataFile table(session_);
  ConfigureDataFile(table, Settings());
  table.Open();
  EXPECT_EQ(table.IndexFile().Slot(0).compression, kCompressBoth);
  EXPECT_EQ(table.IndexFile().Slot(1).compression, kCompressBoth);
}

// Each case alters a fresh structure and is only compared, never carried out, so the table on disk
// stays the same for all of them.
TEST_F(TableRestructurerTest, ChangeKindsAsATable) {
  TTableCreator(session_).Create(Settings(), TopicStructure(kCompressNone));
  struct TCase {
    const char* name;
    TChangeKind kind;
    std::function<void(TTableStructure&)> change;
  };
  // Making a field required needs a full rebuild although no stored byte changes its place: the
  // records have to pass the new check, which happens as they are inserted into the new table.
  const TCase cases[] = {
      {"nothing", TChangeKind::Descriptive, [](auto&) {}},
      {"field renamed", TChangeKind::Descriptive, [](auto& s) { s.fields[2].name = "Caption"; }},
      {"index renamed", TChangeKind::Descriptive, [](auto& s) { s.indexes[1].name = "ByParent"; }},
      {"compression", TChangeKind::IndexRebuild, [](auto& s) { s.indexes[1].compression = kCompressBoth; }},
      {"index added", TChangeKind::IndexRebuild,
       [](auto& s) { s.indexes.push_back(IndexSlotDef("ByTopic", {3}, false, true)); }},
      {"field made required", TChangeKind::FullRebuild, [](auto& s) { s.fields[2].required = true; }},
      {"field dropped", TChangeKind::FullRebuild, [](auto& s) { s.fields.pop_back(); }},
      {"block size", TChangeKind::FullRebuild, [](auto& s) { s.blob_block_size = 1024; }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TTableStructure structure = TopicStructure(kCompressNone);
    c.change(structure);
    uint32_t length = 0;
    uint16_t blobs = 0;
    // KindOfChange expects a checked structure; without this call the lengths would not be filled
    // in.
    TTableCreator(session_).Check(Settings(), structure, &length, &blobs);
    TDataFile table(session_);
    ConfigureDataFile(table, Settings());
    table.Open();
    EXPECT_EQ(KindOfChange(table, structure), c.kind);
  }
}

TEST_F(TableRestructurerTest, RenameRewritesDefinitionsInPlace) {
  TTableCreator(session_).Create(Settings(), TopicStructure(kCompressNone));
  Fill(5);
  TTableStructure structure = TopicStructure(kCompressNone);
  structure.fields[2].name = "Caption";
  structure.indexes[1].name = "ByParent";
  // The flag is off, so a file that had been replaced would have left a backup in the listing
  // below.
  TTableRestructurer(session_, {}).Restructure(Settings(), structure, false);
  EXPECT_EQ(Files(), (std::vector<std::string>{"Topics.BLB", "Topics.DAT", "Topics.IDX"})) << "no backups";
  TDataFile table(session_);
  ConfigureDataFile(table, Settings());
  table.Open();
  EXPECT_EQ(table.FieldDefs()[2].name, "Caption");
  EXPECT_EQ(table.IndexFile().Slot(1).name, "ByParent");
  EXPECT_EQ(table.IndexFile().RecordCount(), 5u);
}

TEST_F(TableRestructurerTest, CompressionChangeRebuildsThatIndexAndKeepsItsBackup) {
  TTableCreator(session_).Create(Settings(), TopicStructure(kCompressNone));
  Fill(300);
  const auto before = Records();
  TTableRestructurer(session_, {}).Restructure(Settings(), TopicStructure(kCompressBoth), false);
  // Just the index file was replaced, so it alone has a backup; the data and blob files were not
  // moved.
  EXPECT_EQ(Files(), (std::vector<std::string>{"Topics.BLB", "Topics.DAT", "Topics.IBK", "Topics.IDX"}));
  // Beyond equal rows, this has both refilled trees checked for 300 keys each.
  EXPECT_EQ(Records(), before);
}

TEST_F(TableRestructurerTest, DuplicateKeysOfANewUniqueIndexLoseTheirRecordWhenContinuing) {
  TTableCreator(session_).Create(Settings(), TopicStructure(kCompressNone));
  Fill(6);
  TTableStructure structure = TopicStructure(kCompressNone);
  // Records 1 to 6 have the parents 1, 2, 0, 1, 2, 0. The first three enter the new index and
  // records 4, 5 and 6 are refused.
  structure.indexes.push_back(IndexSlotDef("ByParent", {2}, true, false));  // Parent is id % 3
  std::vector<std::pair<int, std::string>> losses;
  TRestructureEvents events;
  events.OnDataLost = [&](int cause, const std::string& context, bool&, bool&) {
    losses.emplace_back(cause, context);
  };
  TTableRestructurer(session_, events).Restructure(Settings(), structure, true);
  // Three equal reports, one for each refused record, each naming the index.
  EXPECT_EQ(losses, (std::vector<std::pair<int, std::string>>(3, {kLostDuplicateKey, "ByParent"})));
  // The refused records are deleted from the table, not just left out of the new index, so each of
  // the three trees holds 3 keys.
  EXPECT_EQ(Records().size(), 3u);
}

TEST_F(TableRestructurerTest, AbandonedIndexRebuildRestoresTheIndexFile) {
  TTableCreator(session_).Create(Settings(), TopicStructure(kCompressNone));
  Fill(6);
  const auto before = Records();
  const auto files = Files();
  TTableStructure structure = TopicStructure(kCompressNone);
  structure.indexes.push_back(IndexSlotDef("ByParent", {2}, true, false));
  TRestructureEvents events;
  // Refuses at the first duplicate, record 4, when three keys are already in the new index and
  // have to be undone.
  events.OnDataLost = [&](int, const std::string&, bool& go_on, bool&) { go_on = false; };
  TTableRestructurer(session_, events).Restructure(Settings(), structure, false);
  EXPECT_EQ(Files(), files) << "the backup is gone again";
  EXPECT_EQ(Records(), before);
  TDataFile table(session_);
  ConfigureDataFile(table, Settings());
  table.Open();
  // The added index is gone from the header too, not just its pages.
  EXPECT_EQ(table.IndexFile().SecondaryCount(), 1);
}

TEST_F(TableRestructurerTest, DroppingAFieldReportsEveryRecordUntilStopAsking) {
  TTableCreator(session_).Create(Settings(), TopicStructure(kCompressNone));
  Fill(10);
  TTableStructure structure = TopicStructure(kCompressNone);
  // The fields after it keep their old numbers, which is how Modified still finds its values after
  // moving up one place.
  structure.fields.erase(structure.fields.begin() + 8);  // Code
  std::vector<std::string> lost;
  TRestructureEvents events;
  events.OnDataLost = [&](int cause, const std::string& context, bool&, bool&) {
    EXPECT_EQ(cause, kLostField);
    lost.push_back(context);
  };
  TTableRestructurer(session_, events).Restructure(Settings(), structure, true);
  EXPECT_EQ(lost, std::vector<std::string>(10, "Code"));
  EXPECT_EQ(Records().size(), 10u);
  EXPECT_EQ(Files(), (std::vector<std::string>{"Topics.BLB", "Topics.DAT", "Topics.IDX"}));

  TDataFile table(session_);
  ConfigureDataFile(table, Settings());
  table.Open();
  ASSERT_EQ(table.FieldDefs().size(), 9u);
  for (size_t i = 0; i < 9; ++i) EXPECT_EQ(table.FieldDefs()[i].number, i + 1) << "numbered by position";
  EXPECT_EQ(table.FieldDefs()[8].name, "Modified");

  int asked = 0;
  // Leaves the answer to continue at yes and only asks for silence, so the restructure must run to
  // its end.
  events.OnDataLost = [&](int, const std::string&, bool&, bool& stop_asking) { ++asked, stop_asking = true; };
  // Takes Modified off the end. The remaining fields, numbered 1 to 8, match the table as
  // renumbered by the first restructure, so its ninth field is the one lost.
  structure.fields.pop_back();
  // The restructurer opens the table itself and replaces its files, so this object has to close it
  // first.
  table.Close();
  TTableRestructurer(session_, events).Restructure(Settings(), structure, true);
  // Ten records lose the field, but the question comes up once.
  EXPECT_EQ(asked, 1);
}

TEST_F(TableRestructurerTest, AbandonedFullRebuildLeavesTheTableAsItWas) {
  TTableCreator(session_).Create(Settings(), TopicStructure(kCompressNone));
  Fill(10);
  const auto before = Records();
  const auto files = Files();
  TTableStructure structure = TopicStructure(kCompressNone);
  structure.fields.pop_back();
  TRestructureEvents events;
  int seen = 0;
  // Says yes three times and no at the fourth report. With one dropped field that is in record 4,
  // when the temporary table already holds three records.
  events.OnDataLost = [&](int, const std::string&, bool& go_on, bool&) { go_on = ++seen < 4; };
  TTableRestructurer(session_, events).Restructure(Settings(), structure, false);
  EXPECT_EQ(seen, 4);
  EXPECT_EQ(Files(), files) << "no temporary files, no backups";
  EXPECT_EQ(Records(), before);
}

}  // namespace
}  // namespace kestrel::engine
