// Memo streams and the memo accessors of the table object.
#include "engine/blob_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/memory_stream.h"
#include "engine/EngineTable.h"
#include "engine/errors/database_error.h"
#include "engine/testing/engine_table_fixture.h"
#include "engine/testing/temp_dir.h"

namespace kestrel::engine {
namespace {

// Works from any starting position: the string is sized from Size, the stream rewound, and the
// string then cut to the count Read returned, so a short read shows as shorter text and not as
// trailing zero bytes.
std::string ReadAll(base::TStream& stream) {
  std::string text(static_cast<size_t>(stream.Size()), '\0');
  stream.SetPosition(0);
  text.resize(stream.Read(text.data(), text.size()));
  return text;
}

// The fixture posts one record whose Notes holds ten digits, each equal to its own index, so a cut
// position can be read straight off the text that is left.
class BlobStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::CreateTopicTable(table_, dir_.Path(), "Memo.DAT");
    table_.Open();
    testing::AddTopic(table_, 1, 0, 0);
    table_.Edit();
    table_.FieldByName("Notes").SetAsString("0123456789");
    table_.Post();
  }
  std::string Notes() { return table_.FieldByName("Notes").AsString(); }

  testing::TTempDir dir_;
  TFileSession session_;
  TEngineTable table_{session_};
};

TEST_F(BlobStreamTest, ModesReadWriteAndTruncateAtThePosition) {
  TField& notes = table_.FieldByName("Notes");
  EXPECT_EQ(ReadAll(*table_.CreateBlobStream(notes, kBlobRead)), "0123456789");

  table_.Edit();
  {
    // The braces matter: the destructor reports the change, so Modified is checked after it.
    // Cutting at 4 leaves "0123", the end is then 4, and "ab" makes six bytes.
    auto stream = table_.CreateBlobStream(notes, kBlobReadWrite);
    EXPECT_EQ(stream->Size(), 10);
    stream->SetPosition(4);
    stream->Truncate();
    stream->Seek(0, base::TSeekOrigin::End);
    stream->Write("ab", 2);
  }
  EXPECT_TRUE(table_.Modified());
  EXPECT_EQ(Notes(), "0123ab");
  table_.Post();
  EXPECT_EQ(Notes(), "0123ab");

  table_.Edit();
  {
    auto stream = table_.CreateBlobStream(notes, kBlobWrite);
    EXPECT_EQ(stream->Size(), 0) << "a write stream starts empty";
    stream->Write("new", 3);
  }
  table_.Post();
  EXPECT_EQ(Notes(), "new");

  // Cutting at 0 empties the memo: null again, Value still text.
  table_.Edit();
  {
    auto stream = table_.CreateBlobStream(notes, kBlobReadWrite);
    stream->SetPosition(0);
    stream->Truncate();
  }
  table_.Post();
  EXPECT_TRUE(notes.IsNull());
  EXPECT_EQ(notes.Value(), TValue::Text(""));

  EXPECT_THROW(table_.CreateBlobStream(notes, kBlobRead)->Write("x", 1), EDatabaseError);
  table_.Edit();
  auto stream = table_.CreateBlobStream(notes, kBlobWrite);
  table_.Cancel();
  EXPECT_THROW(stream->Write("x", 1), EDatabaseError) << "the table dropped the stream's blob";
}

TEST_F(BlobStreamTest, ClosingAStreamThatWroteReportsTheField) {
  struct TView : TTableView {
    void FieldChanged(TField& field) override { changed += field.Name() + ";"; }
    std::string changed;
  } view;
  table_.AttachView(&view);
  table_.Edit();
  table_.CreateBlobStream(table_.FieldByName("Code"), kBlobReadWrite).reset();
  EXPECT_EQ(view.changed, "") << "nothing written";
  EXPECT_FALSE(table_.Modified());
  // The temporary stream dies at the end of this statement, so its report has reached the view
  // before the next line runs.
  table_.CreateBlobStream(table_.FieldByName("Code"), kBlobReadWrite)->Write("x", 1);
  EXPECT_EQ(view.changed, "Code;");
  EXPECT_TRUE(table_.Modified());
  table_.Cancel();
  // The view is a local and the table a fixture member that outlives it, so the view has to be
  // detached before the test body ends.
  table_.DetachView(&view);
  EXPECT_TRUE(table_.FieldByName("Code").IsNull()) << "Cancel dropped the write";
}

TEST_F(BlobStreamTest, LoadAndSaveRoundTripOfAHundredKilobytes) {
  std::vector<uint8_t> bytes(100 * 1024);
  // i * 7 alone repeats every 256 bytes; i / 251 breaks that, so byte 0 is 0 and byte 256 is 1.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  base::TMemoryStream source(bytes);
  source.SetPosition(500);  // LoadFromStream reads from the beginning
  table_.Edit();
  table_.FieldByName("Content").LoadFromStream(source);
  table_.Post();
  // Close drops the table's open blobs, so the value saved below has to come from the stored
  // table.
  table_.Close();
  table_.Open();
  base::TMemoryStream target;
  target.Write("head", 4);
  table_.FieldByName("Content").SaveToStream(target);
  ASSERT_EQ(target.Size(), static_cast<int64_t>(bytes.size() + 4));
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), target.Bytes().begin() + 4));
  // The first byte is 0, so the expected string needs its explicit length of 5.
  EXPECT_EQ(table_.FieldByName("Content").AsString().substr(0, 5),
            std::string(reinterpret_cast<const char*>(bytes.data()), 5));
}

}  // namespace
}  // namespace kestrel::engine
