// Fuzz target for the notes import's readers: any bytes, read as a Markdown
// page and as a CherryTree XML document, either give pages that the RTF
// reader reads back or are refused with EImportError; nothing else escapes.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "content/rtf/rtf_reader.h"
#include "content/rtf/rtf_writer.h"
#include "import/cherry_document.h"
#include "import/markdown_page.h"

namespace {

using namespace kestrel;

void ReadsBack(const std::string& page) {
  if (!page.empty()) content::rtf::ReadRtf(page);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  import::TImportReport report;
  ReadsBack(content::rtf::WriteRtf(import::MarkdownDocument(bytes, "page", report)));

  static const std::string file = "/tmp/notes_import_fuzz_" + std::to_string(getpid()) + ".ctd";
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(size));
  try {
    std::vector<import::TImportedTopic> pending = import::ReadCherryTreeXml(file, report);
    while (!pending.empty()) {
      import::TImportedTopic topic = std::move(pending.back());
      pending.pop_back();
      ReadsBack(topic.tutor_rtf);
      for (import::TImportedTopic& child : topic.children) pending.push_back(std::move(child));
    }
  } catch (const import::EImportError&) {
  }
  std::remove(file.c_str());
  return 0;
}
