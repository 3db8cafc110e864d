/*
 * Pins the byte layout of the header and what decoding refuses. The tests use literal offsets
 * instead of the layout constants, so a constant changed by mistake shows up as a failure. The
 * round trip and the refusals both start from FilledHeader, which is valid as it stands.
 */
#include "engine/format/index_header.h"

#include <gtest/gtest.h>

#include <cstring>

#include "base/coding.h"

namespace kestrel::engine {
namespace {

using Bytes = std::vector<uint8_t>;

TIndexHeader FilledHeader() {
  TIndexHeader header = TIndexHeader::New();
  header.change_counter = 0x01020304;
  header.end_offset = 7 * kIndexPageSize;
  header.secondary_count = 2;
  header.record_count = 123456;
  header.no_primary = true;
  TIndexSlot& slot = header.slots[2];
  slot.name = "ParentTopic";
  slot.key_length = 14;
  slot.descending = true;
  slot.case_insensitive = true;
  slot.unique = true;
  slot.compression = kCompressBoth;
  slot.field_count = 2;
  slot.field_descending[1] = 1;
  slot.field_numbers[0] = 2;
  // A field number above 255, so that a lost high byte or swapped bytes would show.
  slot.field_numbers[1] = 0x0106;
  slot.root = 3 * kIndexPageSize;
  slot.free_head = 5 * kIndexPageSize;
  return header;
}

TEST(IndexHeaderTest, NewHeaderHoldsOnlyVersionEndOffsetAndSysDeleted) {
  Bytes bytes(kIndexHeaderSize);
  TIndexHeader::New().Encode(bytes.data(), false);
  Bytes expected(kIndexHeaderSize, 0);
  expected[8] = 3;
  base::PutLE32(&expected[9], 4096);
  uint8_t* deleted = &expected[14 + 31 * 120];
  deleted[0] = 11;
  std::memcpy(deleted + 1, "Sys Deleted", 11);
  base::PutLE16(deleted + 31, 5);
  EXPECT_EQ(bytes, expected);
}

TEST(IndexHeaderTest, RoundTripsAndIgnoresTheChangedByteOnReading) {
  const TIndexHeader header = FilledHeader();
  Bytes bytes(kIndexHeaderSize);
  header.Encode(bytes.data(), true);
  EXPECT_EQ(bytes[3979], 1);
  EXPECT_EQ(bytes[3978], 1);
  EXPECT_EQ(base::GetLE32(&bytes[3974]), 123456u);
  const uint8_t* slot = &bytes[14 + 2 * 120];
  EXPECT_EQ(base::GetLE16(slot + 31), 14);
  EXPECT_EQ(base::GetLE16(slot + 54 + 2), 0x0106);
  EXPECT_EQ(base::GetLE32(slot + 90), 5 * kIndexPageSize);

  TIndexHeader decoded;
  ASSERT_TRUE(decoded.Decode(bytes.data()));
  EXPECT_EQ(decoded, header);
  // The same header has to come back whether byte 3979 is 1 or 0.
  bytes[3979] = 0;
  ASSERT_TRUE(decoded.Decode(bytes.data()));
  EXPECT_EQ(decoded, header);
}

TEST(IndexHeaderTest, BytesNoWriterProducesAreRefused) {
  struct TCase {
    const char* name;
    size_t offset;
    uint8_t value;
  };
  // Slot 5 lies above the secondary count of 2, which shows that slots holding no index are
  // checked as well.
  const size_t slot5 = 14 + 5 * 120;
  // Each case changes one byte. The end offset 7 * 4096 is 0x7000, stored as 00 70 00 00 from byte
  // 9: a 1 in byte 9 makes 0x7001, no page multiple, and a 0 in byte 10 makes 0, below the first
  // page.
  const TCase cases[] = {
      {"31 secondary indexes", 13, 31},
      {"end offset not a page multiple", 9, 0x01},
      {"end offset below the first page", 10, 0x00},
      {"name of 31 characters", slot5 + 0, 31},
      {"key length 1037", slot5 + 31, 0x0D},
      {"17 key fields", slot5 + 37, 17},
      {"compression 4", slot5 + 36, 4},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes(kIndexHeaderSize);
    TIndexHeader header = FilledHeader();
    // 1024 is itself a legal key length, so the other cases still fail through their own byte.
    header.slots[5].key_length = 0x0400;  // 1024; a low byte of 0x0D makes 1037
    header.Encode(bytes.data(), false);
    bytes[c.offset] = c.value;
    TIndexHeader decoded = TIndexHeader::New();
    EXPECT_FALSE(decoded.Decode(bytes.data()));
    EXPECT_EQ(decoded, TIndexHeader::New()) << "a refused header leaves the target alone";
  }
}

}  // namespace
}  // namespace kestrel::engine
