/*
 * Cuts an RTF byte stream into tokens on demand, holding just a view of the input and a position.
 * Next decides by the first bytes: letters after a backslash go to ControlWord, plain bytes up to
 * TextEnd become text, and it handles the rest itself. The word and data of a token are views into
 * the input, so the input must outlive the tokens. Malformed input throws ERtfError with the
 * offset where the token began.
 */
#include "content/rtf/rtf_tokenizer.h"

#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "content/rtf/rtf_error.h"

namespace kestrel::content::rtf {
namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Takes both letter cases; -1 marks a byte that is no hex digit, which Next turns into an error.
int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

TToken TTokenizer::Next() {
  while (pos_ < input_.size() && (input_[pos_] == '\r' || input_[pos_] == '\n')) ++pos_;
  TToken token;
  // Taken after the line breaks are skipped, so the offset names the token's own first byte.
  token.offset = pos_;
  if (pos_ >= input_.size()) return token;
  const char c = input_[pos_];
  if (c == '{') {
    ++pos_;
    token.kind = TTokenKind::kGroupStart;
    return token;
  }
  if (c == '}') {
    ++pos_;
    token.kind = TTokenKind::kGroupEnd;
    return token;
  }
  if (c != '\\') {
    // The byte at pos_ is already known to be text, so the scan starts one later and the token is
    // never empty.
    const size_t end = TextEnd(pos_ + 1);
    token.kind = TTokenKind::kText;
    token.data = input_.substr(pos_, end - pos_);
    pos_ = end;
    return token;
  }
  // A backslash as the last byte: the stream was cut; nothing more to read.
  if (pos_ + 1 >= input_.size()) {
    pos_ = input_.size();
    return token;
  }
  const char next = input_[pos_ + 1];
  if (IsLetter(next)) return ControlWord(pos_);
  if (next == '\'') {
    // A missing byte counts as -1 like a bad digit, so an escape cut by the end of the stream
    // throws too.
    const int high = pos_ + 2 < input_.size() ? HexValue(input_[pos_ + 2]) : -1;
    const int low = pos_ + 3 < input_.size() ? HexValue(input_[pos_ + 3]) : -1;
    if (high < 0 || low < 0) throw ERtfError(pos_, "\\' is not followed by two hex digits");
    token.kind = TTokenKind::kHexByte;
    token.byte = static_cast<uint8_t>(high * 16 + low);
    pos_ += 4;
    return token;
  }
  // Escaped braces and backslashes arrive as symbols too, not as text.
  token.kind = TTokenKind::kControlSymbol;
  token.word = input_.substr(pos_ + 1, 1);
  pos_ += 2;
  return token;
}

size_t TTokenizer::TextEnd(size_t from) const {
  const char* const data = input_.data();
  const size_t size = input_.size();
#if defined(__SSE2__)
  // Sixteen bytes at a time: most of a page is text.
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i open = _mm_set1_epi8('{');
  const __m128i close = _mm_set1_epi8('}');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  // The bound keeps each load inside the input; the last 15 bytes or fewer go to the plain loop
  // below.
  for (; from + 16 <= size; from += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from));
    const __m128i ends =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, backslash), _mm_cmpeq_epi8(bytes, open)),
                     _mm_or_si128(_mm_cmpeq_epi8(bytes, close),
                                  _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf))));
    const int mask = _mm_movemask_epi8(ends);
    // Bit i of the mask belongs to byte i, so the lowest set bit is the first stop: a brace as
    // third byte gives mask 4 and ctz 2.
    if (mask != 0) return from + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#endif
  while (from < size && data[from] != '\\' && data[from] != '{' && data[from] != '}' && data[from] != '\r' &&
         data[from] != '\n') {
    ++from;
  }
  return from;
}

TToken TTokenizer::ControlWord(size_t start) {
  TToken token;
  token.kind = TTokenKind::kControlWord;
  token.offset = start;
  size_t end = start + 1;
  while (end < input_.size() && IsLetter(input_[end])) ++end;
  if (end - start - 1 > kMaxWordLength) throw ERtfError(start, "control word longer than 32 letters");
  token.word = input_.substr(start + 1, end - start - 1);
  bool negative = false;
  // A minus counts only with a digit behind it; otherwise it stays in the stream as text.
  if (end < input_.size() && input_[end] == '-' && end + 1 < input_.size() && IsDigit(input_[end + 1])) {
    negative = true;
    ++end;
  }
  if (end < input_.size() && IsDigit(input_[end])) {
    int64_t value = 0;
    while (end < input_.size() && IsDigit(input_[end])) {
      value = value * 10 + (input_[end] - '0');
      // Lets 2147483648 through because -2147483648 is valid; the positive case is refused after
      // the sign is applied. Checking at each digit also keeps the 64-bit value from overflowing.
      if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) {
        throw ERtfError(start, "numeric parameter beyond 32 bits");
      }
      ++end;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<int32_t>::max())
      throw ERtfError(start, "numeric parameter beyond 32 bits");
    token.has_parameter = true;
    token.parameter = static_cast<int32_t>(value);
  }
  if (end < input_.size() && input_[end] == ' ') ++end;
  pos_ = end;
  if (token.word == "bin") {
    const int64_t length = token.has_parameter ? token.parameter : 0;
    // The sign is tested first, since a negative length would turn into a huge unsigned one.
    if (length < 0 || static_cast<uint64_t>(length) > input_.size() - pos_) {
      throw ERtfError(start, "\\bin length reaches past the end of the stream");
    }
    token.kind = TTokenKind::kBinary;
    token.data = input_.substr(pos_, static_cast<size_t>(length));
    // Jumps over the raw bytes, so braces and backslashes among them are not read as RTF.
    pos_ += static_cast<size_t>(length);
  }
  return token;
}

}  // namespace kestrel::content::rtf
