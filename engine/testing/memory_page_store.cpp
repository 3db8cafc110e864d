/*
 * Page calls check their range against the byte vector, then copy and record what was asked. A
 * call out of range throws through Fail before anything is copied or recorded, so the counters and
 * the write list hold only calls that succeeded.
 */
#include "engine/testing/memory_page_store.h"

#include <cstring>
#include <string>

#include "engine/errors/engine_error.h"
#include "engine/errors/error_codes.h"

namespace kestrel::testing {

bool TMemoryPageStore::BeforePageRead() { return change_check_ ? change_check_() : false; }

void TMemoryPageStore::ReadPages(uint32_t offset, uint8_t* pages, size_t count) {
  if (offset + count * kPageBytes > bytes_.size()) Fail(engine::kErrRead, 0);
  std::memcpy(pages, bytes_.data() + offset, count * kPageBytes);
  page_reads += count;
}

void TMemoryPageStore::WritePages(uint32_t offset, const uint8_t* pages, size_t count) {
  if (offset + count * kPageBytes > bytes_.size()) Fail(engine::kErrWrite, 0);
  std::memcpy(bytes_.data() + offset, pages, count * kPageBytes);
  writes.emplace_back(offset, count);
}

uint32_t TMemoryPageStore::TakeNewPage() {
  const uint32_t offset = EndOffset();
  // The new page is zeroed and starts at the old end: a store made with no pages gives 4096 first,
  // then 8192.
  bytes_.resize(bytes_.size() + kPageBytes);
  ++header_changes;
  return offset;
}

void TMemoryPageStore::Fail(int code, int index) const {
  engine::TErrorContext context;
  context.code = code;
  context.file = "memory.IDX";
  context.index = index == 0 ? "Primary" : "Index " + std::to_string(index);
  throw engine::EEngineError(code, ErrorText(code, context));
}

}  // namespace kestrel::testing
