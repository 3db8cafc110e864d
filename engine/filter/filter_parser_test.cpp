/*
 * Checks the filter parser through its public Parse call alone. ParseOrMessage turns the outcome
 * into one string, either the tree written out by Describe or the error message, so valid and
 * invalid filters fit the same table of expectations. Two further tests cover the limits on
 * constants, text length, nesting and node count.
 */
#include "engine/filter/filter_parser.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/errors/database_error.h"

namespace kestrel::engine {
namespace {

std::string OperatorName(TFilterParseOperator op) {
  // Indexed by the enumerator's value, so the names must stay in the order of
  // TFilterParseOperator.
  static constexpr const char* kNames[] = {"=", "<>", "<", ">", "<=", ">=", "AND", "OR", "NOT"};
  return kNames[static_cast<int>(op)];
}

// The tree in prefix form: fields bare, texts quoted, operators around their operands.
std::string Describe(const TFilterParseNode& node) {
  switch (node.kind) {
    case TFilterParseNode::TKind::kField:
      return node.text;
    case TFilterParseNode::TKind::kText:
      // Numbers and quoted texts share this node kind, so 17 and '17' print alike. Inner quotes
      // are not doubled again.
      return "'" + node.text + "'";
    case TFilterParseNode::TKind::kBoolean:
      return node.truth ? "#1" : "#0";
    case TFilterParseNode::TKind::kNull:
      return "#null";
    case TFilterParseNode::TKind::kOperator:
      break;
  }
  std::string text = OperatorName(node.op) + "(" + Describe(*node.left);
  // NOT has no right operand and prints as NOT(x).
  if (node.right) text += " " + Describe(*node.right);
  return text + ")";
}

// The "! " prefix keeps a message apart from a tree. Exceptions of other types pass through and
// fail the test.
std::string ParseOrMessage(std::string_view text) {
  try {
    return Describe(*TFilterParser::Parse(text));
  } catch (const EDatabaseError& error) {
    return std::string("! ") + error.what();
  }
}

// The cases pair each rule with its edge: keywords in mixed case, a second NOT as a field name,
// the first ] closing a bracketed name, and byte 0xE9 starting a name but not continuing it.
TEST(FilterParserTest, ReadsTheGrammarAndNamesEachFault) {
  const struct {
    std::string_view text;
    const char* expected;
  } cases[] = {
      {"(Status = '17')", "=(Status '17')"},
      {"Status=17", "=(Status '17')"},
      {"\t17 >=\nStatus", ">=('17' Status)"},
      {"a <> b", "<>(a b)"},
      {"a<=1 or a>=-2.5e+3", "OR(<=(a '1') >=(a '-2.5e+3'))"},
      {"a < 1 OR b > 2 AND NOT c", "OR(<(a '1') AND(>(b '2') NOT(c)))"},
      {"a or b or c", "OR(OR(a b) c)"},
      {"a and b and c", "AND(AND(a b) c)"},
      {"not not", "NOT(not)"},
      {"NOT NOT = 1", "NOT(=(NOT '1'))"},
      {"Null = nULL or TRUE <> false", "OR(=(#null #null) <>(#1 #0))"},
      {"[a]b] = 1", "! Invalid filter expression character: ']'"},
      {"[Two words] = 'it''s'", "=(Two words 'it's')"},
      {"[] = ''", "=( '')"},
      {"_x9 = 1", "=(_x9 '1')"},
      {"\xe9t\xe9 = 1", "! Filter expression incorrectly terminated"},
      {"\xe9t = 1", "=(\xe9t '1')"},
      {"Status = 1 AND", "! Expression expected but nothing found"},
      {"Status = 1 Topic", "! Filter expression incorrectly terminated"},
      {"Status = 1 = 2", "! Filter expression incorrectly terminated"},
      {"", "! Expression expected but nothing found"},
      {"= 1", "! Expression expected but '=' found"},
      {"a = AND", "! Expression expected but 'AND' found"},
      {"a = NOT b", "! Expression expected but 'NOT' found"},
      {"NOT NOT NOT", "! Filter expression incorrectly terminated"},
      {"()", "! Expression expected but ')' found"},
      {"(a = 1", "! ')' expected but nothing found"},
      {"(a = 1 'x''y'", "! ')' expected but ''x''y'' found"},
      {"a = 'open", "! Unterminated string constant"},
      {"a = 'ends with a doubled quote''", "! Unterminated string constant"},
      {"[open = 1", "! Unterminated field name"},
      {"a = 1 & b", "! Invalid filter expression character: '&'"},
      {"a == 1", "! Expression expected but '=' found"},
      {"a => 1", "! Expression expected but '>' found"},
  };
  // A mismatch prints the filter text and the loop goes on to the remaining cases.
  for (const auto& c : cases) EXPECT_EQ(ParseOrMessage(c.text), c.expected) << c.text;
}

TEST(FilterParserTest, KeepsTheFirst256CharactersOfAText) {
  // The limit shortens the constant without an error, and the closing quote after 300 characters
  // is still recognised.
  const std::string text = "a = '" + std::string(300, 'x') + "'";
  EXPECT_EQ(ParseOrMessage(text), "=(a '" + std::string(256, 'x') + "')");
}

TEST(FilterParserTest, BoundsLengthDepthAndSize) {
  // Exactly 64 nested pairs pass; the extra pair added below makes 65 and fails.
  const std::string deep = std::string(kMaxFilterDepth, '(') + "a" + std::string(kMaxFilterDepth, ')');
  EXPECT_EQ(ParseOrMessage(deep), "a");
  EXPECT_EQ(ParseOrMessage("(" + deep + ")"), "! Filter expression nested too deeply");
  // The length is checked before any parsing, so this reports the length and not the depth.
  EXPECT_EQ(ParseOrMessage(std::string(100000, '(')), "! Filter expression too long");
  // Blanks count: one letter and 4096 spaces make 4097 characters.
  EXPECT_EQ(ParseOrMessage("a" + std::string(kMaxFilterLength, ' ')), "! Filter expression too long");

  // Grows to 1 + 819 * 5 = 4096 characters, which the length limit still admits. Its 820 names and
  // 819 operators would need 1639 nodes, so the node limit is what fails.
  std::string wide = "a";
  while (wide.size() + 5 <= kMaxFilterLength) wide += " or a";
  EXPECT_EQ(ParseOrMessage(wide), "! Filter expression too complex");
}

}  // namespace
}  // namespace kestrel::engine
