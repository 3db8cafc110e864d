// WriteBackPages: the index part of the data file's flush-all.
#pragma once

#include <span>

#include "engine/btree/index_page_store.h"
#include "engine/btree/page_cache.h"

namespace kestrel::engine {

// Writes every changed page of every cache in `caches` (all indexes of one
// index file, which is `store`) in ascending offset order, each run of
// consecutive offsets with a single WritePages. A page counts as written only
// once its run was written, so a failing write leaves the rest changed.
void WriteBackPages(TIndexPageStore& store, std::span<TPageCache* const> caches);

}  // namespace kestrel::engine
