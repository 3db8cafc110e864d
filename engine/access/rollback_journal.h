// TRollbackJournal: each post of a shared table is all or nothing.
//
// The journal is a fourth file beside the table's three: the data file's
// name with the extension ".JNL". It holds a post only while the post is
// being written: then it begins with its signature. A post, under the
// writer's locks:
//   1. holds its writes back (TPendingWrites on each file handler), so the
//      three files are untouched while the post is built;
//   2. at its end writes into the journal, with one write, the old bytes of
//      every region it is about to overwrite and the lengths of the files it
//      makes longer. Old bytes the handlers know (known_bytes.h: read or
//      written since the update counters last moved) are taken from memory;
//      only the rest is read, and nothing is read past a file's end;
//   3. writes the held-back bytes, the data header first (every post writes
//      it, with a new update counter, so a post cut off after any write to
//      the files has changed that counter);
//   4. clears the journal's signature (a journal longer than 64 KiB is cut to
//      nothing instead): from then on the post is complete.
// With write-through on, the journal's write and the files' writes are synced
// as they are made, and so is clearing the journal before the post returns,
// so a power cut keeps either the old table or the whole post.
//
// A journal that holds a post when nobody holds the writer's locks was left
// by a writer that is gone (or by a post whose writes and roll-back both
// failed). Whoever finds it (a writer, a reader whose update counters
// changed, an opener) takes the writer's locks and puts the old bytes and
// lengths back before reading anything; a journal cut short by a kill or a
// power cut in step 2 fails its checksum and is only emptied (the files were
// not written yet). The three files keep their format to the byte: a
// process that does not know the journal sees them as it always did.
//
// The journal file (integers little-endian):
//
//   OFFSET  SIZE  MEANING
//   0       8     signature "KJOURNL1"; zero bytes, or no file, or a file
//                 shorter than 8 bytes: no post
//   8       4     number of regions
//   12      24    lengths of the data, index and blob file before the post,
//                 8 bytes each; -1: the post does not make that file longer
//   36      ...   regions: 1 byte file (0 data, 1 index, 2 blob), 8 offset,
//                 4 length, then the old bytes
//   ...     8     checksum of every byte before it (see Checksum)
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/access/file_handler.h"
#include "engine/access/known_bytes.h"
#include "engine/access/pending_writes.h"

namespace kestrel::engine {

inline constexpr std::string_view kJournalExtension = ".JNL";

// What one file received from a run of committed posts: the ranges written
// (offset, length; they may overlap), and the first bytes, up to
// TFileHandler::kHeadBytes, of the last write at offset 0 (its header).
struct TCommittedWrites {
  std::vector<std::pair<int64_t, int64_t>> ranges;
  std::vector<uint8_t> head;
};

// The table's files as the journal numbers them; the blob file is null
// when the table has none.
struct TJournalFiles {
  std::array<TFileHandler*, 3> files{};
};

class TRollbackJournal {
 public:
  explicit TRollbackJournal(TFileSession& session) : file_(session) {}

  // Names the journal after the data file's full name and opens it when it
  // exists. Settings as the table's.
  void Open(const std::string& data_file_name, bool in_memory, bool read_only, bool write_through);
  // The table's files, shared: their handlers keep what they read and write
  // for the posts' old bytes until Close.
  void Watch(const TJournalFiles& files);
  // Called whenever another writer may have changed the files (an update
  // counter moved, a post was rolled back).
  void ForgetKnownBytes();
  void Close();
  const std::string& FileName() const { return file_.FileName(); }

  // Whether the journal holds a post (begins with the signature).
  bool HoldsPost();
  // Under the writer's locks or on an exclusive table: puts back what the
  // post in the journal saved, then empties the journal.
  void RollBack(const TJournalFiles& files);

  // Under the writer's locks, before the post's first write: its writes are
  // held back from here on. When the journal cannot be made (a directory the
  // user may not write) the posts write to the files directly until the
  // table is opened again.
  // `after_committed`: the post continues the CommittedPost before it, whose
  // writes then take in its writes instead of being replaced by them.
  void BeginPost(const TJournalFiles& files, bool after_committed = false);
  // Whether a post's writes are being held back.
  bool PostOpen() const { return post_open_; }
  // Steps 2 to 4 above. When a write fails the files are put back from the
  // journal before the error is raised; when that fails too, the journal
  // stays for the next writer to roll back.
  void CommitPost(const TJournalFiles& files);
  // Drops the held-back writes: the files never saw them.
  void DiscardPost(const TJournalFiles& files);
  // The writes of the last posts, per file (data, index, blob), once they
  // reached the files whole (one post, or a run of posts each begun after
  // the one before); null from a BeginPost that begins none, after a post
  // that failed or was discarded, past kMaxCommittedRanges ranges, and when
  // posts are not held back.
  const std::array<TCommittedWrites, 3>* CommittedPost() const {
    return committed_valid_ ? &committed_ : nullptr;
  }
  void ForgetCommittedPost();
  static constexpr size_t kMaxCommittedRanges = 4096;

 private:
  void Detach(const TJournalFiles& files);
  void StopWatching();
  // Opens the journal, creating it when missing; false when it cannot be had.
  bool Ready();
  // The journal of the post held back, into image_.
  void BuildImage(const TJournalFiles& files);
  // The old bytes of file `f`'s pending runs appended to image_; returns the
  // number of regions, sets `length` when the post makes the file longer.
  uint32_t SaveOldBytes(size_t f, TFileHandler& file, int64_t* length);
  void Apply(const TJournalFiles& files);
  // A whole post's writes become CommittedPost.
  void Keep();
  // Clears the signature, or cuts a journal of more than 64 KiB to nothing.
  void Empty(int64_t length);
  void Restore(const TJournalFiles& files, const std::vector<uint8_t>& image);

  TFileHandler file_;
  bool read_only_ = false;
  bool unavailable_ = false;
  bool post_open_ = false;
  std::array<TPendingWrites, 3> pending_;
  std::array<TCommittedWrites, 3> committed_;
  bool committed_valid_ = false;
  std::array<TKnownBytes, 3> known_;
  TJournalFiles watched_;
  // Kept from post to post, so that a post allocates no journal buffer.
  std::vector<uint8_t> image_;
};

}  // namespace kestrel::engine
