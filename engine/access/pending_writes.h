// TPendingWrites: the bytes a post wrote to one file, held back until the
// post commits (see rollback_journal.h).
//
// While a file handler carries pending writes, its writes land here and its
// reads and its size see them laid over the file, so the post reads back what
// it wrote (an evicted index page, a blob block written back for room) while
// the file itself is untouched. A write past the end of the file leaves the
// bytes between the end and the write zero, as the file would.
//
// Invariant: the runs never overlap or touch; each is one stretch of bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace kestrel::engine {

class TPendingWrites {
 public:
  using TRuns = std::map<int64_t, std::vector<uint8_t>>;

  void Add(int64_t offset, const void* bytes, size_t count);
  // `buffer` holds `done` of `count` bytes read from the file at `offset`
  // (fewer only at the end of the file). Lays the pending bytes over them and
  // returns how many bytes the read yields with them.
  size_t Overlay(int64_t offset, void* buffer, size_t count, size_t done) const;
  // The end of the last run; 0 when empty.
  int64_t End() const;
  bool Empty() const { return runs_.empty(); }
  const TRuns& Runs() const { return runs_; }
  void Clear() { runs_.clear(); }

 private:
  TRuns runs_;
};

}  // namespace kestrel::engine
