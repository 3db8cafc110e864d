#include "schema/tutor_content.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/rtf/rtf_reader.h"
#include "content/zip_errors.h"
#include "content/zipper.h"

namespace kestrel::schema {
namespace {

std::span<const uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::string Text(size_t size) {
  std::string text;
  for (size_t i = 0; i < size; ++i) text += static_cast<char>('a' + i % 23);
  return text;
}

TEST(TutorContentTest, PacksFromAThousandBytesAndReadsEveryFormBack) {
  struct TCase {
    std::string label;
    std::string text;
    bool packed;
  };
  const std::vector<TCase> cases = {
      {"empty", "", false},
      {"999 bytes", Text(999), false},
      {"1000 bytes", Text(1000), true},
      {"long rich text", "{\\rtf1\\ansi " + Text(50000) + "}", true},
      {"short text that looks like a container", std::string(kContainerSignature) + "abc", true},
      {"short text with the first four signature bytes", "PK\x03\x04 plain", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string stored = StoredTutorContent(c.text);
    EXPECT_EQ(IsTutorContainer(Bytes(stored)), c.packed);
    if (!c.packed) {
      EXPECT_EQ(stored, c.text);
    } else if (c.text.size() > 2000) {
      EXPECT_LT(stored.size(), c.text.size() / 10);
    }
    EXPECT_EQ(TutorText(Bytes(stored)), c.text);
  }
}

TEST(TutorContentTest, ADamagedContainerRaisesTheContainersErrorAndABadMemberGivesNoText) {
  const std::string cut = std::string(kContainerSignature) + "not really a container";
  EXPECT_THROW(TutorText(Bytes(cut)), content::EZipError);

  // The CRC-32 is recorded in the local header (offset 14) and in the
  // central directory entry (offset 16); both are changed, the data is not.
  std::string stored = StoredTutorContent(Text(4000));
  ASSERT_TRUE(IsTutorContainer(Bytes(stored)));
  const size_t central = stored.find("PK\x01\x02");
  ASSERT_NE(central, std::string::npos);
  stored[14] = static_cast<char>(stored[14] ^ 1);
  stored[central + 16] = static_cast<char>(stored[central + 16] ^ 1);
  EXPECT_EQ(TutorText(Bytes(stored)), std::nullopt);
}

// A container whose member inflates beyond what the page reader takes is
// damaged, also when its headers claim 4 GB: reading it stops there.
TEST(TutorContentTest, AContainerUnpackingBeyondThePageReadersLimitIsDamaged) {
  const std::string at_limit(content::rtf::kMaxStreamBytes, 'b');
  EXPECT_EQ(TutorText(Bytes(StoredTutorContent(at_limit)))->size(), at_limit.size());

  std::string bomb = StoredTutorContent(std::string(content::rtf::kMaxStreamBytes + 1, 'b'));
  EXPECT_THROW(TutorText(Bytes(bomb)), content::EZipError);
  const size_t central = bomb.find("PK\x01\x02");
  ASSERT_NE(central, std::string::npos);
  for (const size_t at : {size_t{22}, central + 24}) bomb.replace(at, 4, "\xFF\xFF\xFF\xFF");
  EXPECT_THROW(TutorText(Bytes(bomb)), content::EZipError);
}

// One reader for many values, as the search reads every record: each value
// gives what TutorText gives, whatever the values before it left behind.
TEST(TutorContentTest, AReaderOfManyValuesGivesWhatTutorTextGivesForEach) {
  std::string bad_crc = StoredTutorContent(Text(3000));
  const size_t central = bad_crc.find("PK\x01\x02");
  ASSERT_NE(central, std::string::npos);
  bad_crc[central + 16] = static_cast<char>(bad_crc[central + 16] ^ 1);
  const std::vector<std::string> values = {
      StoredTutorContent(Text(5000)),
      "short plain text",
      StoredTutorContent(Text(1200)),
      bad_crc,
      "",
      StoredTutorContent(std::string(kContainerSignature) + "abc"),
      StoredTutorContent(Text(4000)),
  };
  TTutorTextReader reader;
  for (int round = 0; round < 2; ++round) {
    for (const std::string& value : values) {
      SCOPED_TRACE(value.substr(0, 20));
      const std::optional<std::string_view> text = reader.Read(Bytes(value));
      const std::optional<std::string> expected = TutorText(Bytes(value));
      ASSERT_EQ(text.has_value(), expected.has_value());
      if (text) {
        EXPECT_EQ(*text, *expected);
      }
    }
  }
  const std::string cut = std::string(kContainerSignature) + "not really a container";
  EXPECT_THROW(reader.Read(Bytes(cut)), content::EZipError);
  EXPECT_EQ(reader.Read(Bytes(values[0])), Text(5000));
}

// The window's zipper is shared by every load and store of the page: each
// call must leave it closed, report through its events, and not be stopped
// by a name or level a caller left behind.
TEST(TutorContentTest, ASharedZipperReportsProgressAndIsClosedAfterEveryCall) {
  content::TZipper zipper;
  std::vector<int> percents;
  int ends = 0;
  zipper.OnFilePercentDone = [&](int percent) { percents.push_back(percent); };
  zipper.OnEndZip = [&](const std::string&, int64_t, int64_t, int64_t) { ++ends; };
  zipper.OnEndUnZip = [&](int, const std::string&) { ++ends; };
  zipper.SetZipName("left.zip");
  zipper.SetPackLevel(0);

  const std::string text = Text(5000);
  const std::string stored = StoredTutorContent(text, zipper);
  EXPECT_FALSE(zipper.IsOpen());
  EXPECT_EQ(zipper.PackLevel(), kTutorPackLevel);
  EXPECT_EQ(stored.substr(0, 10), std::string("PK\x03\x04\x14\x00\x00\x00\x08\x00", 10));
  ASSERT_FALSE(percents.empty());
  EXPECT_EQ(percents.back(), 100);
  EXPECT_EQ(ends, 1);

  percents.clear();
  EXPECT_EQ(TutorText(Bytes(stored), zipper), text);
  EXPECT_FALSE(zipper.IsOpen());
  EXPECT_EQ(percents.back(), 100);
  EXPECT_EQ(ends, 2);

  // A compressed size past the end of the archive: the error that leaves a
  // zipper open by itself.
  std::string cut = stored;
  const size_t central = cut.find("PK\x01\x02");
  ASSERT_NE(central, std::string::npos);
  cut[central + 22] = '\x7f';
  EXPECT_THROW(TutorText(Bytes(cut), zipper), content::EFatalUnzipError);
  EXPECT_FALSE(zipper.IsOpen());
  EXPECT_EQ(ends, 2);
}

}  // namespace
}  // namespace kestrel::schema
