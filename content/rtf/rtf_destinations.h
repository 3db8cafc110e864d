// What a group of an RTF stream holds, by the control word that opens it, and
// the characters of control words, symbols and \u escapes: shared by the
// document reader and the search's plain-text reader, so both skip and keep
// the same text.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace kestrel::content::rtf {

enum class TDestination : uint8_t {
  kText,
  kSkip,
  kFontTable,
  kColorTable,
  kBulletText,
  kNumbering,
  // The document reader's own: a picture's data, and a drawing's
  // properties that may hold its picture.
  kPicture,
  kShape
};

// Destinations that hold no text of the document, even without \*. None is
// shorter than four letters, which spares the frequent \b, \i, \f and \par
// the look-up.
inline constexpr std::array<std::string_view, 30> kSkippedDestinations = {
    "stylesheet",        "info",         "pict",      "object",     "header",
    "headerl",           "headerr",      "headerf",   "footer",     "footerl",
    "footerr",           "footerf",      "footnote",  "annotation", "listtable",
    "listoverridetable", "rsidtbl",      "xmlnstbl",  "themedata",  "colorschememapping",
    "datastore",         "latentstyles", "filetbl",   "revtbl",     "fldinst",
    "shpinst",           "nonshppict",   "generator", "author",     "operator"};

// The destination a group in `current` enters with `word`; none when `word`
// opens no destination. Bullet text, numbering and the tables count only
// inside text.
inline std::optional<TDestination> DestinationOf(std::string_view word, TDestination current) {
  // Most words of a page are short formatting words (\b, \f, \cf, \par):
  // \pn is the only destination shorter than four letters.
  if (word.size() < 4 && word != "pn") return std::nullopt;
  // The tables count only among the text's groups: one inside a skipped
  // group (kept by the document reader) defines nothing.
  if (word == "fonttbl") return current == TDestination::kText ? TDestination::kFontTable : TDestination::kSkip;
  if (word == "colortbl") return current == TDestination::kText ? TDestination::kColorTable : TDestination::kSkip;
  if (word == "pntext")
    return current == TDestination::kText ? TDestination::kBulletText : TDestination::kSkip;
  if (word == "pn") return current == TDestination::kText ? TDestination::kNumbering : TDestination::kSkip;
  if (word.size() >= 4 && std::find(kSkippedDestinations.begin(), kSkippedDestinations.end(), word) !=
                              kSkippedDestinations.end()) {
    return TDestination::kSkip;
  }
  return std::nullopt;
}

// The character a control word of text stands for (\tab, \line, \emdash,
// quotes and the like); paragraph ends are not characters.
inline std::optional<char32_t> WordCharacter(std::string_view word) {
  static constexpr std::array<std::pair<std::string_view, char32_t>, 9> kCharacters = {{
      {"tab", '\t'},
      {"line", '\n'},
      {"emdash", 0x2014},
      {"endash", 0x2013},
      {"bullet", 0x2022},
      {"lquote", 0x2018},
      {"rquote", 0x2019},
      {"ldblquote", 0x201C},
      {"rdblquote", 0x201D},
  }};
  // Most words are none of these: the lengths of the names rule them out
  // without a comparison.
  static constexpr uint64_t kLengths = [] {
    uint64_t lengths = 0;
    for (const auto& entry : kCharacters) lengths |= uint64_t{1} << entry.first.size();
    return lengths;
  }();
  if (word.size() >= 64 || ((kLengths >> word.size()) & 1) == 0) return std::nullopt;
  for (const auto& [name, character] : kCharacters) {
    if (name == word) return character;
  }
  return std::nullopt;
}

// The character a control symbol (\\, \{, \}, \~, \_) stands for.
inline std::optional<char32_t> SymbolCharacter(char symbol) {
  switch (symbol) {
    case '\\':
    case '{':
    case '}':
      return static_cast<char32_t>(symbol);
    case '~':
      return 0x00A0;  // no-break space
    case '_':
      return 0x2011;  // no-break hyphen
    default:
      return std::nullopt;
  }
}

// The characters of \uN escapes. N is a signed 16-bit value (larger ones are
// taken as they are); a high surrogate half waits for the low half after it,
// and each half left without its partner becomes one U+FFFD.
class TUnicodeEscapes {
 public:
  // Passes what \uN gives to `emit`: nothing while a high half waits.
  template <typename TEmit>
  void Escape(int32_t value, TEmit&& emit) {
    char32_t c = static_cast<char32_t>(value < 0 ? value + 65536 : value);
    if (value < -32768) c = 0xFFFD;
    if (c >= 0xD800 && c < 0xDC00) {
      if (high_ != 0) {
        high_ = 0;
        emit(0xFFFD);
      }
      high_ = c;
      return;
    }
    if (c >= 0xDC00 && c < 0xE000) {
      if (high_ == 0) {
        emit(0xFFFD);
        return;
      }
      c = 0x10000 + ((high_ - 0xD800) << 10) + (c - 0xDC00);
      high_ = 0;
    }
    emit(c);
  }
  // Before a character is emitted: true when a waiting high half is left
  // alone by it, and U+FFFD goes first.
  bool LeftAlone(char32_t c) {
    if (high_ == 0 || (c >= 0xDC00 && c < 0xE000) || c >= 0x10000) return false;
    high_ = 0;
    return true;
  }
  bool Waiting() const { return high_ != 0; }

 private:
  char32_t high_ = 0;
};

}  // namespace kestrel::content::rtf
