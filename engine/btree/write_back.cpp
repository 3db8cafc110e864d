#include "engine/btree/write_back.h"

#include <algorithm>
#include <vector>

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
  for (size_t first = 0; first < pages.size();) {
    size_t last = first + 1;
    while (last < pages.size() && pages[last]->Offset() == pages[last - 1]->Offset() + kIndexPageSize) ++last;
    run.resize((last - first) * kIndexPageSize);
    for (size_t i = first; i < last; ++i) pages[i]->Encode(run.data() + (i - first) * kIndexPageSize);
    store.WritePages(pages[first]->Offset(), run.data(), last - first);
    for (size_t i = first; i < last; ++i) TPageCache::MarkWritten(*pages[i]);
    first = last;
  }
}

}  // namespace kestrel::engine
