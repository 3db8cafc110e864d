// Reading CherryTree documents into topics, both forms:
//
//   FORM   FILE                       NODES                                   TEXT
//   .ctd   XML: <cherrytree> holding  <node name= unique_id= prog_lang=>       <rich_text> spans, <encoded_png>,
//          nested <node> elements     nested as the tree                      <table>, <codebox> by char_offset
//   .ctb   SQLite                     node(node_id, name, txt, syntax),       txt: the spans as XML
//                                     children(node_id, father_id, sequence)  (<node><rich_text>...); image,
//                                     father 0: top level                     grid, codebox tables by offset
//
// A node whose syntax (prog_lang) is "custom-colors" is rich text; "plain-text"
// and any other syntax (a programming language) give a plain page, code in
// Courier New. A node's tags are reported, not kept. The password-protected
// forms (.ctz, .ctx) are refused.
//
// Refused with EImportError, nothing imported: a file over its size limit
// (checked before it is read), XML that declares entities or is not
// well-formed, a children table whose parents form a cycle or name a node
// twice, a tree deeper than kMaxTreeDepth.
#pragma once

#include <filesystem>
#include <vector>

#include "import/imported_tree.h"

namespace kestrel::import {

// By the file's extension: .ctd XML, .ctb SQLite.
std::vector<TImportedTopic> ReadCherryTreeDocument(const std::filesystem::path& file, TImportReport& report);

std::vector<TImportedTopic> ReadCherryTreeXml(const std::filesystem::path& file, TImportReport& report);
std::vector<TImportedTopic> ReadCherryTreeDatabase(const std::filesystem::path& file, TImportReport& report);

}  // namespace kestrel::import
