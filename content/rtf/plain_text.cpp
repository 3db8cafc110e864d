/*
 * Flattens a page to bare text, sending RTF through the document reader and other streams through
 * the plain-text decoder.
 */
#include "content/rtf/plain_text.h"

#include "content/rtf/code_page.h"
#include "content/rtf/rtf_reader.h"

namespace kestrel::rtf {

std::string PlainText(const TDocument& document) {
  std::string text;
  for (size_t i = 0; i < document.paragraphs.size(); ++i) {
    // The break goes between paragraphs, so the text never gains one at its end.
    if (i > 0) text += '\n';
    for (const TRun& run : document.paragraphs[i].runs) text += run.text;
  }
  return text;
}

std::string PlainText(std::string_view stream) {
  if (!LooksLikeRtf(stream)) return DecodePlainText(stream);
  return PlainText(ReadRtf(stream));
}

}  // namespace kestrel::rtf
