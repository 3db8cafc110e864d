/*
 * The tests build the bytes of a topic table, write them to TOPICS.DAT in the session and open
 * them through TDataFile. A layout test first pins down the byte positions, and the damage cases
 * then patch single positions in that same image and expect a particular error code. OpenWith
 * writes its table again on every call, so no case sees what an earlier one left behind. The
 * remaining tests drive one TDataFile through open, change and close, then look at the bytes, the
 * error code or the session's last error.
 */
#include "engine/data/data_file.h"

#include <gtest/gtest.h>

#include <cstring>

#include "base/coding.h"
#include "engine/access/file_session.h"
#include "engine/access/table_file_name.h"
#include "engine/errors/engine_error.h"
#include "engine/os/forwarding_services.h"
#include "engine/testing/topic_table_fixture.h"

namespace kestrel::engine {
namespace {

using testing::TopicDataFile;
using testing::TopicFields;
using testing::WriteTopicTable;

constexpr const char* kBase = "TOPICS";

// Turns the exception of a failed open into its code, with 0 for success, so tests can compare a
// single number. Exceptions of other types pass through and fail the test.
int OpenCode(TDataFile& file) {
  try {
    file.Open();
  } catch (const EEngineError& error) {
    return error.Code();
  }
  return 0;
}

class DataFileTest : public ::testing::Test {
 protected:
  static void Configure(TDataFile& file) {
    file.SetInMemory(true);
    file.SetExclusive(true);
    // The ".db" is deliberate: the table is written under the bare base name, so the open succeeds
    // only because the extension is replaced and TOPICS.DAT is found.
    file.SetFileName(std::string(kBase) + ".db");
  }
  int OpenWith(const std::vector<uint8_t>& data, bool restructure = false) {
    WriteTopicTable(session_, kBase, true, data);
    TDataFile file(session_);
    file.SetInMemory(true);
    file.SetExclusive(true);
    file.SetFileName(kBase);
    file.SetRestructureMode(restructure);
    const int code = OpenCode(file);
    // Success and the open state must agree both ways: a refused table may leave neither the data
    // file nor its index file open.
    EXPECT_EQ(file.IsOpen(), code == 0) << "a failed open closes the file again";
    EXPECT_EQ(file.IndexFile().IsOpen(), code == 0);
    return code;
  }
  TFileSession session_;
};

// Covers trimming of outer blanks, a dot in a directory name that must not count as an extension,
// both kinds of separator, and a trailing dot that is replaced, not doubled.
TEST(TableFileNameTest, ReplacesTheExtensionAfterTheLastSeparator) {
  EXPECT_EQ(TableFileName("  kb/Topics.db  ", kDataExtension), "kb/Topics.DAT");
  EXPECT_EQ(TableFileName("kb.d/Topics", kIndexExtension), "kb.d/Topics.IDX");
  EXPECT_EQ(TableFileName("kb.d\\Topics", kBlobExtension), "kb.d\\Topics.BLB");
  EXPECT_EQ(TableFileName("Topics.", kDataExtension), "Topics.DAT");
  EXPECT_EQ(TableDirectory("kb"), "kb/");
  EXPECT_EQ(TableDirectory("kb/"), "kb/");
  EXPECT_EQ(TableDirectory(""), "");
}

// The empty topic table, byte for byte where it matters.
TEST(DataFileLayoutTest, EmptyTopicTable) {
  const std::vector<TFieldDef> defs = TopicFields();
  // Each field takes one leading byte plus its stored length. Topic starts at 19 and stores 251
  // bytes, so the next field starts at 19 + 1 + 251 = 271.
  const uint16_t offsets[] = {9, 14, 19, 271, 276, 281, 286, 291, 296, 301};
  for (size_t i = 0; i < defs.size(); ++i) EXPECT_EQ(defs[i].offset, offsets[i]) << defs[i].name;
  std::vector<TFieldDef> copy = defs;
  // The last field starts at 301 and takes 5 bytes, which gives the record length of 306.
  EXPECT_EQ(ComputeRecordLayout(copy), 306u);

  const std::vector<uint8_t> bytes = TopicDataFile();
  // 127 header bytes plus 10 definitions of 768 bytes each make 7807; with no records the file
  // ends there, and record 1 would start at that offset.
  ASSERT_EQ(bytes.size(), 7807u);
  const uint8_t* h = bytes.data();
  EXPECT_EQ(base::GetLE32(h + 0x00), 0u);
  EXPECT_EQ(base::GetLE32(h + 0x04), 512u);
  EXPECT_EQ(h[0x08], 3);
  EXPECT_EQ(base::GetLE32(h + 0x09), 0u);
  EXPECT_EQ(base::GetLE32(h + 0x0D), 1u);
  EXPECT_EQ(base::GetLE16(h + 0x15), 306);
  EXPECT_EQ(base::GetLE16(h + 0x17), 10);
  EXPECT_EQ(base::GetLE16(h + 0x19), 4);
  EXPECT_EQ(base::GetLE16(h + 0x6B), 1);
  // Topic's definition: number, name, type, size, stored length, offset.
  const uint8_t* topic = h + 127 + 2 * 768;
  EXPECT_EQ(base::GetLE16(topic + 0), 3);
  // The name is stored with a length byte in front, hence the six bytes compared for a name of
  // five letters.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(topic + 2), 6), std::string("\x05Topic", 6));
  EXPECT_EQ(topic[84], kTypeString);
  EXPECT_EQ(topic[86], 250);
  EXPECT_EQ(topic[88], 251);
  EXPECT_EQ(base::GetLE16(topic + 90), 19);
  const uint8_t* content = h + 127 + 4 * 768;
  EXPECT_EQ(content[84], kTypeBlob);
  EXPECT_EQ(content[85], kSubtypeMemo);
  EXPECT_EQ(base::GetLE16(content + 90), 276);

  std::vector<TFieldDef> decoded;
  // Decoding the same bytes must give back the names and offsets, which ties the reader to the
  // layout checked by hand above.
  ASSERT_TRUE(DecodeFieldDefs(h + 127, 10, false, &decoded));
  EXPECT_EQ(decoded[2].name, "Topic");
  EXPECT_EQ(decoded[9].offset, 301);
}

TEST_F(DataFileTest, OpensTheEmptyTopicTable) { EXPECT_EQ(OpenWith(TopicDataFile()), 0); }

struct TCorruption {
  const char* name;
  void (*damage)(std::vector<uint8_t>&);
  int code;
};

TEST_F(DataFileTest, OpenRefusesDamagedFiles) {
  // Positions follow the layout test: definition n starts at 127 + (n - 1) * 768, so 127 + 768 +
  // 90 is the offset word of field 2. Adding 306 bytes keeps whole records but contradicts the
  // header's count of 0, while 307 also breaks the record grid. The cut to 1000 bytes leaves a
  // full header but incomplete definitions; the cut to 100 does not even leave the header.
  const TCorruption cases[] = {
      {"format version 2", [](std::vector<uint8_t>& b) { b[0x08] = 2; }, 12035},
      {"one byte beyond whole records", [](std::vector<uint8_t>& b) { b.resize(b.size() + 306 + 1); }, 8961},
      {"a record the header does not count", [](std::vector<uint8_t>& b) { b.resize(b.size() + 306); }, 8961},
      {"Parent's offset 15", [](std::vector<uint8_t>& b) { base::PutLE16(&b[127 + 768 + 90], 15); }, 8961},
      {"field 2 numbered 7", [](std::vector<uint8_t>& b) { base::PutLE16(&b[127 + 768], 7); }, 8961},
      {"record length off by one", [](std::vector<uint8_t>& b) { base::PutLE16(&b[0x15], 307); }, 8961},
      {"stored length unlike the type", [](std::vector<uint8_t>& b) { b[127 + 88] = 200; }, 8961},
      {"blob field count off", [](std::vector<uint8_t>& b) { base::PutLE16(&b[0x19], 3); }, 8961},
      {"name length byte beyond its room", [](std::vector<uint8_t>& b) { b[127 + 2] = 31; }, 8961},
      {"no field count", [](std::vector<uint8_t>& b) { base::PutLE16(&b[0x17], 0); }, 8961},
      {"shorter than the definitions", [](std::vector<uint8_t>& b) { b.resize(1000); }, 8961},
      {"shorter than the header", [](std::vector<uint8_t>& b) { b.resize(100); }, 8961},
      {"a language without a locale", [](std::vector<uint8_t>& b) { base::PutLE16(&b[0x67], 0x7F7F); },
       15878},
  };
  for (const TCorruption& c : cases) {
    // A fresh image per case, so exactly one kind of damage is present at each open.
    std::vector<uint8_t> bytes = TopicDataFile();
    c.damage(bytes);
    EXPECT_EQ(OpenWith(bytes), c.code) << c.name;
  }
}

TEST_F(DataFileTest, RestructureModeAcceptsOtherFieldNumbers) {
  std::vector<uint8_t> bytes = TopicDataFile();
  // The same patch gives 8961 in the damage table; only restructure mode makes it acceptable.
  base::PutLE16(&bytes[127 + 768], 7);
  EXPECT_EQ(OpenWith(bytes, true), 0);
}

TEST_F(DataFileTest, ExclusiveCloseWritesTheHeaderOnlyWhenChanged) {
  WriteTopicTable(session_, kBase, true, TopicDataFile());
  {
    TDataFile file(session_);
    Configure(file);
    file.Open();
    file.Close();
  }
  // Opening and closing without a change must leave the file identical, including the counter at
  // 0x00 that a header write raises.
  EXPECT_EQ(testing::ReadFile(session_, "TOPICS.DAT", true), TopicDataFile());
  {
    TDataFile file(session_);
    Configure(file);
    file.Open();
    // One header change is enough to make the close write: the counter at 0x00 goes from 0 to 1
    // and the new id lands at 0x11.
    file.MutableHeader().SetLastUniqueId(41);
    file.Close();
  }
  const std::vector<uint8_t> after = testing::ReadFile(session_, "TOPICS.DAT", true);
  EXPECT_EQ(base::GetLE32(&after[0x00]), 1u);
  EXPECT_EQ(base::GetLE32(&after[0x11]), 41u);
  EXPECT_EQ(after[0x71], 1) << "the header had unsaved changes when written";
}

TEST_F(DataFileTest, SettingsAreRefusedWhileOpen) {
  WriteTopicTable(session_, kBase, true, TopicDataFile());
  TDataFile file(session_);
  Configure(file);
  file.Open();
  // The unary plus turns each lambda into a plain function pointer. Without it the four lambdas
  // have four different types and the braced list has no common element type.
  for (auto change :
       {+[](TDataFile& f) { f.SetLockRetryCount(3); }, +[](TDataFile& f) { f.SetLockWaitTime(3); },
        +[](TDataFile& f) { f.SetStrictChangeDetection(true); },
        +[](TDataFile& f) { f.SetForceBufferFlush(true); }}) {
    try {
      change(file);
      // Records the failure without leaving the test, so the remaining setters are still tried.
      ADD_FAILURE() << "no error";
    } catch (const EEngineError& error) {
      EXPECT_EQ(error.Code(), 10031);
    }
  }
}

// An encrypted table: the password is stored scrambled and opens only when
// it is in the session's list, asking the request while it is missing.
TEST_F(DataFileTest, EncryptedTableNeedsItsPassword) {
  const std::vector<uint8_t> bytes = TopicDataFile({.encrypted = true, .password = "Secret"});
  EXPECT_EQ(bytes[0x57], 6);
  uint8_t stored[6];
  std::memcpy(stored, &bytes[0x58], 6);
  EXPECT_NE(std::string(reinterpret_cast<char*>(stored), 6), "Secret");
  // Scrambling a second time with the same seeds restores the text, so one routine serves both
  // directions.
  Scramble(stored, 6, kHeaderSeeds);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(stored), 6), "Secret");
  EXPECT_NE(bytes[127 + 2], 2) << "the definitions are scrambled too";

  WriteTopicTable(session_, kBase, true, bytes, true);
  TDataFile file(session_);
  Configure(file);
  int asked = 0;
  // Answers yes once without adding a password, then no. The open has to ask again after the empty
  // yes and give up at the no, which makes two calls.
  file.SetPasswordRequest([&] { return ++asked == 1 ? true : false; });
  EXPECT_EQ(OpenCode(file), 10498);
  EXPECT_EQ(asked, 2) << "a yes without a new password asks again";

  // Replaces the first request on the same object, which also shows that a refused open leaves the
  // file ready for another try.
  file.SetPasswordRequest([&] {
    session_.Passwords().Add("Secret");
    return true;
  });
  ASSERT_EQ(OpenCode(file), 0);
  EXPECT_EQ(file.Header().Password(), "Secret");
  EXPECT_EQ(file.FieldDefs()[2].name, "Topic");
}

TEST_F(DataFileTest, CheckFieldDefsRaisesWithTheFieldAndTheFileName) {
  TDataFile file(session_);
  Configure(file);
  std::vector<TFieldDef> defs = TopicFields();
  // Field 4 now differs from field 3, "Topic", only in case, so the check must treat names as
  // equal regardless of case.
  defs[3].name = "topic";
  try {
    file.CheckFieldDefs(defs, 512);
    FAIL() << "no error";
  } catch (const EEngineError& error) {
    EXPECT_EQ(error.Code(), 10038);
    EXPECT_EQ(session_.LastError().field, "topic");
    // The file is never opened here; the name in the error comes from the settings alone.
    EXPECT_EQ(session_.LastError().file, "TOPICS.DAT");
  }
}

}  // namespace
}  // namespace kestrel::engine
