#include "engine/index/index_file.h"

#include <gtest/gtest.h>

#include "base/coding.h"
#include "engine/access/file_session.h"
#include "engine/errors/error_codes.h"
#include "engine/format/scrambler.h"
#include "engine/testing/error_code.h"
#include "engine/testing/topic_table_fixture.h"

namespace kestrel::engine {
namespace {

using testing::CodeOf;
using testing::MessageOf;
using testing::ReadFile;
using testing::TopicFields;
using testing::WriteFile;
using Bytes = std::vector<uint8_t>;

constexpr const char* kPath = "TOPICS.IDX";

class IndexFileTest : public ::testing::Test {
 protected:
  void Configure(TIndexFile& file, bool encrypted = false) {
    file.SetFileName("TOPICS");
    file.SetInMemory(true);
    file.SetExclusive(true);
    file.SetEncrypted(encrypted);
    file.SetTable(&fields_, 0, nullptr);
  }
  void Create(bool encrypted = false) {
    Configure(file_, encrypted);
    file_.CreateFile();
  }
  // Writes `header` as the whole file and opens it.
  int OpenWith(const TIndexHeader& header, bool encrypted = false, size_t pages = 0) {
    Bytes bytes(kIndexHeaderSize);
    header.Encode(bytes.data(), false);
    if (encrypted) Scramble(bytes.data(), bytes.size(), kDataSeeds);
    bytes.resize(kIndexHeaderSize + pages * kIndexPageSize);
    return OpenBytes(bytes, encrypted);
  }
  int OpenBytes(const Bytes& bytes, bool encrypted = false) {
    WriteFile(session_, kPath, true, bytes);
    Configure(file_, encrypted);
    return CodeOf([&] { file_.OpenFile(); });
  }
  Bytes Disk() {
    file_.CloseFile();
    return ReadFile(session_, kPath, true);
  }

  TFileSession session_;
  std::vector<TFieldDef> fields_ = TopicFields();
  TIndexFile file_{session_};
};

TEST_F(IndexFileTest, CreateWritesANewHeaderOfExactly4096Bytes) {
  Create();
  const Bytes bytes = Disk();
  ASSERT_EQ(bytes.size(), 4096u);
  EXPECT_EQ(bytes[8], 3);
  EXPECT_EQ(base::GetLE32(&bytes[9]), 4096u);
  EXPECT_EQ(bytes[13], 0);
  EXPECT_EQ(bytes[14 + 31 * 120], 11);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[14 + 31 * 120 + 1]), 11), "Sys Deleted");
  EXPECT_EQ(base::GetLE16(&bytes[14 + 31 * 120 + 31]), 5);
  EXPECT_EQ(base::GetLE32(&bytes[3974]), 0u);
  EXPECT_EQ(bytes[3979], 1) << "a new header is written because it changed";
}

TEST_F(IndexFileTest, ChangedByteSaysWhyTheHeaderWasWrittenAndTheCounterMoves) {
  Create();
  const uint32_t created = file_.UpdateCounter();
  file_.WriteHeader(false);
  EXPECT_EQ(file_.ReadUpdateCounter(), created) << "nothing changed, nothing forced";
  file_.WriteHeader(true);
  EXPECT_EQ(file_.ReadUpdateCounter(), created + 1);
  Bytes forced = Disk();
  EXPECT_EQ(forced[3979], 0);

  ASSERT_EQ(OpenBytes(forced), 0);
  file_.IncrementRecordCount();
  file_.WriteHeader(false);
  const Bytes changed = Disk();
  EXPECT_EQ(changed[3979], 1);
  EXPECT_EQ(base::GetLE32(&changed[0]), created + 2);
  EXPECT_EQ(base::GetLE32(&changed[3974]), 1u);
  ASSERT_EQ(OpenBytes(changed), 0);
  EXPECT_FALSE(file_.HeaderChanged()) << "the byte is ignored on reading";
}

TEST_F(IndexFileTest, OpenRefusesAnotherVersionAndDamagedHeaders) {
  TIndexHeader wrong_key = TIndexHeader::New();
  wrong_key.slots[0].field_count = 1;
  wrong_key.slots[0].field_numbers[0] = 1;
  wrong_key.slots[0].key_length = 6;  // ID keys are 5 bytes
  TIndexHeader blob_key = wrong_key;
  blob_key.slots[0].field_numbers[0] = 5;
  blob_key.slots[0].key_length = 5;
  Bytes version2(kIndexHeaderSize);
  TIndexHeader::New().Encode(version2.data(), false);
  version2[8] = 2;
  version2[13] = 200;  // a version-2 file may say anything
  Bytes short_file(100, 0);

  EXPECT_EQ(OpenBytes(version2), kErrVersion);
  EXPECT_FALSE(file_.IsOpen());
  EXPECT_EQ(OpenBytes(short_file), kErrHeaderAccess);
  EXPECT_EQ(OpenWith(wrong_key), kErrHeaderCorrupt);
  EXPECT_EQ(OpenWith(blob_key), kErrHeaderCorrupt);
  EXPECT_FALSE(file_.IsOpen());
}

TEST_F(IndexFileTest, EncryptedHeaderIsOneRunAndEachPageItsOwn) {
  Create(true);
  const uint32_t first = file_.TakeNewPage();
  const uint32_t second = file_.TakeNewPage();
  ASSERT_EQ(first, 4096u);
  ASSERT_EQ(second, 8192u);
  Bytes pages(2 * kIndexPageSize);
  for (size_t i = 0; i < pages.size(); ++i) pages[i] = static_cast<uint8_t>(i * 7);
  file_.WritePages(first, pages.data(), 2);
  file_.WriteHeader(false);
  Bytes read_back(pages.size());
  file_.ReadPages(first, read_back.data(), 2);
  EXPECT_EQ(read_back, pages);

  Bytes disk = Disk();
  ASSERT_EQ(disk.size(), 3 * kIndexPageSize);
  for (int run = 0; run < 3; ++run) Scramble(disk.data() + run * kIndexPageSize, kIndexPageSize, kDataSeeds);
  EXPECT_EQ(Bytes(disk.begin() + kIndexPageSize, disk.end()), pages);
  EXPECT_EQ(disk[8], 3);
  EXPECT_EQ(base::GetLE32(&disk[9]), 3 * kIndexPageSize);
  ASSERT_EQ(OpenBytes(ReadFile(session_, kPath, true), true), 0);
  EXPECT_EQ(file_.Header().end_offset, 3 * kIndexPageSize);
}

TEST_F(IndexFileTest, NewPagesGrowTheFileUntilTheEndOffsetPassesTwoBillion) {
  TIndexHeader header = TIndexHeader::New();
  header.end_offset = 488281 * kIndexPageSize;  // 1,999,998,976
  ASSERT_EQ(OpenWith(header), 0);
  EXPECT_EQ(file_.TakeNewPage(), 488281u * kIndexPageSize);
  EXPECT_TRUE(file_.HeaderChanged());
  EXPECT_EQ(file_.Header().end_offset, 488282u * kIndexPageSize);
  const std::string message = MessageOf([&] { file_.TakeNewPage(); });
  EXPECT_NE(message.find("9479"), std::string::npos);
  EXPECT_NE(message.find("is full"), std::string::npos);
  EXPECT_EQ(file_.Header().end_offset, 488282u * kIndexPageSize);
}

TEST_F(IndexFileTest, PageOffsetsFromTheFileAreChecked) {
  TIndexHeader header = TIndexHeader::New();
  header.end_offset = 3 * kIndexPageSize;
  ASSERT_EQ(OpenWith(header, false, 1), 0) << "the file holds one of its two pages";
  struct TCase {
    uint32_t offset;
    size_t count;
    int code;
  };
  const TCase cases[] = {
      {4096, 1, 0},
      {0, 1, kErrIndexBuffers},
      {4095, 1, kErrIndexBuffers},
      {6000, 1, kErrIndexBuffers},
      {12288, 1, kErrIndexBuffers},
      {8192, 2, kErrIndexBuffers},
      {8192, 1, kErrIndexBuffers},  // below the end offset, but the file lost it
  };
  Bytes pages(2 * kIndexPageSize);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.offset);
    EXPECT_EQ(CodeOf([&] { file_.ReadPages(c.offset, pages.data(), c.count); }), c.code);
    if (c.offset != 8192 || c.count != 1) {
      EXPECT_EQ(CodeOf([&] { file_.WritePages(c.offset, pages.data(), c.count); }), c.code);
    }
  }
}

TEST_F(IndexFileTest, ErrorsNameTheIndex) {
  Create();
  TIndexSlot def;
  def.name = "ParentTopic";
  def.field_count = 1;
  def.field_numbers[0] = 2;
  file_.AddSecondaryDefinition(def);
  EXPECT_NE(MessageOf([&] { file_.Fail(kErrDuplicateKey, 0); }).find("index Primary of data file TOPICS.IDX"),
            std::string::npos);
  EXPECT_NE(MessageOf([&] { file_.Fail(kErrKeyNotFound, 1); }).find("index ParentTopic of"),
            std::string::npos);
  EXPECT_NE(MessageOf([&] { file_.Fail(kErrKeyNotFound, 31); }).find("index Sys Deleted of"),
            std::string::npos);
}

TEST_F(IndexFileTest, SelectByNameIgnoresCaseAndFallsBackToThePrimary) {
  Create();
  TIndexSlot primary;
  primary.field_count = 1;
  primary.field_numbers[0] = 1;
  file_.AddPrimaryDefinition(primary);
  TIndexSlot def;
  def.name = "ParentTopic";
  def.field_count = 1;
  def.field_numbers[0] = 2;
  file_.AddSecondaryDefinition(def);

  file_.SelectIndexByName("PARENTtopic");
  EXPECT_EQ(file_.SelectedIndex(), 1);
  file_.SelectIndexByName("");
  EXPECT_EQ(file_.SelectedIndex(), 0);
  file_.SelectIndex(1);
  const std::string message = MessageOf([&] { file_.SelectIndexByName("Nope"); });
  EXPECT_NE(message.find("10022 Invalid secondary index name Nope"), std::string::npos) << message;
  EXPECT_EQ(file_.SelectedIndex(), 0);
  EXPECT_EQ(CodeOf([&] { file_.SelectIndex(2); }), kErrIndexName);
  EXPECT_EQ(file_.SelectedIndex(), 0);
  file_.SelectIndex(kSysDeletedSlot);
  EXPECT_EQ(file_.SelectedIndex(), kSysDeletedSlot);
}

TEST_F(IndexFileTest, EmptyCutsTheFileAndForgetsEveryPage) {
  Create();
  int drops = 0;
  file_.SetTreeHooks({[&] { ++drops; }, nullptr, nullptr});
  for (int i = 0; i < 3; ++i) file_.TakeNewPage();
  file_.MutableSlot(0).root = 4096;
  file_.MutableSlot(31).free_head = 8192;
  file_.MutableSlot(7).free_head = 12288;  // a removed index's list beyond the last one
  file_.IncrementRecordCount();
  file_.Empty();
  EXPECT_EQ(drops, 1);
  for (const TIndexSlot& slot : file_.Header().slots) {
    EXPECT_EQ(slot.root, 0u);
    EXPECT_EQ(slot.free_head, 0u);
  }
  EXPECT_EQ(file_.RecordCount(), 0u);
  EXPECT_EQ(file_.Header().end_offset, 4096u);
  EXPECT_EQ(CodeOf([&] { file_.DecrementRecordCount(); }), kErrHeaderCorrupt);
  file_.WriteHeader(false);
  EXPECT_EQ(Disk().size(), 4096u);
}

TEST_F(IndexFileTest, PageReadsRunTheChangeCheck) {
  Create();
  EXPECT_FALSE(file_.BeforePageRead());
  int checks = 0;
  file_.SetChangeCheck([&] { return ++checks == 2; });
  EXPECT_FALSE(file_.BeforePageRead());
  EXPECT_TRUE(file_.BeforePageRead());
}

TEST_F(IndexFileTest, LocaleTablesOrderTheirIndexesByPartsButSysDeletedByBytes) {
  std::array<uint8_t, 256> collation;
  std::iota(collation.begin(), collation.end(), 0);
  Create();
  TIndexSlot primary;
  primary.field_count = 1;
  primary.field_numbers[0] = 3;
  primary.descending = true;
  file_.AddPrimaryDefinition(primary);
  EXPECT_EQ(file_.KeyOrder(0).KeyLength(), 252);
  file_.SetTable(&fields_, 0x0409, &collation);
  Bytes a(252, 0);
  Bytes b(252, 0);
  a[0] = b[0] = 1;
  a[1] = 'A';
  b[1] = 'B';
  EXPECT_GT(file_.KeyOrder(0).Compare(a.data(), b.data()), 0) << "descending";
  const uint8_t live[5] = {0, 0x80, 0, 0, 1};
  const uint8_t deleted[5] = {1, 0x80, 0, 0, 0};
  EXPECT_LT(file_.KeyOrder(kSysDeletedSlot).Compare(live, deleted), 0);
}

}  // namespace
}  // namespace kestrel::engine
