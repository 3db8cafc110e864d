/*
 * Gathers the writes to one file in a map of byte runs sorted by offset, and lays them over what
 * is read from that file. Add merges a new write with the runs it overlaps or touches. Overlay and
 * End rely on that: the last run is also the one that reaches furthest.
 */
#include "engine/access/pending_writes.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace kestrel::engine {

void TPendingWrites::Add(int64_t offset, const void* bytes, size_t count) {
  if (count == 0) return;
  const int64_t end = offset + static_cast<int64_t>(count);
  // The first run that overlaps or touches [offset, end): the one before
  // offset may reach into it.
  auto first = runs_.lower_bound(offset);
  if (first != runs_.begin()) {
    auto before = std::prev(first);
    if (before->first + static_cast<int64_t>(before->second.size()) >= offset) first = before;
  }
  auto last = first;
  int64_t begin = offset;
  int64_t stop = end;
  // A run starting exactly at end is merged too: with runs 0 to 10 and 20 to 30, a write of 10 to
  // 20 leaves one run, 0 to 30.
  while (last != runs_.end() && last->first <= end) {
    begin = std::min(begin, last->first);
    stop = std::max(stop, last->first + static_cast<int64_t>(last->second.size()));
    ++last;
  }
  if (first != last && first->first == begin && std::next(first) == last &&
      first->first + static_cast<int64_t>(first->second.size()) >= end) {
    // Inside one run: overwrite in place (the common case of a page written twice).
    std::memcpy(first->second.data() + (offset - begin), bytes, count);
    return;
  }
  std::vector<uint8_t> merged(static_cast<size_t>(stop - begin), 0);
  for (auto it = first; it != last; ++it) {
    std::memcpy(merged.data() + (it->first - begin), it->second.data(), it->second.size());
  }
  // Copied after the old runs, so that the newest bytes win.
  std::memcpy(merged.data() + (offset - begin), bytes, count);
  // Erased before the emplace, which would otherwise keep an old run starting at begin and drop
  // the merged one.
  runs_.erase(first, last);
  runs_.emplace(begin, std::move(merged));
}

size_t TPendingWrites::Overlay(int64_t offset, void* buffer, size_t count, size_t done) const {
  auto* out = static_cast<uint8_t*>(buffer);
  const int64_t want_end = offset + static_cast<int64_t>(count);
  size_t yield = done;
  if (done < count && End() > offset + static_cast<int64_t>(done)) {
    // The file ends inside the read, the pending writes reach further.
    yield = static_cast<size_t>(std::min(want_end, End()) - offset);
    // With 4 of 10 bytes read at 100 and one run from 108 to 120, yield is 10 and bytes 104 to 107
    // stay zero.
    std::memset(out + done, 0, yield - done);
  }
  auto it = runs_.upper_bound(offset);
  if (it != runs_.begin()) --it;
  for (; it != runs_.end() && it->first < want_end; ++it) {
    const int64_t run_end = it->first + static_cast<int64_t>(it->second.size());
    const int64_t from = std::max(offset, it->first);
    const int64_t to = std::min(want_end, run_end);
    if (from >= to) continue;
    std::memcpy(out + (from - offset), it->second.data() + (from - it->first),
                static_cast<size_t>(to - from));
  }
  return yield;
}

int64_t TPendingWrites::End() const {
  if (runs_.empty()) return 0;
  const auto& last = *runs_.rbegin();
  return last.first + static_cast<int64_t>(last.second.size());
}

}  // namespace kestrel::engine
