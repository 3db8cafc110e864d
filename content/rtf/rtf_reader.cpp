#include "content/rtf/rtf_reader.h"

#include <algorithm>
#include <array>
#include <deque>
#include <iterator>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "content/rtf/code_page.h"
#include "content/rtf/rtf_destinations.h"
#include "content/rtf/rtf_error.h"
#include "content/rtf/rtf_tokenizer.h"

namespace kestrel::content::rtf {
namespace {

constexpr size_t kMaxFontNameBytes = 256;

constexpr std::array<std::string_view, 11> kUnderlineWords = {
    "ul", "uld", "uldb", "ulw", "uldash", "uldashd", "uldashdd", "ulth", "ulwave", "ulhwave", "ululdbwave"};

template <size_t N>
bool Contains(const std::array<std::string_view, N>& words, std::string_view word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

struct TCharState {
  std::string_view field;  // the instruction of the field whose result this is
  int font = -1;           // -1: the default font
  int half_points = kDefaultHalfPoints;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strike = false;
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
  bool in_table = false;
};

// What a group is read for besides its destination.
enum class TCapture : uint8_t { kNone, kPicture, kKept, kFieldInstruction };

struct TGroupState {
  TDestination destination = TDestination::kText;
  TCharState chars;
  TParaState para;
  int unicode_skip = 1;
  size_t start = 0;  // offset of the group's '{'
  TCapture capture = TCapture::kNone;
  std::string_view field_instruction;  // of a \field group, once read
  bool fallback = false;               // a drawing's result beside its picture: no objects
};

// Destinations whose text is lost with them: said once in the notices.
constexpr std::array<std::string_view, 8> kDroppedDestinations = {"header", "headerl", "headerr", "headerf",
                                                                  "footer", "footerl", "footerr", "footerf"};
// Destinations held in the text flow that are kept as they were read.
constexpr std::array<std::string_view, 3> kKeptDestinations = {"object", "footnote", "annotation"};
// Cell and row definition words that refer to the colour table, which the
// writer renumbers: they are not kept.
constexpr std::array<std::string_view, 7> kColorReferences = {"brdrcf",  "clcbpat",    "clcfpat",   "trcbpat",
                                                              "trcfpat", "clcbpatraw", "clcfpatraw"};

constexpr const char* kBrokenGroupNotice = "an object ending in half a \\u pair is not kept";

// The paragraph's own borders: border words after them are not a table's.
constexpr std::array<std::string_view, 6> kParagraphBorders = {"brdrt", "brdrb",   "brdrl",
                                                               "brdrr", "brdrbtw", "brdrbar"};

// A drawing being read: its extent, and whether its picture was read.
struct TShapeState {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool picture_taken = false;
};

// A picture being read.
struct TPictureState {
  TPicture picture;
  std::string_view blip;  // the word naming the picture's kind
  int high_nibble = -1;
  bool in_shape = false;  // a drawing's picture, of the drawing's size
};

class TReader {
 public:
  TReader(std::string_view bytes, std::vector<std::string>* notices)
      : input_(bytes), tokenizer_(bytes), notices_(notices) {}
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
  // The paragraph finished last, wherever it went; none before the first.
  TParagraph* LastParagraph();
  // The paragraph read so far, with the properties in force; a new one starts.
  TParagraph FinishParagraph();
  // Text after \uN replaces its fallback characters.
  bool SkipFallback();
  TCharFormat Resolve(const TCharState& chars) const;
  void CountElement();
  void Notice(const std::string& text);
  bool SpecialDestination(std::string_view word, bool ignorable);
  void PictureWord(const TToken& token);
  void PictureData(std::string_view hex);
  void PictureBytes(std::string_view bytes);
  void EndPicture(const TGroupState& group);
  void StartKeptGroup(std::string description);
  void EndKeptGroup(const TGroupState& group);
  void AddObject(TRun run);
  // The bytes of a group that ends now, from its '{' to its '}'; one left
  // open at the end of the stream gets the braces it lacks.
  //
  // LeavesSurrogateHalf: a group that ends while the high half of a \u pair
  // waits is not kept: the U+FFFD that half becomes goes into the text, and
  // the group written again before it would make a second one.
  std::string GroupBytes(const TGroupState& group) const;
  bool TableWord(const TToken& token);
  void RowDefinitionWord(const TToken& token);
  void EndCell();
  void EndRow();
  void EndTable();

  TGroupState& Top() { return stack_.back(); }

  std::string_view input_;
  TTokenizer tokenizer_;
  std::vector<std::string>* notices_;
  size_t eof_depth_ = 0;  // the groups open at the end of the stream
  // Field instructions the character states point into.
  std::deque<std::string> instructions_;
  std::vector<TGroupState> stack_;
  bool done_ = false;
  size_t elements_ = 0;  // paragraphs and runs made so far
  bool ignorable_next_ = false;
  bool group_fresh_ = false;    // nothing but \* read since the last '{'
  bool group_opening_ = false;  // the token being read opens its group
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
  // The destinations in front of the text are the document's properties.
  bool body_started_ = false;

  TPictureState picture_;
  TShapeState shape_;
  // The kept group being read, at the nesting kept_depth_ (0: none).
  TKeptGroup kept_;
  size_t kept_depth_ = 0;

  // Tables: the row definition read last, the cells of the row being read
  // and the paragraphs of its cell; table_open_ while the last entry of the
  // document takes further rows.
  TRow row_definition_;
  bool defining_cell_ = false;  // definition words go to the next cell
  bool table_border_ = false;   // border words go to the row or the cell
  std::string cell_properties_;
  TMerge cell_horizontal_ = TMerge::kNone;
  TMerge cell_vertical_ = TMerge::kNone;
  std::vector<TCell> cell_definitions_;
  std::vector<TCell> row_cells_;
  std::vector<TParagraph> cell_paragraphs_;
  bool table_open_ = false;
};

// True for {\*\fldinst SHAPE ...}.
bool IsShapeField(std::string_view instruction) {
  const size_t name = instruction.find_first_not_of(" \t\r\n{}", instruction.find("fldinst") + 7);
  return name != std::string_view::npos && instruction.substr(name).starts_with("SHAPE");
}

int Clamp(int value, int low, int high) { return std::min(std::max(value, low), high); }

TDocument TReader::Read() {
  TToken first = tokenizer_.Next();
  if (first.kind != TTokenKind::kGroupStart) throw ERtfError(0, "not an RTF stream");
  stack_.push_back(TGroupState{});
  while (!done_) {
    const TToken token = tokenizer_.Next();
    // Whether the token is the first of its group, \* aside: only such a
    // group is a destination that can be kept whole.
    group_opening_ = group_fresh_;
    group_fresh_ = token.kind == TTokenKind::kGroupStart ||
                   (group_fresh_ && token.kind == TTokenKind::kControlSymbol && token.word == "*");
    switch (token.kind) {
      case TTokenKind::kEnd:
        // Groups left open are closed, so that what they hold is kept.
        // The last paragraph ends in the state of the innermost group.
        if (stack_.size() > 1) {
          TGroupState innermost = Top();
          eof_depth_ = stack_.size();
          while (stack_.size() > 1) GroupEnd();
          innermost.capture = TCapture::kNone;
          stack_.push_back(std::move(innermost));
        }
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
        // Binary data stand for one fallback character of a \u before it.
        if (!SkipFallback() && Top().destination == TDestination::kPicture) PictureBytes(token.data);
        break;
      case TTokenKind::kText:
        if (Top().destination == TDestination::kPicture) {
          PictureData(token.data);
        } else {
          Text(token.data);
        }
        break;
    }
  }
  // Objects after the last paragraph mark stay with the paragraph before, as
  // there is no text to open one of their own.
  const bool text = std::any_of(paragraph_.runs.begin(), paragraph_.runs.end(),
                                [](const TRun& run) { return !run.picture && !run.kept; });
  if (!text && bullet_text_.empty() && !paragraph_.runs.empty()) {
    if (TParagraph* last = LastParagraph()) {
      std::move(paragraph_.runs.begin(), paragraph_.runs.end(), std::back_inserter(last->runs));
      paragraph_.runs.clear();
    }
  }
  if (!paragraph_.runs.empty() || !bullet_text_.empty()) EndParagraph();
  EndTable();
  return std::move(document_);
}

void TReader::GroupStart(const TToken& token) {
  if (stack_.size() >= kMaxGroupDepth) throw ERtfError(token.offset, "groups nested deeper than 200");
  stack_.push_back(stack_.back());
  Top().start = token.offset;
  Top().capture = TCapture::kNone;
  Top().field_instruction = {};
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
  switch (closed.capture) {
    case TCapture::kNone:
      break;
    case TCapture::kPicture:
      EndPicture(closed);
      break;
    case TCapture::kKept:
      EndKeptGroup(closed);
      break;
    case TCapture::kFieldInstruction: {
      // A drawing's field stands for nothing but its result.
      std::string instruction = GroupBytes(closed);
      if (!IsShapeField(instruction) && !unicode_.Waiting())
        Top().field_instruction = instructions_.emplace_back(std::move(instruction));
      break;
    }
  }
  if (kept_depth_ == stack_.size() + 1) kept_depth_ = 0;
  // A bullet is declared inside its own group and holds for the paragraph.
  if (closed.destination == TDestination::kNumbering && Top().destination == TDestination::kText) {
    Top().para.bullet = closed.para.bullet;
  }
  if (closed.destination == TDestination::kFontTable && Top().destination != TDestination::kFontTable) {
    font_name_.clear();
  }
}

void TReader::Word(const TToken& token) {
  const std::string_view word = token.word;
  const bool ignorable = ignorable_next_;
  ignorable_next_ = false;
  if (SkipFallback()) return;
  if (SpecialDestination(word, ignorable)) return;
  if (DestinationWord(word)) return;
  if (ignorable) {
    // An unknown destination in the text is kept where it stands.
    if (Top().destination == TDestination::kText && body_started_ && group_opening_ && !Top().fallback) {
      Top().capture = TCapture::kKept;
      StartKeptGroup("");
    }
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
  if (top.destination == TDestination::kPicture) {
    PictureWord(token);
    return;
  }
  if (top.destination == TDestination::kShape) {
    if (word == "shpleft") shape_.left = token.parameter;
    if (word == "shptop") shape_.top = token.parameter;
    if (word == "shpright") shape_.right = token.parameter;
    if (word == "shpbottom") shape_.bottom = token.parameter;
    return;
  }
  if (kept_depth_ == stack_.size() && (word == "objw" || word == "objh")) {
    (word == "objw" ? kept_.width : kept_.height) = Clamp(token.parameter, 0, kMaxIndentTwips);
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
        const auto value = static_cast<uint8_t>(Clamp(token.parameter, 0, 255));
        (word == "red" ? color_entry_.red : word == "green" ? color_entry_.green : color_entry_.blue) = value;
        color_entry_set_ = true;
      }
      return;
    case TDestination::kNumbering:
      if (word == "pnlvlblt") top.para.bullet = true;
      return;
    case TDestination::kPicture:
    case TDestination::kShape:
    case TDestination::kText:
    case TDestination::kBulletText:
      break;
  }
  if (TableWord(token)) return;
  if (word == "deff" && stack_.size() == 1) {
    default_font_ = token.parameter;
    ++tables_;
  } else if (word == "par") {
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
    chars.half_points = token.parameter > 0 ? std::min(token.parameter, kMaxHalfPoints) : kDefaultHalfPoints;
  } else if (word == "b") {
    chars.bold = on;
  } else if (word == "i") {
    chars.italic = on;
  } else if (Contains(kUnderlineWords, word)) {
    chars.underline = on;
  } else if (word == "ulnone") {
    chars.underline = false;
  } else if (word == "strike") {
    chars.strike = on;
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
    body_started_ = true;
  } else if (word == "intbl") {
    para.in_table = true;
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
  if (runs == &paragraph_.runs) body_started_ = true;
  open_runs_ = runs;
  open_chars_ = top.chars;
  open_tables_ = tables_;
  TCharFormat format = Resolve(top.chars);
  if (runs->empty() || runs->back().format != format || runs->back().picture || runs->back().kept) {
    CountElement();
    runs->emplace_back().format = std::move(format);
  }
  AppendUtf8(runs->back().text, c);
}

void TReader::EndParagraph() {
  // A paragraph of a table belongs to its cell; any other ends the table.
  if (Top().para.in_table) {
    cell_paragraphs_.push_back(FinishParagraph());
    return;
  }
  EndTable();
  TParagraph paragraph = FinishParagraph();
  document_.paragraphs.push_back(std::move(paragraph));
}

TParagraph* TReader::LastParagraph() {
  if (!cell_paragraphs_.empty()) return &cell_paragraphs_.back();
  if (!row_cells_.empty()) return &row_cells_.back().paragraphs.back();
  if (document_.paragraphs.empty()) return nullptr;
  TParagraph& last = document_.paragraphs.back();
  return last.table.empty() ? &last : &last.table.back().cells.back().paragraphs.back();
}

TParagraph TReader::FinishParagraph() {
  open_runs_ = nullptr;
  const TGroupState& top = Top();
  const TParaState& para = top.para;
  paragraph_.alignment = para.alignment;
  paragraph_.bullet = para.bullet;
  paragraph_.first_indent = para.first_indent;
  paragraph_.left_indent = para.left_indent;
  paragraph_.right_indent = para.right_indent;
  paragraph_.tabs = para.tabs;
  paragraph_.end_format = Resolve(top.chars);
  paragraph_.end_format.field.clear();
  // The bullet text is regenerated from the bullet flag; numbering written as
  // text stays text.
  if (!para.bullet && !bullet_text_.empty()) {
    paragraph_.runs.insert(paragraph_.runs.begin(), bullet_text_.begin(), bullet_text_.end());
  }
  bullet_text_.clear();
  CountElement();
  return std::exchange(paragraph_, TParagraph{});
}

bool TReader::SpecialDestination(std::string_view word, bool ignorable) {
  TGroupState& top = Top();
  // Only a word that opens its group opens a destination of its own.
  if (!group_opening_) return false;
  if (top.destination == TDestination::kShape) {
    // A drawing's first picture is the one it shows; more are its fills.
    if (word != "pict") return false;
    top.destination = shape_.picture_taken ? TDestination::kSkip : TDestination::kPicture;
    top.capture = shape_.picture_taken ? TCapture::kNone : TCapture::kPicture;
    if (!shape_.picture_taken) {
      picture_ = TPictureState{};
      picture_.in_shape = true;
    }
    shape_.picture_taken = true;
    return true;
  }
  if (top.destination != TDestination::kText) return false;
  if (word == "shp") {
    shape_ = TShapeState{};
    return false;
  }
  if (word == "shpinst") {
    top.destination = TDestination::kShape;
    return true;
  }
  // Results are text: after \* they are unknown destinations, as for the
  // search.
  if (word == "shprslt" && !ignorable) {
    // What older readers show for the drawing: its text is read, its
    // objects are kept only when the drawing showed no picture.
    top.fallback = shape_.picture_taken;
    return true;
  }
  // A picture in the form of newer readers, read as a drawing is; the older
  // form beside it is skipped as \nonshppict.
  if (word == "shppict" && ignorable) {
    shape_ = TShapeState{};
    top.destination = TDestination::kShape;
    return true;
  }
  if (word == "fldinst") {
    top.destination = TDestination::kSkip;
    top.capture = TCapture::kFieldInstruction;
    return true;
  }
  if (word == "fldrslt" && !ignorable && stack_.size() >= 2) {
    top.chars.field = stack_[stack_.size() - 2].field_instruction;
    return true;
  }
  if (Contains(kDroppedDestinations, word)) {
    Notice("headers and footers are not kept");
    return false;
  }
  // A drawing's result beside its picture keeps no objects.
  if (top.fallback) return false;
  if (word == "pict") {
    top.destination = TDestination::kPicture;
    top.capture = TCapture::kPicture;
    picture_ = TPictureState{};
    return true;
  }
  if (Contains(kKeptDestinations, word)) {
    top.destination = TDestination::kSkip;
    top.capture = TCapture::kKept;
    StartKeptGroup(word == "object" ? "embedded object" : std::string(word));
    return true;
  }
  return false;
}

void TReader::StartKeptGroup(std::string description) {
  kept_ = TKeptGroup{};
  kept_.description = std::move(description);
  kept_depth_ = stack_.size();
}

void TReader::EndKeptGroup(const TGroupState& group) {
  kept_depth_ = 0;
  if (unicode_.Waiting()) {  // see LeavesSurrogateHalf
    Notice(kBrokenGroupNotice);
    return;
  }
  kept_.rtf = GroupBytes(group);
  TRun run;
  run.format = Resolve(group.chars);
  run.kept = std::move(kept_);
  AddObject(std::move(run));
}

void TReader::PictureWord(const TToken& token) {
  const std::string_view word = token.word;
  TPicture& picture = picture_.picture;
  const int value = Clamp(token.parameter, 0, kMaxPictureTwips);
  if (word == "picw") {
    picture.width = value;
  } else if (word == "pich") {
    picture.height = value;
  } else if (word == "picwgoal") {
    picture.goal_width = value;
  } else if (word == "pichgoal") {
    picture.goal_height = value;
  } else if (word == "picscalex") {
    picture.scale_x = Clamp(token.parameter, 1, kMaxPictureScale);
  } else if (word == "picscaley") {
    picture.scale_y = Clamp(token.parameter, 1, kMaxPictureScale);
  } else if (word == "pngblip" || word == "jpegblip" || word == "emfblip" || word == "macpict" ||
             word == "pmmetafile" || word == "wmetafile" || word == "dibitmap" || word == "wbitmap") {
    picture_.blip = word;
  }
}

void TReader::PictureData(std::string_view hex) {
  std::string& data = picture_.picture.data;
  for (char c : hex) {
    if (SkipFallback()) continue;  // as any text after \u
    // The data are characters to the search: one leaves a waiting \u half.
    const auto byte = static_cast<uint8_t>(c);
    if (byte == '\t' || byte >= 0x20) unicode_.LeftAlone(byte == '\t' ? U'\t' : Cp1252ToUnicode(byte));
    int nibble = -1;
    if (c >= '0' && c <= '9') nibble = c - '0';
    if (c >= 'a' && c <= 'f') nibble = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') nibble = c - 'A' + 10;
    if (nibble < 0) continue;  // line breaks and blanks between the digits
    if (picture_.high_nibble < 0) {
      picture_.high_nibble = nibble;
      continue;
    }
    if (data.size() >= kMaxPictureBytes) {
      throw ERtfError(tokenizer_.Offset(),
                      "picture larger than " + std::to_string(kMaxPictureBytes >> 20) + " MiB");
    }
    data += static_cast<char>(picture_.high_nibble << 4 | nibble);
    picture_.high_nibble = -1;
  }
}

void TReader::PictureBytes(std::string_view bytes) {
  if (picture_.picture.data.size() + bytes.size() > kMaxPictureBytes) {
    throw ERtfError(tokenizer_.Offset(),
                    "picture larger than " + std::to_string(kMaxPictureBytes >> 20) + " MiB");
  }
  picture_.picture.data += bytes;
}

void TReader::EndPicture(const TGroupState& group) {
  TPicture& picture = picture_.picture;
  const bool shown = picture_.blip == "pngblip" || picture_.blip == "jpegblip";
  // A drawing's picture takes the drawing's size.
  if (picture.goal_width == 0 && picture.goal_height == 0 && picture_.in_shape) {
    picture.goal_width = Clamp(shape_.right - shape_.left, 0, kMaxPictureTwips);
    picture.goal_height = Clamp(shape_.bottom - shape_.top, 0, kMaxPictureTwips);
  }
  TRun run;
  run.format = Resolve(group.chars);
  if (shown && !picture.data.empty()) {
    picture.kind = picture_.blip == "pngblip" ? TPictureKind::kPng : TPictureKind::kJpeg;
    run.picture = std::move(picture);
  } else if (unicode_.Waiting()) {
    picture_ = TPictureState{};  // see LeavesSurrogateHalf
    Notice(kBrokenGroupNotice);
    return;
  } else {
    TKeptGroup kept;
    kept.rtf = GroupBytes(group);
    kept.width = picture.goal_width * picture.scale_x / 100;
    kept.height = picture.goal_height * picture.scale_y / 100;
    if (kept.width == 0 || kept.height == 0) kept.width = kept.height = kDefaultBoxTwips;
    kept.description = picture_.blip.empty() ? "picture" : "picture (" + std::string(picture_.blip) + ")";
    run.kept = std::move(kept);
  }
  picture_ = TPictureState{};
  AddObject(std::move(run));
}

std::string TReader::GroupBytes(const TGroupState& group) const {
  std::string bytes(input_.substr(group.start, tokenizer_.Offset() - group.start));
  if (eof_depth_ == 0) return bytes;
  // A backslash at the very end would escape the first brace added.
  const size_t backslashes = bytes.size() - 1 - bytes.find_last_not_of('\\');
  if (backslashes % 2 == 1) bytes.pop_back();
  bytes.append(eof_depth_ - stack_.size(), '}');
  return bytes;
}

void TReader::AddObject(TRun run) {
  body_started_ = true;
  CountElement();
  paragraph_.runs.push_back(std::move(run));
  open_runs_ = nullptr;
}

bool TReader::TableWord(const TToken& token) {
  const std::string_view word = token.word;
  if (word == "cell" || word == "nestcell") {
    if (word == "nestcell") Notice("tables inside tables are kept as paragraphs of their cell");
    cell_paragraphs_.push_back(FinishParagraph());
    if (word == "cell") EndCell();
    return true;
  }
  if (word == "row") {
    // Text since the last \cell goes on as the paragraph it is in.
    if (!cell_paragraphs_.empty()) EndCell();
    EndRow();
    return true;
  }
  if (word == "nestrow") return true;
  if (word == "trowd") {
    row_definition_ = TRow{};
    cell_definitions_.clear();
    cell_properties_.clear();
    cell_horizontal_ = cell_vertical_ = TMerge::kNone;
    defining_cell_ = false;
    body_started_ = true;
    return true;
  }
  if (word.starts_with("tr") || word.starts_with("cl") || word == "cellx") {
    // Border words after \trbrdrX or \clbrdrX belong to the table's border.
    table_border_ = word.starts_with("trbrdr") || word.starts_with("clbrdr");
    RowDefinitionWord(token);
    return true;
  }
  if (word.starts_with("brdr") || word == "brsp") {
    if (!table_border_ || Contains(kParagraphBorders, word)) {
      table_border_ = false;
      return false;
    }
    RowDefinitionWord(token);
    return true;
  }
  return false;
}

void TReader::RowDefinitionWord(const TToken& token) {
  const std::string_view word = token.word;
  if (word == "cellx") {
    TCell cell;
    cell.right_edge = Clamp(token.parameter, -kMaxIndentTwips, kMaxIndentTwips);
    cell.horizontal = std::exchange(cell_horizontal_, TMerge::kNone);
    cell.vertical = std::exchange(cell_vertical_, TMerge::kNone);
    cell.properties = std::exchange(cell_properties_, {});
    if (cell_definitions_.size() < kMaxCellsPerRow) cell_definitions_.push_back(std::move(cell));
    defining_cell_ = false;
    return;
  }
  if (word == "trleft") {
    row_definition_.left = Clamp(token.parameter, -kMaxIndentTwips, kMaxIndentTwips);
  } else if (word == "trgaph") {
    row_definition_.gap = Clamp(token.parameter, 0, kMaxIndentTwips);
  } else if (word == "clmgf" || word == "clmrg") {
    cell_horizontal_ = word == "clmgf" ? TMerge::kFirst : TMerge::kContinued;
  } else if (word == "clvmgf" || word == "clvmrg") {
    cell_vertical_ = word == "clvmgf" ? TMerge::kFirst : TMerge::kContinued;
  } else if (Contains(kColorReferences, word)) {
    return;
  } else {
    if (word.starts_with("cl")) defining_cell_ = true;
    if (word.starts_with("tr")) defining_cell_ = false;
    std::string& properties = defining_cell_ ? cell_properties_ : row_definition_.properties;
    if (properties.size() + word.size() + 12 > kMaxPropertyBytes) return;
    properties += '\\';
    properties += word;
    if (token.has_parameter) properties += std::to_string(token.parameter);
  }
}

void TReader::EndCell() {
  TCell cell;
  cell.paragraphs = std::move(cell_paragraphs_);
  cell_paragraphs_.clear();
  if (cell.paragraphs.empty()) cell.paragraphs.emplace_back();
  CountElement();
  row_cells_.push_back(std::move(cell));
}

void TReader::EndRow() {
  if (row_cells_.empty()) return;
  TRow row = row_definition_;
  // Cells take their definitions in order; a cell without one is as wide as
  // the one before it.
  for (size_t i = 0; i < row_cells_.size(); ++i) {
    TCell& cell = row_cells_[i];
    if (i < cell_definitions_.size()) {
      cell.right_edge = cell_definitions_[i].right_edge;
      cell.horizontal = cell_definitions_[i].horizontal;
      cell.vertical = cell_definitions_[i].vertical;
      cell.properties = cell_definitions_[i].properties;
    } else {
      const int left = i == 0 ? row.left : row.cells.back().right_edge;
      cell.right_edge = std::min(left + kDefaultBoxTwips, kMaxIndentTwips);
    }
    row.cells.push_back(std::move(cell));
  }
  row_cells_.clear();
  CountElement();
  if (!table_open_) {
    document_.paragraphs.emplace_back();
    table_open_ = true;
  }
  document_.paragraphs.back().table.push_back(std::move(row));
}

void TReader::EndTable() {
  // Cells without their row's end still become a row: their text stays.
  if (!cell_paragraphs_.empty()) EndCell();
  EndRow();
  table_open_ = false;
}

void TReader::Notice(const std::string& text) {
  if (notices_ == nullptr) return;
  if (std::find(notices_->begin(), notices_->end(), text) == notices_->end()) notices_->push_back(text);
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
  if (font == fonts_.end()) font = fonts_.find(default_font_);
  if (font != fonts_.end()) format.font_name = font->second;
  format.half_points = chars.half_points;
  format.field = chars.field;
  format.bold = chars.bold;
  format.italic = chars.italic;
  format.underline = chars.underline;
  format.strike = chars.strike;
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

TDocument ReadRtf(std::string_view bytes, std::vector<std::string>* notices) {
  if (bytes.size() > kMaxStreamBytes) throw ERtfError(kMaxStreamBytes, "stream larger than 32 MiB");
  if (!LooksLikeRtf(bytes)) throw ERtfError(0, "not an RTF stream");
  return TReader(bytes, notices).Read();
}

}  // namespace kestrel::content::rtf
