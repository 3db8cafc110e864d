// TBlobBuffer: one open blob value of the record being edited.
//
// The value's bytes live in memory from Open blob until Close blob or Release
// all, and reach the file only when the record is posted (TBlobFile::
// WriteOpenBlobs). While open, the record buffer's blob field holds the
// negated handle of this buffer instead of the first block's offset.
#pragma once

#include <cstdint>
#include <vector>

namespace kestrel::engine {

class TFileHandler;

// Replace opens for writing a value that is about to be set whole: the old
// chain is walked for its checks but its bytes are not kept, so the buffer
// starts empty.
enum class TBlobMode : uint8_t { Read = 1, Write = 2, Replace = 3 };

// The longest value a blob can hold; the blob file cannot grow past this.
inline constexpr uint32_t kMaxBlobLength = 2'000'000'000;

struct TBlobReadResult {
  uint32_t copied = 0;
  int status = 0;  // 0, or 8711 when the read passed the end of the value
};

class TBlobBuffer {
 public:
  // `file` names the file in the errors raised.
  TBlobBuffer(const TFileHandler& file, uint32_t owner, uint16_t field_number, uint16_t field_offset,
              uint32_t first_block, TBlobMode mode);

  uint32_t Owner() const { return owner_; }
  void SetOwner(uint32_t owner) { owner_ = owner; }
  uint16_t FieldNumber() const { return field_number_; }
  // The field's null indicator position in the record; the value follows it.
  uint16_t FieldOffset() const { return field_offset_; }
  uint32_t FirstBlock() const { return first_block_; }
  void SetFirstBlock(uint32_t offset) { first_block_ = offset; }
  TBlobMode Mode() const { return mode_; }
  bool Modified() const { return modified_; }
  void SetModified(bool on) { modified_ = on; }

  // Copies up to `count` bytes from `offset` into `out`. When offset + count
  // passes the end, the bytes up to the end are copied (none when offset is at
  // or past it) and the status is 8711.
  TBlobReadResult Read(uint32_t offset, uint32_t count, uint8_t* out) const;
  // Copies `count` bytes to `offset`, growing the value (with zeros between
  // its old end and `offset`); 10029 past kMaxBlobLength. Marks it modified.
  void Write(uint32_t offset, uint32_t count, const uint8_t* bytes);
  // Sets the length, cutting or zero-extending; 10029 past kMaxBlobLength.
  // Marks it modified.
  void Truncate(uint32_t length);
  uint32_t Size() const { return static_cast<uint32_t>(bytes_.size()); }

  // The whole value, for the chain writer and reader.
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  std::vector<uint8_t>& MutableBytes() { return bytes_; }

 private:
  void Resize(uint64_t length);

  const TFileHandler& file_;
  uint32_t owner_;
  uint16_t field_number_;
  uint16_t field_offset_;
  uint32_t first_block_;
  TBlobMode mode_;
  bool modified_ = false;
  std::vector<uint8_t> bytes_;
};

}  // namespace kestrel::engine
