// Packing: the bytes of the container, the choice of method, flags and
// attributes, time stamps, events and misuse.
#include "content/zipper.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "content/testing/rtf_sample.h"
#include "content/zipper_test_support.h"

namespace kestrel::content {
namespace {

using testing::FixedClock;
using testing::LayoutOf;
using testing::LocalTime;
using testing::Pack;
using testing::RandomBytes;
using testing::RtfSample;
using testing::TBytes;
using testing::U16;
using testing::U32;
using testing::Unpack;

// Computes the expected checksum with zlib directly, so it does not depend on what the container
// records. The inner call yields the starting value.
uint32_t CrcOf(const TBytes& data) {
  return static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), data.data(), static_cast<uInt>(data.size())));
}

// Unpacks the member without TZipper. The negative window size tells zlib to expect bare Deflate
// data with no zlib header or checksum, as ZIP members hold it. Z_FINISH demands that one call
// reach the end of the stream. The buffer has one byte to spare, so output that is one byte too
// long changes the returned size instead of being cut to fit.
TBytes RawInflate(const uint8_t* data, size_t size, size_t expected) {
  TBytes out(expected + 1);
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
  // zlib declares the input pointer as non-const but does not write through it.
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

TEST(ZipperPackTest, FewKilobytesOfTextGiveTheDocumentedContainer) {
  const TBytes text = RtfSample(5000);
  const TBytes zip = Pack(text);
  const testing::TLayout at = LayoutOf(zip);
  const uint32_t compressed = U32(zip, 18);
  // DOS time packs hours, minutes and half seconds as 5, 6 and 5 bits, so 13:45:32 is 26624 + 1440
  // + 16 = 28080. The date packs the years since 1980, month and day: 22528 + 160 + 17 = 22705.
  const uint16_t time = 13 * 2048 + 45 * 32 + 16;
  const uint16_t date = (2024 - 1980) * 512 + 5 * 32 + 17;

  // The bytes are the signature, version 20 needed, no flags and method 8, with the low byte
  // first.
  EXPECT_THAT(TBytes(zip.begin(), zip.begin() + 10),
              ::testing::ElementsAre(0x50, 0x4B, 0x03, 0x04, 0x14, 0x00, 0x00, 0x00, 0x08, 0x00));
  // Everything except the data takes 114 bytes for a name of 8: local header 30 + 8, central entry
  // 46 + 8 and end record 22. An extra field or comment would break the sum.
  EXPECT_EQ(zip.size(), compressed + 114u);
  EXPECT_LT(compressed, text.size() / 2);
  // Local header.
  EXPECT_EQ(U16(zip, 10), time);
  EXPECT_EQ(U16(zip, 12), date);
  EXPECT_EQ(U32(zip, 14), CrcOf(text));
  EXPECT_EQ(U32(zip, 22), text.size());
  EXPECT_EQ(U16(zip, 26), 8);
  EXPECT_EQ(U16(zip, 28), 0);
  EXPECT_EQ(std::string(zip.begin() + 30, zip.begin() + 38), "Test.ddd");
  EXPECT_EQ(RawInflate(zip.data() + at.data, compressed, text.size()), text);
  // Central directory entry, right after the data.
  const size_t c = at.central;
  ASSERT_EQ(c, 38 + compressed);
  const std::vector<uint32_t> central = {
      U32(zip, c),      U16(zip, c + 4),  U16(zip, c + 6),  U16(zip, c + 8),  U16(zip, c + 10),
      U16(zip, c + 12), U16(zip, c + 14), U32(zip, c + 16), U32(zip, c + 20), U32(zip, c + 24),
      U16(zip, c + 28), U16(zip, c + 30), U16(zip, c + 32), U16(zip, c + 34), U16(zip, c + 36),
      U32(zip, c + 38), U32(zip, c + 42)};
  // The values are in field order. The 1 near the end marks text in the internal attributes, 0x20
  // is the archive attribute of DOS, and the last 0 is the position of the local header.
  EXPECT_EQ(central, (std::vector<uint32_t>{0x02014B50, 20, 20, 0, 8, time, date, CrcOf(text), compressed,
                                            static_cast<uint32_t>(text.size()), 8, 0, 0, 0, 1, 0x20, 0}));
  EXPECT_EQ(std::string(zip.begin() + c + 46, zip.begin() + c + 54), "Test.ddd");
  // End record, the last 22 bytes.
  const size_t e = at.end;
  ASSERT_EQ(e, c + 54);
  const std::vector<uint32_t> end = {U32(zip, e),      U16(zip, e + 4),  U16(zip, e + 6),  U16(zip, e + 8),
                                     U16(zip, e + 10), U32(zip, e + 12), U32(zip, e + 16), U16(zip, e + 20)};
  // Both entry counts are 1, the directory is 46 + 8 = 54 bytes long and starts after the 38 bytes
  // of header and the data; the comment is empty.
  EXPECT_EQ(end, (std::vector<uint32_t>{0x06054B50, 0, 0, 1, 1, 54, 38 + compressed, 0}));
}

// Flags, method and round trip for every level on compressible text.
TEST(ZipperPackTest, FlagsAndMethodFollowTheLevel) {
  const TBytes text = RtfSample(30000, 3);
  // Columns are level, flags and method. Flag bits 1 and 2 describe the Deflate option: 4 for the
  // fast levels 1 and 2, 2 for the thorough levels 8 and 9, and 0 for those between. Level 0
  // stores the data and sets no flag.
  const std::vector<std::tuple<int, uint16_t, uint16_t>> cases = {{0, 0, 0}, {1, 4, 8}, {2, 4, 8}, {3, 0, 8},
                                                                  {4, 0, 8}, {5, 0, 8}, {6, 0, 8}, {7, 0, 8},
                                                                  {8, 2, 8}, {9, 2, 8}};
  for (const auto& [level, flags, method] : cases) {
    SCOPED_TRACE("level " + std::to_string(level));
    const TBytes zip = Pack(text, level);
    const testing::TLayout at = LayoutOf(zip);
    EXPECT_EQ(U16(zip, 6), flags);
    EXPECT_EQ(U16(zip, 8), method);
    // Flags and method are recorded twice, and the central copy must agree with the local one.
    EXPECT_EQ(U16(zip, at.central + 8), flags);
    EXPECT_EQ(U16(zip, at.central + 10), method);
    EXPECT_EQ(zip.size(), U32(zip, 18) + 114u);
    const testing::TUnpacked back = Unpack(zip);
    EXPECT_EQ(back.count, 1);
    EXPECT_EQ(back.bytes, text);
  }
}

// Input that Deflate codes as one final block without gain is stored; input
// spread over several blocks keeps its Deflate data even when they grew.
TEST(ZipperPackTest, StoredFallbackOnlyForSingleBlockWithoutGain) {
  struct TCase {
    const char* what;
    TBytes data;
    uint16_t method;
  };
  // The 10000 random bytes still fit into one block and fall back to stored; 100000 take several
  // blocks, so Deflate stays even though nothing is gained. An empty member counts as no gain.
  const std::vector<TCase> cases = {
      {"empty", {}, 0},
      {"short text", {'a', 'b', 'c'}, 0},
      {"1000 random bytes", RandomBytes(1000), 0},
      {"10000 random bytes", RandomBytes(10000), 0},
      {"100000 random bytes", RandomBytes(100000), 8},
      {"1000 bytes of text", RtfSample(1000), 8},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    const TBytes zip = Pack(c.data, 9);
    // Stops before the fixed offsets below are read from a container that is too short.
    ASSERT_GE(zip.size(), 114u);
    EXPECT_THAT(TBytes(zip.begin(), zip.begin() + 5), ::testing::ElementsAre(0x50, 0x4B, 0x03, 0x04, 0x14));
    EXPECT_EQ(U16(zip, 8), c.method);
    EXPECT_EQ(U32(zip, 22), c.data.size());
    EXPECT_EQ(U32(zip, 14), CrcOf(c.data));
    if (c.method == 0) {
      EXPECT_EQ(U16(zip, 6), 0) << "no Deflate option flags on a stored member";
      EXPECT_EQ(U32(zip, 18), c.data.size());
      EXPECT_EQ(TBytes(zip.begin() + 38, zip.begin() + 38 + c.data.size()), c.data);
    }
    const testing::TUnpacked back = Unpack(zip);
    EXPECT_EQ(back.count, 1);
    EXPECT_EQ(back.bytes, c.data);
  }
}

TEST(ZipperPackTest, InternalAttributesJudgeTheFirstBytes) {
  // The noise follows directly after 16383 bytes of text and outweighs it, so the member counts as
  // text only if the judgement ends there.
  TBytes text_then_binary = RtfSample(16383, 5);
  const TBytes noise = RandomBytes(20000);
  text_then_binary.insert(text_then_binary.end(), noise.begin(), noise.end());
  TBytes mostly_text = RtfSample(1000);
  // Each fifth byte becomes binary: 200 against 800 text bytes, just at the permitted quarter.
  for (size_t i = 0; i < 200; ++i) mostly_text[i * 5] = 0xE4;  // B = 200 <= A / 4 = 200
  TBytes slightly_binary = mostly_text;
  // Index 1 is not a multiple of 5, so this is an additional binary byte: 201 against 799, whose
  // quarter is below 200, and the member no longer counts as text.
  slightly_binary[1] = 0x01;
  // The last case is text, yet 0 is expected: at level 0 the data is not judged.
  const std::vector<std::tuple<const char*, TBytes, int, uint16_t>> cases = {
      {"rich text", RtfSample(5000), 6, 1},
      {"random bytes", RandomBytes(5000), 6, 0},
      {"text, binary after 16383 bytes", text_then_binary, 6, 1},
      {"one binary byte in five", mostly_text, 6, 1},
      {"one more binary byte", slightly_binary, 6, 0},
      {"stored by level 0", RtfSample(5000), 0, 0},
  };
  for (const auto& [what, data, level, expected] : cases) {
    SCOPED_TRACE(what);
    const TBytes zip = Pack(data, level);
    EXPECT_EQ(U16(zip, LayoutOf(zip).central + 36), expected);
  }
}

TEST(ZipperPackTest, DosTimeStampOfThePackingMoment) {
  // Columns are moment, time and date. Years outside 1980 to 2099 give zero for both fields. The
  // first valid day is 1 * 32 + 1 = 33, and the last is 119 * 512 + 12 * 32 + 31 = 61343. Seconds
  // are halved and rounded down, so 33 becomes 16 and 59 becomes 29.
  const std::vector<std::tuple<std::tm, uint16_t, uint16_t>> cases = {
      {LocalTime(1979, 12, 31, 23, 59, 58), 0, 0},
      {LocalTime(1980, 1, 1, 0, 0, 0), 0, 33},
      {LocalTime(2024, 5, 17, 13, 45, 33), 13 * 2048 + 45 * 32 + 16, 44 * 512 + 5 * 32 + 17},
      {LocalTime(2099, 12, 31, 23, 59, 59), 49021, 61343},
      {LocalTime(2100, 1, 1, 0, 0, 0), 0, 0},
  };
  for (const auto& [moment, time, date] : cases) {
    SCOPED_TRACE(moment.tm_year + 1900);
    const TBytes zip = Pack(RtfSample(2000), 6, "Test.ddd", FixedClock(moment));
    const size_t c = LayoutOf(zip).central;
    EXPECT_EQ(U16(zip, 10), time);
    EXPECT_EQ(U16(zip, 12), date);
    EXPECT_EQ(U16(zip, c + 12), time);
    EXPECT_EQ(U16(zip, c + 14), date);
  }
}

TEST(ZipperPackTest, NamesAreStoredWithSlashesInTheOemCodePage) {
  // The literal is split because the letter e after \xDF would be read as another hex digit. The
  // umlaut and sharp s move to their OEM codes 0x94 and 0xE1, while 0x80 has no counterpart there
  // and becomes a question mark. One byte replaces one byte, so the length stays 17.
  const TBytes zip = Pack(RtfSample(2000), 6,
                          "Ordner\\Gr\xF6\xDF"
                          "e\x80.txt");
  ASSERT_EQ(U16(zip, 26), 17);
  EXPECT_EQ(std::string(zip.begin() + 30, zip.begin() + 47),
            "Ordner/Gr\x94\xE1"
            "e?.txt");
  EXPECT_EQ(zip.size(), U32(zip, 18) + 30 + 17 + 46 + 17 + 22);
  EXPECT_EQ(U32(zip, zip.size() - 10), 46u + 17u) << "central directory size";
  // The request has to carry the question mark that was stored. It also uses a capital umlaut,
  // 0xD6 for 0xF6, so ignoring case must cover more than ASCII letters.
  EXPECT_EQ(Unpack(zip,
                   "ordner\\GR\xD6\xDF"
                   "E?.TXT")
                .count,
            1);
}

TEST(ZipperPackTest, EventsReportProgressAndTheEndOfTheMember) {
  const TBytes text = RtfSample(40000);
  TZipper zipper(FixedClock());
  zipper.UseArchiveStream(std::make_unique<base::TMemoryStream>());
  std::vector<int> percents;
  std::vector<std::tuple<std::string, int64_t, int64_t, int64_t, int64_t>> ends;
  zipper.OnFilePercentDone = [&](int percent) { percents.push_back(percent); };
  // The archive size is recorded inside the event, since it grows once the directory is written.
  zipper.OnEndZip = [&](const std::string& name, int64_t uncompressed, int64_t compressed, int64_t current) {
    ends.emplace_back(name, uncompressed, compressed, current, zipper.ArchiveStream()->Size());
  };
  base::TMemoryStream source(text);
  // Packing must start at the beginning of the source wherever its position stands; otherwise 123
  // bytes would be missing from the size of 40000.
  source.SetPosition(123);
  ASSERT_EQ(zipper.PackMember(source, "Test.ddd"), 1);

  const TBytes zip = testing::Contents(*zipper.ArchiveStream());
  const int64_t compressed = U32(zip, 18);
  EXPECT_EQ(percents, (std::vector<int>{40, 80, 100})) << "one event per piece of 16000 bytes read";
  ASSERT_EQ(ends.size(), 1u);
  // At the time of the event the archive holds only the local header with its name, 30 + 8 bytes,
  // and the data. Directory and end record follow afterwards.
  EXPECT_EQ(ends[0], std::make_tuple(std::string("Test.ddd"), int64_t{40000}, compressed, 38 + compressed,
                                     38 + compressed));

  // The directory just written serves an unpack without reading the archive again.
  base::TMemoryStream back;
  EXPECT_EQ(zipper.UnpackMember(back, "Test.ddd"), 1);
  EXPECT_EQ(testing::Contents(back), text);
}

TEST(ZipperPackTest, RefusesMisuseAndLeavesTheArchiveAlone) {
  base::TMemoryStream source(RtfSample(2000));
  TZipper zipper(FixedClock());
  EXPECT_THROW(zipper.PackMember(source, "Test.ddd"), std::logic_error) << "no archive stream";
  // The limits are 0 and 9. A refused value must leave the earlier level in place, here the
  // default of 6.
  EXPECT_THROW(zipper.SetPackLevel(10), std::out_of_range);
  EXPECT_THROW(zipper.SetPackLevel(-1), std::out_of_range);
  EXPECT_EQ(zipper.PackLevel(), 6);

  zipper.UseArchiveStream(std::make_unique<base::TMemoryStream>(TBytes{1, 2, 3}));
  EXPECT_THROW(zipper.PackMember(source, "Test.ddd"), std::logic_error) << "archive not empty";
  // The refusal has to come before the first write, so the three foreign bytes are still there
  // unchanged.
  EXPECT_EQ(testing::Contents(*zipper.ArchiveStream()), (TBytes{1, 2, 3}));

  zipper.UseArchiveStream(std::make_unique<base::TMemoryStream>());
  // A set file name blocks packing even though an empty stream is in place. Clearing it makes the
  // same zipper usable again, which shows that the refusals left nothing behind.
  zipper.SetZipName("c:\\texts.zip");
  EXPECT_THROW(zipper.PackMember(source, "Test.ddd"), std::logic_error) << "archive files are not supported";
  EXPECT_EQ(zipper.ArchiveStream()->Size(), 0);
  zipper.SetZipName("");
  EXPECT_EQ(zipper.PackMember(source, "Test.ddd"), 1);
  zipper.CloseArchive();
  EXPECT_FALSE(zipper.IsOpen());
  EXPECT_EQ(zipper.ArchiveStream(), nullptr);
}

}  // namespace
}  // namespace kestrel::content
