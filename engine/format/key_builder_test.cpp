/*
 * Checks index keys from raw record buffer to finished bytes. A test describes an index slot over
 * numbered fields, turns it into a builder, writes values into a zeroed record and encodes it.
 * Some tests compare with exact bytes; others compare keys as byte vectors, whose < is unsigned
 * and lexicographic and so agrees with memcmp on keys of equal length. The search-key test goes
 * through TKeyOrder instead, since descending and locale indexes reverse while comparing. Field
 * numbers start at 1, field vectors at 0.
 */
#include "engine/format/key_builder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <limits>
#include <numeric>

#include "base/coding.h"
#include "engine/format/field_value.h"
#include "engine/format/key_order.h"
#include "engine/format/locale_key_comparator.h"
#include "engine/testing/topic_table_fixture.h"

namespace kestrel::engine {
namespace {

using testing::Field;
using testing::TopicFields;
using Bytes = std::vector<uint8_t>;

constexpr uint16_t kParent = 2;
constexpr uint16_t kSequence = 6;

std::array<uint8_t, 256> Identity() {
  std::array<uint8_t, 256> table;
  std::iota(table.begin(), table.end(), 0);
  return table;
}

// The order of the arguments is the order of the key's parts. The flags keep their defaults, so
// callers set unique, descending or case_insensitive afterwards.
TIndexSlot SlotOver(std::initializer_list<uint16_t> fields) {
  TIndexSlot slot;
  for (uint16_t number : fields) slot.field_numbers[slot.field_count++] = number;
  return slot;
}

TKeyBuilder BuilderFor(const TIndexSlot& slot, int slot_number, const std::vector<TFieldDef>& fields,
                       bool locale = false, const std::array<uint8_t, 256>& collation = Identity()) {
  TKeyLayout layout;
  const TKeyLayoutResult result = MakeKeyLayout(slot, slot_number, fields, locale, &layout);
  // A function that returns a value can't use ASSERT, so a failed layout is reported here and the
  // test runs on with whatever the layout holds.
  EXPECT_EQ(result.code, 0);
  return TKeyBuilder(layout, collation);
}

Bytes KeyOf(const TKeyBuilder& builder, const Bytes& record) {
  // Filled with EE first, so a byte that Build leaves unwritten shows up in an exact comparison
  // instead of passing for a zero.
  Bytes key(builder.KeyLength(), 0xEE);
  builder.Build(record.data(), key.data());
  return key;
}

// A topic record with `id` as its unique id.
Bytes TopicRecord(uint32_t unique_id) {
  // All zero means every indicator is 0, so each field is null until a Put call gives it a value.
  Bytes record(306, 0);
  base::PutLE32(record.data() + 5, unique_id);
  return record;
}

// A null and a 0 share the value bytes 80 00 00 00 and differ only in the indicator. For -1 the
// stored FF FF FF FF becomes 7F FF FF FF, which sorts below 0. The slot isn't marked unique, yet
// the key has no record id, because it is the primary one.
TEST(KeyBuilderTest, TopicPrimaryKeyOnIdHasFiveBytesAndNullsEncodeTheirZeroBytes) {
  const std::vector<TFieldDef> fields = TopicFields();
  const TKeyBuilder primary = BuilderFor(SlotOver({1}), kPrimarySlot, fields);
  ASSERT_EQ(primary.KeyLength(), 5);
  Bytes record = TopicRecord(1);
  EXPECT_EQ(KeyOf(primary, record), (Bytes{0x00, 0x80, 0x00, 0x00, 0x00})) << "null";
  PutInt32(fields[0], record.data(), 0);
  EXPECT_EQ(KeyOf(primary, record), (Bytes{0x01, 0x80, 0x00, 0x00, 0x00}));
  PutInt32(fields[0], record.data(), -1);
  EXPECT_EQ(KeyOf(primary, record), (Bytes{0x01, 0x7F, 0xFF, 0xFF, 0xFF}));
}

TEST(KeyBuilderTest, ParentTopicKeyEndsInTheRecordIdSoEqualValuesSortByRecordId) {
  const std::vector<TFieldDef> fields = TopicFields();
  TIndexSlot slot = SlotOver({kParent, kSequence});
  slot.case_insensitive = true;
  const TKeyBuilder parent_topic = BuilderFor(slot, 1, fields);
  ASSERT_EQ(parent_topic.KeyLength(), 14);

  Bytes first = TopicRecord(9);
  PutInt32(fields[1], first.data(), 7);
  PutInt32(fields[5], first.data(), 3);
  EXPECT_EQ(KeyOf(parent_topic, first), (Bytes{0x01, 0x80, 0, 0, 7, 0x01, 0x80, 0, 0, 3, 0x80, 0, 0, 9}));
  Bytes second = first;
  base::PutLE32(second.data() + 5, 10);
  EXPECT_LT(KeyOf(parent_topic, first), KeyOf(parent_topic, second));

  slot.unique = true;
  EXPECT_EQ(BuilderFor(slot, 1, fields).KeyLength(), 10) << "a unique index has no record id";
}

TEST(KeyBuilderTest, SysDeletedKeyIsStateThenRecordIdAndLiveRecordsComeFirst) {
  Bytes live = TopicRecord(5);
  // The deleted record has the lower id, 1 against 5, so the live one sorts first only if the
  // state byte comes before the id.
  Bytes deleted = TopicRecord(1);
  deleted[0] = 1;
  uint8_t live_key[5];
  uint8_t deleted_key[5];
  TKeyBuilder::BuildSysDeletedKey(live.data(), live_key);
  TKeyBuilder::BuildSysDeletedKey(deleted.data(), deleted_key);
  EXPECT_EQ(Bytes(live_key, live_key + 5), (Bytes{0x00, 0x80, 0, 0, 5}));
  EXPECT_LT(std::memcmp(live_key, deleted_key, 5), 0);
}

// One field of every kind, for the order table.
std::vector<TFieldDef> KindFields() {
  std::vector<TFieldDef> defs = {
      Field(1, "S", kTypeString, 0, 6),
      Field(2, "D", kTypeDate),
      Field(3, "B", kTypeBoolean),
      Field(4, "I16", kTypeInt16),
      Field(5, "I32", kTypeInt32),
      Field(6, "F", kTypeFloat),
      Field(7, "Bcd", kTypeBcd),
      Field(8, "T", kTypeTime),
      Field(9, "Ts", kTypeTimestamp),
      Field(10, "U16", kTypeUInt16),
      Field(11, "Raw", kTypeBytes, 0, 2),
      Field(12, "Auto", kTypeInt32, kSubtypeAutoInc),
      Field(13, "Memo", kTypeBlob, kSubtypeMemo),
  };
  defs[6].scale = 2;
  // Has to run before the definitions are used: the setters, the key layout and the record length
  // depend on the offsets.
  ComputeRecordLayout(defs);
  return defs;
}

using TSetter = std::function<void(const TFieldDef&, uint8_t*)>;

// The flag relates a value to the one before it, so the first value's flag is never read.
struct TOrderCase {
  const char* name;
  uint16_t field;
  bool case_insensitive;
  // Values in ascending order; a pair flagged equal must give equal keys.
  std::vector<std::pair<TSetter, bool>> values;
};

TSetter Null() {
  return [](const TFieldDef& def, uint8_t* r) { SetNull(def, r); };
}
TSetter I32(int32_t v) {
  return [v](const TFieldDef& def, uint8_t* r) { PutInt32(def, r, v); };
}
TSetter F(double v) {
  return [v](const TFieldDef& def, uint8_t* r) { PutFloat(def, r, v); };
}
// The setter keeps the pointer, not a copy of the text, so the text must outlive it; string
// literals do.
TSetter S(const char* v) {
  return [v](const TFieldDef& def, uint8_t* r) { PutString(def, r, v); };
}

TEST(KeyBuilderTest, EveryKindEncodesInValueOrder) {
  const std::vector<TFieldDef> fields = KindFields();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<TOrderCase> cases = {
      {"int32",
       5,
       false,
       {{Null(), false},
        {I32(INT_MIN), false},
        {I32(-1), false},
        {I32(0), false},
        {I32(1), false},
        {I32(INT_MAX), false}}},
      {"float",
       6,
       false,
       {{Null(), false},
        {F(-inf), false},
        {F(-1e300), false},
        {F(-1), false},
        {F(-0.5), false},
        {F(0), false},
        {F(-0.0), true},
        {F(1e-300), false},
        {F(2), false},
        {F(inf), false}}},
      {"timestamp",
       9,
       false,
       {{[](const TFieldDef& d, uint8_t* r) { PutTimestamp(d, r, 1, 0); }, false},
        {[](const TFieldDef& d, uint8_t* r) { PutTimestamp(d, r, 1, 1); }, false},
        {[](const TFieldDef& d, uint8_t* r) { PutTimestamp(d, r, 700000, 0); }, false}}},
      {"date",
       2,
       false,
       {{Null(), false},
        {[](const TFieldDef& d, uint8_t* r) { PutDate(d, r, -5); }, false},
        {[](const TFieldDef& d, uint8_t* r) { PutDate(d, r, 1); }, false},
        {[](const TFieldDef& d, uint8_t* r) { PutDate(d, r, 738000); }, false}}},
      {"time",
       8,
       false,
       {{[](const TFieldDef& d, uint8_t* r) { PutTime(d, r, 0); }, false},
        {[](const TFieldDef& d, uint8_t* r) { PutTime(d, r, 86399999); }, false}}},
      {"int16",
       4,
       false,
       {{[](const TFieldDef& d, uint8_t* r) { PutInt16(d, r, -32768); }, false},
        {[](const TFieldDef& d, uint8_t* r) { PutInt16(d, r, -1); }, false},
        {[](const TFieldDef& d, uint8_t* r) { PutInt16(d, r, 0); }, false},
        {[](const TFieldDef& d, uint8_t* r) { PutInt16(d, r, 256); }, false}}},
      {"uint16",
       10,
       false,
       {{[](const TFieldDef& d, uint8_t* r) { PutUInt16(d, r, 0); }, false},
        {[](const TFieldDef& d, uint8_t* r) { PutUInt16(d, r, 255); }, false},
        {[](const TFieldDef& d, uint8_t* r) { PutUInt16(d, r, 65535); }, false}}},
      {"boolean",
       3,
       false,
       {{Null(), false},
        {[](const TFieldDef& d, uint8_t* r) { PutBoolean(d, r, false); }, false},
        {[](const TFieldDef& d, uint8_t* r) { PutBoolean(d, r, true); }, false}}},
      {"bcd",
       7,
       false,
       {{[](const TFieldDef& d, uint8_t* r) { PutBcd(d, r, -1234); }, false},
        {[](const TFieldDef& d, uint8_t* r) { PutBcd(d, r, 0); }, false},
        {[](const TFieldDef& d, uint8_t* r) { PutBcd(d, r, 1234); }, false}}},
      {"string",
       1,
       false,
       {{Null(), false},
        {S(""), false},
        {S("A"), false},
        {S("AB"), false},
        {S("B"), false},
        {S("a"), false}}},
      {"string ignoring case", 1, true, {{S("ABC"), false}, {S("abc"), true}, {S("abd"), false}}},
      {"bytes",
       11,
       false,
       {{[](const TFieldDef& d, uint8_t* r) { PutRaw(d, r, std::string("\x01\x02", 2)); }, false},
        {[](const TFieldDef& d, uint8_t* r) { PutRaw(d, r, std::string("\x01\x03", 2)); }, false}}},
      {"auto-increment",
       12,
       false,
       {{[](const TFieldDef&, uint8_t* r) { base::PutLE32(r + 5, 1); }, false},
        {[](const TFieldDef&, uint8_t* r) { base::PutLE32(r + 5, 2); }, false}}},
  };
  const size_t record_length = fields.back().offset + 1u + fields.back().stored_length;
  for (const TOrderCase& c : cases) {
    SCOPED_TRACE(c.name);
    TIndexSlot slot = SlotOver({c.field});
    slot.case_insensitive = c.case_insensitive;
    // In the primary slot the key is the single part, so no record id can decide the order in
    // place of the value.
    const TKeyBuilder builder = BuilderFor(slot, kPrimarySlot, fields);
    Bytes previous;
    for (size_t i = 0; i < c.values.size(); ++i) {
      Bytes record(record_length, 0);
      c.values[i].first(fields[c.field - 1], record.data());
      const Bytes key = KeyOf(builder, record);
      if (i > 0) {
        if (c.values[i].second) {
          EXPECT_EQ(previous, key) << "value " << i;
        } else {
          EXPECT_LT(previous, key) << "value " << i;
        }
      }
      previous = key;
    }
  }
}

TEST(KeyBuilderTest, CaseInsensitiveUpperCasesOnlyAToZInPlainTables) {
  std::vector<TFieldDef> fields = KindFields();
  TIndexSlot slot = SlotOver({1});
  slot.case_insensitive = true;
  Bytes record(400, 0);
  // In Windows-1252, E9 is a lower-case accented letter whose capital is C9. '{' directly follows
  // 'z' in ASCII, so it catches an upper-casing range that reaches one character too far.
  PutString(fields[0], record.data(), "az\xE9{");
  EXPECT_EQ(KeyOf(BuilderFor(slot, kPrimarySlot, fields), record), (Bytes{1, 'A', 'Z', 0xE9, '{', 0, 0, 0}));
  EXPECT_EQ(KeyOf(BuilderFor(slot, kPrimarySlot, fields, true), record),
            (Bytes{1, 'A', 'Z', 0xC9, '{', 0, 0, 0}))
      << "a locale upper-cases every letter of the code page";
}

// Inverting turns the int32 part of 0, 01 80 00 00 00, into FE 7F FF FF FF. In the string part 'A'
// (41) becomes BE and the zeros after it FF, up to the last byte, which stays 00.
TEST(KeyBuilderTest, DescendingFieldInvertsItsPartOnlyInAnAscendingPlainIndex) {
  const std::vector<TFieldDef> fields = KindFields();
  TIndexSlot slot = SlotOver({5, 1});
  slot.field_descending[0] = 1;
  slot.field_descending[1] = 1;
  Bytes record(400, 0);
  PutInt32(fields[4], record.data(), 0);
  PutString(fields[0], record.data(), "A");
  const Bytes inverted = {0xFE, 0x7F, 0xFF, 0xFF, 0xFF, 0xFE, 0xBE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  EXPECT_EQ(KeyOf(BuilderFor(slot, kPrimarySlot, fields), record), inverted)
      << "a string part keeps its last byte";

  const Bytes plain = {0x01, 0x80, 0, 0, 0, 0x01, 'A', 0, 0, 0, 0, 0, 0};
  // TKeyOrder negates the comparison for a descending index, so inverting the bytes too would turn
  // these fields back to ascending.
  slot.descending = true;
  EXPECT_EQ(KeyOf(BuilderFor(slot, kPrimarySlot, fields), record), plain)
      << "the index reverses by comparing";
  slot.descending = false;
  EXPECT_EQ(KeyOf(BuilderFor(slot, kPrimarySlot, fields, true), record), plain)
      << "a locale reverses by comparing";

  // Order: a descending first part sorts big values first, the second part still decides ascending.
  slot.field_descending[1] = 0;
  const TKeyBuilder builder = BuilderFor(slot, kPrimarySlot, fields);
  Bytes small = record;
  Bytes big = record;
  PutInt32(fields[4], big.data(), 5);
  Bytes null_value = record;
  SetNull(fields[4], null_value.data());
  // 5 becomes FE 7F FF FF FA, below FE 7F FF FF FF for 0; the null's indicator 00 becomes FF,
  // above both.
  EXPECT_LT(KeyOf(builder, big), KeyOf(builder, small));
  EXPECT_LT(KeyOf(builder, small), KeyOf(builder, null_value)) << "nulls come last in a descending field";
}

TEST(KeyBuilderTest, UnknownOrUnkeyableFieldsAreRefusedWithTheirCodes) {
  const std::vector<TFieldDef> fields = KindFields();
  TKeyLayout layout;
  struct TCase {
    TIndexSlot slot;
    int code;
    const char* field;
  };
  // The count is checked before the numbers are looked up, so they need not be filled in, and the
  // result names no field.
  TIndexSlot seventeen;
  seventeen.field_count = 17;
  const TCase cases[] = {
      {SlotOver({13}), 12292, "13"},
      {SlotOver({14}), 10023, "14"},
      {seventeen, 9487, ""},
  };
  for (const TCase& c : cases) {
    const TKeyLayoutResult result = MakeKeyLayout(c.slot, 1, fields, false, &layout);
    EXPECT_EQ(result.code, c.code);
    EXPECT_EQ(result.field, c.field);
  }
}

// Fill bytes make the smallest and largest key with a prefix, in index order.
TEST(KeyBuilderTest, FilledSearchKeysBoundEveryKeyWithTheirPrefix) {
  const std::vector<TFieldDef> fields = KindFields();
  // After the swaps rank 0 holds byte 01 and rank 255 holds 'A', so in the locale cases 00 and FF
  // are not the extremes and the string fill has to come from this table.
  std::array<uint8_t, 256> collation = Identity();
  std::swap(collation[0x00], collation[0x01]);  // byte 1 sorts lowest, 0xFF...
  std::swap(collation[0xFF], collation[0x41]);  // ...and 'A' highest
  struct TCase {
    const char* name;
    bool descending;
    bool field_descending;
    bool locale;
  };
  const TCase cases[] = {{"ascending", false, false, false},
                         {"descending index", true, false, false},
                         {"descending field", false, true, false},
                         {"locale", false, false, true},
                         {"locale, descending field", false, true, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TIndexSlot slot = SlotOver({5, 1, 2});
    slot.descending = c.descending;
    // Only the string field is flagged and the prefix ends inside it, so without a locale the rest
    // of the string needs the opposite fill to the date and record id behind it.
    slot.field_descending[1] = c.field_descending ? 1 : 0;
    TKeyLayout layout;
    ASSERT_EQ(MakeKeyLayout(slot, 1, fields, c.locale, &layout).code, 0);
    const TKeyBuilder builder(layout, collation);
    // Declared ahead of the order, which keeps a pointer to it, so it is destroyed later.
    const TLocaleKeyComparator parts(layout, collation);
    const TKeyOrder order(layout.key_length, c.descending, c.locale ? &parts : nullptr);

    Bytes search(400, 0);
    PutInt32(fields[4], search.data(), 7);
    PutString(fields[0], search.data(), "Bz");
    // Covers the int32 part, the string's indicator and its first character. The 'z' lies past the
    // prefix, so the fill must overwrite it.
    const size_t prefix = builder.PrefixLength(1, 1);
    EXPECT_EQ(prefix, 5u + 2u);
    Bytes low = KeyOf(builder, search);
    Bytes high = low;
    // Low and high mean first and last in index order: in a descending index the low key is filled
    // with FF, as the comparison is negated.
    builder.FillAfter(low.data(), prefix, false);
    builder.FillAfter(high.data(), prefix, true);

    // Varies what follows the prefix. A null date encodes as 00 80 00 00 00, below every date with
    // a value; INT_MAX gives 01 FF FF FF FF, the largest date part.
    auto key = [&](int32_t number, const char* text, bool date_null, uint32_t id) {
      Bytes record(400, 0);
      base::PutLE32(record.data() + 5, id);
      PutInt32(fields[4], record.data(), number);
      PutString(fields[0], record.data(), text);
      if (!date_null) PutDate(fields[1], record.data(), INT_MAX);
      return KeyOf(builder, record);
    };
    for (const Bytes& inside : {key(7, "B", true, 0), key(7, "BA", false, UINT32_MAX),
                                key(7, "B\xFF\x01", true, 5), key(7, "B\x01\x01\x01\x01", false, 0)}) {
      EXPECT_LE(order.Compare(low.data(), inside.data()), 0);
      EXPECT_GE(order.Compare(high.data(), inside.data()), 0);
      EXPECT_EQ(order.ComparePrefix(low.data(), inside.data(), prefix), 0);
    }
    // Each differs within the 7-byte prefix, in the number or the first character. Only inequality
    // is checked, since the sign depends on the index's direction.
    for (const Bytes& outside : {key(6, "B", false, 0), key(8, "B", true, 0), key(7, "C", true, 0)}) {
      EXPECT_NE(order.ComparePrefix(low.data(), outside.data(), prefix), 0);
    }
  }
}

TEST(KeyBuilderTest, PrefixLengthCutsAPartialStringToItsRoom) {
  const std::vector<TFieldDef> fields = KindFields();
  // A complete string part counts 8 bytes, its final zero included. A partial search stops one
  // short, at 12 of the 13, so that zero never becomes part of the prefix.
  const TKeyBuilder builder = BuilderFor(SlotOver({5, 1}), 1, fields);
  EXPECT_EQ(builder.PrefixLength(0, 0), 0u);
  EXPECT_EQ(builder.PrefixLength(1, 0), 5u);
  EXPECT_EQ(builder.PrefixLength(2, 0), 5u + 8u);
  EXPECT_EQ(builder.PrefixLength(1, 3), 5u + 1u + 3u);
  EXPECT_EQ(builder.PrefixLength(1, 100), 5u + 1u + 6u) << "size 6: six characters, then the terminator";
}

}  // namespace
}  // namespace kestrel::engine
