/*
 * Turns filter text into a parse tree in two passes: the text is first cut into a complete token
 * list, then a recursive-descent parser walks that list with one token of lookahead. Each grammar
 * level calls the next tighter one and wraps the results in operator nodes, so precedence follows
 * from the call chain, and a parenthesis in Primary leads back to Expression. The levels share the
 * token position, the count of open parentheses and the node count. Syntax errors and exceeded
 * limits are thrown as EDatabaseError, and unique_ptr ownership releases the partial tree.
 */
#include "engine/filter/filter_parser.h"

#include "engine/errors/database_error.h"

namespace kestrel::engine {
namespace {

[[noreturn]] void Fail(std::string_view message) { throw EDatabaseError(std::string(message)); }

bool IsLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
// Bytes 129 to 254 can start a name, but IsNamePart rejects them afterwards, so the byte 0xE9
// inside a word ends that name and begins another.
bool IsNameStart(unsigned char c) { return IsLetter(c) || c == '_' || (c >= 129 && c <= 254); }
bool IsNamePart(unsigned char c) { return IsLetter(c) || IsDigit(c) || c == '_'; }
// Signs and exponent letters are accepted at every position, so 1+2 is read as one number token;
// the spelling is not checked here.
bool IsNumberPart(unsigned char c) {
  return IsDigit(c) || c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e';
}

bool SameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

TFilterTokenKind WordKind(std::string_view word) {
  if (SameWord(word, "NULL")) return TFilterTokenKind::kNull;
  if (SameWord(word, "TRUE")) return TFilterTokenKind::kTrue;
  if (SameWord(word, "FALSE")) return TFilterTokenKind::kFalse;
  if (SameWord(word, "AND")) return TFilterTokenKind::kAnd;
  if (SameWord(word, "OR")) return TFilterTokenKind::kOr;
  if (SameWord(word, "NOT")) return TFilterTokenKind::kNot;
  return TFilterTokenKind::kName;
}

// Compares the whole operator text, so the table order does not matter. Parentheses share the
// kOperator token kind; for them the result is false and *op stays unwritten.
bool RelationalOperator(std::string_view text, TFilterParseOperator* op) {
  static constexpr struct {
    std::string_view text;
    TFilterParseOperator op;
  } kOperators[] = {
      {"=", TFilterParseOperator::kEqual},      {"<>", TFilterParseOperator::kNotEqual},
      {"<", TFilterParseOperator::kLess},       {">", TFilterParseOperator::kGreater},
      {"<=", TFilterParseOperator::kLessEqual}, {">=", TFilterParseOperator::kGreaterEqual},
  };
  for (const auto& entry : kOperators) {
    if (entry.text == text) {
      *op = entry.op;
      return true;
    }
  }
  return false;
}

}  // namespace

std::vector<TFilterToken> TFilterParser::Tokenize(std::string_view text) {
  if (text.size() > kMaxFilterLength) Fail(kMsgFilterTooLong);
  std::vector<TFilterToken> tokens;
  size_t at = 0;
  while (true) {
    while (at < text.size() && static_cast<unsigned char>(text[at]) < 33) ++at;
    if (at == text.size()) break;
    const size_t start = at;
    const unsigned char c = static_cast<unsigned char>(text[at]);
    TFilterToken token;
    if (c == '\'') {
      token.kind = TFilterTokenKind::kText;
      ++at;
      while (true) {
        if (at == text.size()) Fail(kMsgUnterminatedString);
        if (text[at] == '\'') {
          // A doubled quote steps onto its second quote and goes on to the append below, so
          // 'it''s' yields it's. A single quote is stepped over and ends the constant.
          if (at + 1 < text.size() && text[at + 1] == '\'') {
            ++at;
          } else {
            ++at;
            break;
          }
        }
        // Characters past the limit are dropped but still scanned, so the closing quote is found
        // and the next token starts in the right place.
        if (token.value.size() < kMaxTextConstantChars) token.value.push_back(text[at]);
        ++at;
      }
    } else if (c == '-' || IsDigit(c)) {
      token.kind = TFilterTokenKind::kNumber;
      while (at < text.size() && IsNumberPart(static_cast<unsigned char>(text[at]))) ++at;
      token.value = text.substr(start, at - start);
    } else if (IsNameStart(c)) {
      ++at;
      while (at < text.size() && IsNamePart(static_cast<unsigned char>(text[at]))) ++at;
      token.value = text.substr(start, at - start);
      token.kind = WordKind(token.value);
    } else if (c == '[') {
      const size_t close = text.find(']', at + 1);
      if (close == std::string_view::npos) Fail(kMsgUnterminatedFieldName);
      // The name skips WordKind, so [and] is a field name and not an operator.
      token.kind = TFilterTokenKind::kName;
      token.value = text.substr(at + 1, close - at - 1);
      at = close + 1;
    } else if (c == '<' || c == '>') {
      ++at;
      // Joins <=, >= and <>. An equals sign is a token by itself, so => becomes = followed by >.
      if (at < text.size() && (text[at] == '=' || (c == '<' && text[at] == '>'))) ++at;
      token.kind = TFilterTokenKind::kOperator;
    } else if (c == '=' || c == '(' || c == ')') {
      ++at;
      token.kind = TFilterTokenKind::kOperator;
    } else {
      Fail(FormatMessage(kMsgInvalidFilterCharacter, {text.substr(start, 1)}));
    }
    // Taken after at has moved on, so it includes the quotes or brackets that value leaves out.
    token.source = text.substr(start, at - start);
    if (token.kind == TFilterTokenKind::kOperator) token.value = token.source;
    tokens.push_back(std::move(token));
  }
  // The kEnd token is a sentinel: the parser steps only over tokens of other kinds, so Current
  // stays inside the vector even for empty text.
  tokens.push_back(TFilterToken{});
  return tokens;
}

std::unique_ptr<TFilterParseNode> TFilterParser::Parse(std::string_view text) {
  TFilterParser parser(Tokenize(text));
  std::unique_ptr<TFilterParseNode> root = parser.Expression();
  // A comparison takes at most one relational operator, so in a = 1 = 2 the second = is left over
  // and rejected here.
  if (parser.Current().kind != TFilterTokenKind::kEnd) Fail(kMsgFilterIncorrectlyTerminated);
  return root;
}

std::unique_ptr<TFilterParseNode> TFilterParser::Expression() {
  std::unique_ptr<TFilterParseNode> node = Conjunction();
  while (Current().kind == TFilterTokenKind::kOr) {
    ++position_;
    std::unique_ptr<TFilterParseNode> right = Conjunction();
    // Folding the tree so far into the left operand makes the chain left-associative: a or b or c
    // becomes OR(OR(a b) c).
    node = NewOperator(TFilterParseOperator::kOr, std::move(node), std::move(right));
  }
  return node;
}

std::unique_ptr<TFilterParseNode> TFilterParser::Conjunction() {
  std::unique_ptr<TFilterParseNode> node = Negation();
  while (Current().kind == TFilterTokenKind::kAnd) {
    ++position_;
    std::unique_ptr<TFilterParseNode> right = Negation();
    node = NewOperator(TFilterParseOperator::kAnd, std::move(node), std::move(right));
  }
  return node;
}

// NOT binds looser than a comparison and tighter than AND, so NOT a = 1 negates the whole
// comparison.
std::unique_ptr<TFilterParseNode> TFilterParser::Negation() {
  if (Current().kind != TFilterTokenKind::kNot) return Comparison();
  ++position_;
  // Only one NOT applies; the word right after it names a field.
  if (Current().kind == TFilterTokenKind::kNot) tokens_[position_].kind = TFilterTokenKind::kName;
  return NewOperator(TFilterParseOperator::kNot, Comparison(), nullptr);
}

std::unique_ptr<TFilterParseNode> TFilterParser::Comparison() {
  std::unique_ptr<TFilterParseNode> left = Primary();
  TFilterParseOperator op;
  // A closing parenthesis is also a kOperator token; it stays unread here for the Primary call
  // that opened the group.
  if (Current().kind != TFilterTokenKind::kOperator || !RelationalOperator(Current().value, &op)) return left;
  ++position_;
  std::unique_ptr<TFilterParseNode> right = Primary();
  return NewOperator(op, std::move(left), std::move(right));
}

std::unique_ptr<TFilterParseNode> TFilterParser::Primary() {
  const TFilterToken& token = Current();
  std::unique_ptr<TFilterParseNode> node;
  switch (token.kind) {
    case TFilterTokenKind::kText:
    case TFilterTokenKind::kNumber:
      node = NewNode(TFilterParseNode::TKind::kText);
      node->text = token.value;
      break;
    case TFilterTokenKind::kName:
      node = NewNode(TFilterParseNode::TKind::kField);
      node->text = token.value;
      break;
    case TFilterTokenKind::kNull:
      node = NewNode(TFilterParseNode::TKind::kNull);
      break;
    case TFilterTokenKind::kTrue:
    case TFilterTokenKind::kFalse:
      node = NewNode(TFilterParseNode::TKind::kBoolean);
      node->truth = token.kind == TFilterTokenKind::kTrue;
      break;
    case TFilterTokenKind::kOperator:
      if (token.value == "(") {
        // Bounds the recursion before going deeper: the 65th open parenthesis fails. Closing a
        // group lowers the count again, so groups side by side do not add up.
        if (++depth_ > kMaxFilterDepth) Fail(kMsgFilterTooDeep);
        ++position_;
        node = Expression();
        // The position stays on the closing parenthesis; the increment after the switch consumes
        // it, as it does for one-token operands.
        if (Current().kind != TFilterTokenKind::kOperator || Current().value != ")") {
          Fail(FormatMessage(kMsgCloseParenExpected, {Shown()}));
        }
        --depth_;
        break;
      }
      [[fallthrough]];
    default:
      Fail(FormatMessage(kMsgExpressionExpected, {Shown()}));
  }
  ++position_;
  return node;
}

std::unique_ptr<TFilterParseNode> TFilterParser::NewNode(TFilterParseNode::TKind kind) {
  // Operators count as well as operands: a chain of n names takes 2n - 1 nodes, so 256 names use
  // 511 and 257 names exceed the limit of 512.
  if (++nodes_ > kMaxFilterNodes) Fail(kMsgFilterTooComplex);
  auto node = std::make_unique<TFilterParseNode>();
  node->kind = kind;
  return node;
}

std::unique_ptr<TFilterParseNode> TFilterParser::NewOperator(TFilterParseOperator op,
                                                             std::unique_ptr<TFilterParseNode> left,
                                                             std::unique_ptr<TFilterParseNode> right) {
  std::unique_ptr<TFilterParseNode> node = NewNode(TFilterParseNode::TKind::kOperator);
  node->op = op;
  node->left = std::move(left);
  node->right = std::move(right);
  return node;
}

std::string TFilterParser::Shown() const {
  if (Current().kind == TFilterTokenKind::kEnd) return "nothing";
  return "'" + Current().source + "'";
}

}  // namespace kestrel::engine
