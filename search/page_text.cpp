#include "search/page_text.h"

#include <algorithm>
#include <array>
#include <vector>

#include "content/rtf/code_page.h"
#include "content/rtf/rtf_destinations.h"
#include "content/rtf/rtf_error.h"
#include "content/rtf/rtf_reader.h"
#include "content/rtf/rtf_tokenizer.h"

namespace kestrel::search {
namespace {

using rtf::DestinationOf;
using rtf::SymbolCharacter;
using rtf::TDestination;
using rtf::TToken;
using rtf::TTokenKind;
using rtf::WordCharacter;

struct TGroup {
  TDestination destination = TDestination::kText;
  bool bullet = false;  // the paragraph is a bulleted one (its bullet text is not text)
  int unicode_skip = 1;
};

class TExtractor {
 public:
  TExtractor(std::string_view bytes, std::u16string& out) : tokenizer_(bytes), out_(out) {}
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
  TGroup& Top() { return stack_.back(); }

  rtf::TTokenizer tokenizer_;
  std::u16string& out_;
  std::vector<TGroup> stack_;
  bool done_ = false;
  bool ignorable_next_ = false;
  int fallback_left_ = 0;
  rtf::TUnicodeEscapes unicode_;
  bool paragraph_open_ = false;  // text of the current paragraph was emitted
  size_t paragraph_start_ = 0;
  size_t paragraphs_ = 0;
  std::u16string bullet_text_;
};

void TExtractor::Run() {
  if (tokenizer_.Next().kind != TTokenKind::kGroupStart) throw rtf::ERtfError(0, "not an RTF stream");
  stack_.push_back(TGroup{});
  while (!done_) {
    const TToken token = tokenizer_.Next();
    switch (token.kind) {
      case TTokenKind::kEnd:
        done_ = true;
        break;
      case TTokenKind::kGroupStart:
        if (stack_.size() >= rtf::kMaxGroupDepth) {
          throw rtf::ERtfError(token.offset, "groups nested deeper than 200");
        }
        stack_.push_back(stack_.back());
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
  if (stack_.size() == 1) {
    done_ = true;
    return;
  }
  const TGroup closed = stack_.back();
  stack_.pop_back();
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
  if (word == "u" && token.has_parameter) {
    Unicode(token.parameter);
    return;
  }
  if (word == "uc") {
    top.unicode_skip = std::clamp(token.parameter, 0, 10);
    return;
  }
  if (top.destination == TDestination::kNumbering) {
    if (word == "pnlvlblt") top.bullet = true;
    return;
  }
  if (top.destination != TDestination::kText && top.destination != TDestination::kBulletText) return;
  if (word == "par" || word == "cell" || word == "nestcell") {
    EndParagraph();
  } else if (const std::optional<char32_t> character = WordCharacter(word)) {
    Emit(*character);
  } else if (word == "pard") {
    top.bullet = false;
  }
}

bool TExtractor::DestinationWord(std::string_view word) {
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
  // unit costs more than the rest of the reading.
  const size_t size = out_.size();
  out_.resize(size + bytes.size());
  char16_t* next = out_.data() + size;
  // Most runs are printable ASCII, which is widened as it stands in a loop
  // without branches.
  bool printable = true;
  for (const char c : bytes) printable &= static_cast<uint8_t>(c - 0x20) < 0x60;
  if (printable) {
    for (const char c : bytes) *next++ = static_cast<char16_t>(c);
    return;
  }
  for (const char c : bytes) {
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
  if (paragraphs_ > 0) out_ += u'\n';
  paragraph_open_ = true;
  paragraph_start_ = out_.size();
}

void TExtractor::EndParagraph() {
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
  TExtractor(stream, out).Run();
}

}  // namespace kestrel::search
