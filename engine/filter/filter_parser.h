// TFilterParser: the text of a table's Filter setting, read into a parse tree.
//
// Tokens, left to right; characters below code 33 separate them:
//   'text'     a text constant, '' for one quote, the first 256 characters kept
//   number     "-" or a digit, then digits, "+", "-", "." and E/e; kept as text
//   name       a letter, "_" or a code 129..254, then letters, digits and "_";
//              NULL, True and False are constants, AND, OR and NOT operators
//   [name]     a field name of any characters
//   = <> < > <= >= ( )
//
// Grammar, lowest precedence first, binary operators to the left:
//   expression  conjunction { OR conjunction }
//   conjunction negation { AND negation }
//   negation    [ NOT ] comparison        a second NOT is a field name
//   comparison  primary [ relop primary ]
//   primary     constant | name | "(" expression ")"
//
// The text length, the parenthesis depth and the number of tree nodes are
// bounded, so that hostile text fails with a message instead of exhausting
// the stack or the compiled block's 16-bit offsets.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrel::engine {

inline constexpr size_t kMaxFilterLength = 4096;
inline constexpr int kMaxFilterDepth = 64;
inline constexpr size_t kMaxFilterNodes = 512;
inline constexpr size_t kMaxTextConstantChars = 256;

enum class TFilterTokenKind { kText, kNumber, kName, kNull, kTrue, kFalse, kOperator, kAnd, kOr, kNot, kEnd };

struct TFilterToken {
  TFilterTokenKind kind = TFilterTokenKind::kEnd;
  std::string value;   // the constant's text, the field name, or the operator as written
  std::string source;  // the token as it stands in the text, for messages
};

enum class TFilterParseOperator {
  kEqual,
  kNotEqual,
  kLess,
  kGreater,
  kLessEqual,
  kGreaterEqual,
  kAnd,
  kOr,
  kNot
};

struct TFilterParseNode {
  enum class TKind { kField, kText, kBoolean, kNull, kOperator };

  TKind kind = TKind::kNull;
  TFilterParseOperator op = TFilterParseOperator::kEqual;  // kOperator only
  std::string text;                                        // field name, or the constant's text (numbers too)
  bool truth = false;                                      // kBoolean: True or False
  std::unique_ptr<TFilterParseNode> left;                  // the only operand of NOT
  std::unique_ptr<TFilterParseNode> right;                 // null for NOT
};

class TFilterParser {
 public:
  // The tree of `text`; raises EDatabaseError with the parse messages.
  static std::unique_ptr<TFilterParseNode> Parse(std::string_view text);

 private:
  // The tokens of `text` followed by one kEnd token; raises EDatabaseError.
  static std::vector<TFilterToken> Tokenize(std::string_view text);

  explicit TFilterParser(std::vector<TFilterToken> tokens) : tokens_(std::move(tokens)) {}

  std::unique_ptr<TFilterParseNode> Expression();
  std::unique_ptr<TFilterParseNode> Conjunction();
  std::unique_ptr<TFilterParseNode> Negation();
  std::unique_ptr<TFilterParseNode> Comparison();
  std::unique_ptr<TFilterParseNode> Primary();
  std::unique_ptr<TFilterParseNode> NewNode(TFilterParseNode::TKind kind);
  std::unique_ptr<TFilterParseNode> NewOperator(TFilterParseOperator op,
                                                std::unique_ptr<TFilterParseNode> left,
                                                std::unique_ptr<TFilterParseNode> right);
  const TFilterToken& Current() const { return tokens_[position_]; }
  // The current token for a message: quoted, or "nothing" at the end.
  std::string Shown() const;

  std::vector<TFilterToken> tokens_;
  size_t position_ = 0;
  int depth_ = 0;
  size_t nodes_ = 0;
};

}  // namespace kestrel::engine
