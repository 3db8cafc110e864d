/*
 * Presents one blob field as a stream with a position. Read mode works on a copy of the bytes in
 * snapshot_, while the writing modes go through blob_ to the table's writable buffer. Write and
 * SetSize set written_, which makes Close notify the table. After Detach a writing stream reads as
 * empty and refuses writes.
 */
#include "engine/blob_stream.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "engine/EngineTable.h"
#include "engine/blob/blob_buffer.h"
#include "engine/errors/database_error.h"

namespace kestrel::engine {

TBlobStream::TBlobStream(TEngineTable& table, TField& field, int mode)
    : table_(&table), field_(field), mode_(mode) {
  switch (mode) {
    case kBlobRead:
      table.ReadBlob(field, [&](const std::vector<uint8_t>& bytes) { snapshot_ = bytes; });
      break;
    case kBlobWrite: {
      const bool had_value = !table.BlobIsNull(field);
      blob_ = &table.WritableBlob(field, TBlobMode::Replace);
      if (had_value) {
        blob_->Truncate(0);
        // Emptying an existing value is already a change, so Close reports it even if no Write
        // follows.
        written_ = true;
      }
      break;
    }
    case kBlobReadWrite:
      blob_ = &table.WritableBlob(field);
      break;
    default:
      throw EDatabaseError("Invalid blob stream mode " + std::to_string(mode));
  }
}

TBlobStream::~TBlobStream() {
  try {
    Close();
  } catch (const std::exception&) {
    // A destructor cannot report; a caller that wants the failure calls Close().
  }
}

void TBlobStream::Close() {
  if (table_ == nullptr) return;
  // Detach clears table_, so a copy is kept for BlobWritten. Detaching first also makes the
  // destructor's Close return at once if BlobWritten throws.
  TEngineTable* table = table_;
  table->StreamClosed(this);
  Detach();
  if (written_) table->BlobWritten(field_);
}

void TBlobStream::Detach() {
  table_ = nullptr;
  blob_ = nullptr;
}

const std::vector<uint8_t>& TBlobStream::Bytes() const {
  return blob_ != nullptr ? blob_->Bytes() : snapshot_;
}

void TBlobStream::RequireWritable() const {
  // The mode is tested first because a read stream has no blob_ either and would be reported as
  // detached.
  if (mode_ == kBlobRead) throw EDatabaseError(std::string(kMsgNotEditing));
  if (blob_ == nullptr) throw EDatabaseError(FormatMessage(kMsgStreamDetached, {field_.Name()}));
}

size_t TBlobStream::Read(void* buffer, size_t count) {
  if (mode_ != kBlobRead && blob_ == nullptr) return 0;
  const std::vector<uint8_t>& bytes = Bytes();
  // Seek can leave the position past the end; returning here also keeps the unsigned subtraction
  // below from wrapping.
  if (position_ >= static_cast<int64_t>(bytes.size())) return 0;
  const size_t n = std::min(count, bytes.size() - static_cast<size_t>(position_));
  std::memcpy(buffer, bytes.data() + position_, n);
  position_ += static_cast<int64_t>(n);
  return n;
}

size_t TBlobStream::Write(const void* buffer, size_t count) {
  RequireWritable();
  if (count == 0) return 0;
  // A write ending exactly at kMaxBlobLength is accepted. The throw comes before the blob or the
  // position changes.
  if (position_ + static_cast<int64_t>(count) > int64_t{kMaxBlobLength}) {
    throw EDatabaseError("Memo of field '" + field_.Name() + "' would exceed its maximum length");
  }
  blob_->Write(static_cast<uint32_t>(position_), static_cast<uint32_t>(count),
               static_cast<const uint8_t*>(buffer));
  position_ += static_cast<int64_t>(count);
  written_ = true;
  return count;
}

int64_t TBlobStream::Seek(int64_t offset, base::TSeekOrigin origin) {
  int64_t base = 0;
  if (origin == base::TSeekOrigin::Current) base = position_;
  if (origin == base::TSeekOrigin::End) base = Size();
  // Only the lower end is clamped: with 10 bytes, End and 5 give position 15, where Read returns
  // 0.
  position_ = std::max<int64_t>(0, base + offset);
  return position_;
}

int64_t TBlobStream::Size() const {
  if (mode_ != kBlobRead && blob_ == nullptr) return 0;
  return static_cast<int64_t>(Bytes().size());
}

void TBlobStream::SetSize(int64_t size) {
  RequireWritable();
  if (size < 0 || size > int64_t{kMaxBlobLength}) {
    throw EDatabaseError("Invalid memo length " + std::to_string(size) + " for field '" + field_.Name() +
                         "'");
  }
  if (static_cast<uint32_t>(size) == blob_->Size()) return;
  blob_->Truncate(static_cast<uint32_t>(size));
  // From position 8, a new size of 5 moves the position to 5, while 20 leaves it at 8.
  position_ = std::min(position_, size);
  written_ = true;
}

}  // namespace kestrel::engine
