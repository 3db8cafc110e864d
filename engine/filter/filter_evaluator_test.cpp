// Filters built from hand-written compiled blocks over a topic table without
// indexes on the compared fields, so every node is answered by reading
// records; the value comparison table; blocks that cannot be evaluated.
#include "engine/filter/filter_evaluator.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/errors/error_codes.h"
#include "engine/testing/error_code.h"
#include "engine/testing/filter_block.h"

namespace kestrel::engine {
namespace {

using namespace kestrel::testing;  // NOLINT: the block vocabulary reads as the expressions

class FilterEvaluatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // ID, Status (-1 = null), Topic ("" = null).
    table_.Insert(1, 17, "Abc");
    table_.Insert(2, 1, "abd");
    table_.Insert(3, -1, "b");
    table_.Insert(4, 17, "");
    table_.Insert(5, 0, "Ab*");
    table_.Insert(6, 2, "ab");
  }
  std::vector<int32_t> Select(const TExpr& expr) {
    auto filter = TFilterEvaluator::FromCompiled(Block(expr), table_.File());
    const TRecordBitmap live = table_.Live();
    const std::vector<int32_t> ids = table_.Ids(filter->Evaluate(live));
    // The record test agrees with the bitmap record by record.
    std::vector<int32_t> tested;
    for (uint32_t n = live.NextSet(0); n != 0; n = live.NextSet(n))
      if (filter->Passes(table_.File().GetRecord(n).Data())) tested.push_back(table_.Id(n));
    EXPECT_EQ(ids, tested);
    return ids;
  }

  TFilterTable table_;
};

TEST_F(FilterEvaluatorTest, ExpressionsSelectTheirRecords) {
  const TExpr status = Field("Status");
  const TExpr topic = Field("topic");  // letter case of names is ignored
  struct TCase {
    const char* text;
    TExpr expr;
    std::vector<int32_t> ids;
  };
  const std::vector<TCase> cases = {
      {"(Status = '17')", Compare(kOpEqual, status, Int(17)), {1, 4}},
      {"Status <> 17 (a null differs)", Compare(kOpNotEqual, status, Int(17)), {2, 3, 5, 6}},
      {"Status < 1 (a null counts as 0)", Compare(kOpLess, status, Int(1)), {3, 5}},
      {"Status >= 1", Compare(kOpGreaterEqual, status, Int(1)), {1, 2, 4, 6}},
      {"Status <= 0", Compare(kOpLessEqual, status, Int(0)), {3, 5}},
      {"Status > 2", Compare(kOpGreater, status, Int(2)), {1, 4}},
      {"Status = NULL", NullTest(true, status), {3}},
      {"Status <> NULL", NullTest(false, status), {1, 2, 4, 5, 6}},
      {"Topic = ''", Compare(kOpEqual, topic, Text("")), {4}},
      {"Topic <> ''", Compare(kOpNotEqual, topic, Text("")), {1, 2, 3, 5, 6}},
      {"Topic = 'ab'", Compare(kOpEqual, topic, Text("ab")), {6}},
      {"Topic > 'b' (case-sensitive)", Compare(kOpGreater, topic, Text("b")), {}},
      {"Topic < 'ab' (a text before its extensions)", Compare(kOpLess, topic, Text("ab")), {1, 4, 5}},
      {"Topic = 'Ab*' exactly", Compare(kOpEqual, topic, Text("Ab*")), {5}},
      {"Topic = 'Ab*' as prefix", StringCompare(kOpEqual, false, 2, topic, Text("Ab")), {1, 5}},
      {"Topic = 'Ab*' prefix, any case", StringCompare(kOpEqual, true, 2, topic, Text("Ab")), {1, 2, 5, 6}},
      {"Topic <> 'Ab*' prefix, any case", StringCompare(kOpNotEqual, true, 2, topic, Text("Ab")), {3, 4}},
      {"Topic = 'ABD' any case", StringCompare(kOpEqual, true, 0, topic, Text("ABD")), {2}},
      {"Status = 17 AND Topic <> ''",
       And(Compare(kOpEqual, status, Int(17)), Compare(kOpNotEqual, topic, Text(""))),
       {1}},
      {"Status = 1 OR Topic = 'b'",
       Or(Compare(kOpEqual, status, Int(1)), Compare(kOpEqual, topic, Text("b"))),
       {2, 3}},
      {"NOT Status = 17", Not(Compare(kOpEqual, status, Int(17))), {2, 3, 5, 6}},
      {"NOT (Status = NULL OR Status > 1)",
       Not(Or(NullTest(true, status), Compare(kOpGreater, status, Int(1)))),
       {2, 5}},
      {"Status > ID (field with field)", Compare(kOpGreater, status, Field("ID")), {1, 4}},
      {"Status < ID (a null counts as 0)", Compare(kOpLess, status, Field("ID")), {2, 3, 5, 6}},
  };
  for (const TCase& c : cases) EXPECT_EQ(Select(c.expr), c.ids) << c.text;
}

TEST_F(FilterEvaluatorTest, AndAndOrTakeTheRightOperandFirstAndStopEarly) {
  // A null field and another type: the left comparison of Status with a text
  // is false either way, so only the right operand decides.
  const TExpr never = Compare(kOpEqual, Field("Status"), Text("17"));
  EXPECT_EQ(Select(And(never, NullTest(true, Field("Status")))), std::vector<int32_t>{});
  EXPECT_EQ(Select(Or(never, NullTest(true, Field("Status")))), std::vector<int32_t>{3});
}

TFilterValue Value(uint8_t type, const void* bytes, size_t size) {
  return {type, static_cast<const uint8_t*>(bytes), size, false};
}

TEST(FilterValueCompareTest, TypesCompareAcrossTheTable) {
  const int16_t i16 = -3;
  const uint16_t u16 = 65535;
  const int32_t i32 = 65535;
  const double f = -3.0;
  int64_t bcd = 0;
  ASSERT_TRUE(EncodeBcd(-300, 2, &bcd));  // -3.00
  const int32_t day = 10;
  const double same_ms = 10.0 * kMillisecondsPerDay;
  const double later_ms = same_ms + 1;
  const uint32_t time = 5;
  const uint16_t yes = 1, also_yes = 1, no = 0;
  struct TCase {
    const char* text;
    TFilterValue left, right;
    std::optional<int> order;
  };
  const std::vector<TCase> cases = {
      {"int16 / float", Value(kTypeInt16, &i16, 2), Value(kTypeFloat, &f, 8), 0},
      {"int16 / BCD by value", Value(kTypeInt16, &i16, 2), Value(kTypeBcd, &bcd, 8), 0},
      {"uint16 / int32", Value(kTypeUInt16, &u16, 2), Value(kTypeInt32, &i32, 4), 0},
      {"int16 / uint16", Value(kTypeInt16, &i16, 2), Value(kTypeUInt16, &u16, 2), -1},
      {"date / timestamp at its first millisecond", Value(kTypeDate, &day, 4),
       Value(kTypeTimestamp, &same_ms, 8), 0},
      {"timestamp / date", Value(kTypeTimestamp, &later_ms, 8), Value(kTypeDate, &day, 4), 1},
      {"time / time", Value(kTypeTime, &time, 4), Value(kTypeTime, &time, 4), 0},
      {"boolean / boolean", Value(kTypeBoolean, &yes, 2), Value(kTypeBoolean, &also_yes, 2), 0},
      {"boolean true / false", Value(kTypeBoolean, &yes, 2), Value(kTypeBoolean, &no, 2), 1},
      {"date / int32 does not compare", Value(kTypeDate, &day, 4), Value(kTypeInt32, &i32, 4), std::nullopt},
      {"time / timestamp does not compare", Value(kTypeTime, &time, 4), Value(kTypeTimestamp, &same_ms, 8),
       std::nullopt},
      {"text / int32 does not compare", Value(kTypeString, "1", 1), Value(kTypeInt32, &i32, 4), std::nullopt},
  };
  for (const TCase& c : cases) {
    const std::optional<int> order = TFilterEvaluator::CompareValues(c.left, c.right, false, 0);
    ASSERT_EQ(order.has_value(), c.order.has_value()) << c.text;
    if (order) {
      EXPECT_EQ(*order < 0 ? -1 : *order > 0 ? 1 : 0, *c.order) << c.text;
    }
  }
  // Texts: unsigned bytes, a text before its extensions, upper case a-z, prefixes.
  const auto text = [](const char* s) { return Value(kTypeString, s, std::strlen(s)); };
  EXPECT_LT(*TFilterEvaluator::CompareValues(text("ab"), text("abc"), false, 0), 0);
  EXPECT_GT(*TFilterEvaluator::CompareValues(text("\xE9"), text("z"), false, 0), 0);
  EXPECT_NE(*TFilterEvaluator::CompareValues(text("ab"), text("AB"), false, 0), 0);
  EXPECT_EQ(*TFilterEvaluator::CompareValues(text("ab"), text("AB"), true, 0), 0);
  EXPECT_NE(*TFilterEvaluator::CompareValues(text("\xE9"), text("\xC9"), true, 0), 0);
  EXPECT_EQ(*TFilterEvaluator::CompareValues(text("abX"), text("abY"), false, 2), 0);
  EXPECT_NE(*TFilterEvaluator::CompareValues(text("a"), text("ab"), false, 2), 0);
  // A collation that puts 'b' before 'a': characters by their places, ends of texts first.
  std::array<uint8_t, 256> rank{};
  for (size_t i = 0; i < rank.size(); ++i) rank[i] = static_cast<uint8_t>(i);
  std::swap(rank['a'], rank['b']);
  EXPECT_GT(*TFilterEvaluator::CompareValues(text("a"), text("b"), false, 0, &rank), 0);
  EXPECT_LT(*TFilterEvaluator::CompareValues(text("b"), text("ba"), false, 0, &rank), 0);
  EXPECT_EQ(*TFilterEvaluator::CompareValues(text("A"), text("a"), true, 0, &rank), 0);
}

TEST_F(FilterEvaluatorTest, BlocksThatCannotBeEvaluatedFailWithTheirCode) {
  const std::vector<uint8_t> good = Block(Compare(kOpEqual, Field("Status"), Int(17)));
  const auto code = [&](const std::vector<uint8_t>& block) {
    return CodeOf([&] { TFilterEvaluator::FromCompiled(block, table_.File()); });
  };
  ASSERT_EQ(code(good), 0);
  struct TCase {
    const char* text;
    size_t at;
    uint8_t byte;
  };
  // Node area: 10 (binary, 12 bytes), 22 (field, 12), 34 (constant, 14); literals at 48.
  const std::vector<TCase> mutations = {
      {"first word not 0", 0, 1},
      {"total length beyond the block", 2, 200},
      {"no 0xFFFF", 4, 0},
      {"node area not at 10", 6, 12},
      {"literal area beyond the end", 8, 250},
      {"unknown node class", 10, 9},
      {"unknown operator", 14, 12},
      {"child before its parent", 18, 0},
      {"child beyond the node area", 18, 60},
      {"both children the same node", 20, 12},
      {"field node with another operator", 26, 14},
      {"field name beyond the literals", 32, 90},
      {"unknown constant type", 38, 3},
      {"constant size that does not fit its type", 40, 2},
      {"constant value beyond the literals", 42, 200},
  };
  for (const TCase& m : mutations) {
    std::vector<uint8_t> block = good;
    block[m.at] = m.byte;
    EXPECT_EQ(code(block), kErrFilterExpression) << m.text;
  }
  EXPECT_EQ(code({}), kErrFilterExpression);
  EXPECT_EQ(code(std::vector<uint8_t>(good.begin(), good.end() - 1)), kErrFilterExpression) << "cut short";
  EXPECT_EQ(code(Block(Field("Status"))), kErrFilterExpression) << "a field alone";
  EXPECT_EQ(code(Block(And(Field("Status"), NullTest(true, Field("ID"))))), kErrFilterExpression);
  EXPECT_EQ(code(Block(NullTest(true, Int(3)))), kErrFilterExpression) << "null test of a constant";
  EXPECT_EQ(code(Block(Compare(kOpEqual, Field("Content"), Text("x")))), kErrFilterExpression) << "a memo";
  EXPECT_EQ(code(Block(StringCompare(kOpEqual, true, 0, Field("Status"), Text("1")))), kErrFilterExpression);
  EXPECT_EQ(code(Block(Compare(kOpEqual, Field("Statuz"), Int(1)))), kErrInvalidField);
  EXPECT_EQ(code(Block(Or(NullTest(true, Field("ID")), Compare(kOpEqual, Field("Nope"), Int(1))))),
            kErrInvalidField);
  std::vector<uint8_t> unterminated = Block(Compare(kOpEqual, Field("Topic"), Text("abc")));
  unterminated.pop_back();  // the text's zero
  base::PutLE16(&unterminated[2], static_cast<uint16_t>(unterminated.size()));
  EXPECT_EQ(code(unterminated), kErrFilterExpression) << "text without its zero";
}

TEST_F(FilterEvaluatorTest, TheDeepestNestingABlockCanHoldEvaluates) {
  TExpr expr = NullTest(true, Field("Status"));
  for (int i = 0; i < 6000; ++i) expr = Not(std::move(expr));
  const std::vector<uint8_t> block = Block(expr);
  ASSERT_GT(block.size(), 60000u);
  auto filter = TFilterEvaluator::FromCompiled(block, table_.File());
  EXPECT_EQ(table_.Ids(filter->Evaluate(table_.Live())), std::vector<int32_t>{3});
}

TEST_F(FilterEvaluatorTest, DamagedBlocksNeverReadOutOfBoundsOrPassUnchecked) {
  const std::vector<uint8_t> good =
      Block(Or(And(Compare(kOpEqual, Field("Status"), Int(17)), Not(NullTest(true, Field("Topic")))),
               StringCompare(kOpEqual, true, 2, Field("Topic"), Text("Ab"))));
  std::mt19937 rng(7);
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> block = good;
    for (int flips = 1 + static_cast<int>(rng() % 3); flips > 0; --flips)
      block[rng() % block.size()] = static_cast<uint8_t>(rng());
    block.resize(rng() % 4 == 0 ? rng() % (block.size() + 1) : block.size());
    const int c = CodeOf([&] {
      auto filter = TFilterEvaluator::FromCompiled(block, table_.File());
      filter->Evaluate(table_.Live());
    });
    EXPECT_TRUE(c == 0 || c == kErrFilterExpression || c == kErrInvalidField) << c;
  }
}

}  // namespace
}  // namespace kestrel::engine
