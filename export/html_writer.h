// HtmlBody: a page's document as HTML body markup. Paragraphs are <p> with
// their alignment and indents as CSS (twips / 20 = points); runs are spans
// with font, size, colour and background, inside <b>, <i>, <u>; link fields
// are <a>; consecutive bullet paragraphs form one <ul>; tables are <table>
// with merged cells as colspan and rowspan; pictures are <img> of the files
// the sink writes; kept groups are shown as a bracketed description.
#pragma once

#include <string>
#include <string_view>

#include "content/rtf/rtf_document.h"
#include "export/picture_sink.h"

namespace kestrel::exporting {

std::string HtmlBody(const content::rtf::TDocument& document, TPictureSink& pictures);

// `text` with & < > " ' as character references; NUL and other C0 controls
// but tab and line feed are dropped, so that no byte breaks the markup.
std::string HtmlEscape(std::string_view text);

}  // namespace kestrel::exporting
