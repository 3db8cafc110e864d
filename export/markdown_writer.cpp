/*
 * Turns a document into Markdown text in one pass. Flow joins the blocks, taking each from Table
 * or Inline; Inline groups runs into links and has Run render them, which hands text to Marked
 * line by line. Text is escaped where it is first rendered, so the levels above may add markup but
 * must not escape again. The picture sink is called as the runs are met, so pictures are saved in
 * document order.
 */
#include "export/markdown_writer.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "base/text.h"
#include "export/link_target.h"

namespace kestrel::exporting {

namespace rtf = content::rtf;

namespace {

bool FixedPitch(std::string_view font) {
  const std::string lower = base::LowerAscii(font);
  // "Courier New" and "DejaVu Sans Mono" match by a part of the name; the last two names must
  // match whole.
  return lower.find("courier") != std::string::npos || lower.find("mono") != std::string::npos ||
         lower == "consolas" || lower == "lucida console";
}

// A code span's delimiter: one backtick more than the longest run inside.
std::string CodeSpan(std::string_view text) {
  size_t longest = 0;
  size_t current = 0;
  for (char c : text) {
    // Counts the current run of backticks and starts again at any other character: "a``b" gives 2
    // and so a fence of three.
    current = c == '`' ? current + 1 : 0;
    longest = std::max(longest, current);
  }
  const std::string fence(longest + 1, '`');
  std::string body;
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') body += c;
  }
  // A backtick at either end would join the fence, so a blank keeps them apart; CommonMark strips
  // one blank from each side when it shows the span.
  const bool pad = !body.empty() && (body.front() == '`' || body.back() == '`');
  return fence + (pad ? " " : "") + body + (pad ? " " : "") + fence;
}

class TMarkdownWriter {
 public:
  explicit TMarkdownWriter(TPictureSink& pictures) : pictures_(pictures) {}

  std::string Flow(const std::vector<rtf::TParagraph>& paragraphs) {
    std::string out;
    bool previous_item = false;
    for (const rtf::TParagraph& paragraph : paragraphs) {
      std::string block;
      const bool item = paragraph.bullet && paragraph.table.empty();
      if (!paragraph.table.empty()) {
        block = Table(paragraph.table);
      } else {
        block = Inline(paragraph.runs);
        // Skipping leaves previous_item as it was, so an empty paragraph between two bullets does
        // not split their list. An empty bullet is kept as a bare "- ".
        if (block.empty() && !item) continue;
      }
      if (!out.empty()) out += previous_item && item ? "\n" : "\n\n";
      if (item) {
        // A continuation line of an item is indented under its text.
        std::string indented = "- ";
        for (char c : block) {
          indented += c;
          if (c == '\n') indented += "  ";
        }
        block = indented;
      }
      out += block;
      previous_item = item;
    }
    return out.empty() ? out : out + "\n";
  }

 private:
  std::string Inline(const std::vector<rtf::TRun>& runs) {
    std::string out;
    for (size_t i = 0; i < runs.size();) {
      const std::string& field = runs[i].format.field;
      size_t end = i + 1;
      // Neighbouring runs with the same field text form one link, so a link with a bold word in
      // its middle is not cut into three.
      if (!field.empty()) {
        while (end < runs.size() && runs[end].format.field == field) ++end;
      }
      const std::optional<std::string> target = field.empty() ? std::nullopt : LinkTarget(field);
      std::string shown;
      for (size_t r = i; r < end; ++r) shown += Run(runs[r]);
      if (target && !shown.empty()) {
        out += "[" + shown + "](<" + Destination(*target) + ">)";
      } else {
        out += shown;
      }
      i = end;
    }
    // Trailing blanks would turn the line break after them into a hard break.
    while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
    // Four leading blanks would make the paragraph a code block.
    const size_t first = out.find_first_not_of(" \t");
    return first == std::string::npos ? std::string() : out.substr(first);
  }

  // A link destination inside < >: only < > and line breaks need escaping there.
  static std::string Destination(std::string_view target) {
    std::string out;
    for (char c : target) {
      if (c == '<' || c == '>' || c == '\\') out += '\\';
      out += c;
    }
    return out;
  }

  std::string Run(const rtf::TRun& run) {
    if (run.picture) return "![](<" + Destination(pictures_.Save(*run.picture)) + ">)";
    if (run.kept)
      return run.kept->description.empty() ? "" : MarkdownEscape("[" + run.kept->description + "]");
    std::string out;
    size_t start = 0;
    // Each line of the run is marked on its own: emphasis does not cross a line break.
    while (start <= run.text.size()) {
      size_t end = run.text.find('\n', start);
      if (end == std::string::npos) end = run.text.size();
      out += Marked(run.text.substr(start, end - start), run.format);
      // A run that ends in a line feed takes one more pass with an empty piece, which adds nothing
      // after the break.
      if (end == run.text.size()) break;
      out += "\\\n";
      start = end + 1;
    }
    return out;
  }

  // Blanks at either end stay outside the markers, where CommonMark needs them.
  static std::string Marked(std::string_view text, const rtf::TCharFormat& format) {
    const size_t first = text.find_first_not_of(" \t");
    // Markers around nothing but blanks would show as plain asterisks.
    if (first == std::string_view::npos) return std::string(text);
    const size_t last = text.find_last_not_of(" \t");
    const std::string_view core = text.substr(first, last - first + 1);
    std::string body = FixedPitch(format.font_name) ? CodeSpan(core) : MarkdownEscape(core);
    // Bold goes outside italic, so " x " with both becomes " ***x*** ".
    if (format.italic) body = "*" + body + "*";
    if (format.bold) body = "**" + body + "**";
    return std::string(text.substr(0, first)) + body + std::string(text.substr(last + 1));
  }

  std::string Table(const std::vector<rtf::TRow>& rows) {
    std::string out;
    for (size_t r = 0; r < rows.size(); ++r) {
      out += "|";
      for (const rtf::TCell& cell : rows[r].cells) {
        std::string text;
        for (const rtf::TParagraph& paragraph : cell.paragraphs) {
          if (!paragraph.table.empty()) continue;
          std::string line = Inline(paragraph.runs);
          // A pipe-table row has to stay on one source line.
          std::replace(line.begin(), line.end(), '\n', ' ');
          if (!line.empty()) text += (text.empty() ? "" : " ") + line;
        }
        out += " " + text + " |";
      }
      out += "\n";
      // The first row serves as the header, since a pipe table needs the delimiter row right below
      // it; its cell count sets the number of columns.
      if (r == 0) {
        out += "|";
        for (size_t c = 0; c < rows[0].cells.size(); ++c) out += " --- |";
        out += "\n";
      }
    }
    if (!out.empty()) out.pop_back();
    return out;
  }

  TPictureSink& pictures_;
};

}  // namespace

std::string MarkdownText(const rtf::TDocument& document, TPictureSink& pictures) {
  TMarkdownWriter writer(pictures);
  return writer.Flow(document.paragraphs);
}

std::string MarkdownEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // The cast keeps UTF-8 bytes from 0x80 up, which are negative where char is signed and would
    // be dropped as controls.
    if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') continue;
    // The first character of the text counts as a line start even for a run in mid-paragraph; the
    // extra backslash does not show.
    const bool line_start = i == 0 || text[i - 1] == '\n';
    const bool always = std::string_view("\\`*_[]<>|&!").find(c) != std::string_view::npos;
    // Marks that open a block only at the start of a line: headings, quotes,
    // list items, thematic breaks, setext underlines, fences.
    const bool block = line_start && std::string_view("#>+-=~").find(c) != std::string_view::npos;
    // "1." or "1)" at the start of a line opens an ordered list.
    bool ordered = false;
    if ((c == '.' || c == ')') && i > 0) {
      size_t digits = i;
      while (digits > 0 && std::isdigit(static_cast<unsigned char>(text[digits - 1]))) --digits;
      // For the point in "12." the walk back reaches the start of the text, so it is escaped; in
      // "v1." it stops at the "v" and the point stays bare.
      ordered = digits < i && (digits == 0 || text[digits - 1] == '\n');
    }
    if (always || block || ordered) out += '\\';
    out += c;
  }
  return out;
}

}  // namespace kestrel::exporting
