/*
 * Holds a blob value in a byte vector and serves reads, writes and length changes on it. Every
 * growth goes through Resize, which turns a value too long or a lack of memory into errors raised
 * through the file.
 */
#include "engine/blob/blob_buffer.h"

#include <cstring>
#include <new>

#include "engine/access/file_handler.h"
#include "engine/errors/error_codes.h"

namespace kestrel::engine {

TBlobBuffer::TBlobBuffer(const TFileHandler& file, uint32_t owner, uint16_t field_number,
                         uint16_t field_offset, uint32_t first_block, TBlobMode mode)
    : file_(file),
      owner_(owner),
      field_number_(field_number),
      field_offset_(field_offset),
      first_block_(first_block),
      mode_(mode) {}

TBlobReadResult TBlobBuffer::Read(uint32_t offset, uint32_t count, uint8_t* out) const {
  // Added in 64 bits, since offset + count can pass the range of uint32_t.
  const uint64_t end = uint64_t{offset} + count;
  if (end <= bytes_.size()) {
    if (count > 0) std::memcpy(out, bytes_.data() + offset, count);
    return {count, 0};
  }
  const uint32_t copied = offset >= bytes_.size() ? 0 : Size() - offset;
  if (copied > 0) std::memcpy(out, bytes_.data() + offset, copied);
  return {copied, kErrEndOfBlob};
}

void TBlobBuffer::Write(uint32_t offset, uint32_t count, const uint8_t* bytes) {
  const uint64_t end = uint64_t{offset} + count;
  if (end > bytes_.size()) Resize(end);
  if (count > 0) std::memcpy(bytes_.data() + offset, bytes, count);
  // Set last, so a refused Resize leaves the flag as it was.
  modified_ = true;
}

void TBlobBuffer::Truncate(uint32_t length) {
  Resize(length);
  modified_ = true;
}

void TBlobBuffer::Resize(uint64_t length) {
  // Checked before the vector is touched, so the old value survives the error.
  if (length > kMaxBlobLength) file_.Fail(kErrBlobLength);
  try {
    bytes_.resize(length);
  } catch (const std::bad_alloc&) {
    file_.Fail(kErrNoMemory);
  }
}

}  // namespace kestrel::engine
