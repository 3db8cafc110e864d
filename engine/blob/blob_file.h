// TBlobFile: the blob file of a table (".BLB"), its block cache and the open
// blobs of the record being edited.
//
// File layout: a 512-byte header at offset 0, then blocks of B bytes at 512,
// 512 + B, 512 + 2B, ... up to the end of blocks (block layout in
// blob_block.h). B is the data file's blob block size (0 read as 512, at least
// 64); D = B - 18. The file only grows, except by EmptyBlobFile.
//
// Header (512 bytes, little-endian; encrypted tables scramble all 512 bytes
// as one run from kDataSeeds):
//
//   OFFSET  SIZE  MEANING
//   0       4     update counter: incremented by one on every header write;
//                 other users compare it to notice a change
//   4       4     reserved, zero
//   8       1     format version, always 3
//   9       4     first free block: the most recently freed block, head of
//                 the free chain; 0 = none
//   13      4     end of blocks: where the next new block is appended; 512 in
//                 a new or emptied file
//   17      1     1 when the header had unsaved changes as it was written;
//                 ignored on reading
//   18      494   reserved, zero
//
// Chains. A value of length L > 0 is ceil(L / D) blocks linked by next and
// previous, all owned by the record; only the first carries the length. An
// empty value has no blocks and its record field is 0 (null). Free blocks are
// chained through next, last freed first.
//
// Invariants of a consistent file, checked on every walk (8963 otherwise):
//   1. Every block offset named by a record, a next pointer or the header's
//      free chain is 512 + n * B and below the end of blocks.
//   2. No walk reaches a block twice, or one already in use.
//   3. Every block of a chain is owned by the chain's record.
//
// Who writes: blocks are allocated and freed only while a record is posted or
// deleted (WriteOpenBlobs). In shared mode the data file's flush-all calls
// FlushAll after every change; in exclusive mode blocks are written when the
// cache needs room and at close. Every write-back marks the header changed, so
// the update counter moves whenever the file's blocks do.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/access/file_handler.h"
#include "engine/blob/blob_buffer.h"
#include "engine/blob/blob_file_host.h"
#include "engine/blob/block_cache.h"
#include "engine/format/field_def.h"

namespace kestrel::engine {

struct TCommittedWrites;

inline constexpr size_t kBlobHeaderSize = 512;
inline constexpr size_t kBlobCounterOffset = 0;
inline constexpr size_t kBlobVersionOffset = 8;
inline constexpr size_t kBlobFirstFreeOffset = 9;
inline constexpr size_t kBlobEndOfBlocksOffset = 13;
inline constexpr size_t kBlobUnsavedOffset = 17;
inline constexpr size_t kBlobReservedOffset = 18;
static_assert(kBlobVersionOffset == kBlobCounterOffset + 4 + 4);
static_assert(kBlobFirstFreeOffset == kBlobVersionOffset + 1);
static_assert(kBlobEndOfBlocksOffset == kBlobFirstFreeOffset + 4);
static_assert(kBlobUnsavedOffset == kBlobEndOfBlocksOffset + 4);
static_assert(kBlobReservedOffset == kBlobUnsavedOffset + 1);
static_assert(kBlobHeaderSize == kBlobReservedOffset + 494);

inline constexpr uint8_t kBlobFormatVersion = 3;
// No block is appended once the end of blocks has passed this offset.
inline constexpr uint32_t kMaxEndOfBlocks = 2'000'000'000;
// One read of adjacent blocks carries at most this many bytes.
inline constexpr uint32_t kMaxReadRunBytes = 65535;
// Blocks read with the first block of a chain.
inline constexpr uint32_t kChainReadAhead = 4;
inline constexpr size_t kMaxCacheBytes = 262140;
inline constexpr size_t kMaxCacheBlocks = 4096;
inline constexpr size_t kMaxOpenBlobs = 64;

class TBlobFile : public TFileHandler {
 public:
  // `host` is the data file owning this blob file; it must outlive it.
  TBlobFile(TFileSession& session, TBlobFileHost& host);
  ~TBlobFile() override;

  // The data file's header values. Only while closed (10031); a block size of
  // 0 is read as 512, one below 64 or above kMaxBlobBlockSize fails with 9498.
  void Configure(uint32_t block_size, bool encrypted);
  uint32_t BlockSize() const { return block_size_; }
  uint32_t DataSize() const { return block_size_ - kBlockHeaderSize; }
  bool Encrypted() const { return encrypted_; }

  // Opens the file with the handler's settings and reads the header: 12035
  // for a format version other than 3, 8963 for an end of blocks that is no
  // block boundary. The file is closed again when the header is refused.
  void OpenBlobFile();
  // Creates the file (exclusive, 10253 otherwise) and writes a new header.
  void CreateBlobFile();
  // Cuts the file to its header and writes a new header; drops every cached
  // block and open blob. The caller has checked exclusive and writable.
  void EmptyBlobFile();
  // Drops the open blobs and the cache and closes the file. Modified blocks
  // and header changes not flushed before are lost.
  void CloseBlobFile();

  // Reads the header (clears the unsaved flag); 9221 when the file is shorter
  // than a header, 12035 and 8963 as at open.
  void ReadHeader();
  // Writes the header when it has unsaved changes or `force`, with the
  // update counter incremented.
  void WriteHeader(bool force);
  bool HeaderChanged() const { return header_changed_; }
  uint32_t FirstFreeBlock() const { return first_free_; }
  uint32_t EndOfBlocks() const { return end_of_blocks_; }

  // The change check's hooks: the counter as cached, the counter on disk (the
  // first 4 bytes, unscrambled; 9221 when missing), and reloading after
  // another user's change.
  uint32_t CachedUpdateCounter() const { return update_counter_; }
  uint32_t ReadUpdateCounter();
  void ReloadHeaderAndDropBlocks();
  // As TIndexFile::FollowWrites: the header from what another handle of this
  // process wrote in one post, and the cached blocks it wrote forgotten.
  bool FollowWrites(const TCommittedWrites& writes);

  // Reads the chains that begin at `first_blocks` ahead, as far as one read
  // from the lowest uncached first block to kChainReadAhead blocks past the
  // highest reaches; offsets that are 0, cached or no block are left out
  // (their own read reports them). The blocks read are marked read ahead, so
  // their first use looks at the update counter before it trusts them. Only
  // under read access, as any uncached read.
  void ReadAheadChains(std::vector<uint32_t>& first_blocks);
  // Writes every modified unpinned block, adjacent ones with one write.
  void WriteBackBlocks();
  // Write-back, then the header (when changed or `force`).
  void FlushAll(bool force_header);

  // Open blobs of the record buffer `record` (the field's null indicator at
  // field.offset, its 4 value bytes after it). OpenBlob reads the value whole
  // (Replace: checks the chain and keeps none of it) and stores the negated
  // handle in the field; a field already open is returned as it is. 10753 for a field that is no blob, 9998 for a negative
  // value naming no open blob of the field, 9494 for a 65th open blob;
  // `record_number` is the owner the chain must have (0 for a new record).
  TBlobBuffer& OpenBlob(uint8_t* record, const TFieldDef& field, uint32_t record_number, TBlobMode mode);
  // The open blob whose marker the field holds, or nullptr.
  TBlobBuffer* FindOpenBlob(const uint8_t* record, const TFieldDef& field) const;
  // Puts the first block's offset back into the field and frees the open
  // blob; 10030 unless the field holds the marker of an open blob.
  void CloseBlob(uint8_t* record, const TFieldDef& field);
  // Posting: gives every open blob the owner `record_number`, writes the
  // modified ones as chains (an empty one frees its chain) and stores each
  // blob's first-block offset into `record` (0 = null). 8963 when the open
  // blobs were opened for different records. The blobs stay open.
  void WriteOpenBlobs(uint8_t* record, uint32_t record_number);
  // What posting changes in the open blobs, kept before a post and put back
  // when it fails, so that the post can be made again as if never tried.
  struct TOpenBlobState {
    bool open = false;
    uint32_t owner = 0;
    uint32_t first_block = 0;
    bool modified = false;
  };
  void SaveOpenBlobs(std::array<TOpenBlobState, kMaxOpenBlobs>& states) const;
  // The blobs open now must be the ones open when the states were saved.
  void RestoreOpenBlobs(const std::array<TOpenBlobState, kMaxOpenBlobs>& states);
  void ReleaseAllBlobs();
  size_t OpenBlobCount() const;

 protected:
  // Trims blanks and replaces the extension (a "." after the last "/" or
  // "\") by ".BLB", or appends it.
  std::string NameRule(const std::string& name) const override;

 private:
  using TPin = TBlockCache::TPin;

  void SizeCache();
  // The cache of the open file; 11014 while the file is closed.
  TBlockCache& Cache();
  void SetNewHeader();
  // The header from its stored bytes (scrambled when encrypted).
  void DecodeHeader(uint8_t* bytes);
  void CheckBlockOffset(uint32_t offset) const;

  // The block at `offset`, pinned: appended when `offset` is the end of
  // blocks, else from the cache, else read with up to `read_ahead` following
  // blocks. An empty pin when the table changed before an uncached read; the
  // caller then starts over.
  TPin GetBlock(uint32_t offset, uint32_t read_ahead = 1);
  TPin ReadRun(uint32_t offset, uint32_t read_ahead);
  // A vacant slot, after a write-back when needed; 8963 when all are pinned.
  TPin TakeSlot();
  // A cleared, modified block from the free chain or appended; an empty pin
  // when the table changed.
  TPin Allocate();
  void Free(TBlock& block);

  // The chain walks; false when the table changed and the walk must start over.
  bool TryReadChain(TBlobBuffer& blob);
  bool TryWriteChain(TBlobBuffer& blob);
  bool TryFreeChain(uint32_t start, uint32_t owner, uint32_t expected_blocks);
  uint32_t BlocksFor(uint64_t length) const;

  TBlobBuffer* BlobForMarker(int32_t marker, const TFieldDef& field) const;

  TBlobFileHost& host_;
  uint32_t block_size_ = kDefaultBlobBlockSize;
  bool encrypted_ = false;

  uint32_t update_counter_ = 0;
  uint32_t first_free_ = 0;
  uint32_t end_of_blocks_ = kBlobHeaderSize;
  bool header_changed_ = false;

  std::optional<TBlockCache> cache_;
  std::array<std::unique_ptr<TBlobBuffer>, kMaxOpenBlobs> open_blobs_;
};

}  // namespace kestrel::engine
