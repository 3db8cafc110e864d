/*
 * Keeps an index page as parallel arrays in memory and converts it to and from its fixed-size byte
 * image. Decode checks the bytes and fills the arrays, the searches and edits work on those arrays
 * by position, and Encode writes them back. On a compressed leaf the arrays also hold how many
 * leading and trailing key bytes each entry leaves out, and a running total of encoded bytes that
 * edits adjust entry by entry. Counts read from a page are kept until something depends on them;
 * TakeOwnCounts then replaces them, and has to run before the total is used or changed.
 */
#include "engine/btree/page.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "base/coding.h"

namespace kestrel::engine {

namespace {

constexpr size_t kEntryHeader = 2;  // L (2), T (2) or L (1) + T (1)
constexpr size_t kRecordNumberSize = 4;
constexpr size_t kRecordIdSize = 4;
constexpr size_t kMaxCount3 = 255;  // the one-byte counts of compression 3
// The shortest compressed entry: its header and record number, every key
// byte left out.
constexpr size_t kMinCompressedEntry = kEntryHeader + kRecordNumberSize;

// Entries are copied a few bytes at a time (a short key, a shared prefix, the
// bytes that differ, a run of zeros), where a library call for each costs more
// than the copy: up to 16 bytes are moved with two overlapping fixed-size
// moves instead. The two ranges never overlap.
inline void CopyShort(uint8_t* to, const uint8_t* from, size_t n) {
  // Below 17 bytes the head and tail moves cover the range by overlapping: for n = 11 they cover
  // bytes 0..7 and 3..10. For 1 to 3 bytes, the indexes 0, n / 2 and n - 1 reach every byte, some
  // of them twice when n is 1 or 2. Nothing is touched when n is 0.
  if (n > 16) {
    std::memcpy(to, from, n);
  } else if (n >= 8) {
    uint64_t head;
    uint64_t tail;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + n - 8, 8);
    std::memcpy(to, &head, 8);
    std::memcpy(to + n - 8, &tail, 8);
  } else if (n >= 4) {
    uint32_t head;
    uint32_t tail;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, from + n - 4, 4);
    std::memcpy(to, &head, 4);
    std::memcpy(to + n - 4, &tail, 4);
  } else if (n > 0) {
    const uint8_t first = from[0];
    const uint8_t middle = from[n / 2];
    const uint8_t last = from[n - 1];
    to[0] = first;
    to[n / 2] = middle;
    to[n - 1] = last;
  }
}

inline void ZeroShort(uint8_t* to, size_t n) {
  if (n > 16) {
    std::memset(to, 0, n);
  } else if (n >= 8) {
    std::memset(to, 0, 8);
    std::memset(to + n - 8, 0, 8);
  } else if (n >= 4) {
    std::memset(to, 0, 4);
    std::memset(to + n - 4, 0, 4);
  } else if (n > 0) {
    to[0] = 0;
    to[n / 2] = 0;
    to[n - 1] = 0;
  }
}

}  // namespace

size_t TPage::UsedBytes() const {
  if (!IsCompressedLeaf()) return 0;
  TakeOwnCounts();
  return used_;
}

// Insert and MoveEntries refuse nothing for lack of space, so a page may be over its limit between
// edits. The caller has to bring it back under before Encode, which asserts this.
bool TPage::Overflows() const {
  if (IsCompressedLeaf()) return UsedBytes() > kPageEntryArea;
  return count_ > Capacity();
}

// No child page is read here: the sum is right only while whoever changes a subtree also updates
// its count through SetSubtreeCount.
uint32_t TPage::KeyCount() const {
  if (!HasChildren()) return static_cast<uint32_t>(count_);
  uint32_t sum = 0;
  for (size_t i = 0; i < count_; ++i) sum += counts_[i];
  return sum;
}

void TPage::SetKey(size_t i, const uint8_t* key) {
  // Restricted to pages with children because replacing a leaf key would leave the counts of this
  // entry and the next, and the used bytes, out of step with the keys.
  assert(HasChildren() && i < count_);
  std::memcpy(keys_.data() + i * format_.key_length, key, format_.key_length);
}

size_t TPage::LowerBound(const uint8_t* key, const TKeyOrder& order, size_t length) const {
  size_t low = 0;
  size_t high = count_;
  // Entries before `low` are known to be below the key and entries from `high` on are known not to
  // be, so the loop ends with both at the answer. This needs the entries sorted by the same
  // `order`. For keys 3 5 5 8 and a search for 5 the result is 1.
  while (low < high) {
    const size_t mid = low + (high - low) / 2;
    if (order.ComparePrefix(Key(mid), key, length) < 0) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low;
}

size_t TPage::UpperBound(const uint8_t* key, const TKeyOrder& order, size_t length) const {
  size_t low = 0;
  size_t high = count_;
  while (low < high) {
    const size_t mid = low + (high - low) / 2;
    // Equal entries also move `low` forward, which is the one difference from LowerBound: for keys
    // 3 5 5 8 and a search for 5 the result is 3, so the two bounds enclose the run of equal keys.
    if (order.ComparePrefix(Key(mid), key, length) <= 0) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low;
}

// An empty page asked for 1 entry gets room for 16, and asking for the 17th gives 16 + 8 + 16 =
// 40. Growing may reallocate, so pointers obtained from Key before an insert must not be used
// after it.
void TPage::Reserve(size_t entries) {
  if (entries <= room_) return;
  // Grow by half again so a page filling up entry by entry reallocates rarely.
  room_ = std::max(entries, room_ + room_ / 2 + 16);
  keys_.resize(room_ * format_.key_length);
  values_.resize(room_);
  counts_.resize(room_);
  lead_.resize(room_);
  trail_.resize(room_);
}

size_t TPage::EntrySize(size_t i) const { return SizeOf({lead_[i], trail_[i]}); }

// Inline: TakeOwnCounts calls it for every entry of a page.
inline TPage::TCounts TPage::CountsOf(const uint8_t* prev, const uint8_t* key, TCounts known) const {
  const size_t length = format_.key_length;
  const uint8_t compression = format_.compression;
  const bool leading = compression == kCompressLeading || compression == kCompressBoth;
  const bool trailing = compression == kCompressTrailing || compression == kCompressBoth;
  size_t lead = 0;
  // The first entry of a page has no previous key and keeps all its leading bytes, so a page can
  // be decoded without its neighbours.
  if (prev != nullptr && leading) {
    const size_t most = compression == kCompressBoth ? std::min(length, kMaxCount3) : length;
    lead = std::min<size_t>(known.lead, most);
    while (lead < most && key[lead] == prev[lead]) ++lead;
  }
  if (!trailing) return {static_cast<uint16_t>(lead), 0};
  size_t end = length;
  // Example for compression 3 with 12-byte keys ending in a record id: the key is 41 42 43, five
  // zeros, then 00 00 00 07, and the previous key starts 41 42 44. The leading count is 2, `end`
  // is 8, and five zeros are counted back from there, so the entry takes 2 + 12 - 2 - 5 + 4 = 11
  // bytes. When fewer than 5 bytes remain, `end` equals the leading count and no zero can be
  // dropped.
  if (format_.record_id_suffix) end = length - lead >= kRecordIdSize + 1 ? length - kRecordIdSize : lead;
  // Zeros may be left out from `end` back to the leading bytes.
  const size_t most = std::min(compression == kCompressBoth ? kMaxCount3 : length, end - lead);
  // The known zeros sit just before `end` only when they were placed after
  // the same leading bytes.
  size_t trail = lead == known.lead ? std::min<size_t>(known.trail, most) : 0;
  while (trail < most && key[end - trail - 1] == 0) ++trail;
  return {static_cast<uint16_t>(lead), static_cast<uint16_t>(trail)};
}

size_t TPage::SizeOf(TCounts counts) const {
  return kEntryHeader + format_.key_length - counts.lead - counts.trail + kRecordNumberSize;
}

// The counts read serve as a starting point for CountsOf: decoding built each key from them, so
// those leading bytes do match and those zeros are there. The total is summed afresh because
// longer counts make entries shorter. This writes mutable members from const methods, so threads
// sharing a freshly decoded page need outside locking even to ask for its used bytes.
void TPage::TakeOwnCounts() const {
  if (!counts_read_) return;
  counts_read_ = false;
  size_t used = 0;
  for (size_t i = 0; i < count_; ++i) {
    const TCounts counts = CountsOf(i > 0 ? Key(i - 1) : nullptr, Key(i), {lead_[i], trail_[i]});
    lead_[i] = counts.lead;
    trail_[i] = counts.trail;
    used += SizeOf(counts);
  }
  used_ = used;
}

void TPage::Recompress(size_t i) {
  assert(!counts_read_);
  if (!IsCompressedLeaf() || i >= count_) return;
  const TCounts counts = CountsOf(i > 0 ? Key(i - 1) : nullptr, Key(i), {});
  // The old size has to be subtracted while lead_ and trail_ still hold the old counts, since
  // EntrySize reads them. An index past the last entry returned earlier, which lets callers pass
  // the position after an edit without checking that an entry is there.
  used_ -= EntrySize(i);
  lead_[i] = counts.lead;
  trail_[i] = counts.trail;
  used_ += EntrySize(i);
}

bool TPage::OverflowsAfterInsert(size_t i, const uint8_t* key) const {
  if (!IsCompressedLeaf()) return count_ + 1 > Capacity();
  TakeOwnCounts();
  const uint8_t* prev = i > 0 ? Key(i - 1) : nullptr;
  // Only two entries can change size: the new one, and the one now at `i`, whose previous key
  // becomes `key`. Both are sized without touching the page.
  size_t used = used_ + SizeOf(CountsOf(prev, key, {}));
  if (i < count_) used = used - EntrySize(i) + SizeOf(CountsOf(key, Key(i), {}));
  return used > kPageEntryArea;
}

// `key` must not point into this page's own arrays, because Reserve may reallocate them and the
// shift below moves their contents.
void TPage::Insert(size_t i, const uint8_t* key, uint32_t value, uint32_t count) {
  assert(i <= count_);
  TakeOwnCounts();
  Reserve(count_ + 1);
  const size_t length = format_.key_length;
  const size_t tail = count_ - i;
  // Keys of length 0 (a damaged header) have no bytes to move.
  if (length > 0) std::memmove(keys_.data() + (i + 1) * length, keys_.data() + i * length, tail * length);
  std::memmove(values_.data() + i + 1, values_.data() + i, tail * sizeof(uint32_t));
  std::memmove(counts_.data() + i + 1, counts_.data() + i, tail * sizeof(uint32_t));
  std::memmove(lead_.data() + i + 1, lead_.data() + i, tail * sizeof(uint16_t));
  std::memmove(trail_.data() + i + 1, trail_.data() + i, tail * sizeof(uint16_t));
  if (length > 0) std::memcpy(keys_.data() + i * length, key, length);
  values_[i] = value;
  counts_[i] = count;
  lead_[i] = 0;
  trail_[i] = 0;
  ++count_;
  if (IsCompressedLeaf()) {
    // With both counts still 0 the new entry is first added at its full size, so that Recompress
    // has a matching size to subtract. The entry after it is then redone because its previous key
    // is now the new one.
    used_ += EntrySize(i);
    Recompress(i);
    Recompress(i + 1);
  }
}

void TPage::Remove(size_t i) {
  assert(i < count_);
  TakeOwnCounts();
  // The size is taken off before the shift overwrites this entry's counts. The follower's size
  // stays in the total, and Recompress at the end corrects it for its new previous key.
  if (IsCompressedLeaf()) used_ -= EntrySize(i);
  const size_t length = format_.key_length;
  const size_t tail = count_ - i - 1;
  std::memmove(keys_.data() + i * length, keys_.data() + (i + 1) * length, tail * length);
  std::memmove(values_.data() + i, values_.data() + i + 1, tail * sizeof(uint32_t));
  std::memmove(counts_.data() + i, counts_.data() + i + 1, tail * sizeof(uint32_t));
  std::memmove(lead_.data() + i, lead_.data() + i + 1, tail * sizeof(uint16_t));
  std::memmove(trail_.data() + i, trail_.data() + i + 1, tail * sizeof(uint16_t));
  --count_;
  Recompress(i);
}

// Both pages must be of the same sort, leaf or not, and share one compression: this page's
// settings alone decide whether the byte totals of both are adjusted. The copy into `to` comes
// before the gap here is closed, which would overwrite the source.
void TPage::MoveEntries(size_t from, size_t n, TPage& to, size_t at) {
  assert(&to != this && from + n <= count_ && at <= to.count_ && n > 0);
  assert(to.format_.key_length == format_.key_length);
  TakeOwnCounts();
  to.TakeOwnCounts();
  const size_t length = format_.key_length;
  to.Reserve(to.count_ + n);
  const size_t to_tail = to.count_ - at;
  std::memmove(to.keys_.data() + (at + n) * length, to.keys_.data() + at * length, to_tail * length);
  std::memmove(to.values_.data() + at + n, to.values_.data() + at, to_tail * sizeof(uint32_t));
  std::memmove(to.counts_.data() + at + n, to.counts_.data() + at, to_tail * sizeof(uint32_t));
  std::memmove(to.lead_.data() + at + n, to.lead_.data() + at, to_tail * sizeof(uint16_t));
  std::memmove(to.trail_.data() + at + n, to.trail_.data() + at, to_tail * sizeof(uint16_t));
  std::memcpy(to.keys_.data() + at * length, keys_.data() + from * length, n * length);
  std::memcpy(to.values_.data() + at, values_.data() + from, n * sizeof(uint32_t));
  std::memcpy(to.counts_.data() + at, counts_.data() + from, n * sizeof(uint32_t));
  std::memcpy(to.lead_.data() + at, lead_.data() + from, n * sizeof(uint16_t));
  std::memcpy(to.trail_.data() + at, trail_.data() + from, n * sizeof(uint16_t));
  to.count_ += n;

  // Summed before the gap is closed, while the counts of the moved entries are still in place in
  // this page.
  size_t moved_bytes = 0;
  if (IsCompressedLeaf()) {
    for (size_t i = from; i < from + n; ++i) moved_bytes += EntrySize(i);
  }
  const size_t tail = count_ - from - n;
  std::memmove(keys_.data() + from * length, keys_.data() + (from + n) * length, tail * length);
  std::memmove(values_.data() + from, values_.data() + from + n, tail * sizeof(uint32_t));
  std::memmove(counts_.data() + from, counts_.data() + from + n, tail * sizeof(uint32_t));
  std::memmove(lead_.data() + from, lead_.data() + from + n, tail * sizeof(uint16_t));
  std::memmove(trail_.data() + from, trail_.data() + from + n, tail * sizeof(uint16_t));
  count_ -= n;

  if (IsCompressedLeaf()) {
    // Moved entries keep their counts except the first, whose previous key
    // changed; so does the entry after the gap on each side.
    used_ -= moved_bytes;
    Recompress(from);
    to.used_ += moved_bytes;
    to.Recompress(at);
    to.Recompress(at + n);
  }
}

// The arrays keep their size and old contents; a count of 0 is what makes the page empty.
void TPage::Reset(uint8_t kind) {
  kind_ = kind;
  count_ = 0;
  prev_ = 0;
  next_ = 0;
  used_ = 0;
  counts_read_ = false;
}

void TPage::Encode(uint8_t* out) const {
  assert(!Overflows());
  TakeOwnCounts();
  out[kPageKind] = kind_;
  base::PutLE16(out + kPageCount, static_cast<uint16_t>(count_));
  base::PutLE32(out + kPagePrev, prev_);
  base::PutLE32(out + kPageNext, next_);
  // UsedBytes gives 0 for everything but a compressed leaf, which is the value the header needs
  // there.
  base::PutLE16(out + kPageUsed, static_cast<uint16_t>(UsedBytes()));
  const size_t length = format_.key_length;
  uint8_t* p = out + kPageHeaderSize;
  if (HasChildren()) {
    for (size_t i = 0; i < count_; ++i, p += length + 8) {
      CopyShort(p, Key(i), length);
      base::PutLE32(p + length, values_[i]);
      base::PutLE32(p + length + 4, counts_[i]);
    }
  } else if (!format_.Compressed()) {
    for (size_t i = 0; i < count_; ++i, p += length + kRecordNumberSize) {
      CopyShort(p, Key(i), length);
      base::PutLE32(p + length, values_[i]);
    }
  } else {
    p = EncodeCompressed(p);
  }
  // Clears the rest of the page, so no earlier contents of the buffer reach the output.
  std::memset(p, 0, out + kIndexPageSize - p);
}

uint8_t* TPage::EncodeCompressed(uint8_t* p) const {
  [[maybe_unused]] const uint8_t* start = p;
  const size_t length = format_.key_length;
  const uint8_t compression = format_.compression;
  const bool record_id_suffix = compression >= kCompressTrailing && format_.record_id_suffix;
  // As in DecodeCompressed: locals, since the byte stores may alias members.
  const uint8_t* key = keys_.data();
  const uint32_t* values = values_.data();
  const uint16_t* leads = lead_.data();
  const uint16_t* trails = trail_.data();
  const size_t count = count_;
  for (size_t i = 0; i < count; ++i, key += length) {
    const size_t lead = leads[i];
    const size_t trail = trails[i];
    switch (compression) {
      case kCompressLeading:
        base::PutLE16(p, static_cast<uint16_t>(lead));
        break;
      case kCompressTrailing:
        base::PutLE16(p, static_cast<uint16_t>(trail));
        break;
      default:
        p[0] = static_cast<uint8_t>(lead);
        p[1] = static_cast<uint8_t>(trail);
        break;
    }
    p += kEntryHeader;
    // Must be the same test as in CountsOf and DecodeCompressed; if they differed, the record id
    // would be written or read at the wrong place.
    const bool suffix = record_id_suffix && length - lead >= kRecordIdSize + 1;
    if (suffix) {
      const size_t part = length - kRecordIdSize - trail - lead;
      CopyShort(p, key + lead, part);
      std::memcpy(p + part, key + length - kRecordIdSize, kRecordIdSize);
      p += part + kRecordIdSize;
    } else {
      const size_t part = length - trail - lead;
      CopyShort(p, key + lead, part);
      p += part;
    }
    base::PutLE32(p, values[i]);
    p += kRecordNumberSize;
  }
  // Checks the total that the edits have kept step by step against the bytes really written.
  assert(static_cast<size_t>(p - start) == used_);
  return p;
}

bool TPage::Decode(const uint8_t* in) {
  Reset(kLeafPage);
  const uint8_t kind = in[kPageKind];
  // A key length of 0 comes only from a damaged index header.
  if (kind > kRootLeaf || format_.key_length == 0) return false;
  // Set before the entries are read, because IsCompressedLeaf and Capacity depend on the kind.
  // count_ stays 0 until the entries are accepted, so a refused page exposes none of them.
  kind_ = kind;
  const size_t count = base::GetLE16(in + kPageCount);
  const bool fits = IsCompressedLeaf() ? DecodeCompressed(in, count) : DecodePlain(in, count);
  if (!fits) {
    Reset(kLeafPage);
    return false;
  }
  count_ = count;
  prev_ = base::GetLE32(in + kPagePrev);
  next_ = base::GetLE32(in + kPageNext);
  return true;
}

bool TPage::DecodePlain(const uint8_t* in, size_t count) {
  if (count > Capacity()) return false;
  Reserve(count);
  const size_t length = format_.key_length;
  const uint8_t* p = in + kPageHeaderSize;
  if (HasChildren()) {
    for (size_t i = 0; i < count; ++i, p += length + 8) {
      CopyShort(keys_.data() + i * length, p, length);
      values_[i] = base::GetLE32(p + length);
      counts_[i] = base::GetLE32(p + length + 4);
    }
    return true;
  }
  for (size_t i = 0; i < count; ++i, p += length + kRecordNumberSize) {
    CopyShort(keys_.data() + i * length, p, length);
    values_[i] = base::GetLE32(p + length);
  }
  // The arrays outlive a page's contents, so counts left by an earlier page with children have to
  // be cleared here.
  std::fill_n(counts_.begin(), count, 0u);
  return true;
}

bool TPage::DecodeCompressed(const uint8_t* in, size_t count) {
  const size_t used = base::GetLE16(in + kPageUsed);
  // Every entry takes at least kMinCompressedEntry bytes, so a larger count
  // would run past the used bytes anyway; refusing it first bounds the room
  // reserved.
  if (used > kPageEntryArea || count > used / kMinCompressedEntry) return false;
  Reserve(count);
  const size_t length = format_.key_length;
  const uint8_t compression = format_.compression;
  const bool record_id_suffix = compression >= kCompressTrailing && format_.record_id_suffix;
  // Byte stores may alias the vectors' own pointers; locals keep them out of
  // memory in the loop.
  uint8_t* key = keys_.data();
  uint32_t* values = values_.data();
  uint16_t* leads = lead_.data();
  uint16_t* trails = trail_.data();
  const uint8_t* p = in + kPageHeaderSize;
  const uint8_t* end = p + used;
  for (size_t i = 0; i < count; ++i, key += length) {
    if (end - p < static_cast<ptrdiff_t>(kEntryHeader)) return false;
    size_t lead = 0;
    size_t trail = 0;
    if (compression == kCompressLeading) {
      lead = base::GetLE16(p);
    } else if (compression == kCompressTrailing) {
      trail = base::GetLE16(p);
    } else {
      lead = p[0];
      trail = p[1];
    }
    p += kEntryHeader;
    // The first entry has no previous key to copy from, so a leading count there is refused. The
    // check against `length` also keeps the subtraction below from wrapping.
    if (lead > length || (i == 0 && lead != 0)) return false;
    const size_t remaining = length - lead;
    const bool suffix = record_id_suffix && remaining >= kRecordIdSize + 1;
    if (trail > remaining - (suffix ? kRecordIdSize : 0)) return false;
    const size_t stored = remaining - trail;
    if (static_cast<size_t>(end - p) < stored + kRecordNumberSize) return false;
    // The leading bytes come from the previous key as already restored in the array, so entries
    // can only be decoded in order.
    CopyShort(key, key - length, lead);
    if (suffix) {
      // With 12-byte keys, a leading count of 3 and a trailing count of 2, `stored` is 7 and
      // `part` is 3: bytes 0..2 come from the previous key, 3..5 from the entry, 6..7 are zeros
      // and 8..11 are the record id.
      const size_t part = stored - kRecordIdSize;
      CopyShort(key + lead, p, part);
      ZeroShort(key + lead + part, trail);
      std::memcpy(key + length - kRecordIdSize, p + part, kRecordIdSize);
    } else {
      CopyShort(key + lead, p, stored);
      ZeroShort(key + lead + stored, trail);
    }
    p += stored;
    values[i] = base::GetLE32(p);
    p += kRecordNumberSize;
    leads[i] = static_cast<uint16_t>(lead);
    trails[i] = static_cast<uint16_t>(trail);
  }
  // The entries must end exactly at the used bytes the header states; bytes left over mean the
  // count and the size disagree.
  if (p != end) return false;
  std::fill_n(counts_.begin(), count, 0u);
  // The counts read add up to the used bytes; this writer's own may be
  // shorter, and are taken when first needed.
  used_ = used;
  counts_read_ = true;
  return true;
}

}  // namespace kestrel::engine
