/*
 * Flattens a document to text by walking its paragraphs and, through recursion, the cells of its
 * tables, nested ones included. A raw stream is first sorted into RTF or plain text.
 */
#include "content/rtf/plain_text.h"

#include "content/rtf/code_page.h"
#include "content/rtf/rtf_reader.h"

namespace kestrel::content::rtf {

namespace {

// Each paragraph, also each of a table's cells, is one line.
void AppendParagraphs(const std::vector<TParagraph>& paragraphs, bool& first, std::string& text) {
  for (const TParagraph& paragraph : paragraphs) {
    if (!paragraph.table.empty()) {
      for (const TRow& row : paragraph.table) {
        for (const TCell& cell : row.cells) AppendParagraphs(cell.paragraphs, first, text);
      }
      continue;
    }
    // The break goes before a paragraph, so none trails the last, and an empty paragraph still
    // counts as a line. The flag is shared with the recursion, which keeps cells and surrounding
    // text in one sequence.
    if (!first) text += '\n';
    first = false;
    for (const TRun& run : paragraph.runs) text += run.text;
  }
}

}  // namespace

std::string PlainText(const TDocument& document) {
  std::string text;
  bool first = true;
  AppendParagraphs(document.paragraphs, first, text);
  return text;
}

std::string PlainText(std::string_view stream) {
  if (!LooksLikeRtf(stream)) return DecodePlainText(stream);
  return PlainText(ReadRtf(stream));
}

}  // namespace kestrel::content::rtf
