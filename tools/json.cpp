/*
 * Turns JSON text into a tree of TJsonValue and back into indented text. Parsing is recursive
 * descent over one cursor: Value looks at the next character and hands over to the array, object,
 * string or number reader, and the first problem throws EJsonError with a line and column. Writing
 * walks the tree by kind and passes strings and member names through JsonQuoted. Both directions
 * share Utf8Length, but the parser refuses malformed UTF-8 while the writer replaces it. Whole
 * numbers that fit 64 bits keep an exact integer beside the double, and this survives a round
 * trip.
 */
#include "tools/json.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <set>

#include "base/text_encoding.h"

namespace kestrel::tools {
namespace {

// Length of the valid UTF-8 sequence at `text[i]`, 0 when it is none
// (overlong forms, surrogates and code points beyond U+10FFFF included).
size_t Utf8Length(std::string_view text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return 1;
  size_t length = 0;
  uint32_t code = 0;
  // C0 and C1 could only begin overlong forms and leads above F4 only code points past U+10FFFF,
  // so they are in no range here. This is why two-byte sequences need no overlong check later.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF))) return 0;
  if (code >= 0xD800 && code <= 0xDFFF) return 0;
  return length;
}

// pos_ and at_ move together through Step, so a reader that consumes text must use Step or error
// positions drift. The text and the limits are held by reference, not copied, and must outlive the
// parser.
class TParser {
 public:
  TParser(std::string_view text, const TJsonLimits& limits) : text_(text), limits_(limits) {}

  TJsonValue Document() {
    if (text_.size() > limits_.max_input) {
      Fail("the input has " + std::to_string(text_.size()) + " bytes, more than the limit of " +
           std::to_string(limits_.max_input));
    }
    // The byte order mark is skipped without Step, so the first visible character is still at the
    // starting column.
    if (text_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
    SkipBlanks();
    if (AtEnd()) Fail("no JSON value in the input");
    TJsonValue value = Value(0);
    SkipBlanks();
    if (!AtEnd()) Fail("unexpected text after the JSON value");
    return value;
  }

 private:
  // Reports the current cursor position. Readers that want to point at the start of a construct
  // save at_ first and throw EJsonError themselves.
  [[noreturn]] void Fail(const std::string& problem) const { throw EJsonError(at_, problem); }

  bool AtEnd() const { return pos_ >= text_.size(); }
  char Peek() const { return text_[pos_]; }

  // Advances over one byte, keeping line and column.
  void Step() {
    const unsigned char c = static_cast<unsigned char>(text_[pos_++]);
    if (c == '\n') {
      ++at_.line;
      at_.column = 1;
    } else if ((c & 0xC0) != 0x80) {
      ++at_.column;
    }
  }

  void SkipBlanks() {
    while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r')) Step();
  }

  void Expect(char c, const char* what) {
    SkipBlanks();
    if (AtEnd() || Peek() != c) Fail(std::string("expected ") + what);
    Step();
  }

  void Word(std::string_view word) {
    // substr shortens itself at the end of the input, so a cut-off word such as "tru" simply
    // compares unequal. Letters after a complete word are left for the caller, which refuses them
    // as unexpected text.
    if (text_.substr(pos_, word.size()) != word) {
      Fail("unknown word; a value is null, true, false, a number, a string, an array or an object");
    }
    for (size_t i = 0; i < word.size(); ++i) Step();
  }

  TJsonValue Value(size_t depth) {
    SkipBlanks();
    if (AtEnd()) Fail("the input ends where a value should be");
    // Taken after the blanks and before anything is consumed, so the value carries the position of
    // its first character.
    const TJsonPosition start = at_;
    TJsonValue value;
    switch (Peek()) {
      case '{':
        // Only arrays and objects add a level. With max_depth 2, "[[1]]" passes, as its brackets
        // are at depths 1 and 2, while a third opening bracket arrives with depth 3 and fails in
        // Nest.
        value = ObjectValue(depth + 1);
        break;
      case '[':
        value = ArrayValue(depth + 1);
        break;
      case '"':
        value = TJsonValue::String(StringText());
        break;
      case 't':
        Word("true");
        value = TJsonValue::Bool(true);
        break;
      case 'f':
        Word("false");
        value = TJsonValue::Bool(false);
        break;
      case 'n':
        Word("null");
        break;
      default:
        value = NumberValue();
    }
    value.SetPosition(start);
    return value;
  }

  // Called before a container reads its contents, so the limit also bounds how deep the parser's
  // own recursion goes.
  void Nest(size_t depth) {
    if (depth > limits_.max_depth) {
      Fail("arrays and objects nest deeper than " + std::to_string(limits_.max_depth) + " levels");
    }
  }

  TJsonValue ArrayValue(size_t depth) {
    Nest(depth);
    Step();
    TJsonValue array = TJsonValue::Array();
    SkipBlanks();
    // The empty array is settled here because the loop demands a value on each pass; that is also
    // what refuses the trailing comma in "[1,]".
    if (!AtEnd() && Peek() == ']') {
      Step();
      return array;
    }
    while (true) {
      array.Append(Value(depth));
      SkipBlanks();
      if (AtEnd()) Fail("the input ends inside an array");
      if (Peek() == ']') break;
      Expect(',', "',' or ']' in an array");
    }
    Step();
    return array;
  }

  TJsonValue ObjectValue(size_t depth) {
    Nest(depth);
    Step();
    TJsonValue object = TJsonValue::Object();
    std::set<std::string, std::less<>> names;
    SkipBlanks();
    if (!AtEnd() && Peek() == '}') {
      Step();
      return object;
    }
    while (true) {
      SkipBlanks();
      if (AtEnd() || Peek() != '"') Fail("expected a member name in double quotes");
      const TJsonPosition name_at = at_;
      std::string name = StringText();
      // Thrown with name_at because the cursor is already past the second name.
      if (!names.insert(name).second) throw EJsonError(name_at, "the member \"" + name + "\" is given twice");
      Expect(':', "':' after the member name");
      object.Add(std::move(name), Value(depth));
      SkipBlanks();
      if (AtEnd()) Fail("the input ends inside an object");
      if (Peek() == '}') break;
      Expect(',', "',' or '}' in an object");
    }
    Step();
    return object;
  }

  // Reads exactly four digits, the highest first: 00e9 gives 14 * 16 + 9 = 233. The cursor moves
  // only after a digit is accepted, so an error points at the offending character.
  uint32_t HexDigits() {
    uint32_t code = 0;
    for (int i = 0; i < 4; ++i) {
      if (AtEnd()) Fail("the input ends inside a \\u escape");
      const char c = Peek();
      int digit = -1;
      if (c >= '0' && c <= '9') digit = c - '0';
      if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      if (digit < 0) Fail("a \\u escape needs four hexadecimal digits");
      code = code * 16 + static_cast<uint32_t>(digit);
      Step();
    }
    return code;
  }

  // Returns one code point for the escape at the cursor, joining a surrogate pair written as two
  // escapes into one. Errors about the escape as a whole point at its backslash.
  uint32_t Escape() {
    const TJsonPosition start = at_;
    Step();  // the backslash
    if (AtEnd()) Fail("the input ends inside an escape");
    const char c = Peek();
    Step();
    switch (c) {
      case '"':
      case '\\':
      case '/':
        return static_cast<uint32_t>(c);
      case 'b':
        return '\b';
      case 'f':
        return '\f';
      case 'n':
        return '\n';
      case 'r':
        return '\r';
      case 't':
        return '\t';
      case 'u':
        break;
      default:
        throw EJsonError(start, std::string("unknown escape \\") + c);
    }
    const uint32_t code = HexDigits();
    if (code >= 0xDC00 && code <= 0xDFFF)
      throw EJsonError(start, "a low surrogate escape without a high one");
    if (code < 0xD800 || code > 0xDBFF) return code;
    if (text_.substr(pos_, 2) != "\\u") throw EJsonError(start, "a high surrogate escape without a low one");
    Step();
    Step();
    const uint32_t low = HexDigits();
    if (low < 0xDC00 || low > 0xDFFF) throw EJsonError(start, "a high surrogate escape without a low one");
    return 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
  }

  // Expects the cursor on the opening quote and leaves it after the closing one. The result is
  // decoded text, without quotes or escapes.
  std::string StringText() {
    Step();  // the opening quote
    std::string text;
    while (true) {
      if (AtEnd()) Fail("the input ends inside a string");
      const unsigned char c = static_cast<unsigned char>(Peek());
      if (c == '"') break;
      if (c == '\\') {
        base::AppendUtf8(text, Escape());
      } else if (c < 0x20) {
        Fail("a control character in a string must be written as an escape");
      } else {
        const size_t length = Utf8Length(text_, pos_);
        if (length == 0) Fail("the input is not valid UTF-8");
        // Whole sequences are copied at a time, so the loop never looks at a continuation byte as
        // if it began a character.
        text.append(text_.substr(pos_, length));
        for (size_t i = 0; i < length; ++i) Step();
      }
    }
    Step();
    return text;
  }

  // Also receives any character that starts no other kind of value, hence the general message when
  // no digit is found. The cursor walks the JSON grammar first; conversion then sees only text
  // already known to be well formed.
  TJsonValue NumberValue() {
    const size_t start = pos_;
    bool whole = true;
    const auto digits = [&] {
      const size_t first = pos_;
      while (!AtEnd() && Peek() >= '0' && Peek() <= '9') Step();
      return pos_ > first;
    };
    if (!AtEnd() && Peek() == '-') Step();
    // A leading zero must stand alone: "012" is read as 0, and the caller then refuses the "12"
    // left over.
    if (!AtEnd() && Peek() == '0') {
      Step();
    } else if (!digits()) {
      Fail("expected a value");
    }
    if (!AtEnd() && Peek() == '.') {
      whole = false;
      Step();
      if (!digits()) Fail("a number needs digits after the decimal point");
    }
    if (!AtEnd() && (Peek() == 'e' || Peek() == 'E')) {
      whole = false;
      Step();
      if (!AtEnd() && (Peek() == '+' || Peek() == '-')) Step();
      if (!digits()) Fail("a number needs digits in its exponent");
    }
    const std::string_view literal = text_.substr(start, pos_ - start);
    if (whole) {
      int64_t integer = 0;
      auto [end, error] = std::from_chars(literal.data(), literal.data() + literal.size(), integer);
      // A whole number beyond 64 bits, such as 9223372036854775808, fails here and falls through
      // to the double below, losing exactness but not being refused.
      if (error == std::errc() && end == literal.data() + literal.size()) return TJsonValue::Integer(integer);
    }
    // strtod needs a terminated string, which a view into the input is not, so the literal is
    // copied. A literal like 1e999 comes back as infinity and is refused next.
    const double number = std::strtod(std::string(literal).c_str(), nullptr);
    if (!std::isfinite(number)) Fail("the number " + std::string(literal) + " is too large");
    return TJsonValue::Number(number);
  }

  std::string_view text_;
  const TJsonLimits& limits_;
  size_t pos_ = 0;
  TJsonPosition at_;
};

// The caller has already written the indent or the member name, so a value starts where the output
// stands. Items are indented one level deeper than the closing bracket: at depth 0 they get two
// spaces and the bracket none.
void Write(const TJsonValue& value, int depth, std::string& out) {
  const std::string indent(2 * static_cast<size_t>(depth + 1), ' ');
  const std::string closing(2 * static_cast<size_t>(depth), ' ');
  switch (value.Kind()) {
    case TJsonValue::TKind::kNull:
      out += "null";
      break;
    case TJsonValue::TKind::kBool:
      out += value.AsBool() ? "true" : "false";
      break;
    case TJsonValue::TKind::kNumber:
      if (value.AsInteger()) {
        out += std::to_string(*value.AsInteger());
      } else {
        // The shortest text that reads back to the same double, marked as
        // no whole number so that it reads back as the same kind of value.
        char text[40];
        // to_chars adds no terminator, so the length comes from result.ptr. The shortest form of a
        // finite double takes at most 24 characters, well within the buffer.
        const auto result = std::to_chars(text, text + sizeof text, value.AsNumber());
        const std::string_view written(text, static_cast<size_t>(result.ptr - text));
        out += written;
        if (written.find_first_of(".eE") == std::string_view::npos) out += ".0";
      }
      break;
    case TJsonValue::TKind::kString:
      out += JsonQuoted(value.AsString());
      break;
    case TJsonValue::TKind::kArray:
      if (value.Items().empty()) {
        out += "[]";
        break;
      }
      out += "[\n";
      for (size_t i = 0; i < value.Items().size(); ++i) {
        out += indent;
        Write(value.Items()[i], depth + 1, out);
        out += i + 1 < value.Items().size() ? ",\n" : "\n";
      }
      out += closing + "]";
      break;
    case TJsonValue::TKind::kObject:
      if (value.Members().empty()) {
        out += "{}";
        break;
      }
      out += "{\n";
      for (size_t i = 0; i < value.Members().size(); ++i) {
        out += indent + JsonQuoted(value.Members()[i].name) + ": ";
        Write(value.Members()[i].value, depth + 1, out);
        out += i + 1 < value.Members().size() ? ",\n" : "\n";
      }
      out += closing + "}";
      break;
  }
}

}  // namespace

EJsonError::EJsonError(TJsonPosition at, const std::string& problem)
    : std::runtime_error("JSON error at line " + std::to_string(at.line) + ", column " +
                         std::to_string(at.column) + ": " + problem),
      at_(at) {}

TJsonValue TJsonValue::Bool(bool value) {
  TJsonValue v;
  v.kind_ = TKind::kBool;
  v.bool_ = value;
  return v;
}

// Sets both forms: number_ may round above 2^53, while integer_ stays exact.
TJsonValue TJsonValue::Integer(int64_t value) {
  TJsonValue v;
  v.kind_ = TKind::kNumber;
  v.number_ = static_cast<double>(value);
  v.integer_ = value;
  return v;
}

// Leaves integer_ unset even for a whole value, so Number(3) is written "3.0" and does not equal
// Integer(3).
TJsonValue TJsonValue::Number(double value) {
  TJsonValue v;
  v.kind_ = TKind::kNumber;
  v.number_ = value;
  return v;
}

TJsonValue TJsonValue::String(std::string utf8) {
  TJsonValue v;
  v.kind_ = TKind::kString;
  v.string_ = std::move(utf8);
  return v;
}

TJsonValue TJsonValue::Array() {
  TJsonValue v;
  v.kind_ = TKind::kArray;
  return v;
}

TJsonValue TJsonValue::Object() {
  TJsonValue v;
  v.kind_ = TKind::kObject;
  return v;
}

// Searches in order and returns the first match. The pointer leads into this object's own members,
// so use it only while the object lives and before the next Add.
const TJsonValue* TJsonValue::Find(std::string_view name) const {
  for (const TMember& member : members_) {
    if (member.name == name) return &member.value;
  }
  return nullptr;
}

void TJsonValue::Append(TJsonValue item) { items_.push_back(std::move(item)); }

// Does not look for an existing member of the same name; the parser checks that itself, and other
// callers have to keep names unique.
void TJsonValue::Add(std::string name, TJsonValue value) {
  members_.push_back({std::move(name), std::move(value)});
}

// Members are compared in sequence, so two objects with the same members in a different order are
// unequal. Source positions are not compared.
bool TJsonValue::operator==(const TJsonValue& other) const {
  return kind_ == other.kind_ && bool_ == other.bool_ && number_ == other.number_ &&
         integer_ == other.integer_ && string_ == other.string_ && items_ == other.items_ &&
         members_ == other.members_;
}

TJsonValue ParseJson(std::string_view text, const TJsonLimits& limits) {
  return TParser(text, limits).Document();
}

std::string WriteJson(const TJsonValue& value) {
  std::string out;
  Write(value, 0, out);
  return out;
}

// Never fails: malformed input is replaced, so the result is valid UTF-8 whatever bytes come in.
std::string JsonQuoted(std::string_view utf8) {
  std::string out = "\"";
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      const size_t length = Utf8Length(utf8, i);
      if (length == 0) {
        // Writes U+FFFD and moves on one byte, so a good character right after a bad byte is kept.
        // A string cut off after E2 82 ends in two replacement characters.
        out += "\xEF\xBF\xBD";
        ++i;
        continue;
      }
      out.append(utf8.substr(i, length));
      i += length;
      // i already stands after the sequence, so the shared increment below must be skipped.
      continue;
    }
    ++i;
  }
  return out + "\"";
}

}  // namespace kestrel::tools
