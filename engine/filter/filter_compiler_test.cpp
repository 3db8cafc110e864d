/*
 * Checks the filter compiler from text to block bytes. Most cases run through CompileOrMessage,
 * which compiles a text against one wide field list and has TBlockReader turn the block back into
 * a readable prefix form, or returns the error message instead, so one table can hold successes
 * and faults side by side. The reader also checks the block's framing while it walks the nodes
 * from the root. Separate tests fix one block byte for byte, the cut of long texts, and the
 * refusal of a tree too large for 16-bit offsets.
 */
#include "engine/filter/filter_compiler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

#include "engine/errors/database_error.h"
#include "engine/testing/topic_table_fixture.h"

namespace kestrel::engine {
namespace {

using testing::Field;
using testing::TopicFields;

// Extends the topic table's fields so that the case table can reach each constant type and each
// refusal. The numbers given here reappear in the expected strings as "Flag#11" or "Price#14", so
// renumbering a field means changing its cases too. Calc, Raw and Wide exist to be refused: a
// computed field, raw bytes and a 64-bit integer.
std::vector<TFieldDef> FieldsOfEveryKind() {
  std::vector<TFieldDef> fields = TopicFields();
  fields.push_back(Field(11, "Flag", kTypeBoolean));
  fields.push_back(Field(12, "Small", kTypeInt16));
  fields.push_back(Field(13, "Count", kTypeUInt16));
  fields.push_back(Field(14, "Price", kTypeFloat, kSubtypeMoney));
  fields.push_back(Field(15, "Amount", kTypeBcd));
  fields.back().scale = 2;
  fields.push_back(Field(16, "At", kTypeTime));
  fields.push_back(Field(17, "Stamp", kTypeTimestamp));
  fields.push_back(Field(18, "Calc", kTypeInt32));
  fields.back().computed = true;
  fields.push_back(Field(19, "AutoId", kTypeInt32, kSubtypeAutoInc));
  fields.push_back(Field(20, "Raw", kTypeBytes, 0, 4));
  fields.push_back(Field(21, "Wide", kTypeInt64));
  return fields;
}

// Reads a compiled block back into a prefix form, checking its framing on the
// way: the header, every child after its parent, every literal inside the
// literal area, value sizes that fit their types, and no node bytes left over.
class TBlockReader {
 public:
  // Keeps a reference only, so the block must live as long as the reader.
  explicit TBlockReader(const std::vector<uint8_t>& block) : block_(block) {}

  // Checks the five 16-bit header words, then describes the tree from the node at offset 0. Node()
  // adds up the sizes of the nodes it meets in visited_, so header plus visited bytes must end
  // exactly where the literals begin; an orphaned node or a gap breaks the sum. For "(Status =
  // '17')" that is 10 + 12 + 12 + 14 = 48. The sum is not reset, so a reader describes its block
  // once.
  std::string Describe() {
    EXPECT_GE(block_.size(), 10u);
    EXPECT_EQ(Get16(0), 0);
    EXPECT_EQ(Get16(2), block_.size());
    EXPECT_EQ(Get16(4), 0xFFFF);
    EXPECT_EQ(Get16(6), 10);
    literals_ = Get16(8);
    std::string text = Node(0);
    EXPECT_EQ(10u + visited_, literals_) << "node bytes not reached from the root";
    return text;
  }

 private:
  // Little-endian whatever the host. at() throws std::out_of_range past the end of the block,
  // which CompileOrMessage does not catch, so a truncated block fails the test instead of passing
  // as a message.
  uint16_t Get16(size_t at) const { return static_cast<uint16_t>(block_.at(at) | block_.at(at + 1) << 8); }
  uint32_t Get32(size_t at) const { return Get16(at) | static_cast<uint32_t>(Get16(at + 2)) << 16; }

  // Operands are 16-bit words after the 8 bytes of class and operator. A child's offset counts
  // from the end of the 10-byte header, not from the start of the block. Requiring it to exceed
  // the parent's offset rules out cycles.
  std::string Child(size_t parent, size_t operand) {
    const uint16_t child = Get16(10 + parent + 8 + 2 * operand);
    EXPECT_GT(child, parent);
    return Node(child);
  }

  // Literal offsets count from the start of the literal area, which Describe() must have read from
  // the header first.
  const uint8_t* Literal(uint16_t offset, size_t size) const {
    EXPECT_LE(literals_ + offset + size, block_.size());
    return block_.data() + literals_ + offset;
  }

  // Describes the node at an offset and, through Child(), everything below it. Each class has a
  // fixed size, which its branch adds to visited_ before going deeper.
  std::string Node(size_t at) {
    // Indexed by operator code, so the order of the names is part of the check. Constants carry
    // code 14, one past the table, and their branch does not use the name.
    static constexpr const char* kOperators[] = {"?",  "isnull", "notnull", "=",   "<>", ">", "<",
                                                 ">=", "<=",     "NOT",     "AND", "OR", "?", "field"};
    const uint32_t node_class = Get32(10 + at);
    const uint32_t op = Get32(10 + at + 4);
    const std::string name = op < 14 ? kOperators[op] : "?";
    switch (node_class) {
      case kFilterUnary:
        visited_ += 10;
        return name + "(" + Child(at, 0) + ")";
      case kFilterBinary:
        visited_ += 12;
        return name + "(" + Child(at, 0) + " " + Child(at, 1) + ")";
      // The first two operand words are not children here: they hold the case flag and the prefix
      // length. The children follow as operands 2 and 3, which makes this class 16 bytes long
      // instead of 12.
      case kFilterStringCompare: {
        visited_ += 16;
        const std::string flags = "[ci" + std::to_string(Get16(10 + at + 8)) + " prefix" +
                                  std::to_string(Get16(10 + at + 10)) + "]";
        return "str" + name + flags + "(" + Child(at, 2) + " " + Child(at, 3) + ")";
      }
      case kFilterField: {
        visited_ += 12;
        EXPECT_EQ(op, kFilterFieldOperator);
        // The block stores a field's name as well as its number; printing both as "Status#4" lets
        // a case catch either one being wrong.
        const char* field = reinterpret_cast<const char*>(Literal(Get16(10 + at + 10), 1));
        return std::string(field) + "#" + std::to_string(Get16(10 + at + 8));
      }
      case kFilterConstant:
        visited_ += 14;
        EXPECT_EQ(op, kFilterConstantOperator);
        return Constant(Get16(10 + at + 8), Get16(10 + at + 10), Get16(10 + at + 12));
      default:
        ADD_FAILURE() << "node class " << node_class;
        return "?";
    }
  }

  // Prints a constant with a label for its type, so that a value stored under the wrong type does
  // not match even when the number is right.
  std::string Constant(uint16_t type, uint16_t size, uint16_t offset) {
    const uint8_t* value = Literal(offset, size);
    // Tells the caller about a mismatch as well as reporting it, so that number() does not copy
    // more bytes than the literal has.
    auto sized = [&](size_t expected) {
      EXPECT_EQ(size, expected) << "value type " << type;
      return size == expected;
    };
    // The argument's type chooses how many bytes are expected and how they print; its value is
    // overwritten. The bytes are copied out because literals are not aligned: in the byte-for-byte
    // test the int32 sits at offset 7, right behind a field name. 17 significant digits are enough
    // to tell any two doubles apart.
    auto number = [&](auto zero, const char* label) {
      if (!sized(sizeof(zero))) return std::string("?");
      std::memcpy(&zero, value, sizeof(zero));
      char text[64];
      if constexpr (std::is_floating_point_v<decltype(zero)>) {
        std::snprintf(text, sizeof(text), "%s:%.17g", label, static_cast<double>(zero));
      } else {
        std::snprintf(text, sizeof(text), "%s:%lld", label, static_cast<long long>(zero));
      }
      return std::string(text);
    };
    switch (type) {
      case kTypeString:
        // A text's size counts its terminating zero, and that zero must be the only one. The empty
        // text is therefore one byte long, not zero.
        EXPECT_TRUE(size > 0 && value[size - 1] == 0 &&
                    std::strlen(reinterpret_cast<const char*>(value)) == size - 1u);
        return "text:'" + std::string(reinterpret_cast<const char*>(value)) + "'";
      case kTypeDate:
        return number(int32_t{}, "date");
      case kTypeBoolean:
        return number(uint16_t{}, "bool");
      case kTypeInt16:
        return number(int16_t{}, "int16");
      case kTypeInt32:
        return number(int32_t{}, "int32");
      case kTypeFloat:
        return number(double{}, "float");
      case kTypeBcd:
        return number(int64_t{}, "bcd");
      case kTypeTime:
        return number(uint32_t{}, "time");
      case kTypeTimestamp:
        return number(double{}, "stamp");
      case kTypeUInt16:
        return number(uint16_t{}, "word");
      default:
        ADD_FAILURE() << "value type " << type;
        return "?";
    }
  }

  const std::vector<uint8_t>& block_;
  uint16_t literals_ = 0;
  size_t visited_ = 0;
};

// The "! " prefix keeps an error message from being mistaken for a described block. The compiled
// vector is a temporary that lives until the end of the full expression, so Describe() has to be
// called in the same statement that builds the reader.
std::string CompileOrMessage(std::string_view text, uint8_t options) {
  try {
    return TBlockReader(CompileFilter(text, options, FieldsOfEveryKind(), TLiteralFormat::Fixed()))
        .Describe();
  } catch (const EDatabaseError& error) {
    return std::string("! ") + error.what();
  }
}

// Some expected values can be worked out by hand. '10:30' is 10 × 3,600,000 + 30 × 60,000 =
// 37,800,000 ms. '1/2/2020' is read month first, as 2 January, day 737,426 counting 1 January of
// year 1 as day 1. The timestamp combines the two: 737,426 × 86,400,000 + 37,800,000 =
// 63,713,644,200,000.
TEST(FilterCompilerTest, CompilesAgainstTheFieldsOrNamesTheFault) {
  constexpr uint8_t kCase = kFilterCaseInsensitive;
  constexpr uint8_t kExact = kFilterNoPartialCompare;
  const struct {
    std::string_view text;
    uint8_t options;
    const char* expected;
  } cases[] = {
      // Comparisons keep the field on the left.
      {"(Status = '17')", 0, "=(Status#4 int32:17)"},
      {"Status = 17", 0, "=(Status#4 int32:17)"},
      {"17 = status", 0, "=(Status#4 int32:17)"},
      {"(Status=17)", 0, "=(Status#4 int32:17)"},
      {"17 < Status", 0, ">(Status#4 int32:17)"},
      {"17 >= Status", 0, "<=(Status#4 int32:17)"},
      {"-3 <> Status", 0, "<>(Status#4 int32:-3)"},
      {"ID <= Parent", 0, "<=(ID#1 Parent#2)"},
      // Strings: a trailing "*" asks for a prefix unless option 2; option 1 only for = and <>.
      {"Topic = 'Ab*'", 0, "str=[ci0 prefix2](Topic#3 text:'Ab')"},
      {"Topic <> 'Ab*'", kCase, "str<>[ci1 prefix2](Topic#3 text:'Ab')"},
      {"Topic = 'Ab*'", kExact, "=(Topic#3 text:'Ab*')"},
      {"Topic = 'Ab*'", kExact | kCase, "str=[ci1 prefix0](Topic#3 text:'Ab*')"},
      {"Topic = 'Ab'", kCase, "str=[ci1 prefix0](Topic#3 text:'Ab')"},
      {"Topic = '*'", 0, "=(Topic#3 text:'*')"},
      {"Topic = ''", kCase, "=(Topic#3 text:'')"},
      {"Topic > 'b*'", kCase, ">(Topic#3 text:'b*')"},
      {"Topic = 12", 0, "=(Topic#3 text:'12')"},
      {"Topic = True", 0, "=(Topic#3 text:'1')"},
      // NULL only as is null / is not null.
      {"Status = NULL", 0, "isnull(Status#4)"},
      {"null <> Topic", 0, "notnull(Topic#3)"},
      {"Status > NULL", 0, "! NULL only allowed with '=' and '<>'"},
      {"NULL >= Status", 0, "! NULL only allowed with '=' and '<>'"},
      {"NULL = NULL", 0, "! Incorrectly formed filter expression"},
      // A field alone is a boolean test; a constant alone is no condition.
      {"Flag", 0, "=(Flag#11 bool:1)"},
      {"not flag or Status = 2 and Flag", 0,
       "OR(NOT(=(Flag#11 bool:1)) AND(=(Status#4 int32:2) =(Flag#11 bool:1)))"},
      {"Status", 0, "! Field 'Status' is not of type Boolean"},
      {"Flag AND Status", 0, "! Field 'Status' is not of type Boolean"},
      {"17", 0, "! Incorrectly formed filter expression"},
      {"Flag OR True", 0, "! Incorrectly formed filter expression"},
      {"(Status = 1) = Flag", 0, "! Incorrectly formed filter expression"},
      {"1 = 1", 0, "! Incorrectly formed filter expression"},
      // Fields that do not exist or cannot take part.
      {"Nothing = 1", 0, "! Field 'Nothing' not found"},
      {"[Status ] = 1", 0, "! Field 'Status ' not found"},
      {"Content = 'x'", 0, "! Field 'Content' cannot be used in a filter expression"},
      {"Content = NULL", 0, "isnull(Content#5)"},
      {"Topic = Notes", 0, "! Field 'Notes' cannot be used in a filter expression"},
      {"Calc = 1", 0, "! Field 'Calc' cannot be used in a filter expression"},
      {"Raw = 'x'", 0, "! Field 'Raw' cannot be used in a filter expression"},
      {"Wide = 1", 0, "! Field 'Wide' cannot be used in a filter expression"},
      // Constants take the field's type.
      {"AutoId = 5", 0, "=(AutoId#19 int32:5)"},
      {"Small = -32768", 0, "=(Small#12 int16:-32768)"},
      {"Count = '65535'", 0, "=(Count#13 word:65535)"},
      {"Flag = False", 0, "=(Flag#11 bool:0)"},
      {"Flag <> 'true'", 0, "<>(Flag#11 bool:1)"},
      {"Price < 1.5e2", 0, "<(Price#14 float:150)"},
      {"Price > True", 0, ">(Price#14 float:1)"},
      {"Amount >= '12.3'", 0, ">=(Amount#15 bcd:12302)"},
      {"Modified = '1/2/2020'", 0, "=(Modified#10 date:737426)"},
      {"At < '10:30'", 0, "<(At#16 time:37800000)"},
      {"Stamp > '1/2/2020 10:30'", 0, ">(Stamp#17 stamp:63713644200000)"},
      // Conversion faults.
      {"Status = 'x'", 0, "! 'x' is not a valid integer value"},
      {"Status = ''", 0, "! '' is not a valid integer value"},
      {"Status = 1.5", 0, "! '1.5' is not a valid integer value"},
      {"Status = 2147483648", 0, "! '2147483648' is not a valid integer value"},
      {"Small = 32768", 0, "! Constant out of range"},
      {"Count = -1", 0, "! Constant out of range"},
      {"Count = 'x'", 0, "! 'x' is not a valid integer value"},
      {"Flag = 'yes'", 0, "! 'yes' is not a valid boolean value"},
      {"Price = '1,5'", 0, "! '1,5' is not a valid floating point value"},
      {"Amount = 'abc'", 0, "! 'abc' is not a valid BCD value"},
      {"Amount = 1.234", 0, "! Constant out of range"},
      {"Modified = '2/30/2020'", 0, "! '2/30/2020' is not a valid date"},
      {"Modified = True", 0, "! '1' is not a valid date"},
      {"At = '25:00'", 0, "! '25:00' is not a valid time"},
      {"Stamp = 'noon'", 0, "! 'noon' is not a valid date and time"},
      // Parse faults come through unchanged.
      {"Status = 1 AND", 0, "! Expression expected but nothing found"},
      {"Status = 1 Topic", 0, "! Filter expression incorrectly terminated"},
  };
  // Uses EXPECT rather than ASSERT, so one failing case does not hide the ones after it; the text
  // and options are printed to identify it.
  for (const auto& c : cases) {
    EXPECT_EQ(CompileOrMessage(c.text, c.options), c.expected) << c.text << " options " << int{c.options};
  }
}

// Pins what the prefix form does not show: the order of nodes and literals and their exact
// offsets. The literal area holds "Status" with its zero (7 bytes) and the int32 (4 bytes), so the
// block ends at 48 + 11 = 59.
TEST(FilterCompilerTest, ExportFilterCompilesByteForByte) {
  const std::vector<uint8_t> expected = {
      0x00, 0x00, 0x3B, 0x00, 0xFF, 0xFF, 0x0A, 0x00, 0x30, 0x00,  // header: length 59, literals at 48
      0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x18, 0x00,  // binary =, children 12 and 24
      0x04, 0x00, 0x00, 0x00, 0x0D, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00,  // field 4, name at 0
      0x05, 0x00, 0x00, 0x00, 0x0E, 0x00, 0x00, 0x00, 0x06, 0x00, 0x04, 0x00,
      0x07, 0x00,                                // int32, 4 bytes at 7
      'S',  't',  'a',  't',  'u',  's',  0x00,  // field name
      0x11, 0x00, 0x00, 0x00,                    // 17
  };
  EXPECT_EQ(CompileFilter("(Status = '17')", 0, TopicFields(), TLiteralFormat::Fixed()), expected);
}

// The limit applies to the text without its trailing "*". 256 characters lose the last one, while
// 255 characters and a "*" keep all 255 and still ask for a prefix. Cutting before looking for the
// "*" would lose the prefix in the second case.
TEST(FilterCompilerTest, TextConstantsKeep255Characters) {
  const std::string long_text(256, 'x');
  EXPECT_EQ(CompileOrMessage("Topic = '" + long_text + "'", 0),
            "=(Topic#3 text:'" + std::string(255, 'x') + "')");
  EXPECT_EQ(CompileOrMessage("Topic = '" + std::string(255, 'x') + "*'", 0),
            "str=[ci0 prefix255](Topic#3 text:'" + std::string(255, 'x') + "')");
}

TEST(FilterCompilerTest, RefusesATreeBeyond16BitOffsets) {
  // Text within the parser's limits stays far below 64 KB; a tree built
  // otherwise must still not wrap the block's offsets.
  auto comparison = [] {
    auto node = std::make_unique<TFilterParseNode>();
    node->kind = TFilterParseNode::TKind::kOperator;
    node->left = std::make_unique<TFilterParseNode>();
    node->left->kind = TFilterParseNode::TKind::kField;
    node->left->text = "Topic";
    node->right = std::make_unique<TFilterParseNode>();
    node->right->kind = TFilterParseNode::TKind::kText;
    node->right->text = std::string(255, 'x');
    return node;
  };
  auto tree = comparison();
  // Each round puts the tree so far under a new OR, giving 301 comparisons in the end. Their texts
  // take 256 bytes each with the zero, 77,056 in all, which is more than a 16-bit offset can
  // reach. The nodes alone come to only about 15,000 bytes, so the test depends on equal literals
  // being stored separately.
  for (int i = 0; i < 300; ++i) {
    auto either = std::make_unique<TFilterParseNode>();
    either->kind = TFilterParseNode::TKind::kOperator;
    either->op = TFilterParseOperator::kOr;
    either->left = std::move(tree);
    either->right = comparison();
    tree = std::move(either);
  }
  try {
    // Calls Compile directly, because CompileFilter would take a text and go through the parser.
    TFilterCompiler::Compile(*tree, 0, TopicFields(), TLiteralFormat::Fixed());
    ADD_FAILURE() << "compiled beyond 64 KB";
  } catch (const EDatabaseError& error) {
    EXPECT_STREQ(error.what(), "Filter expression too complex");
  }
}

}  // namespace
}  // namespace kestrel::engine
