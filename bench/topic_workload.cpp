/*
 * Builds the benchmark's records by computation rather than storage. The constructor packs two
 * halves of 64 containers into pool_, and Record takes its content from the first half while
 * ReplacementContent takes it from the second. The values of a record are drawn from Mix, which
 * hashes the seed, the ID and a small tag, so records can be asked for in any order. A record only
 * points into pool_ and must not outlive its workload.
 */
#include "bench/topic_workload.h"

#include <algorithm>
#include <memory>
#include <numeric>
#include <random>

#include "base/memory_stream.h"
#include "content/testing/rtf_sample.h"
#include "content/zipper.h"

namespace kestrel::bench {

namespace {

constexpr size_t kPoolHalf = 64;

uint64_t SplitMix(uint64_t x) {
  x += 0x9e3779b97f4a7c15ull;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

TBytes PackedRtf(uint32_t seed) {
  const TBytes text = testing::RtfSample(TTopicWorkload::kContentSize, seed);
  base::TMemoryStream source(text);
  content::TZipper zipper;
  zipper.UseArchiveStream(std::make_unique<base::TMemoryStream>());
  zipper.SetPackLevel(6);
  zipper.PackMember(source, "Test.ddd");
  const auto bytes = zipper.ArchiveStream()->Bytes();
  // The zipper was handed the archive stream, so the bytes are copied out before CloseArchive.
  TBytes packed(bytes.begin(), bytes.end());
  zipper.CloseArchive();
  return packed;
}

}  // namespace

void TChecksum::AddBytes(std::span<const uint8_t> bytes) {
  // Hashing the size first keeps "ab","c" from giving the same checksum as "a","bc".
  Add(bytes.size());
  for (const uint8_t b : bytes) hash_ = (hash_ ^ b) * 0x100000001b3ull;
}

void TChecksum::AddMemoSample(std::span<const uint8_t> bytes) {
  Add(bytes.size());
  uint64_t head = 0;
  // A memo shorter than eight bytes fills only the low end: 01 02 gives 0x0102, and an empty one
  // gives 0.
  for (size_t i = 0; i < std::min<size_t>(8, bytes.size()); ++i) head = head << 8 | bytes[i];
  Add(head);
  Add(bytes.empty() ? 0 : bytes.back());
}

TTopicWorkload::TTopicWorkload(uint64_t seed) : seed_(seed) {
  for (size_t i = 0; i < 2 * kPoolHalf; ++i)
    pool_.push_back(PackedRtf(static_cast<uint32_t>(seed * 1000 + i)));
}

// The tag b must stay below 31, or a * 31 + b of one ID could equal that of the next. Tag 1 is a
// record's fields, 2 its parent, 3 its replacement.
uint64_t TTopicWorkload::Mix(uint64_t a, uint64_t b) const { return SplitMix(seed_ ^ SplitMix(a * 31 + b)); }

TTopicRecord TTopicWorkload::Record(int32_t id) const {
  const uint64_t h = Mix(static_cast<uint64_t>(id), 1);
  TTopicRecord r;
  r.id = id;
  // ID 1 is split off because id - 1 would make the modulus zero. For ID 5 the remainder is 0..3,
  // so the parent is 1..4, which is already inserted when IDs go in ascending order.
  r.parent = id == 1 ? 0 : 1 + static_cast<int32_t>(Mix(id, 2) % static_cast<uint64_t>(id - 1));
  r.topic = "Topic " + std::to_string(id) + " " + std::string(8 + h % 16, static_cast<char>('a' + h % 26));
  const uint64_t status = (h >> 8) % 10;
  // Of the ten values, 0 gives 17, 1 to 5 give 1, and 6 to 9 give 2.
  r.status = status == 0 ? kCountedStatus : status < 6 ? 1 : 2;
  r.content = &pool_[(h >> 16) % kPoolHalf];
  if ((h >> 24) % 20 != 0) r.sequence = static_cast<int32_t>((h >> 32) % 1000);
  r.notes = "{\\rtf1\\ansi\\deff0 Notes on topic " + std::to_string(id) + ".\\par}";
  r.modified = 43831 + static_cast<int32_t>((h >> 40) % 3650);
  return r;
}

const TBytes& TTopicWorkload::ReplacementContent(int32_t id) const {
  return pool_[kPoolHalf + Mix(static_cast<uint64_t>(id), 3) % kPoolHalf];
}

size_t TTopicWorkload::ContentBytes() const {
  size_t total = 0;
  for (const TBytes& packed : pool_) total += packed.size();
  return total / pool_.size();
}

std::vector<int32_t> TTopicWorkload::RandomIds(int32_t n, int64_t count, uint64_t salt) const {
  std::mt19937_64 random(seed_ ^ SplitMix(salt));
  // n must be at least 1. The standard leaves the distribution's algorithm to the library, so
  // another standard library may draw other IDs from the same seed.
  std::uniform_int_distribution<int32_t> pick(1, n);
  std::vector<int32_t> ids(static_cast<size_t>(count));
  for (int32_t& id : ids) id = pick(random);
  return ids;
}

std::vector<int32_t> TTopicWorkload::DistinctIds(int32_t n, int64_t count, uint64_t salt) const {
  std::mt19937_64 random(seed_ ^ SplitMix(salt));
  std::vector<int32_t> ids(static_cast<size_t>(n));
  std::iota(ids.begin(), ids.end(), 1);
  std::shuffle(ids.begin(), ids.end(), random);
  // A count above n gives all n IDs, since no more distinct ones exist.
  ids.resize(static_cast<size_t>(std::min<int64_t>(count, n)));
  return ids;
}

uint32_t TTopicWorkload::CountedStatusRecords(int32_t n) const {
  uint32_t count = 0;
  // Goes through Record itself, so the expected count follows any change to the status rule.
  for (int32_t id = 1; id <= n; ++id) count += Record(id).status == kCountedStatus;
  return count;
}

}  // namespace kestrel::bench
