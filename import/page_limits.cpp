#include "import/page_limits.h"

#include "content/rtf/rtf_error.h"
#include "content/rtf/rtf_reader.h"
#include "content/rtf/rtf_writer.h"

namespace kestrel::import {

std::string PageRtf(const rtf::TDocument& document, const std::string& place, TImportReport& report) {
  if (document.paragraphs.empty()) return "";
  std::string rtf = rtf::WriteRtf(document);
  if (rtf.size() > rtf::kMaxStreamBytes) {
    report.NotKept(place, "page left out: as rich text it is larger than a page may be");
    return "";
  }
  // A page the editor would refuse to load (too many paragraphs and runs)
  // is not stored at all.
  try {
    rtf::ReadRtf(rtf);
  } catch (const rtf::ERtfError& error) {
    report.NotKept(place, std::string("page left out: the editor could not read it back (") + error.what() + ")");
    return "";
  }
  return rtf;
}

}  // namespace kestrel::import
