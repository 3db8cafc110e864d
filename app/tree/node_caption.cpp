/*
 * Packs a caption and its length into a single allocation: Assign writes the length prefix that
 * View decodes to find the text.
 */
#include "app/tree/node_caption.h"

#include <cstring>

namespace kestrel::app::tree {

namespace {

constexpr unsigned char kMore = 0x80;
constexpr unsigned kDigitBits = 7;

size_t LengthBytes(size_t length) {
  size_t bytes = 1;
  for (; length >= kMore; length >>= kDigitBits) ++bytes;
  return bytes;
}

}  // namespace

std::string_view TNodeCaption::View() const {
  if (block_ == nullptr) return {};
  size_t length = 0;
  unsigned shift = 0;
  const unsigned char* at = block_.get();
  for (;; ++at, shift += kDigitBits) {
    length |= static_cast<size_t>(*at & (kMore - 1)) << shift;
    if ((*at & kMore) == 0) break;
  }
  return {reinterpret_cast<const char*>(at + 1), length};
}

void TNodeCaption::Assign(std::string_view text) {
  if (text == View()) return;
  if (text.empty()) {
    block_.reset();
    return;
  }
  const size_t prefix = LengthBytes(text.size());
  auto block = std::make_unique_for_overwrite<unsigned char[]>(prefix + text.size());
  size_t length = text.size();
  // A length of 300 is stored as 0xAC 0x02: the low seven bits, 44, with the high bit set, then
  // 300 >> 7 = 2.
  for (size_t i = 0; i < prefix; ++i, length >>= kDigitBits) {
    block[i] = static_cast<unsigned char>(length & (kMore - 1)) | (i + 1 < prefix ? kMore : 0);
  }
  std::memcpy(block.get() + prefix, text.data(), text.size());
  // The old block is freed only after the copy, so `text` may point into the present caption.
  block_ = std::move(block);
}

}  // namespace kestrel::app::tree
