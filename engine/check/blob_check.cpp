/*
 * Follows the block chains of memos and the chain of free blocks through a blob file and collects
 * a finding where a walk does not add up. AddChain walks one memo and enters the blocks it accepts
 * in owner_chain_, the map that tells later walks that a block is taken. Finish then walks the
 * free chain against that map and counts the blocks reached by neither kind of walk. A later memo
 * or the free chain can still turn an earlier chain bad, so BadChains and SoundChainBlocks give
 * their final answer only after Finish.
 */
#include "engine/check/blob_check.h"

#include <utility>

#include "engine/blob/blob_file.h"
#include "engine/format/blob_block.h"

namespace kestrel::engine {

namespace {

std::string Block(uint32_t offset) { return "block " + std::to_string(offset); }

}  // namespace

TBlobCheck::TBlobCheck(TBlobFile& blob, std::string file_name)
    : blob_(blob),
      file_name_(std::move(file_name)),
      block_size_(blob.BlockSize()),
      data_size_(blob.DataSize()),
      end_of_blocks_(blob.EndOfBlocks()) {}

bool TBlobCheck::IsBlockOffset(uint32_t offset) const {
  // The lower bound comes first so that the subtraction cannot wrap around. With a 512-byte header
  // and 1024-byte blocks, 1536 passes (1024 % 1024 is 0) and 1600 fails (1088 % 1024 is 64).
  return offset >= kBlobHeaderSize && offset < end_of_blocks_ &&
         (offset - kBlobHeaderSize) % block_size_ == 0;
}

bool TBlobCheck::ReadHeader(uint32_t offset, TBlockHeader& header) {
  std::vector<uint8_t> stored(block_size_);
  // A short read shows a block cut off by the real end of the file. IsBlockOffset cannot see that,
  // as it judges by the end of blocks taken in the constructor.
  if (blob_.ReadAt(offset, stored.data(), stored.size(), true) != stored.size()) return false;
  TBlock block(data_size_);
  block.Decode(stored.data(), blob_.Encrypted());
  header = {block.previous_block, block.next_block, block.bytes_used, block.owner, block.total_length};
  return true;
}

bool TBlobCheck::Fail(size_t chain, const std::string& what) {
  chains_[chain].bad = true;
  findings_.push_back({file_name_, chains_[chain].memo.label, what});
  return false;
}

void TBlobCheck::AddChain(const TMemoRef& memo) {
  // Chains are known by their index from here on: a reference into chains_ could dangle after the
  // next push_back.
  chains_.push_back({memo, {}, false});
  Walk(chains_.size() - 1);
}

// The walk ends on circular links too: a round that does not return has entered a new block in
// owner_chain_, and meeting that block again stops it. Blocks behind a break are not entered, so
// Finish counts them as unreached unless something else reaches them.
void TBlobCheck::Walk(size_t chain) {
  const TMemoRef memo = chains_[chain].memo;
  const std::string owner = std::to_string(memo.record);
  uint32_t offset = memo.first;
  uint32_t previous = 0;
  uint64_t remaining = 0;
  for (bool first = true;; first = false) {
    if (offset == 0) {
      Fail(chain, first ? "marked present but names no block"
                        : "chain ends " + std::to_string(remaining) + " bytes short of its length");
      return;
    }
    if (!IsBlockOffset(offset)) {
      Fail(chain, "names " + Block(offset) + ", which is no block of the file");
      return;
    }
    TBlockHeader header;
    if (!ReadHeader(offset, header)) {
      Fail(chain, Block(offset) + " lies past the end of the file");
      return;
    }
    // A block owned by another record is that record's: only this chain is
    // wrong. Two chains of one owner sharing a block are both wrong.
    if (header.owner != memo.record) {
      Fail(chain, Block(offset) + " is owned by record " + std::to_string(header.owner) + ", not " + owner);
      return;
    }
    if (auto other = owner_chain_.find(offset); other != owner_chain_.end()) {
      if (other->second == chain) {
        Fail(chain, Block(offset) + " reached twice");
      } else {
        Fail(chain, Block(offset) + " is also in " + chains_[other->second].memo.label);
        Fail(other->second, Block(offset) + " is also in " + memo.label);
      }
      return;
    }
    // Entered before its links and lengths are checked, so that a block with a wrong field still
    // counts as reached in Finish.
    owner_chain_[offset] = chain;
    chains_[chain].blocks.push_back(offset);
    if (header.previous != previous) {
      Fail(chain, Block(offset) + " names " + std::to_string(header.previous) +
                      " as its previous block, not " + std::to_string(previous));
      return;
    }
    if (first) {
      if (header.total_length == 0) {
        Fail(chain, "first " + Block(offset) + " gives the length 0");
        return;
      }
      remaining = header.total_length;
    } else if (header.total_length != 0) {
      Fail(chain, Block(offset) + " in the middle of the chain carries a length");
      return;
    }
    // With 1000 data bytes a block and a total length of 2500, the blocks must hold 1000, 1000 and
    // 500 bytes while remaining goes 2500, 1500, 500, 0.
    const uint64_t expected = remaining < data_size_ ? remaining : data_size_;
    if (header.bytes_used != expected) {
      Fail(chain, Block(offset) + " holds " + std::to_string(header.bytes_used) + " bytes, not " +
                      std::to_string(expected));
      return;
    }
    remaining -= expected;
    if (remaining == 0) {
      if (header.next != 0) Fail(chain, "chain goes on past its length at " + Block(offset));
      return;
    }
    previous = offset;
    offset = header.next;
  }
}

void TBlobCheck::WalkFreeChain() {
  for (uint32_t offset = blob_.FirstFreeBlock(); offset != 0;) {
    const std::string where = "free chain";
    if (!IsBlockOffset(offset)) {
      findings_.push_back({file_name_, where, "names " + Block(offset) + ", which is no block of the file"});
      return;
    }
    if (!free_.insert(offset).second) {
      findings_.push_back({file_name_, where, "returns to " + Block(offset)});
      return;
    }
    if (auto used = owner_chain_.find(offset); used != owner_chain_.end()) {
      findings_.push_back(
          {file_name_, where, Block(offset) + " is in use by " + chains_[used->second].memo.label});
      // The memo's chain turns bad as well, even if its own walk found nothing, which keeps its
      // blocks out of SoundChainBlocks.
      Fail(used->second, Block(offset) + " is on the free chain");
      return;
    }
    TBlockHeader header;
    if (!ReadHeader(offset, header)) {
      findings_.push_back({file_name_, where, Block(offset) + " lies past the end of the file"});
      return;
    }
    offset = header.next;
  }
}

void TBlobCheck::Finish() {
  WalkFreeChain();
  // Blocks ending at 3584, with a 512-byte header and 1024-byte blocks, give 3072 / 1024 = 3
  // blocks, at 512, 1536 and 2560.
  const uint32_t blocks = (end_of_blocks_ - kBlobHeaderSize) / block_size_;
  uint32_t unreached = 0;
  uint32_t first_unreached = 0;
  for (uint32_t i = 0; i < blocks; ++i) {
    const uint32_t offset = kBlobHeaderSize + i * block_size_;
    if (owner_chain_.contains(offset) || free_.contains(offset)) continue;
    if (unreached++ == 0) first_unreached = offset;
  }
  if (unreached > 0) {
    findings_.push_back({file_name_, "blocks",
                         std::to_string(unreached) + (unreached == 1 ? " block is" : " blocks are") +
                             " in no memo and not free (the first is " + Block(first_unreached) + ")"});
  }
  const int64_t size = blob_.Size();
  if (size != end_of_blocks_) {
    findings_.push_back({file_name_, "header",
                         "the file is " + std::to_string(size) + " bytes, its blocks end at " +
                             std::to_string(end_of_blocks_)});
  }
}

std::vector<TMemoRef> TBlobCheck::BadChains() const {
  std::vector<TMemoRef> bad;
  for (const TChain& chain : chains_) {
    if (chain.bad) bad.push_back(chain.memo);
  }
  return bad;
}

std::set<uint32_t> TBlobCheck::SoundChainBlocks() const {
  std::set<uint32_t> blocks;
  for (const TChain& chain : chains_) {
    if (!chain.bad) blocks.insert(chain.blocks.begin(), chain.blocks.end());
  }
  return blocks;
}

}  // namespace kestrel::engine
