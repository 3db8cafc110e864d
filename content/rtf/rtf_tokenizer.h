// TTokenizer: splits an RTF stream into groups, control words, control
// symbols, hex escapes, binary data and text.
//
//   {  }              group start and end
//   \word[-]N<blank>  control word: up to kMaxWordLength letters, an optional
//                     signed decimal parameter, one blank eaten as delimiter
//   \'hh              one byte in the stream's code page
//   \binN             followed by N raw bytes (the blank delimiter first)
//   \x                control symbol: any other non-letter after a backslash
//   other bytes       text; CR and LF in the stream are not text
//
// Limits, each an ERtfError: control words longer than kMaxWordLength,
// parameters beyond 32 bits, \bin lengths that are negative or reach past the
// end of the stream, and a hex escape without two hex digits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kestrel::content::rtf {

enum class TTokenKind {
  kGroupStart,
  kGroupEnd,
  kControlWord,
  kControlSymbol,
  kHexByte,
  kBinary,
  kText,
  kEnd
};

struct TToken {
  TTokenKind kind = TTokenKind::kEnd;
  size_t offset = 0;
  std::string_view word;  // control word name, or the symbol's one character
  bool has_parameter = false;
  int32_t parameter = 0;
  uint8_t byte = 0;       // kHexByte
  std::string_view data;  // kText, kBinary
};

class TTokenizer {
 public:
  static constexpr size_t kMaxWordLength = 32;

  explicit TTokenizer(std::string_view input) : input_(input) {}

  // The next token; kEnd at the end of the stream and from then on.
  TToken Next();
  size_t Offset() const { return pos_; }

 private:
  TToken ControlWord(size_t start);
  // Where the text run going on at `from` ends: at the next backslash,
  // brace, CR or LF, or at the end of the stream.
  size_t TextEnd(size_t from) const;

  std::string_view input_;
  size_t pos_ = 0;
};

}  // namespace kestrel::content::rtf
