// AddPdfOutline: gives a finished PDF file an outline (the bookmarks a
// viewer shows beside the pages) by an incremental update, the way PDF
// allows a file to be extended without rewriting it:
//
//   BYTES APPENDED          MEANING
//   N 0 obj <</Type/Outlines ...>>   the outline's root, N the file's /Size
//   N+1.. 0 obj <</Title ...>>       one item per entry: /Parent /Prev /Next
//                                    /First /Last /Count, /Dest [page /XYZ x y null]
//   R 0 obj <<...>>                  the catalog R again, with /Outlines N
//                                    and /PageMode /UseOutlines added
//   xref, trailer                    the new objects, /Prev the old xref
//
// The file's own cross-reference table (not a stream) gives the catalog,
// whose /Pages tree gives the page objects in order.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kestrel::exporting {

struct TOutlineEntry {
  int depth = 0;      // 0 at the top; an entry is below the last one of depth - 1
  std::string title;  // UTF-8
  size_t page = 0;    // from 0
  double top = 0;     // points from the page's bottom edge
};

// std::runtime_error naming the file when it is not a PDF of that form, when
// an entry names a page it does not have, or when it cannot be written.
void AddPdfOutline(const std::filesystem::path& file, const std::vector<TOutlineEntry>& entries);

}  // namespace kestrel::exporting
