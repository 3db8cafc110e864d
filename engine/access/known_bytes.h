// TKnownBytes: what a file handler knows one file holds, so that the rollback
// journal need not read again the old bytes a post overwrites.
//
// The handler notes the bytes of each read a post makes from the file and of
// each write that reached the file; a post's old bytes are mostly headers,
// pages and blocks written by the posts before it (every post writes the
// three headers, every insert the index pages on its trees' paths) or read
// by the post itself. The file's length is kept as well, so that a post
// that appends needs neither to ask for it nor to read past it. What is noted
// stays true only while nobody else writes the file: the owner forgets it
// whenever an update counter moved (every post of any process moves the data
// file's first), after a roll-back and after a failed write. A write too
// large to keep, or more bytes than the budget, make it forget everything
// rather than keep a stretch it can no longer vouch for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace kestrel::engine {

class TKnownBytes {
 public:
  // Bytes read from the file at `offset`.
  void NoteRead(int64_t offset, const void* bytes, size_t count);
  // Bytes that reached the file at `offset`: whatever was known there before
  // is replaced.
  void NoteWrite(int64_t offset, const void* bytes, size_t count);
  // The file's length as the operating system gave it.
  void NoteLength(int64_t length) { length_ = length; }
  // Copies [offset, offset + count) when all of it is known.
  bool Copy(int64_t offset, void* out, size_t count) const;
  // The file's length when known; -1 when not.
  int64_t Length() const { return length_; }
  void Forget();

 private:
  void Note(int64_t offset, const void* bytes, size_t count, bool must_keep);
  // Drops what is known of [offset, end), keeping the parts of stretches
  // that reach out of it.
  void Cut(int64_t offset, int64_t end);

  // Stretches by their offset; they never overlap. Touching ones are not
  // joined: a file read or written a record at a time would otherwise be
  // copied again at every note.
  std::map<int64_t, std::vector<uint8_t>> stretches_;
  size_t bytes_ = 0;
  // Kept up by every write that reaches past it.
  int64_t length_ = -1;
};

}  // namespace kestrel::engine
