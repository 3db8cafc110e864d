/*
 * Turns a page document into RTF and proves it readable by parsing the result again before handing
 * it out. When the full document fails, its text alone is rebuilt as a plain document and put to
 * the same test; when that fails too, the page becomes an empty string. Both fallbacks add a line
 * to the report, with the reason left by the latest failed attempt.
 */
#include "import/page_limits.h"

#include "content/rtf/rtf_error.h"
#include "content/rtf/rtf_reader.h"
#include "content/rtf/rtf_writer.h"

namespace kestrel::import {

namespace rtf = content::rtf;

namespace {

// The page's text alone: a run a paragraph, table cells as paragraphs.
void AppendPlain(const std::vector<rtf::TParagraph>& paragraphs, rtf::TDocument& plain) {
  for (const rtf::TParagraph& paragraph : paragraphs) {
    for (const rtf::TRow& row : paragraph.table) {
      for (const rtf::TCell& cell : row.cells) AppendPlain(cell.paragraphs, plain);
    }
    // A paragraph that holds a table gives only its cells' text; without this skip an empty line
    // would follow the table.
    if (!paragraph.table.empty()) continue;
    rtf::TParagraph& line = plain.paragraphs.emplace_back();
    line.end_format.font_name = rtf::kFallbackFontName;
    std::string text;
    for (const rtf::TRun& run : paragraph.runs) text += run.text;
    if (!text.empty()) line.runs.push_back(rtf::TRun{text, line.end_format});
  }
}

// The RTF of `document` when it reads back within the page reader's limits.
std::optional<std::string> Readable(const rtf::TDocument& document, std::string& why) {
  std::string rtf = rtf::WriteRtf(document);
  if (rtf.size() > rtf::kMaxStreamBytes) {
    why = "it is larger than a page may be";
    return std::nullopt;
  }
  try {
    // The parsed document is thrown away: only whether ERtfError is raised matters. Other
    // exceptions pass on to the caller.
    rtf::ReadRtf(rtf);
  } catch (const rtf::ERtfError& error) {
    why = error.what();
    return std::nullopt;
  }
  return rtf;
}

}  // namespace

std::string PageRtf(const rtf::TDocument& document, const std::string& place, TImportReport& report) {
  if (document.paragraphs.empty()) return "";
  std::string why;
  if (std::optional<std::string> rtf = Readable(document, why)) return *rtf;
  rtf::TDocument plain;
  AppendPlain(document.paragraphs, plain);
  if (std::optional<std::string> rtf = Readable(plain, why)) {
    report.NotKept(place, "formatting, pictures and tables left out, the text kept: the editor would not read the "
                          "page as it was (" + why + ")");
    return *rtf;
  }
  report.NotKept(place, "page left out: the editor could not read it back (" + why + ")");
  return "";
}

}  // namespace kestrel::import
