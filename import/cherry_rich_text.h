// CherryTree's rich text to an RTF page. A node's text is a list of spans,
// each with its formatting attributes; pictures, tables and code boxes are
// anchored between the text's characters by their offset in characters
// (each anchored object takes one position itself).
//
//   SPAN ATTRIBUTE             PAGE
//   weight="heavy"             bold
//   style="italic"             italic
//   underline="single" ...     underline
//   strikethrough="true"       not kept (reported)
//   scale="h1".."h6","small"   18, 16, 14, 13, 12, 12 and 9 points; "sup"/"sub" normal text (reported)
//   family="monospace"         Courier New
//   foreground, background     text colour and highlight ("#rrggbb" or "#rrrrggggbbbb")
//   justification              the alignment of the span's paragraphs ("fill": justified)
//   link="webs URL"            a link to URL; "file"/"fold" PATH-IN-BASE64: a link to file://PATH;
//                              "node ID": the text alone (reported)
//
//   OBJECT                     PAGE
//   picture (PNG)              a picture of the same pixels, at 96 pixels an inch
//   table                      a table of plain-text cells, rows in their stored order
//   code box                   a table of one cell in Courier New
//   anchor                     left out (reported)
//   embedded file              "[file: NAME]" (reported)
#pragma once

#include <libxml/tree.h>

#include <string>
#include <string_view>
#include <vector>

#include "content/rtf/rtf_document.h"
#include "import/imported_tree.h"

namespace kestrel::import {

struct TCherrySpan {
  std::string text;
  std::vector<std::pair<std::string, std::string>> attributes;
};

struct TCherryObject {
  enum class TKind { kPicture, kTable, kCodeBox, kAnchor, kFile };
  TKind kind = TKind::kPicture;
  size_t offset = 0;
  std::string justification;
  std::string data;  // picture: the PNG bytes; code box: the code; file: its name
  std::vector<std::vector<std::string>> cells;  // table: rows of cells
};

content::rtf::TDocument CherryRichTextDocument(const std::vector<TCherrySpan>& spans,
                                               std::vector<TCherryObject> objects, const std::string& place,
                                               TImportReport& report);

// A plain-text or code node's page: its text a paragraph a line, code in
// Courier New; its anchored objects as in rich text.
content::rtf::TDocument CherryPlainDocument(std::string_view text, bool code,
                                            std::vector<TCherryObject> objects, const std::string& place,
                                            TImportReport& report);

// ---- XML, shared by both forms of the document

// Parses `bytes` without entities, network or DTD loading. EImportError
// naming `what` when the text declares entities or is not well-formed.
xmlDocPtr ParseCherryXml(std::string_view bytes, const std::string& what);
struct TXmlDocFree {
  void operator()(xmlDocPtr doc) const { xmlFreeDoc(doc); }
};

std::string XmlAttribute(xmlNodePtr node, const char* name);
std::string XmlText(xmlNodePtr node);
bool IsElement(xmlNodePtr node, const char* name);
// The rich_text children of `node` as spans.
std::vector<TCherrySpan> CherrySpans(xmlNodePtr node);
// The <row><cell> children of a table element.
std::vector<std::vector<std::string>> CherryTableCells(xmlNodePtr table);

std::string DecodeBase64(std::string_view text);

}  // namespace kestrel::import
