#include "search/page_text.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "content/rtf/code_page.h"
#include "content/rtf/rtf_destinations.h"
#include "content/rtf/rtf_error.h"
#include "content/rtf/rtf_reader.h"
#include "content/rtf/rtf_tokenizer.h"

namespace kestrel::search {

namespace rtf = content::rtf;

namespace {

using rtf::DestinationOf;
using rtf::SymbolCharacter;
using rtf::TDestination;
using rtf::TToken;
using rtf::TTokenKind;
using rtf::WordCharacter;

// Left without initial values: the stack of them is not filled up front.
struct TGroup {
  TDestination destination;
  bool bullet;  // the paragraph is a bulleted one (its bullet text is not text)
  int unicode_skip;
};

constexpr TGroup kPageGroup{TDestination::kText, false, 1};

// Whether a control word is `name`, compared in place: the words are short,
// and a call of memcmp per comparison costs more than the comparison.
template <size_t N>
bool WordIs(std::string_view word, const char (&name)[N]) {
  return word.size() == N - 1 && std::memcmp(word.data(), name, N - 1) == 0;
}

class TExtractor {
 public:
  TExtractor(std::string_view bytes, std::u16string& out)
      : tokenizer_(bytes), stream_end_(bytes.data() + bytes.size()), out_(out) {}
  void Run();

 private:
  void GroupEnd();
  void Word(const TToken& token);
  bool DestinationWord(std::string_view word);
  void Symbol(const TToken& token);
  void Unicode(int32_t value);
  // A text byte: the colour table and the font table's ';' take it without
  // passing it on, which matters for a pending surrogate half.
  void Byte(uint8_t byte);
  void Emit(char32_t c);
  // Text bytes straight into the paragraph: most of a page goes this way.
  void PlainRun(std::string_view bytes);
  void OpenParagraph();
  void EndParagraph();
  bool SkipFallback() {
    if (fallback_left_ == 0) return false;
    --fallback_left_;
    return true;
  }
  TGroup& Top() { return stack_[depth_ - 1]; }

  rtf::TTokenizer tokenizer_;
  const char* stream_end_;  // the text runs are pieces of the stream
  std::u16string& out_;
  // The open groups, the page's own first: as deep as the reader allows, so
  // no page allocates for them.
  std::array<TGroup, rtf::kMaxGroupDepth> stack_;
  size_t depth_ = 0;
  bool done_ = false;
  // Set by \* and used up by the next control word; a group start or end clears it.
  bool ignorable_next_ = false;
  int fallback_left_ = 0;
  rtf::TUnicodeEscapes unicode_;
  bool paragraph_open_ = false;  // text of the current paragraph was emitted
  // Where the current paragraph begins in out_, after the separating line feed; EndParagraph
  // inserts a written numbering here.
  size_t paragraph_start_ = 0;
  size_t paragraphs_ = 0;
  std::u16string bullet_text_;
};

void TExtractor::Run() {
  if (tokenizer_.Next().kind != TTokenKind::kGroupStart) throw rtf::ERtfError(0, "not an RTF stream");
  stack_[depth_++] = kPageGroup;
  while (!done_) {
    const TToken token = tokenizer_.Next();
    switch (token.kind) {
      case TTokenKind::kEnd:
        done_ = true;
        break;
      case TTokenKind::kGroupStart:
        if (depth_ >= rtf::kMaxGroupDepth) {
          throw rtf::ERtfError(token.offset, "groups nested deeper than 200");
        }
        stack_[depth_] = stack_[depth_ - 1];
        ++depth_;
        ignorable_next_ = false;
        fallback_left_ = 0;
        break;
      case TTokenKind::kGroupEnd:
        GroupEnd();
        break;
      case TTokenKind::kControlWord:
        Word(token);
        break;
      case TTokenKind::kControlSymbol:
        Symbol(token);
        break;
      case TTokenKind::kHexByte:
        if (!SkipFallback()) Byte(token.byte);
        break;
      case TTokenKind::kBinary:
        SkipFallback();
        break;
      case TTokenKind::kText:
        if (fallback_left_ == 0 && !unicode_.Waiting() && Top().destination == TDestination::kText) {
          PlainRun(token.data);
          break;
        }
        for (char c : token.data) {
          if (SkipFallback()) continue;
          const auto byte = static_cast<uint8_t>(c);
          if (byte == '\t') {
            Emit('\t');
          } else if (byte >= 0x20) {
            Byte(byte);
          }
        }
        break;
    }
  }
  if (paragraph_open_ || !bullet_text_.empty()) EndParagraph();
}

void TExtractor::GroupEnd() {
  ignorable_next_ = false;
  fallback_left_ = 0;
  if (depth_ == 1) {
    done_ = true;
    return;
  }
  const TGroup closed = stack_[--depth_];
  if (closed.destination == TDestination::kNumbering && Top().destination == TDestination::kText) {
    Top().bullet = closed.bullet;
  }
}

void TExtractor::Word(const TToken& token) {
  const std::string_view word = token.word;
  const bool ignorable = ignorable_next_;
  ignorable_next_ = false;
  if (SkipFallback()) return;
  if (DestinationWord(word)) return;
  if (ignorable) {
    Top().destination = TDestination::kSkip;
    return;
  }
  TGroup& top = Top();
  if (WordIs(word, "u") && token.has_parameter) {
    Unicode(token.parameter);
    return;
  }
  if (WordIs(word, "uc")) {
    top.unicode_skip = std::clamp(token.parameter, 0, 10);
    return;
  }
  if (top.destination == TDestination::kNumbering) {
    if (WordIs(word, "pnlvlblt")) top.bullet = true;
    return;
  }
  if (top.destination != TDestination::kText && top.destination != TDestination::kBulletText) return;
  if (WordIs(word, "par") || WordIs(word, "cell") || WordIs(word, "nestcell")) {
    EndParagraph();
  } else if (const std::optional<char32_t> character = WordCharacter(word)) {
    Emit(*character);
  } else if (WordIs(word, "pard")) {
    top.bullet = false;
  }
}

bool TExtractor::DestinationWord(std::string_view word) {
  // The answer depends on the current destination as well as on the word; no value means that the
  // word is not a destination and Word goes on with it.
  const std::optional<TDestination> destination = DestinationOf(word, Top().destination);
  if (destination) Top().destination = *destination;
  return destination.has_value();
}

void TExtractor::Symbol(const TToken& token) {
  const char c = token.word[0];
  if (c == '*') {
    ignorable_next_ = true;
    return;
  }
  if (SkipFallback()) return;
  if (const std::optional<char32_t> character = SymbolCharacter(c)) {
    Emit(*character);
  } else if ((c == '\r' || c == '\n') && Top().destination == TDestination::kText) {
    EndParagraph();
  }
}

void TExtractor::Byte(uint8_t byte) {
  const TDestination destination = Top().destination;
  if (destination == TDestination::kColorTable) return;
  if (destination == TDestination::kFontTable && byte == ';') return;
  Emit(rtf::Cp1252ToUnicode(byte));
}

void TExtractor::Unicode(int32_t value) {
  fallback_left_ = Top().unicode_skip;
  unicode_.Escape(value, [this](char32_t c) { Emit(c); });
}

void TExtractor::Emit(char32_t c) {
  // A half whose partner did not come becomes one U+FFFD ahead of the character that follows it.
  if (unicode_.LeftAlone(c)) Emit(0xFFFD);
  const TDestination destination = Top().destination;
  if (destination == TDestination::kText) {
    OpenParagraph();
    AppendUtf16(out_, c);
  } else if (destination == TDestination::kBulletText) {
    AppendUtf16(bullet_text_, c);
  }
}

void TExtractor::PlainRun(std::string_view bytes) {
  // Control bytes other than the tab are no text, and open no paragraph.
  const auto is_text = [](char c) { return static_cast<uint8_t>(c) >= 0x20 || c == '\t'; };
  size_t first = 0;
  while (first < bytes.size() && !is_text(bytes[first])) ++first;
  if (first == bytes.size()) return;
  OpenParagraph();
  bytes.remove_prefix(first);
  // Written through a pointer into room made beforehand: appending unit by
  // unit costs more than the rest of the reading. The room holds one chunk
  // more than the run, for a chunk written past the run's end.
  constexpr size_t kChunk = 16;
  const size_t size = out_.size();
  out_.resize(size + bytes.size() + kChunk);
  char16_t* next = out_.data() + size;
  size_t at = 0;
#if defined(__SSE2__)
  // Printable ASCII, most of a page, is widened a chunk at a time. As
  // signed bytes, those from 0x80 up are below the blank too, so one
  // comparison finds every byte that needs more than widening. A chunk may
  // reach past the run into the rest of the stream, never beyond it; the
  // units written for bytes past the run are cut off below.
  const __m128i blank = _mm_set1_epi8(' ');
  const __m128i zero = _mm_setzero_si128();
  while (at < bytes.size() && bytes.data() + at + kChunk <= stream_end_) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + at));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(next), _mm_unpacklo_epi8(chunk, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(next + 8), _mm_unpackhi_epi8(chunk, zero));
    const size_t left = bytes.size() - at;
    const auto others = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(chunk, blank)));
    const size_t plain = others == 0 ? kChunk : static_cast<size_t>(__builtin_ctz(others));
    const size_t taken = std::min(plain, left);
    at += taken;
    next += taken;
    if (taken < kChunk && taken < left) break;
  }
#endif
  for (const char c : bytes.substr(at)) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte >= 0x80) {
      *next++ = static_cast<char16_t>(rtf::Cp1252ToUnicode(byte));
    } else if (is_text(c)) {
      *next++ = static_cast<char16_t>(byte);
    }
  }
  out_.resize(static_cast<size_t>(next - out_.data()));
}

inline void TExtractor::OpenParagraph() {
  if (paragraph_open_) return;
  // The separator is written when the next paragraph opens, not when one ends, so "one\par" gives
  // "one" without a trailing line feed.
  if (paragraphs_ > 0) out_ += u'\n';
  paragraph_open_ = true;
  paragraph_start_ = out_.size();
}

void TExtractor::EndParagraph() {
  // Opens a paragraph that had no text, so that an empty one still gets its separator:
  // "four\par\par" gives "four" and a line feed.
  OpenParagraph();
  // A bulleted paragraph's bullet text is drawn from the bullet flag; a
  // numbering written as text stays text.
  if (!Top().bullet && !bullet_text_.empty()) out_.insert(paragraph_start_, bullet_text_);
  bullet_text_.clear();
  paragraph_open_ = false;
  if (++paragraphs_ > rtf::kMaxElements) {
    throw rtf::ERtfError(tokenizer_.Offset(),
                         "more than " + std::to_string(rtf::kMaxElements) + " paragraphs");
  }
}

}  // namespace

void AppendUtf16(std::u16string& out, char32_t code_point) {
  // As the document's UTF-8: no lone surrogate halves, nothing beyond U+10FFFF.
  if (code_point > 0x10FFFF || (code_point >= 0xD800 && code_point < 0xE000)) code_point = 0xFFFD;
  if (code_point < 0x10000) {
    out += static_cast<char16_t>(code_point);
    return;
  }
  // U+1F60A leaves 0xF60A: the upper bits 0x3D give 0xD83D and the lower ten bits 0x20A give
  // 0xDE0A.
  code_point -= 0x10000;
  out += static_cast<char16_t>(0xD800 + (code_point >> 10));
  out += static_cast<char16_t>(0xDC00 + (code_point & 0x3FF));
}

std::u16string Utf16(std::string_view text) {
  const std::string decoded = rtf::DecodePlainText(text);
  std::u16string out;
  out.reserve(decoded.size());
  for (size_t pos = 0; pos < decoded.size();) AppendUtf16(out, rtf::NextUtf8(decoded, pos));
  return out;
}

std::string Utf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // A high half counts only with a low half right after it, and the pair is consumed together;
    // any other half becomes U+FFFD.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    rtf::AppendUtf8(out, c);
  }
  return out;
}

void PageText(std::string_view stream, std::u16string& out) {
  out.clear();
  if (!rtf::LooksLikeRtf(stream)) {
    out = Utf16(stream);
    return;
  }
  if (stream.size() > rtf::kMaxStreamBytes)
    throw rtf::ERtfError(rtf::kMaxStreamBytes, "stream larger than 32 MiB");
  // The text is written straight into `out`, so after an exception it holds what was read up to
  // the error.
  TExtractor(stream, out).Run();
}

}  // namespace kestrel::search
