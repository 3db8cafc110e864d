// TMemoryStream: a TStream over a growable byte buffer held in memory.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/stream.h"

namespace kestrel::base {

class TMemoryStream final : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::span<const uint8_t> bytes) : bytes_(bytes.begin(), bytes.end()) {}

  size_t Read(void* buffer, size_t count) override;
  size_t Write(const void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() const override { return static_cast<int64_t>(bytes_.size()); }
  void SetSize(int64_t size) override;

  // Reserves room for `capacity` bytes so that a writer that knows its size
  // grows the buffer once.
  void Reserve(size_t capacity) { bytes_.reserve(capacity); }
  void Clear();

  std::span<const uint8_t> Bytes() const { return bytes_; }
  const uint8_t* Data() const { return bytes_.data(); }
  // Writable view of the bytes for a writer that produces its output in
  // place (grow with SetSize first, cut back after). Valid until the size
  // changes.
  uint8_t* MutableData() { return bytes_.data(); }

 private:
  std::vector<uint8_t> bytes_;
  size_t position_ = 0;
};

}  // namespace kestrel::base
