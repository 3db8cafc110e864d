// TBlobCheck: the memo chains of a table's live records and the free block
// chain of its blob file, walked over the file's bytes (blob_block.h gives a
// block's layout, blob_file.h the header's).
//
// A chain is sound when:
//   1. its first block is a block offset (512 + n * B, below the end of
//      blocks), has no previous block, names its record as owner and carries
//      a length above 0;
//   2. every next block is a block offset, owned by the same record, with
//      the block before as its previous block and no length of its own;
//   3. every block but the last holds D bytes, the last the rest, and the
//      last has no next block;
//   4. no block of it is reached twice, is in another chain or is free.
// The free chain is sound when each of its blocks is a block offset, is
// reached once and is in no chain. Every block below the end of blocks is in
// a chain or free; the file ends where the blocks end.
//
// Blocks are read through the blob file's handle, bypassing its cache: the
// caller holds read access (or the table exclusively) for the whole check.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/check/check_finding.h"

namespace kestrel::engine {

class TBlobFile;

// One memo value as its record names it.
struct TMemoRef {
  uint32_t record = 0;  // physical record number, the owner its blocks must name
  size_t field = 0;     // index into the table's field definitions
  uint32_t first = 0;   // offset of the first block as stored in the record
  std::string label;    // for findings, e.g. "record 4 (ID 7) Notes"
};

class TBlobCheck {
 public:
  // `file_name` is the blob file's name as findings show it.
  TBlobCheck(TBlobFile& blob, std::string file_name);

  // Walks one chain; call for every memo, then Finish once.
  void AddChain(const TMemoRef& memo);
  // The free chain, the blocks reached by nothing and the file size.
  void Finish();

  const std::vector<TCheckFinding>& Findings() const { return findings_; }
  size_t ChainCount() const { return chains_.size(); }
  // The memos whose chains fail a check, in the order they were added.
  std::vector<TMemoRef> BadChains() const;
  // The blocks of the sound chains.
  std::set<uint32_t> SoundChainBlocks() const;

 private:
  struct TChain {
    TMemoRef memo;
    std::vector<uint32_t> blocks;
    bool bad = false;
  };
  struct TBlockHeader {
    uint32_t previous = 0;
    uint32_t next = 0;
    uint16_t bytes_used = 0;
    uint32_t owner = 0;
    uint32_t total_length = 0;
  };

  bool IsBlockOffset(uint32_t offset) const;
  // False when the block lies (partly) past the end of the file.
  bool ReadHeader(uint32_t offset, TBlockHeader& header);
  // Returns false after marking the chain bad with the finding.
  bool Fail(size_t chain, const std::string& what);
  void Walk(size_t chain);
  void WalkFreeChain();

  TBlobFile& blob_;
  std::string file_name_;
  uint32_t block_size_;
  uint32_t data_size_;
  uint32_t end_of_blocks_;
  std::vector<TChain> chains_;
  std::map<uint32_t, size_t> owner_chain_;  // block -> index into chains_
  std::set<uint32_t> free_;
  std::vector<TCheckFinding> findings_;
};

}  // namespace kestrel::engine
