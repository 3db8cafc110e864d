/*
 * These tests pin down what ParseJson, WriteJson and JsonQuoted promise, working only through the
 * public interface. Values are checked by a round trip, which parses a text, writes it and parses
 * the result again, so the formatting of the output is left free. Refusals are checked by the
 * position and a fragment of the message, and limits by inputs just inside and just outside them.
 */
#include "tools/json.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrel::tools {
namespace {

using ::testing::HasSubstr;

TEST(JsonTest, ReadsValuesAndWritesThemBackUnchanged) {
  const std::vector<std::string> texts = {
      "[]",
      "{}",
      "null",
      "[true, false, null, 0, -0, 12, -2147483648, 9223372036854775807, 1.5, -2.5e-3, 1E+2]",
      R"({"a": "x\"y\\z\/\b\f\n\r\t\u0001", "b": {"c": ["\u00e9", "\ud83d\ude00", "ä€😀"]}})",
      "\xEF\xBB\xBF [1]",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const TJsonValue value = ParseJson(text);
    EXPECT_EQ(ParseJson(WriteJson(value)), value) << WriteJson(value);
  }
  const TJsonValue value = ParseJson(R"({"s": "\u00e9\ud83d\ude00", "n": [9223372036854775808, 3]})");
  EXPECT_EQ(value.Find("s")->AsString(), "é😀");
  EXPECT_EQ(value.Find("n")->Items()[0].AsInteger(), std::nullopt) << "beyond 64 bits: a double only";
  EXPECT_EQ(value.Find("n")->Items()[1].AsInteger(), 3);
  EXPECT_EQ(value.Find("n")->Items()[1].Position().column, 56u);
}

TEST(JsonTest, RefusesBadInputWithLineAndColumn) {
  struct TCase {
    std::string text;
    size_t line, column;
    std::string problem;
  };
  // The position is where the reader gives up, which is not always where the faulty item starts.
  // Input that ends early is reported one past its last character, so "[1, 2" gives column 6. In
  // "[01]" the 0 is already a complete number, hence the complaint at the 1 in column 3. The ä
  // before \xFF takes two bytes but one column.
  const std::vector<TCase> cases = {
      {"", 1, 1, "no JSON value"},
      {"[1, 2", 1, 6, "ends inside an array"},
      {"[1 2]", 1, 4, "',' or ']'"},
      {"[\n  {\"ID\": 1,\n   \"ID\": 2}]", 3, 4, "\"ID\" is given twice"},
      {"{\"a\" 1}", 1, 6, "':'"},
      {"{1: 2}", 1, 2, "member name"},
      {"[1] x", 1, 5, "after the JSON value"},
      {"[tru]", 1, 2, "unknown word"},
      {"[01]", 1, 3, "',' or ']'"},
      {"[1.]", 1, 4, "after the decimal point"},
      {"[1e]", 1, 4, "exponent"},
      {"[1e999]", 1, 7, "too large"},
      {"\"a\tb\"", 1, 3, "control character"},
      {"\"\\x\"", 1, 2, "unknown escape"},
      {"\"\\u12\"", 1, 6, "four hexadecimal digits"},
      {"\"\\udc00\"", 1, 2, "low surrogate"},
      {"\"\\ud800x\"", 1, 2, "high surrogate"},
      {"\"\xC3\"", 1, 2, "not valid UTF-8"},
      {"\"\xC0\xAF\"", 1, 2, "not valid UTF-8"},
      {"\"\xED\xA0\x80\"", 1, 2, "not valid UTF-8"},
      {"\"ä\xFF\"", 1, 3, "not valid UTF-8"},
      {"\"abc", 1, 5, "ends inside a string"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      ParseJson(c.text);
      // Reached only when the bad text was accepted; without it such a case would pass unnoticed.
      ADD_FAILURE() << "read";
    } catch (const EJsonError& error) {
      EXPECT_EQ(error.Position().line, c.line);
      EXPECT_EQ(error.Position().column, c.column);
      EXPECT_THAT(error.what(), HasSubstr(c.problem));
      EXPECT_THAT(error.what(), HasSubstr("line " + std::to_string(c.line) + ", column "));
    }
  }
}

TEST(JsonTest, EnforcesTheDepthAndSizeLimits) {
  TJsonLimits limits;
  limits.max_depth = 3;
  limits.max_input = 20;
  EXPECT_NO_THROW(ParseJson("[[[1]]]", limits));
  EXPECT_NO_THROW(ParseJson("[{\"a\":[]}]", limits));
  EXPECT_THROW(ParseJson("[[[[1]]]]", limits), EJsonError);
  EXPECT_THROW(ParseJson("[{\"a\":[{}]}]", limits), EJsonError);
  // One bracket, 17 blanks and "1]" make exactly 20 bytes, so the size limit is inclusive; one
  // more blank is refused.
  EXPECT_EQ(ParseJson("[" + std::string(17, ' ') + "1]", limits), ParseJson("[1]"));
  EXPECT_THROW(ParseJson("[" + std::string(18, ' ') + "1]", limits), EJsonError);
  // The default depth keeps a deep input from exhausting the stack.
  EXPECT_THROW(ParseJson(std::string(100000, '[')), EJsonError);
}

TEST(JsonTest, WritesInvalidUtf8AsReplacementCharacters) {
  // The literals are split before each b because b is a hexadecimal digit and would otherwise be
  // taken into the \x escape.
  EXPECT_EQ(JsonQuoted("a\xFF"
                       "b\xC3"),
            "\"a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD\"");
  // The explicit length of 3 keeps the leading zero byte, which would otherwise end the string.
  // Byte 0x7f is expected unescaped.
  EXPECT_EQ(JsonQuoted(std::string("\0\x1f\x7f", 3)), "\"\\u0000\\u001f\x7f\"");
}

}  // namespace
}  // namespace kestrel::tools
