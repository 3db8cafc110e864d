#include "engine/btree/page.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// A read compressed leaf takes this writer's own L and T only when they are
// needed; whatever is done to it first, it must be written exactly as a page
// built key by key.

// Sorted distinct keys sharing prefixes (some longer than 255 bytes) and
// ending in zero runs: each is an earlier one changed at one byte and
// refilled after it.
std::vector<TBytes> SortedKeys(size_t length, size_t n, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<TBytes> keys = {TBytes(length)};
  while (keys.size() < n) {
    TBytes key = keys[random() % keys.size()];
    const size_t at = random() % length;
    key[at] = static_cast<uint8_t>(random());
    const uint8_t fill = random() % 4 == 0 ? 7 : 0;
    std::fill(key.begin() + at + 1, key.end(), fill);
    keys.push_back(key);
  }
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

// A compressed leaf as another writer may write it: each L and T at most
// what the layout allows, and cut shorter at random for about a third of the
// entries. Stops adding keys before the entries pass `room` bytes; sets
// `taken` to the number of keys written.
TBytes OtherWritersLeaf(const TPageFormat& format, const std::vector<TBytes>& keys, size_t room,
                        uint32_t seed, size_t* taken) {
  std::mt19937 random(seed);
  const size_t length = format.key_length;
  const uint8_t c = format.compression;
  const bool leading = c == kCompressLeading || c == kCompressBoth;
  const bool trailing = c == kCompressTrailing || c == kCompressBoth;
  const size_t most = c == kCompressBoth ? 255 : length;
  const auto shorter = [&](size_t n) { return random() % 3 == 0 ? random() % (n + 1) : n; };
  TBytes out(kIndexPageSize);
  out[kPageKind] = kLeafPage;
  size_t used = 0;
  size_t i = 0;
  for (; i < keys.size(); ++i) {
    const TBytes& key = keys[i];
    size_t lead = 0;
    while (leading && i > 0 && lead < std::min(length, most) && key[lead] == keys[i - 1][lead]) ++lead;
    lead = shorter(lead);
    // The shortened part ends before the record id while 5 bytes remain
    // after L; with fewer, nothing is left out at the end.
    size_t end = length;
    if (trailing && format.record_id_suffix) end = length - lead >= 5 ? length - 4 : lead;
    size_t trail = 0;
    while (trailing && trail < most && end - trail > lead && key[end - trail - 1] == 0) ++trail;
    trail = shorter(trail);
    TBytes entry;
    if (c == kCompressLeading) entry = {static_cast<uint8_t>(lead), static_cast<uint8_t>(lead >> 8)};
    if (c == kCompressTrailing) entry = {static_cast<uint8_t>(trail), static_cast<uint8_t>(trail >> 8)};
    if (c == kCompressBoth) entry = {static_cast<uint8_t>(lead), static_cast<uint8_t>(trail)};
    entry.insert(entry.end(), key.begin() + lead, key.begin() + end - trail);
    entry.insert(entry.end(), key.begin() + end, key.end());
    entry.insert(entry.end(), {static_cast<uint8_t>(i), 0, 0, 0});
    if (used + entry.size() > room) break;
    std::copy(entry.begin(), entry.end(), out.begin() + kPageHeaderSize + used);
    used += entry.size();
  }
  base::PutLE16(out.data() + kPageCount, static_cast<uint16_t>(i));
  base::PutLE16(out.data() + kPageUsed, static_cast<uint16_t>(used));
  *taken = i;
  return out;
}

struct TLateCountsCase {
  const char* name;
  TPageFormat format;
};

void PrintTo(const TLateCountsCase& param, std::ostream* out) { *out << param.name; }

const TLateCountsCase kLateCountsCases[] = {
    {"leading_key5", {5, kCompressLeading, false}},
    {"trailing_key14", {14, kCompressTrailing, false}},
    {"trailing_key14_id", {14, kCompressTrailing, true}},
    {"both_key14_id", {14, kCompressBoth, true}},
    // 5 bytes remain after L only while L is at most 1.
    {"both_key6_id", {6, kCompressBoth, true}},
    {"both_key300", {300, kCompressBoth, false}},
};

// Two neighbouring leaves of every other key of `all`, `page` and `next`, both
// read as another writer wrote them, and the same two built key by key.
class TReadAndBuilt {
 public:
  // `page` gets the keys that fit in `room` bytes, `next` the following ones
  // in a third of a page.
  TReadAndBuilt(const TPageFormat& format, size_t room)
      : all(SortedKeys(format.key_length, 2000, 11)),
        page(format),
        next(format),
        built_page(format),
        built_next(format) {
    for (size_t i = 0; i < all.size(); i += 2) even_.push_back(all[i]);
    page_bytes = OtherWritersLeaf(format, even_, room, 5, &in_page_);
    rest_.assign(even_.begin() + in_page_, even_.end());
    next_bytes = OtherWritersLeaf(format, rest_, kPageEntryArea / 3, 6, &in_next_);
  }

  size_t InPage() const { return in_page_; }
  size_t InNext() const { return in_next_; }
  // The key missing between entries m and m + 1 of `page`.
  const TBytes& Missing(size_t m) const { return all[2 * m + 1]; }

  // Reads the pages again, into objects that held another page before, and
  // builds the others again.
  void Reload() {
    ASSERT_TRUE(page.Decode(next_bytes.data()));
    ASSERT_TRUE(page.Decode(page_bytes.data()));
    ASSERT_TRUE(next.Decode(next_bytes.data()));
    built_page.Reset(kLeafPage);
    built_next.Reset(kLeafPage);
    for (size_t i = 0; i < in_page_; ++i) built_page.Insert(i, even_[i].data(), static_cast<uint8_t>(i), 0);
    for (size_t i = 0; i < in_next_; ++i) built_next.Insert(i, rest_[i].data(), static_cast<uint8_t>(i), 0);
  }

  const std::vector<TBytes> all;
  TBytes page_bytes;
  TBytes next_bytes;
  TPage page;
  TPage next;
  TPage built_page;
  TPage built_next;

 private:
  std::vector<TBytes> even_;
  std::vector<TBytes> rest_;
  size_t in_page_ = 0;
  size_t in_next_ = 0;
};

// Something done to `page` (and `next`) around entry m; what it answers is
// compared too.
struct TChange {
  const char* name;
  size_t (*apply)(TPage& page, TPage& next, const TBytes& missing, size_t m);
};

void PrintTo(const TChange& param, std::ostream* out) { *out << param.name; }

const TChange kChanges[] = {
    {"only_read",
     [](TPage& page, TPage&, const TBytes& missing, size_t) {
       return page.LowerBound(missing.data(), TKeyOrder(page.Format().key_length, false), missing.size());
     }},
    {"relinked",
     [](TPage& page, TPage&, const TBytes&, size_t) {
       page.SetNext(3 * kIndexPageSize);
       return size_t{0};
     }},
    {"made_root",
     [](TPage& page, TPage&, const TBytes&, size_t) {
       page.SetKind(kRootLeaf);
       return size_t{0};
     }},
    {"insert",
     [](TPage& page, TPage&, const TBytes& missing, size_t m) {
       page.Insert(m + 1, missing.data(), 99, 0);
       return size_t{0};
     }},
    {"remove",
     [](TPage& page, TPage&, const TBytes&, size_t m) {
       page.Remove(m);
       return size_t{0};
     }},
    {"split_to_the_next",
     [](TPage& page, TPage& next, const TBytes&, size_t m) {
       const size_t keep = page.Count() / 2 + m / 2;
       page.MoveEntries(keep, page.Count() - keep, next, 0);
       return size_t{0};
     }},
    {"join_from_the_next",
     [](TPage& page, TPage& next, const TBytes&, size_t m) {
       next.MoveEntries(0, 1 + m % 3, page, page.Count());
       return size_t{0};
     }},
};

class PageLateCountsTest : public ::testing::TestWithParam<std::tuple<TLateCountsCase, TChange>> {};

// Whatever is done first to a page read from another writer, around whichever
// entry, it is written exactly as the page built key by key.
TEST_P(PageLateCountsTest, ReadPageIsWrittenAsOneBuiltKeyByKey) {
  const auto& [param, change] = GetParam();
  // Room is left for three more entries in `page`.
  TReadAndBuilt pages(param.format, kPageEntryArea - 3 * (param.format.key_length + 6));
  ASSERT_GT(pages.InPage(), 6u);
  ASSERT_GE(pages.InNext(), 3u);
  pages.Reload();
  // The other writer left out less than this one would.
  ASSERT_NE(pages.page_bytes, Encoded(pages.built_page));
  for (size_t m = 0; m < pages.InPage(); ++m) {
    pages.Reload();
    EXPECT_EQ(change.apply(pages.page, pages.next, pages.Missing(m), m),
              change.apply(pages.built_page, pages.built_next, pages.Missing(m), m));
    ASSERT_FALSE(pages.built_page.Overflows());
    ASSERT_FALSE(pages.built_next.Overflows());
    ASSERT_EQ(Encoded(pages.page), Encoded(pages.built_page)) << "entry " << m;
    ASSERT_EQ(Encoded(pages.next), Encoded(pages.built_next)) << "entry " << m;
    ASSERT_EQ(pages.page.UsedBytes(), pages.built_page.UsedBytes());
    for (size_t i = 0; i < pages.page.Count(); ++i) {
      ASSERT_EQ(pages.page.Leading(i), pages.built_page.Leading(i)) << i;
      ASSERT_EQ(pages.page.Trailing(i), pages.built_page.Trailing(i)) << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Compressions, PageLateCountsTest,
                         ::testing::Combine(::testing::ValuesIn(kLateCountsCases),
                                            ::testing::ValuesIn(kChanges)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::get<1>(info.param).name;
                         });

class PageLateCountsFullTest : public ::testing::TestWithParam<TLateCountsCase> {};

// A full page of another writer's longer entries has room under this
// writer's counts: a page only read so far must already answer so.
TEST_P(PageLateCountsFullTest, ReadPageAnswersWhetherAnInsertFitsAsOneBuilt) {
  TReadAndBuilt pages(GetParam().format, kPageEntryArea);
  pages.Reload();
  ASSERT_LT(pages.built_page.UsedBytes(), base::GetLE16(pages.page_bytes.data() + kPageUsed));
  for (size_t m = 0; m < pages.InPage(); ++m) {
    pages.Reload();
    ASSERT_EQ(pages.page.OverflowsAfterInsert(m + 1, pages.Missing(m).data()),
              pages.built_page.OverflowsAfterInsert(m + 1, pages.Missing(m).data()))
        << "entry " << m;
  }
  pages.Reload();
  EXPECT_FALSE(pages.page.Overflows());
  EXPECT_EQ(pages.page.UsedBytes(), pages.built_page.UsedBytes());
}

INSTANTIATE_TEST_SUITE_P(Compressions, PageLateCountsFullTest, ::testing::ValuesIn(kLateCountsCases),
                         [](const auto& info) { return std::string(info.param.name); });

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

// `n` entries of key 01 02 03 04 05, record 0, in compression 3.
TBytes SoundEntries(size_t n) {
  TBytes entries;
  for (size_t i = 0; i < n; ++i) entries.insert(entries.end(), {0, 0, 1, 2, 3, 4, 5, 0, 0, 0, 0});
  return entries;
}

INSTANTIATE_TEST_SUITE_P(
    Damage, PageDamageTest,
    ::testing::Values(
        TDamageCase{"kind_above_3", kKey5, 4, 0, 0, {}},
        TDamageCase{"leaf_above_capacity", kKey5, kLeafPage, 372, 0, {}},
        TDamageCase{"inner_above_capacity", kKey5, kInnerPage, 273, 0, {}},
        TDamageCase{"used_above_4083", kKey5Both, kLeafPage, 1, 4084, {0, 0, 1, 2, 3, 4, 5, 0, 0, 0, 0}},
        // 371 sound entries, then the count promises more.
        TDamageCase{"count_above_the_entries", kKey5Both, kLeafPage, 65535, 371 * 11, SoundEntries(371)},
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
