// The two folder exports of a topic tree.
//
// HTML, readable from the disk without a server:
//   FOLDER/index.html                     the tree as nested lists of links
//   FOLDER/topics/topic-ID.html           one page per topic: its caption, links
//                                         to its nearest 8 parents and its children,
//                                         Tutor, Notes, Example
//   FOLDER/topics/pictures/ID-N.png|jpg   the pictures of the topic's pages
//
// Markdown, a folder tree mirroring the topic tree:
//   FOLDER/CAPTION.md            one file per topic: front matter, then the
//                                Tutor page, then "## Notes" and "## Example"
//                                with those pages when they are not blank
//   FOLDER/CAPTION/              the topics below it, when it has any
//   FOLDER/_pictures/ID-N.png    the pictures of every page
// File names come from TNameClaims; the front matter holds
//   id: ID, title: "CAPTION", status: STATUS|null, date: YYYY-MM-DD|null,
//   order: the topic's place among its siblings, from 1.
#pragma once

#include <filesystem>

#include "export/export_files.h"
#include "export/topic_source.h"

namespace kestrel::exporting {

TExportReport ExportHtml(TTopicSource& source, const std::filesystem::path& folder,
                         const TExportProgress& progress = {});
TExportReport ExportMarkdown(TTopicSource& source, const std::filesystem::path& folder,
                             const TExportProgress& progress = {});

// The folder name Markdown exports keep their pictures in.
inline constexpr std::string_view kMarkdownPictureFolder = "_pictures";

}  // namespace kestrel::exporting
