/*
 * Creates real tables in a temporary directory and judges them by file sizes, by reopening them,
 * and by the error codes of refused creations. A topic table with ten fields and two indexes is
 * the common starting point, and tests alter a copy of it. Two tests look at what is left behind:
 * nothing after a refusal, and nothing after a write that fails midway. The last one covers the
 * password of an encrypted table, during and after creation.
 */
#include "engine/create/table_creator.h"

#include <gtest/gtest.h>

#include <functional>

#include "base/coding.h"
#include "engine/access/file_session.h"
#include "engine/data/data_file.h"
#include "engine/errors/engine_error.h"
#include "engine/testing/error_code.h"
#include "engine/testing/fault_services.h"
#include "engine/testing/temp_dir.h"
#include "engine/testing/topic_table_fixture.h"

namespace kestrel::engine {
namespace {

using testing::CodeOf;
using testing::Field;
using testing::IndexSlotDef;
using testing::TFaultServices;
using testing::TTempDir;

// The secondary index starts at position 1 of the list, which is the entry the refusal cases
// change.
TTableStructure TopicStructure() {
  TTableStructure structure;
  structure.fields = testing::TopicFields();
  structure.indexes = {IndexSlotDef("", {1}, true, false), IndexSlotDef("ParentTopic", {2, 6}, false, true)};
  return structure;
}

class TableCreatorTest : public ::testing::Test {
 protected:
  // The path ends in ".db" on purpose: the files looked for are ".DAT", ".IDX" and ".BLB", so the
  // extension must be replaced.
  TTableFileSettings Settings() const {
    TTableFileSettings settings;
    settings.path = dir_.Path() + "/Topics.db";
    return settings;
  }
  std::string File(const char* extension) const { return dir_.Path() + "/Topics" + extension; }
  // Returns -1 for a file that does not exist, which keeps a missing file apart from an empty one
  // of size 0.
  int64_t SizeOf(const char* extension) {
    TFileHandler file(session_);
    file.SetFileName(File(extension));
    if (!file.Exists()) return -1;
    file.Open();
    return file.Size();
  }
  bool NoFiles() { return SizeOf(".DAT") < 0 && SizeOf(".IDX") < 0 && SizeOf(".BLB") < 0; }

  // Declared before the session so that it is destroyed after it; the directory outlives the
  // session that works in it.
  TTempDir dir_;
  TFileSession session_;
};

TEST_F(TableCreatorTest, TopicTableGetsItsThreeFiles) {
  TTableCreator(session_).Create(Settings(), TopicStructure());
  // 127 bytes of header and ten field definitions of 768 bytes: 127 + 7680 = 7807. No record is
  // stored yet.
  EXPECT_EQ(SizeOf(".DAT"), 7807);
  EXPECT_EQ(SizeOf(".IDX"), 4096);
  EXPECT_EQ(SizeOf(".BLB"), 512);

  TDataFile table(session_);
  table.SetFileName(Settings().path);
  table.Open();
  // Still 1 after the index definitions were added, so that second opening did not count as an
  // update of the data file.
  EXPECT_EQ(table.Header().UpdateCounter(), 1u);
  EXPECT_EQ(table.Header().RecordLength(), 306);
  EXPECT_EQ(table.Header().NextRecordNumber(), 1u);
  EXPECT_EQ(table.Header().VersionWordA(), 1);
  EXPECT_EQ(table.FieldDefs()[9].offset, 301);
  const TIndexFile& index = table.IndexFile();
  EXPECT_EQ(index.SecondaryCount(), 1);
  EXPECT_EQ(index.Slot(0).key_length, 5);
  EXPECT_TRUE(index.Slot(0).unique);
  EXPECT_EQ(index.Slot(1).name, "ParentTopic");
  EXPECT_EQ(index.Slot(1).key_length, 14);
  EXPECT_TRUE(index.Slot(1).case_insensitive);
  EXPECT_EQ(index.Slot(1).compression, kCompressNone);
}

TEST_F(TableCreatorTest, TableWithoutBlobFieldsHasNoBlobFile) {
  TTableStructure structure;
  structure.fields = {Field(1, "ID", kTypeInt32)};
  structure.indexes = {IndexSlotDef("", {1}, true, false)};
  TTableCreator(session_).Create(Settings(), structure);
  EXPECT_EQ(SizeOf(".DAT"), 127 + 768);
  EXPECT_EQ(SizeOf(".BLB"), -1);
}

// Every refused creation leaves no file behind.
TEST_F(TableCreatorTest, RefusedDefinitionsCreateNothing) {
  // Each case makes its change to a fresh topic structure, so the expected code can only come from
  // that change.
  struct TCase {
    const char* name;
    int code;
    std::function<void(TTableFileSettings&, TTableStructure&)> change;
  };
  // Some cases rest on the order of the checks. The 34 indexes include copies of one secondary,
  // yet the limit is reported because the count is checked before the definitions. Field number 11
  // is missing because the topic table ends at 10.
  const TCase cases[] = {
      {"shared", kErrNeedsExclusive, [](auto& s, auto&) { s.exclusive = false; }},
      {"read-only", kErrAccessDenied, [](auto& s, auto&) { s.read_only = true; }},
      {"encrypted without password", kErrPassword, [](auto&, auto& t) { t.encrypted = true; }},
      {"password of 16", kErrPassword,
       [](auto&, auto& t) { t.encrypted = true, t.password = std::string(16, 'p'); }},
      {"34 indexes", kErrIndexLimits, [](auto&, auto& t) { t.indexes.resize(34, t.indexes[1]); }},
      {"block size 32", kErrBlobFields, [](auto&, auto& t) { t.blob_block_size = 32; }},
      {"duplicate field name", kErrFieldName, [](auto&, auto& t) { t.fields[1].name = "id"; }},
      {"memo in a key", kErrIndexFieldType, [](auto&, auto& t) { t.indexes[1].field_numbers[1] = 5; }},
      {"key field missing", kErrIndexField, [](auto&, auto& t) { t.indexes[1].field_numbers[1] = 11; }},
      {"unnamed secondary", kErrIndexNameMissing, [](auto&, auto& t) { t.indexes[1].name = ""; }},
      {"secondary named 1st", kErrIndexName, [](auto&, auto& t) { t.indexes[1].name = "1st"; }},
      {"same secondary twice", kErrIndexExists,
       [](auto&, auto& t) { t.indexes.push_back(t.indexes[1]), t.indexes[2].name = "PARENTTOPIC"; }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TTableFileSettings settings = Settings();
    TTableStructure structure = TopicStructure();
    c.change(settings, structure);
    EXPECT_EQ(CodeOf([&] { TTableCreator(session_).Create(settings, structure); }), c.code);
    // Checked after every case, so a file left behind is reported under the case that made it.
    EXPECT_TRUE(NoFiles());
  }
}

TEST_F(TableCreatorTest, FailureAfterTheFilesWereMadeDeletesThemAll) {
  TFaultServices faults(session_.Disk());
  session_.SetDisk(&faults);
  // Set before Create, so the count of writes starts with the new table's first one.
  faults.FailWrite(3, ENOSPC);
  EXPECT_EQ(CodeOf([&] { TTableCreator(session_).Create(Settings(), TopicStructure()); }), kErrUnknownOs);
  // The session must let go of the local fault object before it goes out of scope, and the check
  // below should see the real directory.
  session_.SetDisk(nullptr);
  EXPECT_TRUE(NoFiles());
}

TEST_F(TableCreatorTest, EncryptedTableOpensOnlyWithItsPassword) {
  TTableStructure structure = TopicStructure();
  structure.encrypted = true;
  structure.password = "Secret";
  TTableCreator(session_).Create(Settings(), structure);
  EXPECT_FALSE(session_.Passwords().Contains("Secret")) << "the password was lent for the creation only";
  TDataFile table(session_);
  table.SetFileName(Settings().path);
  // The same table object is opened again below once the password is known, so a refused open must
  // leave it usable.
  EXPECT_EQ(CodeOf([&] { table.Open(); }), kErrPasswordRequired);
  session_.Passwords().Add("Secret");
  table.Open();
  // The same key length as in the plain topic table shows that the encrypted definitions are read
  // back correctly.
  EXPECT_EQ(table.IndexFile().Slot(1).key_length, 14);
}

}  // namespace
}  // namespace kestrel::engine
