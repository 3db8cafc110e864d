// ExportPdf: the topics of a source as one PDF document through Qt's PDF
// writer: in tree order, each under a heading sized by its depth, followed
// by its Tutor page and, when not blank, its Notes and Example pages, laid
// out as the editor shows them. The document is written topic by topic:
// each topic's pages are laid out on their own and drawn onto the pages,
// broken between lines, so memory holds one topic at a time whatever the
// size of the tree. Bookmarks follow the tree, one per topic, pointing at
// its heading. A source of no topics gives a page saying so.
#pragma once

#include <QString>

#include "export/export_files.h"
#include "export/topic_source.h"

namespace kestrel::app::files {

// std::runtime_error naming the file when it cannot be written. Works under
// any QGuiApplication, the offscreen platform too.
exporting::TExportReport ExportPdf(exporting::TTopicSource& source, const QString& file,
                                   const exporting::TExportProgress& progress = {});

}  // namespace kestrel::app::files
