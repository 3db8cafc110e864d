// Comparisons answered from index keys: the levels the indexes give, and
// index answers against a model of the record rules over random records and
// random expressions.
#include "engine/filter/filter_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/filter/filter_evaluator.h"
#include "engine/testing/filter_block.h"

namespace kestrel::engine {
namespace {

using namespace kestrel::testing;  // NOLINT: the block vocabulary reads as the expressions

constexpr int kStatusSlot = 2, kTopicCaseSlot = 3, kTopicNameSlot = 4;

TEST(FilterIndexTest, IndexesGiveLevelsAndTheCheaperAndOperandGoesFirst) {
  TFilterTable table({.status = true, .topic_case = true, .topic_nocase = true});
  TFilterTable no_primary({.status = true}, false);
  const TExpr on_status = Compare(kOpEqual, Field("Status"), Int(17));
  const TExpr on_sequence = Compare(kOpEqual, Field("Sequence"), Int(1));
  struct TCase {
    const char* text;
    TExpr expr;
    int level;
    int slot;
  };
  const std::vector<TCase> cases = {
      {"Status = 17", on_status, kLevelIndex, kStatusSlot},
      {"ID > 3 (primary first)", Compare(kOpGreater, Field("ID"), Int(3)), kLevelIndex, kPrimarySlot},
      {"Parent < 3 (a case-insensitive index serves numbers)", Compare(kOpLess, Field("Parent"), Int(3)),
       kLevelIndex, 1},
      {"Topic = 'ab' (case-sensitive index)", Compare(kOpEqual, Field("Topic"), Text("ab")), kLevelIndex,
       kTopicCaseSlot},
      {"Topic = 'ab' any case", StringCompare(kOpEqual, true, 0, Field("Topic"), Text("ab")), kLevelIndex,
       kTopicNameSlot},
      {"Topic = NULL (any index on Topic)", NullTest(true, Field("Topic")), kLevelIndex, kTopicCaseSlot},
      {"Topic longer than the field", Compare(kOpEqual, Field("Topic"), Text(std::string(251, 'a'))),
       kLevelRecords, -1},
      {"Status = '17' as a text", Compare(kOpEqual, Field("Status"), Text("17")), kLevelRecords, -1},
      {"Sequence = 1 (no index begins with it)", on_sequence, kLevelRecords, -1},
      {"Status = Parent", Compare(kOpEqual, Field("Status"), Field("Parent")), kLevelRecords, -1},
      {"NOT Status = 17", Not(on_status), kLevelIndex, -1},
      {"Status = 17 AND ID > 3", And(on_status, Compare(kOpGreater, Field("ID"), Int(3))), kLevelIndex, -1},
      {"Status = 17 OR Sequence = 1", Or(on_status, on_sequence), kLevelRecords, -1},
      {"Sequence = 1 OR Sequence = 2", Or(on_sequence, Compare(kOpEqual, Field("Sequence"), Int(2))),
       kLevelRecords, -1},
  };
  for (const TCase& c : cases) {
    const TFilterTree tree = TFilterTree::FromCompiled(Block(c.expr), table.File());
    EXPECT_EQ(tree.Root().level, c.level) << c.text;
    EXPECT_EQ(tree.Root().index_slot, c.slot) << c.text;
  }
  for (const TExpr& expr : {And(on_sequence, on_status), And(on_status, on_sequence)}) {
    const TFilterTree tree = TFilterTree::FromCompiled(Block(expr), table.File());
    EXPECT_EQ(tree.Root().level, kLevelPartly);
    EXPECT_EQ(tree.Root().left->index_slot, kStatusSlot) << "the index operand moves left";
  }
  const TFilterTree without = TFilterTree::FromCompiled(Block(on_status), no_primary.File());
  EXPECT_EQ(without.Root().level, kLevelRecords) << "a table without a primary index uses none";
}

// A topic of the model; nullopt = null.
struct TRow {
  int32_t id = 0;
  std::optional<int32_t> status;
  std::optional<int32_t> sequence;
  int32_t parent = 0;
  std::optional<std::string> topic;
};

// A random expression as a block and as a test of model rows.
struct TRandomExpr {
  TExpr expr;
  std::function<bool(const TRow&)> test;
};

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

bool Ordered(uint32_t op, int order) {
  switch (op) {
    case kOpEqual:
      return order == 0;
    case kOpNotEqual:
      return order != 0;
    case kOpGreater:
      return order > 0;
    case kOpLess:
      return order < 0;
    case kOpGreaterEqual:
      return order >= 0;
    default:
      return order <= 0;
  }
}

// The record rules written out on the model. `indexed`: an index begins with
// the field, so under <, >, <=, >= a null field matches nothing.
bool Holds(uint32_t op, bool left_null, bool right_null, int order, bool indexed) {
  const bool equality = op == kOpEqual || op == kOpNotEqual;
  if (equality && (left_null || right_null)) return (left_null == right_null) == (op == kOpEqual);
  if (!equality && indexed && left_null) return false;
  return Ordered(op, order);
}

class TExprMaker {
 public:
  explicit TExprMaker(std::mt19937& rng) : rng_(rng) {}

  TRandomExpr Make(int depth) {
    const unsigned pick = depth == 0 ? 4 + rng_() % 6 : rng_() % 10;
    if (pick < 2) {
      TRandomExpr l = Make(depth - 1), r = Make(depth - 1);
      const bool is_and = pick == 0;
      auto test = [is_and, a = l.test, b = r.test](const TRow& row) {
        return is_and ? a(row) && b(row) : a(row) || b(row);
      };
      return {is_and ? And(l.expr, r.expr) : Or(l.expr, r.expr), test};
    }
    if (pick == 2) {
      TRandomExpr c = Make(depth - 1);
      return {Not(c.expr), [t = c.test](const TRow& row) { return !t(row); }};
    }
    if (pick <= 5) return IntLeaf();
    if (pick <= 7) return TopicLeaf();
    if (pick == 8) return NullLeaf();
    return FieldWithField();
  }

 private:
  uint32_t Op() { return kOpEqual + rng_() % 6; }

  TRandomExpr IntLeaf() {
    static const char* const kNames[] = {"Status", "Sequence", "Parent", "ID"};
    const unsigned field = rng_() % 4;
    const uint32_t op = Op();
    const int32_t c = static_cast<int32_t>(rng_() % 9) - 1;
    auto value = [field](const TRow& row) -> std::optional<int32_t> {
      switch (field) {
        case 0:
          return row.status;
        case 1:
          return row.sequence;
        case 2:
          return row.parent;
        default:
          return row.id;
      }
    };
    return {Compare(op, Field(kNames[field]), Int(c)), [=](const TRow& row) {
              const std::optional<int32_t> v = value(row);
              const int32_t x = v.value_or(0);
              return Holds(op, !v, false, x < c ? -1 : x > c ? 1 : 0, field != 1);
            }};
  }

  TRandomExpr TopicLeaf() {
    static const char* const kTexts[] = {"", "ab", "Ab", "b", "abc", "B"};
    const std::string text = kTexts[rng_() % 6];
    const bool string_compare = !text.empty() && rng_() % 2 == 0;
    const uint32_t op = string_compare ? kOpEqual + rng_() % 2 : Op();
    const bool ci = string_compare && rng_() % 2 == 0;
    const uint16_t prefix = string_compare && rng_() % 2 == 0 ? static_cast<uint16_t>(text.size()) : 0;
    const TExpr expr = string_compare ? StringCompare(op, ci, prefix, Field("Topic"), Text(text))
                                      : Compare(op, Field("Topic"), Text(text));
    return {expr, [=](const TRow& row) {
              std::string a = row.topic.value_or("");
              std::string b = text;
              if (ci) {
                a = Upper(a);
                b = Upper(b);
              }
              if (prefix > 0) {
                a = a.substr(0, prefix);
                b = b.substr(0, prefix);
              }
              const int order = a.compare(b);
              return Holds(op, !row.topic, text.empty() && (op == kOpEqual || op == kOpNotEqual),
                           order < 0   ? -1
                           : order > 0 ? 1
                                       : 0,
                           true);
            }};
  }

  TRandomExpr NullLeaf() {
    const bool is_null = rng_() % 2 == 0;
    const unsigned field = rng_() % 3;
    static const char* const kNames[] = {"Status", "Sequence", "Topic"};
    return {NullTest(is_null, Field(kNames[field])), [=](const TRow& row) {
              const bool null = field == 0 ? !row.status : field == 1 ? !row.sequence : !row.topic;
              return null == is_null;
            }};
  }

  TRandomExpr FieldWithField() {
    const uint32_t op = Op();
    return {Compare(op, Field("Status"), Field("Sequence")), [=](const TRow& row) {
              const int32_t a = row.status.value_or(0), b = row.sequence.value_or(0);
              return Holds(op, !row.status, !row.sequence, a < b ? -1 : a > b ? 1 : 0, false);
            }};
  }

  std::mt19937& rng_;
};

TEST(FilterIndexTest, IndexAnswersAgreeWithRecordRulesOverRandomRecordsAndExpressions) {
  TFilterTable table({.status = true, .topic_case = true, .topic_nocase = true});
  TDataFile& file = table.File();
  std::mt19937 rng(1658);
  std::map<uint32_t, TRow> rows;
  static const char* const kTopics[] = {"ab", "Ab", "abc", "b", "B", "ba", "AB"};
  for (int32_t id = 1; id <= 160; ++id) {
    TRow row;
    row.id = id;
    row.parent = static_cast<int32_t>(rng() % 5);
    if (rng() % 5 != 0) row.status = static_cast<int32_t>(rng() % 7);
    if (rng() % 5 != 0) row.sequence = static_cast<int32_t>(rng() % 7);
    if (rng() % 5 != 0) row.topic = kTopics[rng() % 7];
    std::vector<uint8_t> record = TopicRecord(file, id, row.parent, row.sequence.value_or(0));
    if (!row.sequence) file.SetField(table.Def(kTopicSequence), record.data(), nullptr);
    if (row.status) SetInt(file, kTopicStatus, record.data(), *row.status);
    if (row.topic) PutString(table.Def(kTopicTopic), record.data(), *row.topic);
    file.InsertRecord(record.data());
    rows[file.CurrentRecord()] = row;
  }
  for (uint32_t n = 3; n <= 160; n += 7) {  // deleted records never pass
    file.SetCurrentRecord(n);
    file.DeleteRecord();
    rows.erase(n);
  }
  const TRecordBitmap live = table.Live();
  TExprMaker maker(rng);
  for (int round = 0; round < 400; ++round) {
    const TRandomExpr random = maker.Make(static_cast<int>(rng() % 4));
    auto filter = TFilterEvaluator::FromCompiled(Block(random.expr), file);
    const TRecordBitmap passed = filter->Evaluate(live);
    for (const auto& [n, row] : rows) {
      ASSERT_EQ(passed.Test(n), random.test(row)) << "round " << round << " record " << n;
      ASSERT_EQ(filter->Passes(file.GetRecord(n).Data()), random.test(row)) << "round " << round;
    }
    ASSERT_EQ(passed.Count(),
              std::count_if(rows.begin(), rows.end(), [&](const auto& r) { return random.test(r.second); }));
  }
}

}  // namespace
}  // namespace kestrel::engine
