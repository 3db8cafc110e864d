#include "engine/btree/write_back.h"

#include <algorithm>
#include <vector>

#include "engine/access/write_runs.h"
#include "engine/errors/error_codes.h"

namespace kestrel::engine {

void WriteBackPages(TIndexPageStore& store, std::span<TPageCache* const> caches) {
  std::vector<TPage*> pages;
  for (TPageCache* cache : caches) {
    const size_t before = pages.size();
    cache->CollectChanged(pages);
    // A change that failed half-way on a damaged file may leave a page too
    // full to be written; nothing is written then.
    for (size_t i = before; i < pages.size(); ++i) {
      if (pages[i]->Overflows()) store.Fail(kErrIndexBuffers, cache->Index());
    }
  }
  std::sort(pages.begin(), pages.end(),
            [](const TPage* a, const TPage* b) { return a->Offset() < b->Offset(); });
  std::vector<uint8_t> run;
  // Room for the longest run at once: no run grows the buffer again.
  run.reserve(pages.size() * kIndexPageSize);
  WriteInRuns(
      pages, kIndexPageSize, kIndexPageSize, run, [](const TPage& page) { return int64_t{page.Offset()}; },
      [](const TPage& page, uint8_t* out) { page.Encode(out); },
      [&](int64_t offset, const uint8_t* bytes, size_t count) {
        store.WritePages(static_cast<uint32_t>(offset), bytes, count);
      },
      [](TPage& page) { TPageCache::MarkWritten(page); });
}

}  // namespace kestrel::engine
