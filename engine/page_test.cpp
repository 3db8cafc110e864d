#include "engine/page.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "base/coding.h"

namespace kestrel::engine {
namespace {

using TBytes = std::vector<uint8_t>;

// A ParentTopic key: Parent and Sequence as present integers, then the
// record id.
TBytes ParentTopicKey(uint32_t parent, uint32_t sequence, uint32_t id) {
  TBytes key(14);
  key[0] = 1;
  base::PutBE32(key.data() + 1, parent ^ 0x80000000u);
  key[5] = 1;
  base::PutBE32(key.data() + 6, sequence ^ 0x80000000u);
  base::PutBE32(key.data() + 10, id ^ 0x80000000u);
  return key;
}

TBytes Encoded(const TPage& page) {
  TBytes out(kIndexPageSize);
  page.Encode(out.data());
  return out;
}

TBytes EntryBytes(const TBytes& page, size_t from, size_t size) {
  return TBytes(page.begin() + kPageHeaderSize + from, page.begin() + kPageHeaderSize + from + size);
}

TEST(PageTest, CapacityFollowsTheKeyLength) {
  const TPageFormat key5{5, kCompressNone, false};
  EXPECT_EQ(key5.LeafCapacity(), 371u);
  EXPECT_EQ(key5.InnerCapacity(), 272u);
  const TPageFormat longest{1036, kCompressNone, false};
  EXPECT_EQ(longest.LeafCapacity(), 3u);
  EXPECT_EQ(longest.InnerCapacity(), 3u);
}

TEST(PageTest, ParentTopicEntriesInCompressionBoth) {
  TPage page(TPageFormat{14, kCompressBoth, true});
  page.Reset(kRootLeaf);
  const TBytes first = ParentTopicKey(5, 3, 7);
  const TBytes last_byte = ParentTopicKey(5, 3, 8);          // differs in the id's last byte
  const TBytes id_first = ParentTopicKey(5, 3, 0x7F000001);  // differs in the id's first byte
  page.Insert(0, first.data(), 0x11223344, 0);
  page.Insert(1, last_byte.data(), 2, 0);
  page.Insert(2, id_first.data(), 3, 0);
  const TBytes out = Encoded(page);

  TBytes expect_first = {0, 0};
  expect_first.insert(expect_first.end(), first.begin(), first.end());
  expect_first.insert(expect_first.end(), {0x44, 0x33, 0x22, 0x11});
  EXPECT_EQ(EntryBytes(out, 0, 20), expect_first);
  EXPECT_EQ(EntryBytes(out, 20, 7), (TBytes{13, 0, 0x08, 2, 0, 0, 0}));
  EXPECT_EQ(EntryBytes(out, 27, 10), (TBytes{10, 0, 0xFF, 0x00, 0x00, 0x01, 3, 0, 0, 0}));
  EXPECT_EQ(page.UsedBytes(), 37u);
  EXPECT_EQ(base::GetLE16(out.data() + kPageUsed), 37);
  EXPECT_EQ(out[kPageKind], kRootLeaf);
  EXPECT_EQ(base::GetLE16(out.data() + kPageCount), 3);
}

TEST(PageTest, TrailingZerosStopBeforeTheRecordId) {
  // A string part "A" padded with zeros, a null integer, then the record id:
  // the zeros before the id are left out, the id's zeros are kept.
  const TBytes key = {1, 'A', 0, 0, 0, 0, 0x80, 0, 0, 0, 0x80, 0, 0, 0};
  TPage both(TPageFormat{14, kCompressBoth, true});
  both.Reset(kLeafPage);
  both.Insert(0, key.data(), 9, 0);
  EXPECT_EQ(EntryBytes(Encoded(both), 0, 17),
            (TBytes{0, 3, 1, 'A', 0, 0, 0, 0, 0x80, 0x80, 0, 0, 0, 9, 0, 0, 0}));

  TPage trailing(TPageFormat{14, kCompressTrailing, true});
  trailing.Reset(kLeafPage);
  trailing.Insert(0, key.data(), 9, 0);
  EXPECT_EQ(EntryBytes(Encoded(trailing), 0, 17),
            (TBytes{3, 0, 1, 'A', 0, 0, 0, 0, 0x80, 0x80, 0, 0, 0, 9, 0, 0, 0}));

  // Without the record id the trailing zeros of the whole key go.
  TPage unique(TPageFormat{14, kCompressBoth, false});
  unique.Reset(kLeafPage);
  unique.Insert(0, key.data(), 9, 0);
  EXPECT_EQ(EntryBytes(Encoded(unique), 0, 17),
            (TBytes{0, 3, 1, 'A', 0, 0, 0, 0, 0x80, 0, 0, 0, 0x80, 9, 0, 0, 0}));
  EXPECT_EQ(unique.UsedBytes(), 17u);
}

struct TRoundTripCase {
  const char* name;
  TPageFormat format;
  uint8_t kind;
};

void PrintTo(const TRoundTripCase& param, std::ostream* out) { *out << param.name; }

class PageRoundTripTest : public ::testing::TestWithParam<TRoundTripCase> {};

// Fills a page with sorted keys sharing prefixes and zero runs until it is
// full, then decodes what it wrote and writes it again.
TEST_P(PageRoundTripTest, DecodeGivesBackWhatEncodeWrote) {
  const TRoundTripCase& param = GetParam();
  const size_t length = param.format.key_length;
  TPage page(param.format);
  page.Reset(param.kind);
  std::mt19937 random(7);
  TBytes key(length);
  for (uint32_t n = 0;; ++n) {
    const size_t at = random() % length;
    key[at] = static_cast<uint8_t>(key[at] + 1 + random() % 3);
    std::fill(key.begin() + at + 1, key.end(), static_cast<uint8_t>(random() % 4 == 0 ? 7 : 0));
    page.Insert(page.Count(), key.data(), n * 4096, page.HasChildren() ? n + 1 : 0);
    if (page.Overflows()) {
      page.Remove(page.Count() - 1);
      break;
    }
  }
  ASSERT_GT(page.Count(), 1u);
  const TBytes out = Encoded(page);
  TPage back(param.format);
  ASSERT_TRUE(back.Decode(out.data()));
  ASSERT_EQ(back.Count(), page.Count());
  EXPECT_EQ(back.Kind(), param.kind);
  for (size_t i = 0; i < page.Count(); ++i) {
    ASSERT_EQ(TBytes(back.Key(i), back.Key(i) + length), TBytes(page.Key(i), page.Key(i) + length)) << i;
    ASSERT_EQ(back.Value(i), page.Value(i));
    ASSERT_EQ(back.SubtreeCount(i), page.SubtreeCount(i));
  }
  EXPECT_EQ(Encoded(back), out);
}

INSTANTIATE_TEST_SUITE_P(
    Compressions, PageRoundTripTest,
    ::testing::Values(TRoundTripCase{"inner_key5", {5, kCompressBoth, false}, kInnerPage},
                      TRoundTripCase{"leaf_none_key5", {5, kCompressNone, false}, kLeafPage},
                      TRoundTripCase{"leaf_leading_key5", {5, kCompressLeading, false}, kLeafPage},
                      TRoundTripCase{"leaf_trailing_key14_id", {14, kCompressTrailing, true}, kLeafPage},
                      TRoundTripCase{"leaf_both_key14_id", {14, kCompressBoth, true}, kRootLeaf},
                      TRoundTripCase{"leaf_both_key600", {600, kCompressBoth, false}, kLeafPage},
                      TRoundTripCase{"leaf_leading_key1036", {1036, kCompressLeading, false}, kLeafPage},
                      TRoundTripCase{"leaf_trailing_key1036", {1036, kCompressTrailing, false}, kLeafPage}),
    [](const ::testing::TestParamInfo<TRoundTripCase>& info) { return std::string(info.param.name); });

TEST(PageTest, ReadsCountsOfAnotherWriterThatLeftLessOut) {
  // Second entry of 01 02 03 04 05 after 01 02 03 09 09 with L 2 instead of
  // the possible 3: read as the same key, written again with L 3.
  TBytes in(kIndexPageSize);
  in[kPageKind] = kLeafPage;
  base::PutLE16(in.data() + kPageCount, 2);
  const TBytes entries = {0, 0, 1, 2, 3, 9, 9, 1, 0, 0, 0, 2, 0, 3, 4, 5, 2, 0, 0, 0};
  std::copy(entries.begin(), entries.end(), in.begin() + kPageHeaderSize);
  base::PutLE16(in.data() + kPageUsed, static_cast<uint16_t>(entries.size()));
  TPage page(TPageFormat{5, kCompressBoth, false});
  ASSERT_TRUE(page.Decode(in.data()));
  EXPECT_EQ(TBytes(page.Key(1), page.Key(1) + 5), (TBytes{1, 2, 3, 4, 5}));
  EXPECT_EQ(page.Leading(1), 3);
  EXPECT_EQ(page.UsedBytes(), entries.size() - 1);
}

struct TDamageCase {
  const char* name;
  TPageFormat format;
  uint8_t kind;
  uint16_t count;
  uint16_t used;
  TBytes entries;
};

void PrintTo(const TDamageCase& param, std::ostream* out) { *out << param.name; }

class PageDamageTest : public ::testing::TestWithParam<TDamageCase> {};

TEST_P(PageDamageTest, CountsThatDoNotFitAreRejected) {
  const TDamageCase& param = GetParam();
  TBytes in(kIndexPageSize);
  in[kPageKind] = param.kind;
  base::PutLE16(in.data() + kPageCount, param.count);
  base::PutLE16(in.data() + kPageUsed, param.used);
  std::copy(param.entries.begin(), param.entries.end(), in.begin() + kPageHeaderSize);
  TPage page(param.format);
  EXPECT_FALSE(page.Decode(in.data()));
  EXPECT_EQ(page.Count(), 0u);
}

const TPageFormat kKey5{5, kCompressNone, false};
const TPageFormat kKey5Leading{5, kCompressLeading, false};
const TPageFormat kKey5Both{5, kCompressBoth, false};
const TPageFormat kKey14Id{14, kCompressBoth, true};

INSTANTIATE_TEST_SUITE_P(
    Damage, PageDamageTest,
    ::testing::Values(
        TDamageCase{"kind_above_3", kKey5, 4, 0, 0, {}},
        TDamageCase{"leaf_above_capacity", kKey5, kLeafPage, 372, 0, {}},
        TDamageCase{"inner_above_capacity", kKey5, kInnerPage, 273, 0, {}},
        TDamageCase{"used_above_4083", kKey5Both, kLeafPage, 1, 4084, {0, 0, 1, 2, 3, 4, 5, 0, 0, 0, 0}},
        TDamageCase{"leading_on_first_entry", kKey5Both, kLeafPage, 1, 8, {1, 0, 2, 3, 4, 5, 0, 0}},
        TDamageCase{"leading_above_key_length",
                    kKey5Leading,
                    kLeafPage,
                    2,
                    17,
                    {0, 0, 1, 2, 3, 4, 5, 0, 0, 0, 0, 6, 0, 0, 0, 0, 0}},
        TDamageCase{"trailing_above_key_length", kKey5Both, kLeafPage, 1, 6, {0, 6, 0, 0, 0, 0}},
        TDamageCase{
            "trailing_into_the_record_id", kKey14Id, kLeafPage, 1, 10, {0, 11, 1, 2, 3, 4, 0, 0, 0, 0}},
        TDamageCase{
            "entry_past_the_used_bytes", kKey5Both, kLeafPage, 2, 11, {0, 0, 1, 2, 3, 4, 5, 0, 0, 0, 0,
                                                                       1, 0, 2, 3, 4, 5, 0, 0, 0, 0}},
        TDamageCase{
            "used_bytes_beyond_the_entries", kKey5Both, kLeafPage, 1, 12, {0, 0, 1, 2, 3, 4, 5, 0, 0, 0, 0}}),
    [](const ::testing::TestParamInfo<TDamageCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrel::engine
