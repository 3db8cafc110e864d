// TMemoryPageStore: an index file's pages over a byte vector, for tests and
// fuzz targets of the index trees. Offset 0 holds a header area of one page
// that the store never reads; pages follow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "engine/btree/index_page_store.h"

namespace kestrel::testing {

class TMemoryPageStore : public engine::TIndexPageStore {
 public:
  // A file of the header and `pages` zero pages.
  explicit TMemoryPageStore(size_t pages = 0) : bytes_((pages + 1) * kPageBytes) {}

  std::vector<uint8_t>& Bytes() { return bytes_; }
  uint32_t EndOffset() const { return static_cast<uint32_t>(bytes_.size()); }

  // Called by BeforePageRead: return true after dropping the caches, as the
  // index file does when another user changed the table.
  void SetChangeCheck(std::function<bool()> check) { change_check_ = std::move(check); }

  bool BeforePageRead() override;
  // Reads past the end fail with 9217.
  void ReadPages(uint32_t offset, uint8_t* pages, size_t count) override;
  // Writes past the end fail with 9218.
  void WritePages(uint32_t offset, const uint8_t* pages, size_t count) override;
  uint32_t TakeNewPage() override;
  void MarkHeaderChanged() override { ++header_changes; }
  [[noreturn]] void Fail(int code, int index) const override;

  // What was asked of the store.
  size_t page_reads = 0;
  size_t header_changes = 0;
  std::vector<std::pair<uint32_t, size_t>> writes;  // offset and page count of each WritePages

 private:
  static constexpr size_t kPageBytes = 4096;

  std::vector<uint8_t> bytes_;
  std::function<bool()> change_check_;
};

}  // namespace kestrel::testing
