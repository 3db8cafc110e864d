// Reading a folder tree of Markdown and plain-text files into topics.
//
//   ON DISK                      TOPIC
//   folder "Name"                a topic "Name" with the folder's entries as children
//   "Name.md", "Name.markdown"   a topic "Name", its Tutor page converted from Markdown
//   "Name.txt"                   a topic "Name", its Tutor page the text, a paragraph a line
//   "Name" and "Name.md" side by side   one topic: the file's page, the folder's children
//
// A page's image names a picture file relative to it (PNG or JPEG, inside
// the folder read, at most content::rtf::kMaxPictureBytes): the page shows the
// picture. Picture files are not topics of their own; those no page shows
// are reported with the other files left out.
// Entries are taken in the order of their names (ignoring case); names that
// start with "." are passed over, other files and links are reported and
// left out. A file over kMaxMarkdownFileBytes is refused before it is read.
#pragma once

#include <filesystem>
#include <vector>

#include "import/imported_tree.h"

namespace kestrel::import {

// The topics of the entries of `folder`. EImportError when `folder` is no
// readable folder or the tree is deeper than kMaxTreeDepth.
std::vector<TImportedTopic> ReadMarkdownFolder(const std::filesystem::path& folder, TImportReport& report);

}  // namespace kestrel::import
