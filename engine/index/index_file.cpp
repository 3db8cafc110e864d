/*
 * Manages the index file of a table: its header with the index definitions, the selected index,
 * and the reading and writing of pages. Header changes are made in memory and marked; WriteHeader
 * later stores them and raises the change counter. Key builders and comparators are derived from
 * the header, the table's fields and the collation, and must be rebuilt whenever one of these
 * changes. Definition changes go through a check, then the freeing of old pages, then the stored
 * slot, then the rebuild. On an encrypted table, header and pages are scrambled on their way to
 * the file and back.
 */
#include "engine/index/index_file.h"

#include <algorithm>
#include <cassert>
#include <numeric>

#include "base/coding.h"
#include "base/text.h"
#include "engine/access/file_session.h"
#include "engine/access/rollback_journal.h"
#include "engine/access/table_file_name.h"
#include "engine/errors/error_codes.h"
#include "engine/format/index_definition.h"
#include "engine/format/scrambler.h"

namespace kestrel::engine {

// The hooks capture `this`, so they are valid only as long as this object stays in place.
TIndexFile::TIndexFile(TFileSession& session) : TFileHandler(session) {
  std::iota(collation_.begin(), collation_.end(), 0);
  hooks_.drop_cached_pages = [this] { trees_.DropAll(); };
  hooks_.free_all_pages = [this](int slot) { trees_.Tree(slot).FreeAllPages(); };
  hooks_.slots_moved_down = [this](int) { trees_.Rebuild(); };
}

std::string TIndexFile::NameRule(const std::string& name) const {
  return TableFileName(name, kIndexExtension);
}

// Keeps the pointer to the fields, which must therefore outlive its use here, but copies the
// collation. Without a collation plain byte order applies.
void TIndexFile::SetTable(const std::vector<TFieldDef>* fields, uint16_t language_id,
                          const std::array<uint8_t, 256>* collation) {
  fields_ = fields;
  language_id_ = language_id;
  if (collation != nullptr) {
    collation_ = *collation;
  } else {
    std::iota(collation_.begin(), collation_.end(), 0);
  }
  // An open file already has slots whose layouts were computed from the previous fields or
  // collation.
  if (IsOpen()) RebuildKeyLayouts();
}

const std::vector<TFieldDef>& TIndexFile::Fields() const {
  static const std::vector<TFieldDef> kNone;
  return fields_ != nullptr ? *fields_ : kNone;
}

// If writing the first header fails, the file is closed again, so that no half-created file stays
// open.
void TIndexFile::CreateFile() {
  Create();
  try {
    header_ = TIndexHeader::New();
    header_changed_ = true;
    WriteHeader(true);
    RebuildKeyLayouts();
    selected_ = kNoIndex;
  } catch (...) {
    Close();
    throw;
  }
}

void TIndexFile::OpenFile() {
  Open();
  try {
    ReloadHeader();
    // Cleared first so that nothing is selected if SelectIndex raises. Without a primary index the
    // selection ends as kNoIndex.
    selected_ = kNoIndex;
    SelectIndex(kPrimarySlot);
  } catch (...) {
    Close();
    throw;
  }
}

// Clears the changed flag without calling WriteHeader, so header changes that should last must be
// written before.
void TIndexFile::CloseFile() {
  DropCachedPages();
  trees_.Close();
  if (IsOpen()) Close();
  header_changed_ = false;
  selected_ = kNoIndex;
}

// Reads only the counter and leaves header_ as it is, so a caller can learn of a change without
// decoding the whole header.
uint32_t TIndexFile::ReadUpdateCounter() {
  uint8_t bytes[4];
  if (ReadHead(kIndexHeaderCounter, bytes, sizeof bytes) != sizeof bytes) Fail(kErrHeaderAccess);
  if (encrypted_) Scramble(bytes, sizeof bytes, kDataSeeds);
  return base::GetLE32(bytes);
}

void TIndexFile::ReloadHeader() {
  std::array<uint8_t, kIndexHeaderSize> bytes;
  if (ReadAt(0, bytes.data(), bytes.size(), true) != bytes.size()) Fail(kErrHeaderAccess);
  if (encrypted_) Scramble(bytes.data(), bytes.size(), kDataSeeds);
  DecodeHeader(bytes.data());
}

// Takes over writes already committed to the file: the header is decoded from the given head bytes
// and the written page ranges are dropped from the cache. False means that the head was too short
// or that some range could not be forgotten.
bool TIndexFile::FollowWrites(const TCommittedWrites& writes) {
  if (writes.ranges.empty()) return true;
  if (writes.head.size() < kIndexHeaderSize) return false;
  std::array<uint8_t, kIndexHeaderSize> bytes;
  std::copy_n(writes.head.begin(), kIndexHeaderSize, bytes.begin());
  if (encrypted_) Scramble(bytes.data(), bytes.size(), kDataSeeds);
  DecodeHeader(bytes.data());
  bool all = true;
  // ForgetPages stands before &&, so the remaining ranges are still processed after one has
  // failed.
  for (const auto& [offset, length] : writes.ranges) all = trees_.ForgetPages(offset, length) && all;
  return all;
}

void TIndexFile::DecodeHeader(const uint8_t* bytes) {
  // The version first: a file of another version may be laid out differently.
  if (bytes[kIndexHeaderVersion] != kIndexFormatVersion) Fail(kErrVersion);
  // Decoding into a local keeps the present header_ intact when the bytes turn out to be damaged.
  TIndexHeader decoded;
  if (!decoded.Decode(bytes)) Fail(kErrHeaderCorrupt);
  header_ = std::move(decoded);
  header_changed_ = false;
  RebuildKeyLayouts();
  // The new header may have fewer secondaries: with 3 selected and only 2 left, the selection
  // falls back to the primary, and to no index when there is none.
  if (selected_ > header_.secondary_count && selected_ != kSysDeletedSlot) selected_ = kPrimarySlot;
  if (selected_ == kPrimarySlot && header_.no_primary) selected_ = kNoIndex;
}

void TIndexFile::RebuildKeyLayouts() {
  const bool laid_out = fields_ != nullptr;
  for (int i = 0; i < kIndexSlotCount; ++i) {
    // Every slot is reset first, so one that is unused or has no key length keeps an empty builder
    // and comparator, not those of an earlier definition.
    builders_[i] = TKeyBuilder();
    comparators_[i] = TLocaleKeyComparator();
    const TIndexSlot& slot = header_.slots[i];
    const bool in_use = i == kPrimarySlot || i <= header_.secondary_count;
    if (!laid_out || !in_use || slot.key_length == 0) continue;
    TKeyLayout layout;
    const TKeyLayoutResult result = MakeKeyLayout(slot, i, *fields_, Locale(), &layout);
    // Slots are read from the file: one that does not fit the table's fields is damage.
    if (result.code != 0 || layout.key_length != slot.key_length) Fail(kErrHeaderCorrupt);
    builders_[i] = TKeyBuilder(layout, collation_);
    comparators_[i] = TLocaleKeyComparator(layout, collation_);
  }
}

void TIndexFile::DropCachedPages() {
  if (hooks_.drop_cached_pages) hooks_.drop_cached_pages();
}

// With `force` the header is written, and its counter raised, even when nothing else changed. The
// changed flag is cleared only after the write, so a failed write leaves it set.
void TIndexFile::WriteHeader(bool force) {
  if (!header_changed_ && !force) return;
  ++header_.change_counter;
  std::array<uint8_t, kIndexHeaderSize> bytes;
  header_.Encode(bytes.data(), header_changed_);
  if (encrypted_) Scramble(bytes.data(), bytes.size(), kDataSeeds);
  WriteAt(0, bytes.data(), bytes.size());
  header_changed_ = false;
}

void TIndexFile::IncrementRecordCount() {
  ++header_.record_count;
  MarkHeaderChanged();
}

void TIndexFile::DecrementRecordCount() {
  // Removing a record from an empty count means that header and contents disagree, and the count
  // must not go below zero.
  if (header_.record_count == 0) Fail(kErrHeaderCorrupt);
  --header_.record_count;
  MarkHeaderChanged();
}

void TIndexFile::SelectIndex(int number) {
  const bool valid = number == kNoIndex || number == kPrimarySlot || number == kSysDeletedSlot ||
                     (number >= 1 && number <= header_.secondary_count);
  if (!valid) RaiseWith(kErrIndexName, std::to_string(number), "");
  // Choosing the primary of a table without one is no error; it selects no index.
  selected_ = number == kPrimarySlot && header_.no_primary ? kNoIndex : number;
}

void TIndexFile::SelectIndexByName(const std::string& name) {
  if (!name.empty()) {
    for (int i = 1; i <= header_.secondary_count; ++i) {
      if (base::EqualsIgnoringCase(header_.slots[i].name, name)) {
        selected_ = i;
        return;
      }
    }
  }
  // An unknown name still leaves the primary selected before the error is raised. An empty name
  // simply means the primary.
  SelectIndex(kPrimarySlot);
  if (!name.empty()) RaiseWith(kErrIndexName, name, "");
}

std::string TIndexFile::IndexName(int slot) const {
  if (slot < 0 || slot >= kIndexSlotCount) return "";
  return IndexDisplayName(slot, header_.slots[slot].name);
}

void TIndexFile::BuildKey(int slot, const uint8_t* record, uint8_t* key) const {
  if (slot == kSysDeletedSlot) {
    TKeyBuilder::BuildSysDeletedKey(record, key);
  } else {
    builders_[slot].Build(record, key);
  }
}

// Only locale tables with a laid-out slot get the comparator; otherwise the order works without
// one. The pointer leads into comparators_, whose entries RebuildKeyLayouts overwrites in place.
TKeyOrder TIndexFile::KeyOrder(int slot) const {
  const TIndexSlot& s = header_.slots[slot];
  const bool parts = Locale() && slot != kSysDeletedSlot && builders_[slot].KeyLength() != 0;
  return TKeyOrder(s.key_length, s.descending, parts ? &comparators_[slot] : nullptr);
}

void TIndexFile::RequireDefinitionChange() const {
  if (!IsOpen() || !Exclusive()) Fail(kErrNeedsExclusive);
  if (ReadOnly()) Fail(kErrAccessDenied);
}

void TIndexFile::RaiseWith(int code, const std::string& index, const std::string& field) const {
  TErrorContext context;
  context.file = FileName();
  context.index = index;
  context.field = field;
  Session().Raise(code, context);
}

// A root of 0 means the slot has no pages. The hook must leave the root at 0, as the second assert
// checks.
void TIndexFile::FreeAllPages(int slot) {
  if (header_.slots[slot].root == 0) return;
  assert(hooks_.free_all_pages && "a slot with pages needs the trees connected");
  hooks_.free_all_pages(slot);
  assert(header_.slots[slot].root == 0);
}

int TIndexFile::AddPrimaryDefinition(const TIndexSlot& def) {
  RequireDefinitionChange();
  const TDefinitionResult result = CheckPrimaryDefinition(header_, def, Fields(), true);
  // Raised before anything is stored, so a rejected definition leaves the header unchanged.
  if (result.code != 0) RaiseWith(result.code, result.index, result.field);
  StoreDefinition(header_, kPrimarySlot, def, result.key_length);
  MarkHeaderChanged();
  RebuildKeyLayouts();
  return kPrimarySlot;
}

int TIndexFile::AddSecondaryDefinition(const TIndexSlot& def) {
  RequireDefinitionChange();
  // Secondaries occupy slots 1 to secondary_count without gaps, so the next one goes right after
  // the last.
  const int slot = header_.secondary_count + 1;
  const TDefinitionResult result = CheckSecondaryDefinition(header_, slot, def, Fields(), true);
  if (result.code != 0) RaiseWith(result.code, result.index, result.field);
  StoreDefinition(header_, slot, def, result.key_length);
  MarkHeaderChanged();
  RebuildKeyLayouts();
  return slot;
}

void TIndexFile::ChangeDefinition(int slot, const TIndexSlot& def) {
  RequireDefinitionChange();
  if (slot != kPrimarySlot && (slot < 1 || slot > header_.secondary_count)) {
    RaiseWith(kErrIndexName, std::to_string(slot), "");
  }
  const TDefinitionResult result = slot == kPrimarySlot
                                       ? CheckPrimaryDefinition(header_, def, Fields(), false)
                                       : CheckSecondaryDefinition(header_, slot, def, Fields(), false);
  if (result.code != 0) RaiseWith(result.code, result.index, result.field);
  // The key length comes from the check, not from the caller's definition, so it is filled in
  // before the layouts are compared.
  TIndexSlot stored = def;
  stored.key_length = result.key_length;
  // Existing pages are kept when the key layout stays the same. Otherwise they are freed before
  // the new definition is stored, while the slot still describes them.
  if (!SameKeyLayout(stored, header_.slots[slot])) FreeAllPages(slot);
  StoreDefinition(header_, slot, def, result.key_length);
  if (slot == kPrimarySlot && header_.no_primary && selected_ == kPrimarySlot) selected_ = kNoIndex;
  MarkHeaderChanged();
  RebuildKeyLayouts();
  // The slot may key, compress or order differently now.
  trees_.Rebuild();
}

void TIndexFile::RemoveDefinition(int slot) {
  RequireDefinitionChange();
  if (slot == kPrimarySlot) {
    FreeAllPages(kPrimarySlot);
    RemovePrimarySlot(header_);
    if (selected_ == kPrimarySlot) selected_ = kNoIndex;
  } else if (slot >= 1 && slot <= header_.secondary_count) {
    // Pages are freed while the slot still has its number; afterwards the later secondaries move
    // down by one.
    FreeAllPages(slot);
    RemoveSecondarySlot(header_, slot);
    if (hooks_.slots_moved_down) hooks_.slots_moved_down(slot);
    if (selected_ == slot) {
      selected_ = header_.no_primary ? kNoIndex : kPrimarySlot;
    } else if (selected_ > slot && selected_ != kSysDeletedSlot) {
      // Follows the selected index to its new slot: with 3 selected, removing 1 makes it 2. The
      // "Sys Deleted" slot does not move.
      --selected_;
    }
  } else {
    RaiseWith(kErrIndexName, std::to_string(slot), "");
  }
  MarkHeaderChanged();
  RebuildKeyLayouts();
  trees_.Rebuild();
}

void TIndexFile::Empty() {
  if (!IsOpen() || !Exclusive()) Fail(kErrNeedsExclusive);
  // Cached pages go first, since they describe parts of the file that are about to disappear.
  DropCachedPages();
  Seek(kIndexHeaderSize, TSeekOrigin::Beginning);
  // The write of zero bytes at the end of the header cuts the file off there. The definitions
  // stay; only roots, free lists, record count and end offset are reset.
  Write(nullptr, 0);
  // Every slot, not only the defined ones: a free list kept past the last
  // secondary would point into the cut-off part of the file.
  for (TIndexSlot& slot : header_.slots) {
    slot.root = 0;
    slot.free_head = 0;
  }
  header_.record_count = 0;
  header_.end_offset = kIndexHeaderSize;
  MarkHeaderChanged();
}

// Without a change check installed, nothing is reported as changed.
bool TIndexFile::BeforePageRead() { return change_check_ ? change_check_() : false; }

void TIndexFile::CheckPageRun(uint32_t offset, size_t count) const {
  // Computed in 64 bits, because an offset close to 4 GB plus the run's length would wrap in 32
  // bits and pass the test against the end offset.
  const uint64_t end = uint64_t{offset} + uint64_t{count} * kIndexPageSize;
  if (count == 0 || offset < kIndexHeaderSize || offset % kIndexPageSize != 0 || end > header_.end_offset) {
    Fail(kErrIndexBuffers, selected_);
  }
}

void TIndexFile::ReadPages(uint32_t offset, uint8_t* pages, size_t count) {
  CheckPageRun(offset, count);
  const size_t bytes = count * kIndexPageSize;
  // A file shorter than its end offset says lost its tail.
  if (ReadAt(offset, pages, bytes, true) != bytes) Fail(kErrIndexBuffers, selected_);
  if (!encrypted_) return;
  // Each page is a scramble run of its own, so pages written together can be read back singly, and
  // the other way round.
  for (size_t i = 0; i < count; ++i) Scramble(pages + i * kIndexPageSize, kIndexPageSize, kDataSeeds);
}

void TIndexFile::WritePages(uint32_t offset, const uint8_t* pages, size_t count) {
  CheckPageRun(offset, count);
  const size_t bytes = count * kIndexPageSize;
  if (!encrypted_) {
    WriteAt(offset, pages, bytes);
    return;
  }
  // The pages are scrambled in a copy, because the caller's bytes must stay readable. The buffer
  // only grows and is reused by later writes.
  if (scratch_.size() < bytes) scratch_.resize(bytes);
  std::copy(pages, pages + bytes, scratch_.begin());
  for (size_t i = 0; i < count; ++i)
    Scramble(scratch_.data() + i * kIndexPageSize, kIndexPageSize, kDataSeeds);
  WriteAt(offset, scratch_.data(), bytes);
}

// Only moves the end offset in memory. This must happen before the page is written, since
// CheckPageRun refuses pages beyond that offset. The limit is tested before adding, so a full file
// leaves the header unchanged.
uint32_t TIndexFile::TakeNewPage() {
  if (header_.end_offset > kMaxIndexEndOffset) Fail(kErrFileFull, selected_);
  const uint32_t page = header_.end_offset;
  header_.end_offset += kIndexPageSize;
  MarkHeaderChanged();
  return page;
}

void TIndexFile::Fail(int code, int index) const { RaiseWith(code, IndexName(index), ""); }

}  // namespace kestrel::engine
