#include "engine/access/known_bytes.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

namespace kestrel::engine {

namespace {

// A post's old bytes are a few pages, records and blocks; reads larger than
// this (a run of records, a long memo chain) are not worth keeping.
constexpr size_t kLargestNoted = 64 * 1024;
// An insert into 100,000 records rewrites about 40 KiB of headers and path
// pages; appended records and blocks fill the rest until it is forgotten.
constexpr size_t kBudget = 256 * 1024;

int64_t EndOf(const std::pair<const int64_t, std::vector<uint8_t>>& stretch) {
  return stretch.first + static_cast<int64_t>(stretch.second.size());
}

}  // namespace

void TKnownBytes::NoteRead(int64_t offset, const void* bytes, size_t count) {
  Note(offset, bytes, count, false);
}

void TKnownBytes::NoteWrite(int64_t offset, const void* bytes, size_t count) {
  Note(offset, bytes, count, true);
  if (length_ >= 0) length_ = std::max(length_, offset + static_cast<int64_t>(count));
}

void TKnownBytes::Forget() {
  stretches_.clear();
  bytes_ = 0;
  length_ = -1;
}

void TKnownBytes::Note(int64_t offset, const void* bytes, size_t count, bool must_keep) {
  if (count == 0) return;
  if (count > kLargestNoted) {
    // A read changes nothing; what a write covered is no longer known.
    if (must_keep) Forget();
    return;
  }
  const auto same = stretches_.find(offset);
  if (same != stretches_.end() && same->second.size() == count) {
    // The same header, page or record again: no allocation.
    std::memcpy(same->second.data(), bytes, count);
    return;
  }
  try {
    Cut(offset, offset + static_cast<int64_t>(count));
    if (bytes_ + count > kBudget) Forget();
    const auto* first = static_cast<const uint8_t*>(bytes);
    stretches_.emplace(offset, std::vector<uint8_t>(first, first + count));
    bytes_ += count;
  } catch (const std::bad_alloc&) {
    Forget();
  }
}

void TKnownBytes::Cut(int64_t offset, int64_t end) {
  auto it = stretches_.upper_bound(offset);
  if (it != stretches_.begin() && EndOf(*std::prev(it)) > offset) --it;
  while (it != stretches_.end() && it->first < end) {
    const int64_t start = it->first;
    const int64_t stop = EndOf(*it);
    std::vector<uint8_t>& bytes = it->second;
    if (stop > end) {
      // The tail beyond the cut stays known.
      const auto from = bytes.begin() + (end - start);
      stretches_.emplace(end, std::vector<uint8_t>(from, bytes.end()));
    }
    bytes_ -= bytes.size();
    if (start < offset) {
      bytes.resize(static_cast<size_t>(offset - start));
      bytes_ += bytes.size();
      ++it;
    } else {
      it = stretches_.erase(it);
    }
  }
}

bool TKnownBytes::Copy(int64_t offset, void* out, size_t count) const {
  auto* to = static_cast<uint8_t*>(out);
  const int64_t end = offset + static_cast<int64_t>(count);
  auto it = stretches_.upper_bound(offset);
  if (it == stretches_.begin()) return false;
  --it;
  int64_t at = offset;
  while (at < end) {
    if (it == stretches_.end() || it->first > at || EndOf(*it) <= at) return false;
    const int64_t stop = std::min(end, EndOf(*it));
    std::memcpy(to + (at - offset), it->second.data() + (at - it->first), static_cast<size_t>(stop - at));
    at = stop;
    ++it;
  }
  return true;
}

}  // namespace kestrel::engine
