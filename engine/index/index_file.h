// TIndexFile: the index file of a table (".IDX").
//
// It owns the 4096-byte header (TIndexHeader, whose byte table is in
// index_header.h), selects an index, stores and removes index definitions,
// builds and orders keys, and is the page store of the index trees: pages of
// 4096 bytes at multiples of 4096 after the header, read and written whole,
// scrambled page by page with kDataSeeds when the table is encrypted (the
// header as one run of its own).
//
// Life: closed -> CreateFile / OpenFile -> open -> CloseFile -> closed.
//   CreateFile  creates the file exclusively and writes a new header.
//   OpenFile    reads the header: 9221 when short, 12035 for another version,
//               8961 when it is no header this engine writes or its slots do
//               not fit the table's fields; selects the primary index.
//   CloseFile   drops every cached page and closes.
// Every change to the header in memory marks it changed; WriteHeader writes it
// (change counter + 1, byte 3979 = 1) when changed or forced. The data file's
// change check calls ReadUpdateCounter, ReloadHeader and DropCachedPages.
//
// Definition changes (Add..., ChangeDefinition, RemoveDefinition) need the
// file open exclusively (10253) and writable (11013); on a failed check
// nothing has changed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/access/file_handler.h"
#include "engine/btree/index_page_store.h"
#include "engine/format/field_def.h"
#include "engine/format/index_header.h"
#include "engine/format/index_slot.h"
#include "engine/format/key_builder.h"
#include "engine/format/key_order.h"
#include "engine/format/locale_key_comparator.h"
#include "engine/index/index_trees.h"

namespace kestrel::engine {

struct TCommittedWrites;

// What the index trees connect to their file: by default the file's own
// TIndexTrees; a test may put hooks of its own in their place. Each hook may
// be empty (then nothing is cached and no index holds pages).
struct TIndexTreeHooks {
  // Forgets every cached page of every index without writing it: another
  // user changed the file, the file was emptied or it closes.
  std::function<void()> drop_cached_pages;
  // Frees every page of the tree in `slot` into that slot's own free list
  // and sets the slot's root to 0. Required once a slot has a root.
  std::function<void(int slot)> free_all_pages;
  // Secondary `removed` was taken out: what the trees hold for slots
  // removed + 1 .. old count now belongs to the slot one lower.
  std::function<void(int removed)> slots_moved_down;
};

class TIndexFile : public TFileHandler, public TIndexPageStore {
 public:
  static constexpr int kNoIndex = -1;

  explicit TIndexFile(TFileSession& session);

  // Set by the data file before opening or creating.
  void SetEncrypted(bool on) { encrypted_ = on; }
  // The table's working field definitions (must outlive the file; null =
  // none yet), its language id and its collation table (see TTableLocale;
  // null = byte order). Keys are laid out from them.
  void SetTable(const std::vector<TFieldDef>* fields, uint16_t language_id,
                const std::array<uint8_t, 256>* collation);
  // The data file's change check; answers whether another user changed the
  // table (it has then reloaded the header and dropped the cached pages).
  void SetChangeCheck(std::function<bool()> check) { change_check_ = std::move(check); }
  void SetTreeHooks(TIndexTreeHooks hooks) { hooks_ = std::move(hooks); }

  // The B+-tree of slot 0..kSysDeletedSlot (a slot holding a definition).
  TIndexTree& Tree(int slot) { return trees_.Tree(slot); }
  // The index part of flush-all: every changed page of every index.
  void WriteBackPages() { trees_.WriteBack(); }

  void CreateFile();
  void OpenFile();
  void CloseFile();

  // The counter as last read or written, and as the file holds it now.
  uint32_t UpdateCounter() const { return header_.change_counter; }
  uint32_t ReadUpdateCounter();
  // Change-check hooks: the header is read again (with the checks of
  // OpenFile); every cached page of every index is dropped.
  void ReloadHeader();
  void DropCachedPages();
  // Takes in what another handle of this process wrote to the file in one
  // post, when this one's header and pages were current before it: the
  // header from the written bytes, and every cached page the post wrote
  // forgotten. False when the writes hold no whole header or a page to
  // forget is changed; the caller then reloads and drops everything.
  bool FollowWrites(const TCommittedWrites& writes);

  void MarkHeaderChanged() override { header_changed_ = true; }
  bool HeaderChanged() const { return header_changed_; }
  // Writes the header when it changed or when forced, with the counter + 1.
  void WriteHeader(bool force);

  const TIndexHeader& Header() const { return header_; }
  const TIndexSlot& Slot(int slot) const { return header_.slots[slot]; }
  // For the trees: root and free-list head; call MarkHeaderChanged after a change.
  TIndexSlot& MutableSlot(int slot) { return header_.slots[slot]; }
  int SecondaryCount() const { return header_.secondary_count; }
  bool NoPrimary() const { return header_.no_primary; }
  uint32_t RecordCount() const { return header_.record_count; }
  void IncrementRecordCount();
  // 8961 when the count is already 0: the index file and the data disagree.
  void DecrementRecordCount();

  // Selects 0 (primary), 1..secondary count, kSysDeletedSlot or kNoIndex;
  // the primary of a table without one selects kNoIndex. Another number
  // fails with 10022 and keeps the selection.
  void SelectIndex(int number);
  // Ignoring case among the secondary names; "" is the primary. An unknown
  // name selects the primary and fails with 10022 naming it.
  void SelectIndexByName(const std::string& name);
  int SelectedIndex() const { return selected_; }
  // The index's name in messages: "Primary", "Sys Deleted" or the slot's name.
  std::string IndexName(int slot) const;

  // Key building and order of slot 0..kSysDeletedSlot. A builder or order
  // describes the slot as it is now: take them again after a definition
  // change, SetTable or a header reload. Layouts need SetTable's fields.
  const TKeyBuilder& KeyBuilder(int slot) const { return builders_[slot]; }
  void BuildKey(int slot, const uint8_t* record, uint8_t* key) const;
  TKeyOrder KeyOrder(int slot) const;

  // The definitions of creation and restructure (checks and codes in
  // index_definition.h). A primary without fields leaves slot 0 empty and
  // sets the no-primary flag. Returns the slot the definition went to.
  int AddPrimaryDefinition(const TIndexSlot& def);
  int AddSecondaryDefinition(const TIndexSlot& def);
  // Rewrites slot 0 or a secondary slot: a definition that keys alike
  // (SameKeyLayout) keeps the index's pages, any other frees them, and the
  // caller refills the index. 10022 for a slot that holds no definition.
  void ChangeDefinition(int slot, const TIndexSlot& def);
  // Removes slot 0 (its pages freed, the no-primary flag set) or a secondary
  // (pages freed into its own list, later slots moved down). 10022 for a
  // slot that holds no definition.
  void RemoveDefinition(int slot);

  // Cuts the file to the header: every root and free list cleared, record
  // count 0, end offset 4096, every cached page dropped. 10253 when shared.
  void Empty();

  // TIndexPageStore. Page offsets are checked before any read or write: a
  // multiple of 4096, at least 4096, the run below the end offset (8965).
  bool BeforePageRead() override;
  void ReadPages(uint32_t offset, uint8_t* pages, size_t count) override;
  void WritePages(uint32_t offset, const uint8_t* pages, size_t count) override;
  uint32_t TakeNewPage() override;
  using TFileHandler::Fail;
  [[noreturn]] void Fail(int code, int index) const override;

 protected:
  std::string NameRule(const std::string& name) const override;

 private:
  void DecodeHeader(const uint8_t* bytes);
  void RebuildKeyLayouts();
  void RequireDefinitionChange() const;
  void FreeAllPages(int slot);
  void CheckPageRun(uint32_t offset, size_t count) const;
  [[noreturn]] void RaiseWith(int code, const std::string& index, const std::string& field) const;
  const std::vector<TFieldDef>& Fields() const;
  bool Locale() const { return language_id_ != 0; }

  TIndexHeader header_;
  TIndexTrees trees_{*this, header_.slots, [this](int slot) { return KeyOrder(slot); }};
  bool encrypted_ = false;
  bool header_changed_ = false;
  int selected_ = kNoIndex;
  const std::vector<TFieldDef>* fields_ = nullptr;
  uint16_t language_id_ = 0;
  std::array<uint8_t, 256> collation_{};
  std::array<TKeyBuilder, kIndexSlotCount> builders_;
  std::array<TLocaleKeyComparator, kIndexSlotCount> comparators_;
  std::function<bool()> change_check_;
  TIndexTreeHooks hooks_;
  // Scrambled copies of the pages of an encrypted write; grows, never shrinks.
  std::vector<uint8_t> scratch_;
};

}  // namespace kestrel::engine
