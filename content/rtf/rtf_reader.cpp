#include "content/rtf/rtf_reader.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "content/rtf/code_page.h"
#include "content/rtf/rtf_destinations.h"
#include "content/rtf/rtf_error.h"
#include "content/rtf/rtf_tokenizer.h"

namespace kestrel::rtf {
namespace {

constexpr size_t kMaxFontNameBytes = 256;

constexpr std::array<std::string_view, 11> kUnderlineWords = {
    "ul", "uld", "uldb", "ulw", "uldash", "uldashd", "uldashdd", "ulth", "ulwave", "ulhwave", "ululdbwave"};

template <size_t N>
bool Contains(const std::array<std::string_view, N>& words, std::string_view word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

// Fonts and colours stay numbers here, unchecked against the tables, so Emit can compare two
// states without touching strings. Resolve turns them into names and colours.
struct TCharState {
  int font = -1;  // -1: the default font
  int half_points = kDefaultHalfPoints;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  int color = 0;
  int highlight = 0;
  bool operator==(const TCharState&) const = default;
};

struct TParaState {
  TAlignment alignment = TAlignment::kLeft;
  bool bullet = false;
  int first_indent = 0;
  int left_indent = 0;
  int right_indent = 0;
  std::vector<int> tabs;
};

struct TGroupState {
  TDestination destination = TDestination::kText;
  TCharState chars;
  TParaState para;
  int unicode_skip = 1;
};

class TReader {
 public:
  explicit TReader(std::string_view bytes) : tokenizer_(bytes) {}
  TDocument Read();

 private:
  void GroupStart(const TToken& token);
  void GroupEnd();
  void Word(const TToken& token);
  bool DestinationWord(std::string_view word);
  bool CharWord(const TToken& token);
  bool ParaWord(const TToken& token);
  void Symbol(const TToken& token);
  void Text(std::string_view text);
  void Byte(uint8_t byte);
  void Unicode(int32_t value);
  void EndFontEntry();
  void Emit(char32_t c);
  void EndParagraph();
  // Text after \uN replaces its fallback characters.
  bool SkipFallback();
  TCharFormat Resolve(const TCharState& chars) const;
  void CountElement();

  TGroupState& Top() { return stack_.back(); }

  TTokenizer tokenizer_;
  // Never empty once Read has pushed the outer group: GroupEnd leaves the last state in place and
  // sets done_ instead. Top() depends on this.
  std::vector<TGroupState> stack_;
  bool done_ = false;
  size_t elements_ = 0;  // paragraphs and runs made so far
  bool ignorable_next_ = false;
  int fallback_left_ = 0;
  TUnicodeEscapes unicode_;

  int default_font_ = 0;
  std::unordered_map<int, std::string> fonts_;
  int font_entry_ = 0;
  std::string font_name_;
  std::vector<std::optional<TColor>> colors_;
  TColor color_entry_;
  // Tells an entry with no components, which means the automatic colour, from one that spells out
  // black as 0, 0, 0.
  bool color_entry_set_ = false;

  // Counts changes of the font and colour tables.
  int tables_ = 0;
  // Used for its address alone. The address stays the same when paragraph_ is replaced, so Emit
  // also checks that the list is not empty before it extends the last run.
  const std::vector<TRun>* open_runs_ = nullptr;
  TCharState open_chars_;
  int open_tables_ = 0;

  TDocument document_;
  TParagraph paragraph_;
  std::vector<TRun> bullet_text_;
};

int Clamp(int value, int low, int high) { return std::min(std::max(value, low), high); }

TDocument TReader::Read() {
  TToken first = tokenizer_.Next();
  if (first.kind != TTokenKind::kGroupStart) throw ERtfError(0, "not an RTF stream");
  stack_.push_back(TGroupState{});
  while (!done_) {
    const TToken token = tokenizer_.Next();
    switch (token.kind) {
      case TTokenKind::kEnd:
        done_ = true;
        break;
      case TTokenKind::kGroupStart:
        GroupStart(token);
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
        // The whole block counts as one fallback character, whatever its length; its bytes are
        // dropped in either case.
        SkipFallback();
        break;
      case TTokenKind::kText:
        Text(token.data);
        break;
    }
  }
  // Text with no closing \par still becomes a paragraph, but nothing is added when the last \par
  // left no text: "a\par}" gives one paragraph, not two.
  if (!paragraph_.runs.empty() || !bullet_text_.empty()) EndParagraph();
  return std::move(document_);
}

void TReader::GroupStart(const TToken& token) {
  // Tested before the push, with the outer group already on the stack: the 200th level is accepted
  // and the 201st throws.
  if (stack_.size() >= kMaxGroupDepth) throw ERtfError(token.offset, "groups nested deeper than 200");
  stack_.push_back(stack_.back());
  ignorable_next_ = false;
  fallback_left_ = 0;
}

void TReader::GroupEnd() {
  ignorable_next_ = false;
  fallback_left_ = 0;
  // The outer group's state stays for the paragraph it may leave open.
  if (stack_.size() == 1) {
    done_ = true;
    return;
  }
  const TGroupState closed = std::move(stack_.back());
  stack_.pop_back();
  // A bullet is declared inside its own group and holds for the paragraph.
  if (closed.destination == TDestination::kNumbering && Top().destination == TDestination::kText) {
    // The group began with a copy of this flag, so one without \pnlvlblt hands back the value it
    // was given.
    Top().para.bullet = closed.para.bullet;
  }
  if (closed.destination == TDestination::kFontTable && Top().destination != TDestination::kFontTable) {
    // An inner {\f0 ...} group has the table as its parent and keeps its name; this drops a name
    // still without its ';' when the table itself closes.
    font_name_.clear();
  }
}

void TReader::Word(const TToken& token) {
  const std::string_view word = token.word;
  const bool ignorable = ignorable_next_;
  ignorable_next_ = false;
  if (SkipFallback()) return;
  // Known destinations are taken before \* is considered, so {\*\pn ...} is read and not skipped.
  if (DestinationWord(word)) return;
  if (ignorable) {
    Top().destination = TDestination::kSkip;
    return;
  }
  TGroupState& top = Top();
  if (word == "u" && token.has_parameter) {
    Unicode(token.parameter);
    return;
  }
  if (word == "uc") {
    top.unicode_skip = Clamp(token.parameter, 0, 10);
    return;
  }
  switch (top.destination) {
    case TDestination::kSkip:
      return;
    case TDestination::kFontTable:
      if (word == "f" && token.has_parameter) {
        font_entry_ = token.parameter;
        font_name_.clear();
      }
      return;
    case TDestination::kColorTable:
      if (word == "red" || word == "green" || word == "blue") {
        // Clamped before the cast, which would otherwise wrap 256 to 0.
        const auto value = static_cast<uint8_t>(Clamp(token.parameter, 0, 255));
        (word == "red" ? color_entry_.red : word == "green" ? color_entry_.green : color_entry_.blue) = value;
        color_entry_set_ = true;
      }
      return;
    case TDestination::kNumbering:
      if (word == "pnlvlblt") top.para.bullet = true;
      return;
    case TDestination::kText:
    case TDestination::kBulletText:
      break;
  }
  if (word == "deff" && stack_.size() == 1) {
    default_font_ = token.parameter;
    // A new default font changes what font -1 resolves to, so the open run's format must be looked
    // up again.
    ++tables_;
  } else if (word == "par" || word == "cell" || word == "nestcell") {
    // Tables are not kept: each cell becomes a paragraph of its own.
    EndParagraph();
  } else if (const std::optional<char32_t> character = WordCharacter(word)) {
    Emit(*character);
  } else if (!CharWord(token)) {
    ParaWord(token);
  }
}

bool TReader::DestinationWord(std::string_view word) {
  const std::optional<TDestination> destination = DestinationOf(word, Top().destination);
  if (destination) Top().destination = *destination;
  return destination.has_value();
}

bool TReader::CharWord(const TToken& token) {
  const std::string_view word = token.word;
  const bool on = !token.has_parameter || token.parameter != 0;
  TCharState& chars = Top().chars;
  if (word == "plain") {
    chars = TCharState{};
  } else if (word == "f") {
    chars.font = token.parameter;
  } else if (word == "fs") {
    // Zero and negative sizes take the default of 24, not the nearest legal size; 5000 becomes
    // 3276.
    chars.half_points = token.parameter > 0 ? std::min(token.parameter, kMaxHalfPoints) : kDefaultHalfPoints;
  } else if (word == "b") {
    chars.bold = on;
  } else if (word == "i") {
    chars.italic = on;
  } else if (Contains(kUnderlineWords, word)) {
    chars.underline = on;
  } else if (word == "ulnone") {
    chars.underline = false;
  } else if (word == "cf") {
    chars.color = token.parameter;
  } else if (word == "highlight" || word == "cb" || word == "chcbpat") {
    chars.highlight = token.parameter;
  } else {
    return false;
  }
  return true;
}

bool TReader::ParaWord(const TToken& token) {
  const std::string_view word = token.word;
  TParaState& para = Top().para;
  const int twips = Clamp(token.parameter, -kMaxIndentTwips, kMaxIndentTwips);
  if (word == "pard") {
    para = TParaState{};
  } else if (word == "ql") {
    para.alignment = TAlignment::kLeft;
  } else if (word == "qc") {
    para.alignment = TAlignment::kCenter;
  } else if (word == "qr") {
    para.alignment = TAlignment::kRight;
  } else if (word == "qj") {
    para.alignment = TAlignment::kJustify;
  } else if (word == "fi") {
    para.first_indent = twips;
  } else if (word == "li") {
    para.left_indent = twips;
  } else if (word == "ri") {
    para.right_indent = twips;
  } else if (word == "tx") {
    if (para.tabs.size() < kMaxTabStops && twips > 0) {
      // The list stays ascending without repeats: \tx2880\tx1440\tx2880 leaves 1440 and 2880. The
      // limit thus counts distinct stops.
      para.tabs.insert(std::upper_bound(para.tabs.begin(), para.tabs.end(), twips), twips);
      para.tabs.erase(std::unique(para.tabs.begin(), para.tabs.end()), para.tabs.end());
    }
  } else {
    return false;
  }
  return true;
}

void TReader::Symbol(const TToken& token) {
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

void TReader::Text(std::string_view text) {
  for (char c : text) {
    if (SkipFallback()) continue;
    const auto byte = static_cast<uint8_t>(c);
    if (byte == '\t') {
      Emit('\t');
    } else if (byte >= 0x20) {
      Byte(byte);
    }
  }
}

void TReader::Byte(uint8_t byte) {
  switch (Top().destination) {
    case TDestination::kFontTable:
      if (byte == ';') {
        EndFontEntry();
      } else {
        Emit(Cp1252ToUnicode(byte));
      }
      return;
    case TDestination::kColorTable:
      if (byte == ';') {
        // The entry's position is its \cf number: ";\red255\green0\blue0;" stores the automatic
        // colour at 0 and red at 1.
        colors_.push_back(color_entry_set_ ? std::optional<TColor>(color_entry_) : std::nullopt);
        ++tables_;
        color_entry_ = TColor{};
        color_entry_set_ = false;
      }
      return;
    default:
      Emit(Cp1252ToUnicode(byte));
  }
}

void TReader::EndFontEntry() {
  // Names are trimmed; an empty one names no font, so text in it takes the
  // default font.
  const size_t begin = font_name_.find_first_not_of(' ');
  const size_t end = font_name_.find_last_not_of(' ');
  if (begin != std::string::npos) {
    // A number defined twice keeps the later name, while a later empty name leaves the earlier one
    // in place.
    fonts_[font_entry_] = font_name_.substr(begin, end - begin + 1);
    ++tables_;
  }
  font_name_.clear();
}

void TReader::Unicode(int32_t value) {
  fallback_left_ = Top().unicode_skip;
  unicode_.Escape(value, [this](char32_t c) { Emit(c); });
}

// Spends one from the count when it returns true, so a caller must ask once per character.
bool TReader::SkipFallback() {
  if (fallback_left_ == 0) return false;
  --fallback_left_;
  return true;
}

void TReader::Emit(char32_t c) {
  if (unicode_.LeftAlone(c)) Emit(0xFFFD);
  const TGroupState& top = Top();
  std::vector<TRun>* runs = nullptr;
  if (top.destination == TDestination::kText) {
    runs = &paragraph_.runs;
  } else if (top.destination == TDestination::kBulletText) {
    runs = &bullet_text_;
  } else if (top.destination == TDestination::kFontTable) {
    // The size is tested before the append, so a last character of several bytes may end past 256.
    if (font_name_.size() < kMaxFontNameBytes && c >= 0x20) AppendUtf8(font_name_, c);
    return;
  } else {
    return;
  }
  // Text mostly comes many characters to a format: while neither the state
  // nor the tables changed, the character extends the run it extended last.
  if (runs == open_runs_ && !runs->empty() && top.chars == open_chars_ && tables_ == open_tables_) {
    AppendUtf8(runs->back().text, c);
    return;
  }
  open_runs_ = runs;
  open_chars_ = top.chars;
  open_tables_ = tables_;
  // Resolved formats are compared, not states: \cf9 with no such entry and \cf0 both mean
  // automatic, so their text shares a run.
  TCharFormat format = Resolve(top.chars);
  if (runs->empty() || runs->back().format != format) {
    CountElement();
    runs->push_back(TRun{"", std::move(format)});
  }
  AppendUtf8(runs->back().text, c);
}

// Takes the paragraph state as it stands at the end, so a \qc just before \par centres the whole
// paragraph.
void TReader::EndParagraph() {
  const TGroupState& top = Top();
  const TParaState& para = top.para;
  paragraph_.alignment = para.alignment;
  paragraph_.bullet = para.bullet;
  paragraph_.first_indent = para.first_indent;
  paragraph_.left_indent = para.left_indent;
  paragraph_.right_indent = para.right_indent;
  paragraph_.tabs = para.tabs;
  paragraph_.end_format = Resolve(top.chars);
  // The bullet text is regenerated from the bullet flag; numbering written as
  // text stays text.
  if (!para.bullet && !bullet_text_.empty()) {
    // Placed in front without merging: "1.\t" stays a run of its own even where the text after it
    // has the same format.
    paragraph_.runs.insert(paragraph_.runs.begin(), bullet_text_.begin(), bullet_text_.end());
  }
  bullet_text_.clear();
  CountElement();
  document_.paragraphs.push_back(std::move(paragraph_));
  paragraph_ = TParagraph{};
}

void TReader::CountElement() {
  if (++elements_ > kMaxElements) {
    throw ERtfError(tokenizer_.Offset(),
                    "more than " + std::to_string(kMaxElements) + " paragraphs and runs");
  }
}

TCharFormat TReader::Resolve(const TCharState& chars) const {
  TCharFormat format;
  auto font = fonts_.find(chars.font < 0 ? default_font_ : chars.font);
  // A font missing from the table falls back to the default font; if that is missing too, the name
  // stays empty.
  if (font == fonts_.end()) font = fonts_.find(default_font_);
  if (font != fonts_.end()) format.font_name = font->second;
  format.half_points = chars.half_points;
  format.bold = chars.bold;
  format.italic = chars.italic;
  format.underline = chars.underline;
  // Index 0 and indexes beyond the table are the automatic colour.
  auto color = [this](int index) -> std::optional<TColor> {
    if (index <= 0 || static_cast<size_t>(index) >= colors_.size()) return std::nullopt;
    return colors_[static_cast<size_t>(index)];
  };
  format.color = color(chars.color);
  format.highlight = color(chars.highlight);
  return format;
}

}  // namespace

bool LooksLikeRtf(std::string_view bytes) { return bytes.starts_with("{\\rtf"); }

TDocument ReadRtf(std::string_view bytes) {
  // Checked before any parsing. The offset is that of the first byte too many.
  if (bytes.size() > kMaxStreamBytes) throw ERtfError(kMaxStreamBytes, "stream larger than 32 MiB");
  if (!LooksLikeRtf(bytes)) throw ERtfError(0, "not an RTF stream");
  return TReader(bytes).Read();
}

}  // namespace kestrel::rtf
