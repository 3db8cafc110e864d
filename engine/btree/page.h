// TPage: one 4096-byte page of an index's B+-tree, decoded into arrays.
//
//   OFFSET SIZE MEANING
//        0    1 kind: 0 root with children, 1 inner page with children, 2 leaf,
//               3 root that is also a leaf
//        1    2 number of entries; 0 in a free page
//        3    4 offset of the previous page on the same level; 0 for the first
//        7    4 offset of the next page on the same level; 0 for the last; in a
//               free page the next free page of the same index
//       11    2 bytes used by the entries of a compressed leaf; 0 in every other page
//       13 4083 entries, one after another in key order; the rest is 0
//
// Integers are little-endian; an offset is the page's byte offset in the file,
// 0 means no page. Entries of pages with children (kinds 0 and 1), never
// compressed:
//
//   key (key length) | child offset (4) | keys in the child's subtree (4)
//
// and the key of such an entry is the smallest key below it. Leaf entries, by
// the index's compression:
//
//   0  key (key length) | record number (4)
//   1  L (2) | key bytes L..end | record number (4)
//   2  T (2) | key bytes 0..key length - T | record number (4)
//   3  L (1) | T (1) | key bytes L..key length - T | record number (4)
//
// L counts the leading bytes equal to the previous key of the page (0 for the
// first entry); T counts trailing zero bytes left out. Keys that end in a
// 4-byte record id (non-unique secondary indexes) never lose those 4 bytes in
// compressions 2 and 3: T counts the zeros before them and the 4 bytes follow
// the shortened part. In compression 3 that holds only while at least 5 key
// bytes remain after the L leading bytes; with fewer, no trailing byte is left
// out. The writer takes the largest L and T the fields can hold (255 each in
// compression 3), so re-encoding a decoded page never makes it longer.
//
// A page with children holds at most 4083 div (key length + 10) entries, an
// uncompressed leaf 4083 div (key length + 6); a compressed leaf as many as
// fit in 4083 used bytes.
//
// A compressed leaf read from a file keeps the L and T it was read with until
// it is first changed, encoded or asked for its used bytes; only then are this
// writer's own counts taken (a lookup reads nothing but keys and values).
// Taking them starts from the counts read, which are this writer's own for
// nearly every entry, so it looks at a byte or two per entry.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/access/pinned_cache.h"
#include "engine/format/index_slot.h"
#include "engine/format/key_order.h"

namespace kestrel::engine {

inline constexpr size_t kPageHeaderSize = 13;
inline constexpr size_t kPageEntryArea = kIndexPageSize - kPageHeaderSize;  // 4083
inline constexpr size_t kPageKind = 0;
inline constexpr size_t kPageCount = 1;
inline constexpr size_t kPagePrev = 3;
inline constexpr size_t kPageNext = 7;
inline constexpr size_t kPageUsed = 11;
static_assert(kPageUsed + 2 == kPageHeaderSize);
static_assert(kPageEntryArea == 4083);

enum TPageKind : uint8_t {
  kRootWithChildren = 0,
  kInnerPage = 1,
  kLeafPage = 2,
  kRootLeaf = 3,
};

// The settings of one index that shape its pages.
struct TPageFormat {
  uint16_t key_length = 0;
  uint8_t compression = kCompressNone;
  bool record_id_suffix = false;  // keys end in the 4-byte record id

  size_t InnerCapacity() const { return kPageEntryArea / (key_length + 10u); }
  size_t LeafCapacity() const { return kPageEntryArea / (key_length + 6u); }
  bool Compressed() const { return compression != kCompressNone; }
};

class TPageCache;

class TPage : public TCacheSlot<TPage> {
 public:
  explicit TPage(const TPageFormat& format) : format_(format) {}
  TPage(const TPage&) = delete;
  TPage& operator=(const TPage&) = delete;

  const TPageFormat& Format() const { return format_; }
  uint32_t Offset() const { return offset_; }
  bool Vacant() const { return offset_ == 0; }
  bool Changed() const { return changed_; }
  void MarkChanged() { changed_ = true; }

  uint8_t Kind() const { return kind_; }
  // Makes a root of an inner page or the other way round (a leaf stays a
  // leaf while it has entries; Reset makes an empty page of any kind).
  void SetKind(uint8_t kind) {
    assert(count_ == 0 || KindHasChildren(kind) == HasChildren());
    kind_ = kind;
  }
  bool HasChildren() const { return KindHasChildren(kind_); }
  bool IsRoot() const { return kind_ == kRootWithChildren || kind_ == kRootLeaf; }
  bool IsCompressedLeaf() const { return !HasChildren() && format_.Compressed(); }
  size_t Count() const { return count_; }
  uint32_t Prev() const { return prev_; }
  uint32_t Next() const { return next_; }
  void SetPrev(uint32_t offset) { prev_ = offset; }
  void SetNext(uint32_t offset) { next_ = offset; }
  // The encoded size of the entries of a compressed leaf; 0 in other pages.
  size_t UsedBytes() const;

  // Whether the page holds more than it may: above its capacity in entries,
  // or above 4083 used bytes for a compressed leaf.
  bool Overflows() const;
  // Entries a page of this kind holds at most (pages with children and
  // uncompressed leaves).
  size_t Capacity() const { return HasChildren() ? format_.InnerCapacity() : format_.LeafCapacity(); }
  // Keys in the page's subtree: its entries in a leaf, the sum of the subtree
  // counts in a page with children.
  uint32_t KeyCount() const;

  const uint8_t* Key(size_t i) const { return keys_.data() + i * format_.key_length; }
  // The child offset (pages with children) or the record number (leaves).
  uint32_t Value(size_t i) const { return values_[i]; }
  uint32_t SubtreeCount(size_t i) const { return counts_[i]; }
  void SetValue(size_t i, uint32_t value) { values_[i] = value; }
  void SetSubtreeCount(size_t i, uint32_t count) { counts_[i] = count; }
  // Replaces the key of an entry of a page with children.
  void SetKey(size_t i, const uint8_t* key);
  // Leading and trailing counts the entry is written with (compressed leaves).
  uint16_t Leading(size_t i) const {
    TakeOwnCounts();
    return lead_[i];
  }
  uint16_t Trailing(size_t i) const {
    TakeOwnCounts();
    return trail_[i];
  }

  // Binary searches over the first `length` key bytes: the first entry not
  // below `key` and the first entry above it (Count() when there is none).
  size_t LowerBound(const uint8_t* key, const TKeyOrder& order, size_t length) const;
  size_t UpperBound(const uint8_t* key, const TKeyOrder& order, size_t length) const;

  void Insert(size_t i, const uint8_t* key, uint32_t value, uint32_t count);
  // Whether inserting `key` at `i` would make the page overflow.
  bool OverflowsAfterInsert(size_t i, const uint8_t* key) const;
  void Remove(size_t i);
  // Moves `n` entries starting at `from` to `to`, at position `at`.
  void MoveEntries(size_t from, size_t n, TPage& to, size_t at);

  // Makes this an empty page of `kind` without neighbours.
  void Reset(uint8_t kind);

  // Writes the page into `out` (kIndexPageSize bytes); the page must not
  // overflow.
  void Encode(uint8_t* out) const;
  // Reads a page from `in` (kIndexPageSize bytes); false when its counts do
  // not fit (kind above 3, too many entries, leading or trailing counts beyond
  // the key, entries past the used bytes, used bytes above 4083), which leaves
  // the page empty.
  bool Decode(const uint8_t* in);

 private:
  friend class TPageCache;

  struct TCounts {
    uint16_t lead = 0;
    uint16_t trail = 0;
  };

  static bool KindHasChildren(uint8_t kind) { return kind == kRootWithChildren || kind == kInnerPage; }
  void Reserve(size_t entries);
  // The L and T an entry of `key` after `prev` (null: the first) is written
  // with. `known` may save work: its L leading bytes must equal `prev`'s and,
  // when the L found is the same, its T bytes before the end of the shortened
  // part must be 0 (as the reader leaves a key); {0, 0} always holds.
  TCounts CountsOf(const uint8_t* prev, const uint8_t* key, TCounts known) const;
  size_t SizeOf(TCounts counts) const;
  // Chooses L and T of entry i from its key and the previous one, and keeps
  // the used bytes in step. The page's own counts must have been taken.
  void Recompress(size_t i);
  size_t EntrySize(size_t i) const;
  // Replaces the counts read from the file by this writer's own, so that the
  // used bytes describe what Encode writes. Every change of a leaf's entries
  // (Insert, Remove, MoveEntries) and every reader of lead_, trail_ or used_
  // calls it first; it does nothing the second time.
  void TakeOwnCounts() const;
  // Decode's entry loops: for pages with children and uncompressed leaves,
  // and for compressed leaves; false when the entries do not fit.
  bool DecodePlain(const uint8_t* in, size_t count);
  bool DecodeCompressed(const uint8_t* in, size_t count);
  // Encode's entries of a compressed leaf at `p`; returns where they end.
  uint8_t* EncodeCompressed(uint8_t* p) const;

  TPageFormat format_;
  uint8_t kind_ = kLeafPage;
  size_t count_ = 0;
  uint32_t prev_ = 0;
  uint32_t next_ = 0;

  // Entries as parallel arrays; their room grows and is kept when the page
  // object is reused, so steady work allocates nothing. Subtree counts are 0
  // in leaves; L and T mean something in compressed leaves only.
  size_t room_ = 0;
  std::vector<uint8_t> keys_;
  std::vector<uint32_t> values_;
  std::vector<uint32_t> counts_;
  // L, T and the used bytes follow from the keys alone; they are mutable so
  // that taking the page's own counts late (TakeOwnCounts) can happen in a
  // const reader.
  mutable std::vector<uint16_t> lead_;
  mutable std::vector<uint16_t> trail_;
  mutable size_t used_ = 0;
  mutable bool counts_read_ = false;  // still the counts read from the file

  // Owned by TPageCache.
  uint32_t offset_ = 0;
  bool changed_ = false;
};

}  // namespace kestrel::engine
