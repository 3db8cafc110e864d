/*
 * Tests the locale key order on real keys: a fixture lays out an index over a string and a number,
 * builds keys from small records and compares them. The collation puts 'b' before 'a', so a result
 * that follows plain byte order shows up at once. The tests cover the collation, descending flags
 * on index and field, the record-id suffix and comparisons of a key prefix.
 */
#include "engine/format/locale_key_comparator.h"

#include <gtest/gtest.h>

#include <numeric>

#include "base/coding.h"
#include "engine/format/field_value.h"
#include "engine/testing/topic_table_fixture.h"

namespace kestrel::engine {
namespace {

using testing::Field;
using Bytes = std::vector<uint8_t>;

// A collation in which 'b' sorts before 'a' and every other byte keeps its place.
std::array<uint8_t, 256> BBeforeA() {
  // After the swap, place 97 holds 'b' and place 98 holds 'a', so 'b' ranks one below 'a'.
  std::array<uint8_t, 256> table;
  std::iota(table.begin(), table.end(), 0);
  std::swap(table['a'], table['b']);
  return table;
}

// Comparator must run before Key: it fills layout_ and builder_, which Key uses for the key's
// length and bytes. A later call replaces both, so keys made afterwards belong to the newer
// layout.
class LocaleKeyComparatorTest : public ::testing::Test {
 protected:
  LocaleKeyComparatorTest() {
    fields_ = {Field(1, "Name", kTypeString, 0, 4), Field(2, "Number", kTypeInt32)};
    ComputeRecordLayout(fields_);
  }

  // Keys of a non-unique secondary index over Name;Number.
  TLocaleKeyComparator Comparator(bool descending, bool name_descending, bool number_descending) {
    TIndexSlot slot;
    slot.field_count = 2;
    slot.field_numbers = {1, 2};
    slot.descending = descending;
    slot.field_descending[0] = name_descending ? 1 : 0;
    slot.field_descending[1] = number_descending ? 1 : 0;
    EXPECT_EQ(MakeKeyLayout(slot, 1, fields_, true, &layout_).code, 0);
    // The builder gets the same collation as the comparator, since the fill bytes and the order
    // must agree.
    builder_ = TKeyBuilder(layout_, BBeforeA());
    return TLocaleKeyComparator(layout_, BBeforeA());
  }

  Bytes Key(const char* name, int32_t number, uint32_t id) {
    Bytes record(64, 0);
    // The record id sits at byte 5 of the record, where the key builder picks it up for the
    // suffix.
    base::PutLE32(record.data() + 5, id);
    // With a null name the field is left at its zero bytes, which makes it a null value in the
    // key.
    if (name != nullptr) PutString(fields_[0], record.data(), name);
    PutInt32(fields_[1], record.data(), number);
    Bytes key(layout_.key_length);
    builder_.Build(record.data(), key.data());
    return key;
  }

  std::vector<TFieldDef> fields_;
  TKeyLayout layout_;
  TKeyBuilder builder_;
};

int Order(const TLocaleKeyComparator& c, const Bytes& a, const Bytes& b) {
  return c.Compare(a.data(), b.data(), a.size());
}

TEST_F(LocaleKeyComparatorTest, StringPartsFollowTheCollationAfterTheirIndicator) {
  const TLocaleKeyComparator c = Comparator(false, false, false);
  EXPECT_LT(Order(c, Key("b", 0, 0), Key("a", 0, 0)), 0) << "bytewise would say a < b";
  EXPECT_GT(Order(c, Key("ab", 0, 0), Key("b", 0, 0)), 0) << "the first letter decides";
  // The null name carries the larger number, 9 against 0, so only the name part's indicator can
  // make it sort first.
  EXPECT_LT(Order(c, Key(nullptr, 9, 0), Key("b", 0, 0)), 0) << "the indicator first: nulls lead";
  EXPECT_LT(Order(c, Key("a", -1, 0), Key("a", 0, 0)), 0);
  EXPECT_LT(Order(c, Key("a", 0, 1), Key("a", 0, 2)), 0) << "then the record id";
  EXPECT_EQ(Order(c, Key("a", 0, 1), Key("a", 0, 1)), 0);
}

// A field's flag turns round only that part, while the index's flag turns round every part and the
// record id.
TEST_F(LocaleKeyComparatorTest, DescendingIndexOrFieldReversesItsPart) {
  const TLocaleKeyComparator name_down = Comparator(false, true, false);
  EXPECT_GT(Order(name_down, Key("b", 0, 0), Key("a", 0, 0)), 0);
  EXPECT_GT(Order(name_down, Key(nullptr, 0, 0), Key("a", 0, 0)), 0) << "nulls trail a descending field";
  EXPECT_LT(Order(name_down, Key("a", 1, 0), Key("a", 2, 0)), 0) << "the next part still ascends";
  EXPECT_LT(Order(name_down, Key("a", 1, 1), Key("a", 1, 2)), 0) << "and so does the record id";

  const TLocaleKeyComparator index_down = Comparator(true, false, false);
  EXPECT_GT(Order(index_down, Key("b", 0, 0), Key("a", 0, 0)), 0);
  EXPECT_GT(Order(index_down, Key("a", 1, 0), Key("a", 2, 0)), 0);
  EXPECT_GT(Order(index_down, Key("a", 1, 1), Key("a", 1, 2)), 0);

  // Index and field are both descending here, yet the part runs backwards once, because either
  // flag alone is enough.
  const TLocaleKeyComparator both_down = Comparator(true, true, false);
  EXPECT_GT(Order(both_down, Key("b", 0, 0), Key("a", 0, 0)), 0) << "reversed once, not twice";
}

// Key building inverts nothing in locale tables, so a descending number
// field is only reversed here; comparing its bytes plainly lost the flag.
TEST_F(LocaleKeyComparatorTest, DescendingNumberFieldOfALocaleTableSortsBackwards) {
  const TLocaleKeyComparator number_down = Comparator(false, false, true);
  EXPECT_GT(Order(number_down, Key("a", 1, 0), Key("a", 2, 0)), 0);
}

// Both keys start with the indicator and 'a', so two bytes compare equal. The third byte sets 'b'
// against 'a', and the numbers 5 and 1 lie beyond the prefix.
TEST_F(LocaleKeyComparatorTest, APrefixComparesOnlyItsBytes) {
  const TLocaleKeyComparator c = Comparator(false, false, false);
  const Bytes ab = Key("ab", 5, 0);
  const Bytes aa = Key("aa", 1, 0);
  EXPECT_EQ(c.Compare(ab.data(), aa.data(), 2), 0) << "indicator and first letter";
  EXPECT_LT(c.Compare(ab.data(), aa.data(), 3), 0) << "b sorts first";
}

}  // namespace
}  // namespace kestrel::engine
