/*
 * Stores blob values as chains of fixed-size blocks behind a header, with unused blocks linked in
 * a free list. OpenBlob reads a chain into a TBlobBuffer and puts its negated handle in the
 * record; WriteOpenBlobs later writes modified buffers to chains and puts block offsets back.
 * Chain code works on pinned blocks of the cache, and changes reach the file through
 * WriteBackBlocks, blocks first and header after. An empty pin from GetBlock means the host's
 * change check made the walk stale: the Try methods then return false and RepeatUntilComplete runs
 * them again.
 */
#include "engine/blob/blob_file.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "base/coding.h"
#include "engine/access/restart.h"
#include "engine/access/rollback_journal.h"
#include "engine/access/write_runs.h"
#include "engine/errors/error_codes.h"
#include "engine/format/scrambler.h"

namespace kestrel::engine {

using base::GetLE32;
using base::PutLE32;

namespace {

// The 4 value bytes of a blob field: a block offset, or the negated handle of
// an open blob.
int32_t FieldValue(const uint8_t* record, const TFieldDef& field) {
  // The byte at field.offset is the null indicator, so the value starts one byte later.
  return static_cast<int32_t>(GetLE32(record + field.offset + 1));
}

// Offset 0 stands for no value: the indicator becomes 0 with it and 1 with any other offset.
void StoreOffset(uint8_t* record, uint16_t field_offset, uint32_t first_block) {
  record[field_offset] = first_block != 0 ? 1 : 0;
  PutLE32(record + field_offset + 1, first_block);
}

}  // namespace

TBlobFile::TBlobFile(TFileSession& session, TBlobFileHost& host) : TFileHandler(session), host_(host) {}

TBlobFile::~TBlobFile() = default;

void TBlobFile::Configure(uint32_t block_size, bool encrypted) {
  // Block offsets and the cache's slots depend on the block size, so it must not change under an
  // open file.
  if (IsOpen()) Fail(kErrInUse);
  if (block_size == 0) block_size = kDefaultBlobBlockSize;
  if (block_size < kMinBlobBlockSize || block_size > kMaxBlobBlockSize) Fail(kErrBlobFields);
  block_size_ = block_size;
  encrypted_ = encrypted;
}

// Trims spaces and replaces the extension: " db.v1/T.X " gives "db.v1/T.BLB". A name that is empty
// or all spaces gives just ".BLB".
std::string TBlobFile::NameRule(const std::string& name) const {
  const size_t begin = name.find_first_not_of(' ');
  if (begin == std::string::npos) return ".BLB";
  std::string trimmed = name.substr(begin, name.find_last_not_of(' ') - begin + 1);
  const size_t separator = trimmed.find_last_of("/\\");
  const size_t dot = trimmed.find_last_of('.');
  if (dot != std::string::npos && (separator == std::string::npos || dot > separator)) trimmed.resize(dot);
  return trimmed + ".BLB";
}

// ---- the file and its header ----

void TBlobFile::OpenBlobFile() {
  Open();
  // If the header is refused the file is closed again, so a failed call does not leave it open.
  try {
    ReadHeader();
  } catch (...) {
    Close();
    throw;
  }
  SizeCache();
}

void TBlobFile::CreateBlobFile() {
  Create();
  SetNewHeader();
  WriteHeader(true);
  SizeCache();
}

void TBlobFile::EmptyBlobFile() {
  // Open blobs and cached blocks refer to places in the file that are about to go, so both are
  // dropped first.
  ReleaseAllBlobs();
  if (cache_) cache_->DropAll();
  Seek(kBlobHeaderSize, TSeekOrigin::Beginning);
  const uint8_t none = 0;
  Write(&none, 0);
  SetNewHeader();
  WriteHeader(true);
}

// Does no write-back of its own: changes that are to be kept need FlushAll before this.
void TBlobFile::CloseBlobFile() {
  ReleaseAllBlobs();
  cache_.reset();
  Close();
}

void TBlobFile::SetNewHeader() {
  update_counter_ = 0;
  first_free_ = 0;
  // The end right behind the header means that there are no blocks yet.
  end_of_blocks_ = kBlobHeaderSize;
  header_changed_ = true;
}

// The cache exists from SizeCache until CloseBlobFile; a call outside that time fails instead of
// using an empty optional.
TBlockCache& TBlobFile::Cache() {
  if (!cache_) Fail(kErrFileHandle);
  return *cache_;
}

void TBlobFile::SizeCache() {
  const size_t blocks = std::min<size_t>(kMaxCacheBytes / block_size_, kMaxCacheBlocks);
  cache_.emplace(*this, blocks, DataSize());
}

void TBlobFile::ReadHeader() {
  uint8_t bytes[kBlobHeaderSize];
  if (ReadAt(0, bytes, kBlobHeaderSize, true) != kBlobHeaderSize) Fail(kErrHeaderAccess);
  DecodeHeader(bytes);
}

// Brings header and cache up to date with writes committed elsewhere, without reading the file.
// False means that the header was not supplied whole or that some touched block could not be
// forgotten.
bool TBlobFile::FollowWrites(const TCommittedWrites& writes) {
  if (writes.ranges.empty()) return true;
  if (writes.head.size() < kBlobHeaderSize) return false;
  uint8_t bytes[kBlobHeaderSize];
  std::copy_n(writes.head.begin(), kBlobHeaderSize, bytes);
  DecodeHeader(bytes);
  bool all = true;
  for (const auto& [offset, length] : writes.ranges) {
    const int64_t end = offset + length;
    const int64_t from = std::max<int64_t>(offset, kBlobHeaderSize);
    // Rounds down to the start of the block holding `from`. With blocks of 512 bytes, a range
    // starting 700 bytes behind the header begins with the block at header + 512.
    int64_t block = kBlobHeaderSize + (from - int64_t{kBlobHeaderSize}) / block_size_ * block_size_;
    // Forget stands before `all` so that it is still called after an earlier block has failed.
    for (; block < end; block += block_size_) all = Cache().Forget(static_cast<uint32_t>(block)) && all;
  }
  return all;
}

// Unscrambles `bytes` in place, so the caller's copy is changed. Both checks come before the first
// assignment, and a refused header leaves the fields as they were.
void TBlobFile::DecodeHeader(uint8_t* bytes) {
  if (encrypted_) Scramble(bytes, kBlobHeaderSize, kDataSeeds);
  if (bytes[kBlobVersionOffset] != kBlobFormatVersion) Fail(kErrVersion);
  const uint32_t end = GetLE32(bytes + kBlobEndOfBlocksOffset);
  // The end must lie a whole number of blocks behind the header; otherwise the block size does not
  // fit this file.
  if (end < kBlobHeaderSize || (end - kBlobHeaderSize) % block_size_ != 0) Fail(kErrBlobBuffers);
  update_counter_ = GetLE32(bytes + kBlobCounterOffset);
  first_free_ = GetLE32(bytes + kBlobFirstFreeOffset);
  end_of_blocks_ = end;
  header_changed_ = false;
}

void TBlobFile::WriteHeader(bool force) {
  if (!header_changed_ && !force) return;
  // Kept in a local until the write has returned. If it fails, the counter and the changed mark
  // stay, and the next call writes the header again.
  const uint32_t counter = update_counter_ + 1;
  uint8_t bytes[kBlobHeaderSize] = {};
  PutLE32(bytes + kBlobCounterOffset, counter);
  bytes[kBlobVersionOffset] = kBlobFormatVersion;
  PutLE32(bytes + kBlobFirstFreeOffset, first_free_);
  PutLE32(bytes + kBlobEndOfBlocksOffset, end_of_blocks_);
  bytes[kBlobUnsavedOffset] = header_changed_ ? 1 : 0;
  if (encrypted_) Scramble(bytes, kBlobHeaderSize, kDataSeeds);
  WriteAt(0, bytes, kBlobHeaderSize);
  update_counter_ = counter;
  header_changed_ = false;
}

// Reads the counter as it stands in the file and leaves update_counter_ alone.
uint32_t TBlobFile::ReadUpdateCounter() {
  uint8_t bytes[4];
  if (ReadHead(kBlobCounterOffset, bytes, sizeof bytes) != sizeof bytes) Fail(kErrHeaderAccess);
  // The counter opens the header's scrambled run, so its 4 bytes unscramble alone.
  if (encrypted_) Scramble(bytes, sizeof bytes, kDataSeeds);
  return GetLE32(bytes);
}

void TBlobFile::ReloadHeaderAndDropBlocks() {
  ReadHeader();
  Cache().DropAll();
}

// ---- blocks ----

void TBlobFile::CheckBlockOffset(uint32_t offset) const {
  // Valid offsets are the header size plus a whole number of blocks, below the end. Following a
  // damaged link stops here.
  if (offset < kBlobHeaderSize || offset >= end_of_blocks_ || (offset - kBlobHeaderSize) % block_size_ != 0) {
    Fail(kErrBlobBuffers);
  }
}

TBlobFile::TPin TBlobFile::TakeSlot() {
  TPin slot = Cache().TakeSlot();
  if (!slot) {
    // Writing back modified blocks that nobody has pinned can free slots for the second try. If
    // that gives none either, the call fails.
    WriteBackBlocks();
    slot = Cache().TakeSlot();
  }
  if (!slot) Fail(kErrBlobBuffers);
  return slot;
}

TBlobFile::TPin TBlobFile::GetBlock(uint32_t offset, uint32_t read_ahead) {
  // Asking for the offset at the end means a new block. Nothing is read for it, and the end moves
  // only once a slot has been found.
  if (offset == end_of_blocks_) {
    if (end_of_blocks_ > kMaxEndOfBlocks) Fail(kErrFileFull);
    TPin block = TakeSlot();
    Cache().Place(*block, offset);
    end_of_blocks_ += block_size_;
    header_changed_ = true;
    return block;
  }
  if (TBlock* cached = Cache().Find(offset)) {
    // A block read ahead was brought in without a change check of its own, so that check is made
    // up for at its first use.
    if (!cached->ReadAhead()) return Cache().Pin(*cached);
    cached->SetReadAhead(false);
    if (!host_.PostedSinceReadAhead()) return Cache().Pin(*cached);
    // The change check drops what was read ahead; the caller starts over.
    if (host_.PrepareUncachedRead()) return TPin();
    // The check may have altered the cache, so `cached` is not used again. If the block is gone,
    // it is read below.
    if (TBlock* again = Cache().Find(offset)) return Cache().Pin(*again);
  }
  // Under strict change detection the host is not asked here and the read follows directly.
  if (!host_.StrictChangeDetection() && host_.PrepareUncachedRead()) return TPin();
  return ReadRun(offset, read_ahead);
}

// Reads `offset` and up to read_ahead - 1 following blocks with one read. The
// following blocks are cached only where a slot is free without a write-back;
// a cached one is refreshed only when neither pinned nor modified.
TBlobFile::TPin TBlobFile::ReadRun(uint32_t offset, uint32_t read_ahead) {
  // At least one block, and not beyond the byte limit or the end of the blocks. With 3 blocks left
  // and a read_ahead of 8, this gives 3 at most.
  const uint32_t count = std::min({std::max(kMaxReadRunBytes / block_size_, 1u),
                                   (end_of_blocks_ - offset) / block_size_, std::max(read_ahead, 1u)});
  TPin first = TakeSlot();
  // Slots for the following blocks not cached; empty where one is cached.
  std::vector<TPin> slots;
  for (uint32_t i = 1; i < count; ++i) {
    if (Cache().Find(offset + i * block_size_) != nullptr) {
      // The empty pin keeps slots[i - 1] matched to the block i places after the first.
      slots.emplace_back();
      continue;
    }
    TPin slot = Cache().TakeSlot();
    if (!slot) break;
    slots.push_back(std::move(slot));
  }

  std::vector<uint8_t> run((slots.size() + 1) * size_t{block_size_});
  // The division drops a block that was read in part; without one whole block the read has failed.
  const size_t got = ReadAt(offset, run.data(), run.size(), true) / block_size_;
  if (got == 0) Fail(kErrRead);

  first->Decode(run.data(), encrypted_);
  Cache().Place(*first, offset);
  for (size_t i = 1; i < got; ++i) {
    const uint32_t at = offset + static_cast<uint32_t>(i) * block_size_;
    const uint8_t* stored = run.data() + i * block_size_;
    if (TPin& slot = slots[i - 1]) {
      slot->Decode(stored, encrypted_);
      Cache().Place(*slot, at);
      // Marks the block as not asked for yet, so that GetBlock makes the change check before
      // handing it out.
      slot->SetReadAhead(true);
    } else if (TBlock* cached = Cache().Find(at);
               cached != nullptr && cached->PinCount() == 0 && !cached->Modified()) {
      // A pinned block may be in use by a caller and a modified one holds changes not yet in the
      // file, so neither is overwritten.
      cached->Decode(stored, encrypted_);
      cached->SetReadAhead(true);
    }
  }
  return first;
}

// Loads the first blocks of several chains with one read. This is just preparation, so bad offsets
// are dropped from the caller's list without an error; real use checks them again.
void TBlobFile::ReadAheadChains(std::vector<uint32_t>& first_blocks) {
  std::erase_if(first_blocks, [&](uint32_t offset) {
    return offset < kBlobHeaderSize || offset >= end_of_blocks_ ||
           (offset - kBlobHeaderSize) % block_size_ != 0 || Cache().Find(offset) != nullptr;
  });
  if (first_blocks.empty()) return;
  const auto [low, high] = std::minmax_element(first_blocks.begin(), first_blocks.end());
  // Covers the span from the lowest to the highest offset and some blocks more. If they lie 5
  // blocks apart, 5 + kChainReadAhead blocks are asked for, and ReadRun limits that.
  TPin first = ReadRun(*low, (*high - *low) / block_size_ + kChainReadAhead);
  // ReadRun leaves its first block unmarked because a caller normally asked for it; here nobody
  // has.
  first->SetReadAhead(true);
}

// Takes the head of the free list, or a new block at the end when the list is empty. An empty pin
// leaves the list unchanged.
TBlobFile::TPin TBlobFile::Allocate() {
  TPin block;
  if (first_free_ != 0) {
    CheckBlockOffset(first_free_);
    block = GetBlock(first_free_);
    if (!block) return block;
    // A second pin means that a block in the free list is in use at the same time, so the links
    // are damaged.
    if (block->PinCount() > 1) Fail(kErrBlobBuffers);
    // The next link is checked before it becomes the head of the list.
    if (block->next_block != 0) CheckBlockOffset(block->next_block);
    first_free_ = block->next_block;
    header_changed_ = true;
  } else {
    block = GetBlock(end_of_blocks_);
  }
  block->Clear();
  block->SetModified();
  return block;
}

// Puts the block at the front of the free list: freeing A and then B gives B, A and then the old
// list. It overwrites next_block, so callers must have read the link before.
void TBlobFile::Free(TBlock& block) {
  block.next_block = first_free_;
  block.SetModified();
  first_free_ = block.Offset();
  header_changed_ = true;
}

void TBlobFile::WriteBackBlocks() {
  // Pinned blocks are left out and stay modified until a later call.
  const std::vector<TBlock*> blocks = Cache().ModifiedUnpinned();
  if (blocks.empty()) return;
  // Set first, so that blocks already written by a write-back failing later
  // still move the counter.
  header_changed_ = true;
  std::vector<uint8_t> run;
  WriteInRuns(
      blocks, block_size_, block_size_, run, [](const TBlock& block) { return int64_t{block.Offset()}; },
      [&](const TBlock& block, uint8_t* out) { block.Encode(out, encrypted_); },
      [&](int64_t offset, const uint8_t* bytes, size_t count) {
        WriteAt(offset, bytes, count * block_size_);
      },
      [](TBlock& block) { block.SetModified(false); });
}

void TBlobFile::FlushAll(bool force_header) {
  // Blocks go first: writing any of them marks the header as changed, so the header that follows
  // carries a new counter.
  WriteBackBlocks();
  WriteHeader(force_header);
}

// ---- chains ----

uint32_t TBlobFile::BlocksFor(uint64_t length) const {
  // Rounds up: with 500 data bytes per block, 1000 bytes need 2 blocks, 1001 need 3 and 0 need
  // none.
  return static_cast<uint32_t>((length + DataSize() - 1) / DataSize());
}

bool TBlobFile::TryReadChain(TBlobBuffer& blob) {
  std::vector<uint8_t>& bytes = blob.MutableBytes();
  // Bytes gathered by an attempt that was broken off must not stay in front of the new ones.
  bytes.clear();
  const bool keep = blob.Mode() != TBlobMode::Replace;
  const uint32_t first = blob.FirstBlock();
  CheckBlockOffset(first);
  // The blocks after the first often hold the rest of the chain and the
  // record's next blobs, written one after the other.
  TPin block = GetBlock(first, kChainReadAhead);
  if (!block) return false;
  if (block->owner != blob.Owner()) {
    // A reader may meet a block reused by another record's change.
    if (blob.Mode() == TBlobMode::Read) return true;
    Fail(kErrBlobBuffers);
  }
  const uint32_t total = block->total_length;
  size_t walked = 0;
  // Offsets already walked; meeting one again means that the chain runs in a circle.
  std::unordered_set<uint32_t> visited{first};
  for (;;) {
    // Limited by the block's capacity, by what the value still lacks and by what the block says it
    // holds, so a wrong bytes_used cannot read outside the block.
    const size_t take = std::min({size_t{DataSize()}, total - walked, size_t{block->bytes_used}});
    if (keep) bytes.insert(bytes.end(), block->Data(), block->Data() + take);
    walked += take;
    const uint32_t next = block->next_block;
    if (walked == total || next == 0) break;
    CheckBlockOffset(next);
    TPin following = GetBlock(next, BlocksFor(total - walked));
    if (!following) return false;
    // This walk holds one pin on the new block, so a higher count means that it is also in use
    // elsewhere, for example as the block just before it.
    if (following->PinCount() > 1 || !visited.insert(next).second || following->owner != blob.Owner()) {
      Fail(kErrBlobBuffers);
    }
    // Gives up the previous block's pin, so a long chain does not fill the cache with pinned
    // blocks.
    block = std::move(following);
  }
  // The chain ended before it delivered the length noted in its first block.
  if (walked != total) Fail(kErrEndOfBlob);
  return true;
}

// Writes the value over its old chain, takes new blocks when that is too short and frees the
// surplus when it is too long. The blob's first block and modified flag change only at the end,
// after everything succeeded.
bool TBlobFile::TryWriteChain(TBlobBuffer& blob) {
  const std::vector<uint8_t>& bytes = blob.Bytes();
  const uint32_t owner = blob.Owner();
  uint32_t old_length = 0;
  TPin block;
  if (blob.FirstBlock() != 0) {
    CheckBlockOffset(blob.FirstBlock());
    block = GetBlock(blob.FirstBlock());
    if (!block) return false;
    if (block->owner != owner) Fail(kErrBlobBuffers);
    old_length = block->total_length;
  } else {
    block = Allocate();
    if (!block) return false;
    block->owner = owner;
  }
  const uint32_t first = block->Offset();
  // The full length stands in the first block; the blocks after it get 0.
  block->total_length = static_cast<uint32_t>(bytes.size());
  std::unordered_set<uint32_t> visited{first};
  size_t written = 0;
  for (;;) {
    const size_t take = std::min(size_t{DataSize()}, bytes.size() - written);
    std::memcpy(block->Data(), bytes.data() + written, take);
    block->bytes_used = static_cast<uint16_t>(take);
    block->SetModified();
    written += take;
    if (written == bytes.size()) break;
    TPin following;
    if (block->next_block != 0) {
      CheckBlockOffset(block->next_block);
      // How many old blocks should still follow, used just as a read-ahead hint; once the old
      // length is passed, one is asked for.
      const uint32_t old_blocks = old_length > written ? BlocksFor(old_length - written) : 1;
      following = GetBlock(block->next_block, old_blocks);
      if (!following) return false;
      if (following->PinCount() > 1 || following->owner != owner) Fail(kErrBlobBuffers);
    } else {
      following = Allocate();
      if (!following) return false;
    }
    // Catches a link, old or from the free list, that leads back into the part already written.
    if (!visited.insert(following->Offset()).second) Fail(kErrBlobBuffers);
    block->next_block = following->Offset();
    following->previous_block = block->Offset();
    following->owner = owner;
    following->total_length = 0;
    following->SetModified();
    block = std::move(following);
  }
  if (block->next_block != 0) {
    // The old chain was longer: cut it here first, so a damaged rest can only
    // leak blocks, never leave the value pointing into freed ones.
    const uint32_t rest = block->next_block;
    block->next_block = 0;
    // With 500 data bytes per block, an old value of 1700 bytes has 4 blocks. A new one of 900
    // uses 2, and the remaining 800 give the 2 to be freed.
    const uint32_t surplus = old_length > written ? BlocksFor(old_length - written) : 1;
    if (!TryFreeChain(rest, owner, surplus)) return false;
  }
  blob.SetFirstBlock(first);
  blob.SetModified(false);
  return true;
}

// `expected_blocks` only steers the read-ahead; the links decide what is freed.
bool TBlobFile::TryFreeChain(uint32_t start, uint32_t owner, uint32_t expected_blocks) {
  CheckBlockOffset(start);
  TPin block = GetBlock(start, expected_blocks);
  if (!block) return false;
  if (block->PinCount() > 1 || block->owner != owner) Fail(kErrBlobBuffers);
  // A chain's first block knows the length, which is why WriteOpenBlobs can pass 0. In the middle
  // of a chain the length is 0 and the caller's figure stays.
  if (block->total_length != 0) expected_blocks = BlocksFor(block->total_length);
  std::unordered_set<uint32_t> visited{start};
  while (block->next_block != 0) {
    const uint32_t next = block->next_block;
    CheckBlockOffset(next);
    const uint32_t left = expected_blocks > visited.size() ? expected_blocks - visited.size() : 1;
    TPin following = GetBlock(next, left);
    if (!following) return false;
    if (following->PinCount() > 1 || !visited.insert(next).second || following->owner != owner) {
      Fail(kErrBlobBuffers);
    }
    // Freed once the following block is pinned and checked, so a damaged link stops the walk
    // before this block is given up.
    Free(*block);
    block = std::move(following);
  }
  Free(*block);
  return true;
}

// ---- open blobs ----

TBlobBuffer* TBlobFile::BlobForMarker(int32_t marker, const TFieldDef& field) const {
  // Widened before negating, because the lowest int32_t has no positive counterpart in 32 bits.
  const int64_t handle = -int64_t{marker};
  if (handle < 1 || handle > static_cast<int64_t>(kMaxOpenBlobs)) return nullptr;
  TBlobBuffer* blob = open_blobs_[handle - 1].get();
  // The field must match too, so a marker that ended up in another field does not find this blob.
  return blob != nullptr && blob->FieldNumber() == field.number ? blob : nullptr;
}

TBlobBuffer& TBlobFile::OpenBlob(uint8_t* record, const TFieldDef& field, uint32_t record_number,
                                 TBlobMode mode) {
  if (!field.IsBlob()) Fail(kErrBlobField);
  const int32_t value = FieldValue(record, field);
  // A negative value means that the blob is already open. The same buffer is returned and `mode`
  // is not applied to it.
  if (value < 0) {
    TBlobBuffer* open = BlobForMarker(value, field);
    if (open == nullptr) Fail(kErrBlobOffset);
    return *open;
  }
  auto slot = std::find(open_blobs_.begin(), open_blobs_.end(), nullptr);
  if (slot == open_blobs_.end()) Fail(kErrTooManyBlobs);
  auto blob = std::make_unique<TBlobBuffer>(*this, record_number, field.number, field.offset,
                                            static_cast<uint32_t>(value), mode);
  if (blob->FirstBlock() != 0) {
    // The chain is read before the slot and the record are changed, so a failing read leaves both
    // as they were.
    RepeatUntilComplete([&] { return TryReadChain(*blob); });
  }
  *slot = std::move(blob);
  // Handles start at 1 because 0 in the field means no value: slot 0 is stored as -1.
  const auto handle = static_cast<int32_t>(slot - open_blobs_.begin()) + 1;
  PutLE32(record + field.offset + 1, static_cast<uint32_t>(-handle));
  return **slot;
}

TBlobBuffer* TBlobFile::FindOpenBlob(const uint8_t* record, const TFieldDef& field) const {
  if (!field.IsBlob()) return nullptr;
  const int32_t value = FieldValue(record, field);
  return value < 0 ? BlobForMarker(value, field) : nullptr;
}

void TBlobFile::CloseBlob(uint8_t* record, const TFieldDef& field) {
  TBlobBuffer* blob = FindOpenBlob(record, field);
  if (blob == nullptr) Fail(kErrBlobHandle);
  // Puts the first block's offset back in place of the handle. Changes not yet written to a chain
  // are lost with the buffer.
  StoreOffset(record, field.offset, blob->FirstBlock());
  for (auto& open : open_blobs_) {
    if (open.get() == blob) open.reset();
  }
}

void TBlobFile::WriteOpenBlobs(uint8_t* record, uint32_t record_number) {
  std::optional<uint32_t> owner;
  for (const auto& blob : open_blobs_) {
    if (!blob) continue;
    // All open blobs must belong to one record. This is checked before the first chain is touched.
    if (owner && *owner != blob->Owner()) Fail(kErrBlobBuffers);
    owner = blob->Owner();
  }
  for (auto& blob : open_blobs_) {
    if (!blob) continue;
    // Set before the chain is written, since its blocks are marked with this owner and checked
    // against it.
    blob->SetOwner(record_number);
    if (!blob->Modified()) continue;
    if (blob->Size() > 0) {
      // TryWriteChain sets the first block and clears the modified flag itself, hence the
      // `continue`.
      RepeatUntilComplete([&] { return TryWriteChain(*blob); });
      continue;
    }
    if (blob->FirstBlock() != 0) {
      // The value was emptied: its whole chain goes to the free list and the field will hold
      // offset 0.
      RepeatUntilComplete([&] { return TryFreeChain(blob->FirstBlock(), record_number, 0); });
    }
    blob->SetFirstBlock(0);
    blob->SetModified(false);
  }
  // A loop of its own, so the record keeps its handles if writing some chain fails. The buffers
  // stay in their slots, but the record no longer leads to them.
  for (const auto& blob : open_blobs_) {
    if (blob) StoreOffset(record, blob->FieldOffset(), blob->FirstBlock());
  }
}

// Keeps what WriteOpenBlobs can change: owner, first block and modified flag. The bytes are not
// copied, as writing a chain leaves them alone.
void TBlobFile::SaveOpenBlobs(std::array<TOpenBlobState, kMaxOpenBlobs>& states) const {
  for (size_t i = 0; i < open_blobs_.size(); ++i) {
    const TBlobBuffer* blob = open_blobs_[i].get();
    states[i] = blob == nullptr ? TOpenBlobState{}
                                : TOpenBlobState{true, blob->Owner(), blob->FirstBlock(), blob->Modified()};
  }
}

void TBlobFile::RestoreOpenBlobs(const std::array<TOpenBlobState, kMaxOpenBlobs>& states) {
  for (size_t i = 0; i < open_blobs_.size(); ++i) {
    TBlobBuffer* blob = open_blobs_[i].get();
    // Slots empty now, or empty when the states were saved, are skipped; a closed blob is not
    // brought back.
    if (blob == nullptr || !states[i].open) continue;
    blob->SetOwner(states[i].owner);
    blob->SetFirstBlock(states[i].first_block);
    blob->SetModified(states[i].modified);
  }
}

// Records are not touched: a handle still standing in one finds no buffer afterwards, until its
// slot is used again.
void TBlobFile::ReleaseAllBlobs() {
  for (auto& blob : open_blobs_) blob.reset();
}

size_t TBlobFile::OpenBlobCount() const {
  return std::count_if(open_blobs_.begin(), open_blobs_.end(),
                       [](const auto& blob) { return blob != nullptr; });
}

}  // namespace kestrel::engine
