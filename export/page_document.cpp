/*
 * Turns the stored bytes of a page into paragraphs and tests whether a document has anything to
 * show.
 */
#include "export/page_document.h"

#include "content/rtf/rtf_reader.h"
#include "engine/field_access.h"

namespace kestrel::exporting {

namespace rtf = content::rtf;

rtf::TDocument PageDocument(std::string_view stored) {
  if (rtf::LooksLikeRtf(stored)) return rtf::ReadRtf(stored);
  rtf::TDocument document;
  const std::string text = engine::ApiText(stored);
  size_t start = 0;
  // The comparison includes the end, so "a\n" gives two paragraphs, the second without runs, and
  // empty text gives one.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // Lines may end in CR LF; the CR must not reach the run's text.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    rtf::TParagraph paragraph;
    if (!line.empty()) paragraph.runs.push_back(rtf::TRun{.text = std::move(line), .format = {}});
    document.paragraphs.push_back(std::move(paragraph));
    start = end + 1;
  }
  return document;
}

bool IsBlank(const rtf::TDocument& document) {
  for (const rtf::TParagraph& paragraph : document.paragraphs) {
    // A table counts as content even when its cells are empty.
    if (!paragraph.table.empty()) return false;
    for (const rtf::TRun& run : paragraph.runs) {
      if (run.picture || run.kept) return false;
      if (run.text.find_first_not_of(" \t\n") != std::string::npos) return false;
    }
  }
  return true;
}

}  // namespace kestrel::exporting
