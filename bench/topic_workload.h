// The topic workload both stores of the engine benchmark run: records, the
// keys of each phase and the checksums that prove two stores answered alike.
//
// Record i (1..n): ID i; Parent 0 for the first, else a random earlier ID,
// so the tree grows as the editor grows it; Sequence null for one record in
// 20, else 0..999; Topic "Topic <i> ..." of 20 to 40 characters; Status 17
// for one record in 10, else 1 or 2; Content one of a pool of rich texts of
// 2,000 bytes packed into the content container at level 6, as the Tutor
// page stores them; Notes a short rich text; Example and Code null; Modified
// a day of the 2020s. Everything follows from the seed, so every run and
// both stores see the same records in the same order.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kestrel::bench {

using TBytes = std::vector<uint8_t>;

struct TTopicRecord {
  int32_t id = 0;
  int32_t parent = 0;
  std::string topic;
  int32_t status = 0;
  const TBytes* content = nullptr;
  std::optional<int32_t> sequence;
  std::string notes;
  int32_t modified = 0;  // days since 30 December 1899
};

// FNV-1a over 64-bit words: cheap enough to run inside a timed loop on both
// sides, and order-sensitive, so a walk in the wrong order shows.
class TChecksum {
 public:
  void Add(uint64_t value) { hash_ = (hash_ ^ value) * 0x100000001b3ull; }
  void AddNull() { Add(0x6e756c6cull); }
  void AddBytes(std::span<const uint8_t> bytes);
  // Size, first eight and last byte: enough to tell two memos of the pool
  // apart without hashing a kilobyte per lookup.
  void AddMemoSample(std::span<const uint8_t> bytes);
  void AddText(std::string_view text) {
    AddBytes({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
  }
  uint64_t Value() const { return hash_; }

 private:
  uint64_t hash_ = 0xcbf29ce484222325ull;
};

class TTopicWorkload {
 public:
  static constexpr int32_t kCountedStatus = 17;
  static constexpr int kContentSize = 2000;

  explicit TTopicWorkload(uint64_t seed);

  TTopicRecord Record(int32_t id) const;
  // A container from the part of the pool no inserted record uses.
  const TBytes& ReplacementContent(int32_t id) const;
  // Average size of the pool's containers.
  size_t ContentBytes() const;

  // `count` IDs drawn from 1..n with repeats (lookups, updates), or without
  // repeats (deletes); `salt` gives each phase its own sequence.
  std::vector<int32_t> RandomIds(int32_t n, int64_t count, uint64_t salt) const;
  std::vector<int32_t> DistinctIds(int32_t n, int64_t count, uint64_t salt) const;
  // How many of records 1..n carry kCountedStatus.
  uint32_t CountedStatusRecords(int32_t n) const;

 private:
  uint64_t Mix(uint64_t a, uint64_t b) const;

  uint64_t seed_;
  std::vector<TBytes> pool_;  // first half for inserts, second for replacements
};

}  // namespace kestrel::bench
