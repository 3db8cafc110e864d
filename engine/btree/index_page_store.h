// TIndexPageStore: what the index trees need from the index file that holds
// their pages. TIndexFile implements it on its file; tests and fuzz targets
// implement it over a byte buffer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrel::engine {

class TIndexPageStore {
 public:
  virtual ~TIndexPageStore() = default;

  // Runs before a page is read from the file (not from the cache). Returns
  // true when another user changed the table: the check has then dropped
  // every cached page of every index, and the caller starts its operation
  // over from the root.
  virtual bool BeforePageRead() = 0;
  // Reads `count` consecutive pages starting at `offset` (unscrambled).
  virtual void ReadPages(uint32_t offset, uint8_t* pages, size_t count) = 0;
  // Writes `count` consecutive pages starting at `offset` with one write.
  virtual void WritePages(uint32_t offset, const uint8_t* pages, size_t count) = 0;
  // Takes a new page at the end offset, which grows by one page (9479 when
  // the end offset is above 2,000,000,000); marks the header changed.
  virtual uint32_t TakeNewPage() = 0;
  // An index's slot (root, free-list head) changed in memory.
  virtual void MarkHeaderChanged() = 0;
  // Raises the engine error `code` in the context of this file and `index`
  // (the index's name in messages: "Primary" for slot 0).
  [[noreturn]] virtual void Fail(int code, int index) const = 0;
};

}  // namespace kestrel::engine
