/*
 * Converts a page's bytes into an RTF document. For Markdown, the front matter is cut off, the
 * rest is decoded and parsed by cmark, and TMarkdownConverter walks the node tree, writing
 * paragraphs, formats and text to a document builder. The converter carries the nesting as state
 * (a stack of formats, a stack of lists, the quote depth), so whatever a node's Enter pushes its
 * Exit has to take back. ReadFrontMatter takes the title and order from the same block that
 * WithoutFrontMatter removes. Plain text skips the parser and goes straight to a builder.
 */
#include "import/markdown_page.h"

#include <cmark.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <set>
#include <vector>

#include "content/rtf/code_page.h"
#include "content/rtf/rtf_reader.h"
#include "import/document_builder.h"

namespace kestrel::import {

namespace rtf = content::rtf;

namespace {

// By heading level, in half points: level 1 has 36, which is 18 points. Enter clamps the level to
// 1 to 6 to stay inside the table.
constexpr int kHeadingHalfPoints[] = {36, 32, 28, 26, 24, 24};

struct TListLevel {
  bool ordered = false;
  int next_number = 1;
};

struct TNodeDeleter {
  void operator()(cmark_node* node) const { cmark_node_free(node); }
};
struct TIterDeleter {
  void operator()(cmark_iter* iter) const { cmark_iter_free(iter); }
};

class TMarkdownConverter {
 public:
  TMarkdownConverter(const std::string& place, TImportReport& report, const TPictureSource& pictures)
      : place_(place), report_(report), pictures_(pictures) {}

  rtf::TDocument Convert(cmark_node* root) {
    std::unique_ptr<cmark_iter, TIterDeleter> iter(cmark_iter_new(root));
    // cmark gives leaf nodes such as text, code and breaks an enter event only, so their cases in
    // Enter do all the work and have none in Exit.
    for (cmark_event_type event; (event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE;) {
      cmark_node* node = cmark_iter_get_node(iter.get());
      if (event == CMARK_EVENT_ENTER) {
        Enter(node);
      } else {
        Exit(node);
      }
    }
    return builder_.Finish();
  }

 private:
  // One step per open quote and per open list: a quote inside two nested lists gives three steps,
  // up to kMaxIndentTwips.
  int Indent() const {
    return std::min(rtf::kMaxIndentTwips, kIndentStepTwips * (quote_depth_ + static_cast<int>(lists_.size())));
  }

  // A block's paragraph starts: indented by its nesting, the first one of
  // a list item with its bullet or number.
  void StartBlock() {
    builder_.EndParagraph();
    rtf::TParagraph& paragraph = builder_.Paragraph();
    paragraph.left_indent = Indent();
    if (item_pending_ && !lists_.empty()) {
      // Cleared at once, so only the first paragraph of an item is marked and later ones are just
      // indented.
      item_pending_ = false;
      if (lists_.back().ordered) {
        // The number is written in the default format, since a code block has already set its font
        // when it starts its first line.
        const rtf::TCharFormat kept = builder_.format;
        builder_.format = rtf::TCharFormat{};
        builder_.Append(std::to_string(lists_.back().next_number++) + ". ");
        builder_.format = kept;
      } else {
        paragraph.bullet = true;
      }
    }
  }

  void PushFormat() { formats_.push_back(builder_.format); }
  void PopFormat() {
    if (formats_.empty()) return;
    builder_.format = formats_.back();
    formats_.pop_back();
  }

  void AppendLiteral(cmark_node* node) {
    const char* literal = cmark_node_get_literal(node);
    if (literal) builder_.Append(literal);
  }

  // A code or HTML block: its lines as paragraphs of their own.
  void AppendBlockLines(cmark_node* node, bool code) {
    std::string text = cmark_node_get_literal(node) ? cmark_node_get_literal(node) : "";
    while (!text.empty() && text.back() == '\n') text.pop_back();
    PushFormat();
    if (code) builder_.format.font_name = kCodeFontName;
    ++quote_depth_;
    size_t start = 0;
    // The `<=` lets empty text still give one empty paragraph. "a\n\nb" has size 4: the rounds
    // start at 0, 2 and 3 and write "a", "" and "b"; then start is 5 and the loop ends.
    while (start <= text.size()) {
      const size_t end = std::min(text.find('\n', start), text.size());
      StartBlock();
      builder_.Append(text.substr(start, end - start));
      start = end + 1;
    }
    --quote_depth_;
    builder_.EndParagraph();
    PopFormat();
  }

  void Enter(cmark_node* node) {
    switch (cmark_node_get_type(node)) {
      case CMARK_NODE_PARAGRAPH:
        StartBlock();
        break;
      case CMARK_NODE_HEADING: {
        StartBlock();
        PushFormat();
        const int level = std::clamp(cmark_node_get_heading_level(node), 1, 6);
        builder_.format.bold = true;
        builder_.format.half_points = kHeadingHalfPoints[level - 1];
        break;
      }
      case CMARK_NODE_BLOCK_QUOTE:
        ++quote_depth_;
        break;
      case CMARK_NODE_LIST:
        // A list that starts at 3 numbers its items 3, 4 and so on, whatever numbers the source
        // gives the later ones.
        lists_.push_back({cmark_node_get_list_type(node) == CMARK_ORDERED_LIST,
                          std::max(0, cmark_node_get_list_start(node))});
        break;
      case CMARK_NODE_ITEM:
        item_pending_ = true;
        break;
      case CMARK_NODE_CODE_BLOCK:
        AppendBlockLines(node, true);
        break;
      case CMARK_NODE_HTML_BLOCK:
        report_.NotKept(place_, "HTML kept as its text");
        AppendBlockLines(node, false);
        break;
      case CMARK_NODE_THEMATIC_BREAK:
        StartBlock();
        builder_.Paragraph().alignment = rtf::TAlignment::kCenter;
        builder_.Append("* * *");
        builder_.EndParagraph();
        break;
      case CMARK_NODE_TEXT:
        if (image_depth_ == 0) AppendLiteral(node);
        break;
      case CMARK_NODE_SOFTBREAK:
        builder_.Append(" ");
        break;
      case CMARK_NODE_LINEBREAK:
        // Put straight into the current paragraph's runs, so the text after the break stays in the
        // same paragraph.
        builder_.Paragraph().runs.push_back(rtf::TRun{"\n", builder_.format});
        break;
      case CMARK_NODE_CODE:
        PushFormat();
        builder_.format.font_name = kCodeFontName;
        AppendLiteral(node);
        PopFormat();
        break;
      case CMARK_NODE_HTML_INLINE:
        report_.NotKept(place_, "HTML kept as its text");
        AppendLiteral(node);
        break;
      case CMARK_NODE_EMPH:
        PushFormat();
        builder_.format.italic = true;
        break;
      case CMARK_NODE_STRONG:
        PushFormat();
        builder_.format.bold = true;
        break;
      case CMARK_NODE_LINK:
        PushFormat();
        // The format carries the link, so text appended in it belongs to the link until Exit pops
        // it.
        builder_.format.field = HyperlinkField(cmark_node_get_url(node) ? cmark_node_get_url(node) : "");
        break;
      case CMARK_NODE_IMAGE: {
        const char* url = cmark_node_get_url(node);
        std::optional<rtf::TPicture> picture;
        if (pictures_ && url) picture = pictures_(url);
        if (picture) {
          // The alternative text is not shown beside the picture.
          builder_.AppendPicture(*picture);
          // Exit needs to know how Enter treated this node: a shown picture pushed no format, so
          // popping one there would take the format of an enclosing node.
          shown_pictures_.insert(node);
          ++image_depth_;
          break;
        }
        // The alternative text follows as child nodes and Exit adds the address, so ![cat](c.png)
        // reads "[picture: cat] (c.png)". The field is cleared to keep these words out of a link
        // around the picture.
        report_.NotKept(place_, "picture kept as its address");
        PushFormat();
        builder_.format.field.clear();
        builder_.Append("[picture: ");
        break;
      }
      default:
        break;
    }
  }

  void Exit(cmark_node* node) {
    switch (cmark_node_get_type(node)) {
      case CMARK_NODE_PARAGRAPH:
        builder_.EndParagraph();
        break;
      case CMARK_NODE_HEADING:
        PopFormat();
        builder_.EndParagraph();
        break;
      case CMARK_NODE_BLOCK_QUOTE:
        --quote_depth_;
        break;
      case CMARK_NODE_LIST:
        lists_.pop_back();
        break;
      case CMARK_NODE_ITEM:
        // An empty item still shows its bullet or number.
        if (item_pending_) {
          StartBlock();
          builder_.EndParagraph();
        }
        item_pending_ = false;
        break;
      case CMARK_NODE_EMPH:
      case CMARK_NODE_STRONG:
      case CMARK_NODE_LINK:
        PopFormat();
        break;
      case CMARK_NODE_IMAGE: {
        if (image_depth_ > 0 && shown_pictures_.contains(node)) {
          --image_depth_;
          break;
        }
        const char* url = cmark_node_get_url(node);
        builder_.Append(std::string("] (") + (url ? url : "") + ")");
        PopFormat();
        break;
      }
      default:
        break;
    }
  }

  const std::string& place_;
  TImportReport& report_;
  TDocumentBuilder builder_;
  std::vector<rtf::TCharFormat> formats_;
  std::vector<TListLevel> lists_;
  int quote_depth_ = 0;
  bool item_pending_ = false;
  const TPictureSource& pictures_;
  std::set<cmark_node*> shown_pictures_;
  int image_depth_ = 0;  // within shown pictures, whose text is not shown
};

}  // namespace

std::string_view WithoutFrontMatter(std::string_view markdown) {
  // The block counts only when it opens the page on its very first line; a "---" further down is
  // left to the Markdown parser.
  if (!markdown.starts_with("---\n") && !markdown.starts_with("---\r\n")) return markdown;
  size_t line = markdown.find('\n') + 1;
  while (line < markdown.size()) {
    size_t end = markdown.find('\n', line);
    if (end == std::string_view::npos) end = markdown.size();
    std::string_view text = markdown.substr(line, end - line);
    if (text.ends_with('\r')) text.remove_suffix(1);
    // The body starts after the closing line; min covers a closing line without a line end, which
    // leaves an empty body.
    if (text == "---" || text == "...") return markdown.substr(std::min(end + 1, markdown.size()));
    line = end + 1;
  }
  // No closing line was found, so the opening "---" belongs to the page itself.
  return markdown;
}

namespace {

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// A quoted value with its escapes undone; empty when the quote is not closed.
std::optional<std::string> Unquoted(std::string_view value) {
  std::string text;
  // Starts behind the opening quote, which the caller has seen. The closing quote must be the last
  // character: "A" gives A, but "A" b gives nothing.
  for (size_t i = 1; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '"') return i + 1 == value.size() ? std::optional<std::string>(text) : std::nullopt;
    if (c != '\\' || i + 1 == value.size()) {
      text += c;
      continue;
    }
    const char escaped = value[++i];
    // \x41 becomes the byte 4 * 16 + 1 = 65, an A; without two hex digits the x is taken as a
    // plain escaped character.
    if (escaped == 'x' && i + 2 < value.size() && std::isxdigit(static_cast<unsigned char>(value[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(value[i + 2]))) {
      text += static_cast<char>(std::stoi(std::string(value.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      text += escaped;
    }
  }
  return std::nullopt;
}

}  // namespace

TFrontMatter ReadFrontMatter(std::string_view markdown) {
  TFrontMatter found;
  const std::string_view body = WithoutFrontMatter(markdown);
  if (body.size() == markdown.size()) return found;
  std::string_view block = markdown.substr(0, markdown.size() - body.size());
  // Drops the opening line; the closing one stays but has no colon and is passed over below.
  block.remove_prefix(block.find('\n') + 1);
  while (!block.empty()) {
    const size_t end = std::min(block.find('\n'), block.size());
    const std::string_view line = block.substr(0, end);
    block.remove_prefix(std::min(end + 1, block.size()));
    // The first colon splits, so "title: A: B" gives the title "A: B".
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view key = Trimmed(line.substr(0, colon));
    const std::string_view value = Trimmed(line.substr(colon + 1));
    if (key == "title" && !value.empty()) {
      found.title = value.front() == '"' ? Unquoted(value) : std::optional<std::string>(std::string(value));
    } else if (key == "order") {
      char* stop = nullptr;
      const std::string digits(value);
      const long order = std::strtol(digits.c_str(), &stop, 10);
      // The whole value must be a number: "12" is taken, "12a" stops at the a, and an empty value
      // is refused.
      if (!digits.empty() && *stop == '\0') found.order = order;
    }
  }
  // An empty quoted title counts as none, so the topic keeps the name of its file.
  if (found.title && found.title->empty()) found.title.reset();
  return found;
}

rtf::TDocument MarkdownDocument(std::string_view markdown, const std::string& place, TImportReport& report,
                                const TPictureSource& pictures) {
  const std::string text = rtf::DecodePlainText(WithoutFrontMatter(markdown));
  std::unique_ptr<cmark_node, TNodeDeleter> root(cmark_parse_document(text.data(), text.size(), CMARK_OPT_DEFAULT));
  if (!root) throw EImportError(place + ": the Markdown parser ran out of memory; nothing was imported.");
  TMarkdownConverter converter(place, report, pictures);
  return converter.Convert(root.get());
}

rtf::TDocument PlainTextDocument(std::string_view text) {
  std::string decoded = rtf::DecodePlainText(text);
  // CR LF becomes "\n" alone, and line ends at the end of the text go, so that the page does not
  // finish with blank lines.
  std::erase(decoded, '\r');
  while (!decoded.empty() && decoded.back() == '\n') decoded.pop_back();
  TDocumentBuilder builder;
  builder.Append(decoded);
  return builder.Finish();
}

}  // namespace kestrel::import
