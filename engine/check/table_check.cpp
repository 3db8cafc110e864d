/*
 * Checks a whole table, data file, index file and blob file, without writing to it, and gathers
 * the problems in one report. ReadRecords passes once over the records and works out what the
 * other files should hold: the keys of each index, the memos, the state and link of each record.
 * The later steps hold the index trees, the free record chain, the index pages and the blob chains
 * against those lists, so they depend on it having run first. CheckPath wraps this for a table
 * given by path and still reports what it can when the table does not open.
 */
#include "engine/check/table_check.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "base/coding.h"
#include "engine/access/file_session.h"
#include "engine/access/rollback_journal.h"
#include "engine/access/table_file_name.h"
#include "engine/btree/index_check.h"
#include "engine/check/index_header_review.h"
#include "engine/data/data_file.h"
#include "engine/errors/engine_error.h"
#include "engine/format/field_value.h"
#include "engine/format/key_builder.h"

namespace kestrel::engine {

namespace {

// Differences listed per index before the rest are only counted.
constexpr size_t kMaxKeyFindings = 5;
// Where a record keeps its four-byte little-endian link; CheckFreeChain takes it from a deleted
// record as the number of the next one on the chain.
constexpr size_t kLinkOffset = 1;
// Records are read in physical order, many with one read.
constexpr uint32_t kReadAhead = 64;

std::string BaseName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// Only adds an "s", giving "1 problem" but "0 problems"; Summary therefore spells out "indexes" by
// itself.
std::string Plural(uint64_t count, const std::string& word) {
  return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

}  // namespace

std::string TTableCheckReport::Summary() const {
  if (!Sound()) return Plural(findings.size(), "problem") + " found";
  return "sound: " + Plural(live_records, "record") + ", " + std::to_string(indexes) +
         (indexes == 1 ? " index, " : " indexes, ") + Plural(memos, "memo");
}

TDataFileShape ReadDataFileShape(TFileHandler& file) {
  TDataFileShape shape;
  shape.size = file.Size();
  uint8_t bytes[kDataHeaderSize];
  TDataHeader header;
  // A header that is cut short, does not decode or gives a record length of 0 leaves header_read
  // unset, with only the size filled in. The length test also keeps 0 out of the divisions below.
  if (file.ReadAt(0, bytes, sizeof bytes, true) != sizeof bytes || !header.Decode(bytes) ||
      header.RecordLength() == 0) {
    return shape;
  }
  shape.header_read = true;
  shape.next_record_number = header.NextRecordNumber();
  shape.record_length = header.RecordLength();
  shape.records_start = kDataHeaderSize + uint64_t{kFieldDefSize} * header.FieldCount();
  const uint64_t size = static_cast<uint64_t>(shape.size);
  if (size > shape.records_start) {
    // With 1000 bytes behind the field definitions and records of 300 bytes, this gives 3 whole
    // records and 100 stray bytes.
    shape.whole_records = (size - shape.records_start) / shape.record_length;
    shape.stray_bytes = (size - shape.records_start) % shape.record_length;
  }
  return shape;
}

// Adds the key value only when the primary key is a single integer or string field, as in "record
// 4 (ID 7)"; otherwise the label is just the record number. Field numbers count from 1 and are
// range-checked here because ReadRecords asks for labels even when CheckIndexHeader has found the
// definitions damaged.
std::string RecordLabel(TDataFile& file, const uint8_t* record, uint32_t n) {
  std::string label = "record " + std::to_string(n);
  TIndexFile& index = file.IndexFile();
  const TIndexSlot& primary = index.Slot(kPrimarySlot);
  if (index.NoPrimary() || primary.field_count != 1) return label;
  const size_t number = primary.field_numbers[0];
  if (number == 0 || number > file.FieldDefs().size()) return label;
  const TFieldDef& def = file.FieldDefs()[number - 1];
  if (def.type != kTypeInt32 && def.type != kTypeString) return label;
  const std::string value = IsNull(def, record)       ? std::string("null")
                            : def.type == kTypeString ? "'" + GetString(def, record) + "'"
                                                      : std::to_string(GetInt32(def, record));
  return label + " (" + def.name + " " + value + ")";
}

// A read-only check cannot roll back a post left in the journal: it says so,
// and reads the files as they are.
void AddJournalFinding(TFileSession& session, const std::string& data_name, TTableCheckReport& report) {
  TRollbackJournal journal(session);
  journal.Open(data_name, false, true, false);
  if (!journal.HoldsPost()) return;
  report.findings.push_back({BaseName(journal.FileName()), "",
                             "holds a post that was cut off; the next program that writes the table, or the "
                             "repair, puts the files back as they were before it"});
}

// A table that opens gets the full check. One that does not still yields a report: a possible
// journal finding, the error that stopped the opening and, if the data file exists, what its
// header and size tell.
TTableCheckReport TTableCheck::CheckPath(TFileSession& session, const std::string& path,
                                         std::vector<TIndexSlot> expected_indexes) {
  TDataFile file(session);
  file.SetFileName(path);
  file.SetReadOnly(true);
  try {
    file.Open();
  } catch (const EEngineError& error) {
    TTableCheckReport report;
    AddJournalFinding(session, file.FileName(), report);
    const std::string name = BaseName(file.FileName());
    // The error names the file that refused: the index or blob file too.
    const std::string failed = session.LastError().file.empty() ? name : BaseName(session.LastError().file);
    report.findings.push_back({failed, "", std::string("cannot be opened: ") + error.what()});
    // A plain file handler reads the data file by itself, so its shape can be reported even when
    // it was the index or blob file that refused to open.
    TFileHandler raw(session);
    raw.SetFileName(file.FileName());
    raw.SetReadOnly(true);
    if (!raw.Exists()) return report;
    raw.Open();
    const TDataFileShape shape = ReadDataFileShape(raw);
    if (!shape.header_read) {
      report.findings.push_back({name, "header", "no header this engine can read"});
    } else if (!shape.Agrees()) {
      report.findings.push_back(
          {name, "size",
           "the file is " + std::to_string(shape.size) + " bytes: " +
               Plural(shape.whole_records, "whole record") + " and " + Plural(shape.stray_bytes, "byte") +
               " of a partial one; the header counts " + Plural(shape.HeaderRecords(), "record")});
    }
    return report;
  }
  TTableCheckReport report = TTableCheck(file, std::move(expected_indexes)).Run();
  file.Close();
  TTableCheckReport findings;
  AddJournalFinding(session, file.FileName(), findings);
  // The journal finding goes to the front, as it does for a table that failed to open: a post cut
  // off half-way may explain the findings after it.
  report.findings.insert(report.findings.begin(), findings.findings.begin(), findings.findings.end());
  return report;
}

std::string TTableCheck::DataName() const { return BaseName(file_.FileName()); }
std::string TTableCheck::IndexName() const { return BaseName(file_.IndexFile().FileName()); }
// Numbers taken from damaged keys may lie outside the table, so those get a plain label instead of
// a lookup.
std::string TTableCheck::Label(uint32_t n) const {
  return n >= 1 && n <= labels_.size() ? labels_[n - 1] : "record " + std::to_string(n);
}

void TTableCheck::Add(const std::string& file, const std::string& where, const std::string& what) {
  report_.findings.push_back({file, where, what});
}

// The order matters: ReadRecords fills the lists the later steps compare with, and CheckIndexes
// gathers the pages that CheckPages needs. The free chain and the blobs are checked even with
// damaged index definitions, as they rest on the records. An engine error ends the check but keeps
// the findings made so far, with one more saying why it stopped.
TTableCheckReport TTableCheck::Run() {
  report_ = TTableCheckReport();
  try {
    TReadAccess read(file_.Protocol());
    const bool definitions_sound = CheckIndexHeader();
    ReadRecords();
    // Indexes held against damaged definitions would only repeat the damage.
    if (definitions_sound) CheckIndexes();
    CheckFreeChain();
    if (definitions_sound) CheckPages();
    CheckBlobs();
    read.End();
  } catch (const EEngineError& error) {
    Add(DataName(), "", std::string("the check stopped: ") + error.what());
  }
  return std::move(report_);
}

bool TTableCheck::CheckIndexHeader() {
  const std::vector<std::string> problems =
      IndexHeaderProblems(file_.IndexFile().Header(), file_.FieldDefs(), expected_indexes_);
  for (const std::string& problem : problems) Add(IndexName(), "header", problem);
  return problems.empty();
}

void TTableCheck::ReadRecords() {
  TIndexFile& index = file_.IndexFile();
  // Record numbers start at 1: a next number of 5 means records 1 to 4, kept at positions 0 to 3
  // of the lists below.
  record_total_ = file_.Header().NextRecordNumber() - 1;
  states_.assign(record_total_, 0);
  links_.assign(record_total_, 0);
  labels_.assign(record_total_, std::string());
  expected_.assign(kIndexSlotCount, {});
  const bool primary = file_.HasPrimaryKey();
  std::map<uint32_t, uint32_t> ids;  // unique id -> first record with it
  std::vector<uint8_t> key(kMaxKeyLength);
  for (uint32_t n = 1; n <= record_total_; ++n) {
    TRecordCache::TPin pin = file_.GetRecord(n, TReadDirection::Forward, kReadAhead);
    // The table changed before the read: once more.
    if (!pin) pin = file_.GetRecord(n, TReadDirection::Forward, kReadAhead);
    if (!pin) {
      Add(DataName(), "record " + std::to_string(n), "changed by another user while being read");
      continue;
    }
    const uint8_t* record = pin.Data();
    const uint8_t state = record[kRecordStateOffset];
    states_[n - 1] = state;
    links_[n - 1] = base::GetLE32(record + kLinkOffset);
    labels_[n - 1] = RecordLabel(file_, record, n);
    // Nothing more is taken from a record with a damaged state, neither id, keys nor memos. Its
    // state and label are already stored, so CompareKeys and CheckFreeChain can still name it.
    if (state > 1) {
      Add(DataName(), labels_[n - 1],
          "state " + std::to_string(state) + " is neither live (0) nor deleted (1)");
      continue;
    }
    const uint32_t id = base::GetLE32(record + kRecordUniqueIdOffset);
    // emplace keeps the first record with an id, so each later one is reported against that first
    // one. Deleted records take part as well.
    if (auto [first, added] = ids.emplace(id, n); !added) {
      Add(DataName(), labels_[n - 1],
          "unique id " + std::to_string(id) + " is also " + labels_[first->second - 1] + "'s");
    }
    if (primary) {
      // Built before deleted records are left out below, because this index is expected to have a
      // key for them too. The other indexes are given live records only.
      index.BuildKey(kSysDeletedSlot, record, key.data());
      expected_[kSysDeletedSlot].push_back({{key.begin(), key.begin() + kSysDeletedKeyLength}, n});
    }
    if (state == 1) {
      ++report_.deleted_records;
      continue;
    }
    ++report_.live_records;
    for (int slot = index.NoPrimary() ? 1 : 0; slot <= index.SecondaryCount(); ++slot) {
      index.BuildKey(slot, record, key.data());
      const size_t length = index.Slot(slot).key_length;
      expected_[slot].push_back({{key.begin(), key.begin() + static_cast<std::ptrdiff_t>(length)}, n});
    }
    for (size_t f = 0; f < file_.FieldDefs().size(); ++f) {
      const TFieldDef& def = file_.FieldDefs()[f];
      if (!def.IsBlob() || IsNull(def, record)) continue;
      // The label joins record and field, as in "record 4 (ID 7) Notes", so a finding on a chain
      // leads back to its memo. Null memos have no chain and were skipped above.
      memos_.push_back(
          {n, f, static_cast<uint32_t>(GetBlobOffset(def, record)), labels_[n - 1] + " " + def.name});
    }
  }
  if (index.RecordCount() != report_.live_records) {
    Add(IndexName(), "header",
        "counts " + Plural(index.RecordCount(), "live record") + ", the data file holds " +
            std::to_string(report_.live_records));
  }
}

void TTableCheck::CheckIndexes() {
  TIndexFile& index = file_.IndexFile();
  for (int slot = index.NoPrimary() ? 1 : 0; slot <= index.SecondaryCount(); ++slot)
    CheckIndex(slot, expected_[slot]);
  if (file_.HasPrimaryKey()) CheckIndex(kSysDeletedSlot, expected_[kSysDeletedSlot]);
}

void TTableCheck::CheckIndex(int slot, std::vector<TKeyEntry>& expected) {
  TIndexFile& index = file_.IndexFile();
  const std::string where = "index " + index.IndexName(slot);
  ++report_.indexes;
  try {
    TIndexTree& tree = index.Tree(slot);
    // The structure of the tree is checked before its keys are read, since First and Next below
    // rely on it. Pages of the tree and of its free list are noted for CheckPages; after a fault
    // that list may be incomplete, and pages_known_ records this.
    const TIndexCheckReport tree_report = TIndexCheck(tree).Run();
    reached_pages_.insert(reached_pages_.end(), tree_report.tree_pages.begin(), tree_report.tree_pages.end());
    reached_pages_.insert(reached_pages_.end(), tree_report.free_pages.begin(), tree_report.free_pages.end());
    if (!tree_report.Sound()) {
      pages_known_ = false;
      Add(IndexName(), where, tree_report.error);
      return;
    }
    std::vector<TKeyEntry> actual;
    TTreePosition position;
    for (bool on = tree.First(position); on; on = tree.Next(position)) {
      actual.push_back({{position.Key(), position.Key() + tree.KeyLength()}, position.RecordNumber()});
    }
    position.Clear();
    CompareKeys(slot, expected, actual);
  } catch (const EEngineError& error) {
    // An error stays with this index, and the next one is still checked. The pages not reached
    // because of it must not count as lost, hence the flag.
    pages_known_ = false;
    Add(IndexName(), where, error.what());
  }
}

// Merges two lists in key order, the keys the records should have and the keys the tree holds. Say
// the records give 10, 20 and 30, and the tree holds 10, 25 and 30 with 25 pointing at record 2.
// The 10s match; 20 is below 25, so its record has no key; 25 is below 30, so it is a key record 2
// does not have now; the 30s match.
void TTableCheck::CompareKeys(int slot, std::vector<TKeyEntry>& expected,
                              const std::vector<TKeyEntry>& actual) {
  TIndexFile& index = file_.IndexFile();
  const TKeyOrder order = index.KeyOrder(slot);
  // Sorted by the index's own key order, because the merge needs both lists in the same order. The
  // stable sort leaves equal keys by rising record number, so the higher record is reported
  // against the lower.
  std::stable_sort(expected.begin(), expected.end(), [&](const TKeyEntry& a, const TKeyEntry& b) {
    return order.Compare(a.key.data(), b.key.data()) < 0;
  });
  std::vector<std::string> differences;
  auto differ = [&](const std::string& what) { differences.push_back(what); };
  for (size_t i = 1; i < expected.size(); ++i) {
    if (order.Compare(expected[i - 1].key.data(), expected[i].key.data()) == 0) {
      differ(Label(expected[i].record) + " has the same key as " + Label(expected[i - 1].record));
    }
  }
  size_t e = 0;
  size_t a = 0;
  while (e < expected.size() || a < actual.size()) {
    // A list that has run out counts as the greater one, so what is left of the other is still
    // reported.
    const int compared = e == expected.size() ? 1
                         : a == actual.size() ? -1
                                              : order.Compare(expected[e].key.data(), actual[a].key.data());
    if (compared == 0) {
      if (expected[e].record != actual[a].record) {
        differ("the key of " + Label(expected[e].record) + " points at record " +
               std::to_string(actual[a].record));
      }
      ++e, ++a;
    } else if (compared < 0) {
      differ(Label(expected[e].record) + " has no key");
      ++e;
    } else {
      const uint32_t n = actual[a].record;
      // The range test has to come first, as the branches after it index states_ with n - 1. A
      // deleted record is a normal target in the index of deleted records, so there a stray key
      // falls through to the last branch.
      if (n == 0 || n > record_total_) {
        differ("a key points at record " + std::to_string(n) + ", which does not exist");
      } else if (states_[n - 1] > 1) {
        differ("a key points at " + Label(n) + ", whose state is damaged");
      } else if (states_[n - 1] == 1 && slot != kSysDeletedSlot) {
        differ("a key points at deleted " + Label(n));
      } else {
        differ("a key of " + Label(n) + " that is not its key now");
      }
      ++a;
    }
  }
  const std::string where = "index " + index.IndexName(slot);
  // With 8 differences, 5 are listed and a last line says "and 3 more differences".
  for (size_t i = 0; i < differences.size() && i < kMaxKeyFindings; ++i)
    Add(IndexName(), where, differences[i]);
  if (differences.size() > kMaxKeyFindings) {
    Add(IndexName(), where, "and " + Plural(differences.size() - kMaxKeyFindings, "more difference"));
  }
}

void TTableCheck::CheckFreeChain() {
  std::vector<bool> chained(record_total_, false);
  uint32_t on_chain = 0;
  // Follows the links ReadRecords stored, without reading the file again. The number is
  // range-checked before it indexes a list, and a record already marked in `chained` ends a
  // circular chain. Each of the three faults stops the walk, as the link behind it cannot be
  // relied on.
  for (uint32_t n = file_.Header().FirstFreeRecord(); n != 0; n = links_[n - 1]) {
    if (n > record_total_) {
      Add(DataName(), "free chain", "names record " + std::to_string(n) + ", which does not exist");
      break;
    }
    if (chained[n - 1]) {
      Add(DataName(), "free chain", "returns to record " + std::to_string(n));
      break;
    }
    if (states_[n - 1] != 1) {
      Add(DataName(), "free chain", "reaches " + Label(n) + ", which is not deleted");
      break;
    }
    chained[n - 1] = true;
    ++on_chain;
  }
  // Also catches deleted records the chain misses without any broken link. If 4 records are
  // deleted and the chain returns to its start after 3, there are two findings: the return, and
  // "holds 3 records of the 4 deleted".
  if (on_chain != report_.deleted_records) {
    Add(DataName(), "free chain",
        "holds " + Plural(on_chain, "record") + " of the " + std::to_string(report_.deleted_records) +
            " deleted");
  }
}

void TTableCheck::CheckPages() {
  TIndexFile& index = file_.IndexFile();
  const uint32_t end = index.Header().end_offset;
  const int64_t size = index.Size();
  if (size != end) {
    Add(IndexName(), "header",
        "the file is " + std::to_string(size) + " bytes, its pages end at " + std::to_string(end));
  }
  // A slot not checked may keep the pages of a removed index.
  for (int slot = 0; slot < kIndexSlotCount; ++slot) {
    const bool checked = (slot == kPrimarySlot && !index.NoPrimary()) ||
                         (slot >= 1 && slot <= index.SecondaryCount()) ||
                         (slot == kSysDeletedSlot && file_.HasPrimaryKey());
    if (!checked && (index.Slot(slot).root != 0 || index.Slot(slot).free_head != 0)) pages_known_ = false;
  }
  // Without a complete list of reached pages, pages that belong to some index would be reported as
  // lost, so the search is dropped. The file size was compared before this point because it does
  // not depend on that list.
  if (!pages_known_) return;
  const std::set<uint32_t> reached(reached_pages_.begin(), reached_pages_.end());
  uint32_t unreached = 0;
  uint32_t first = 0;
  for (uint32_t offset = kIndexHeaderSize; offset < end; offset += kIndexPageSize) {
    if (reached.contains(offset)) continue;
    if (unreached++ == 0) first = offset;
  }
  if (unreached > 0) {
    Add(IndexName(), "pages",
        Plural(unreached, "page") + " in no index and on no free list (the first is page " +
            std::to_string(first) + ")");
  }
}

void TTableCheck::CheckBlobs() {
  TBlobFile* blob = file_.BlobFile();
  if (blob == nullptr) return;
  TBlobCheck check(*blob, BaseName(blob->FileName()));
  for (const TMemoRef& memo : memos_) check.AddChain(memo);
  check.Finish();
  // Counts the memos walked, bad chains included; Summary shows the number only when the table is
  // sound.
  report_.memos = check.ChainCount();
  report_.findings.insert(report_.findings.end(), check.Findings().begin(), check.Findings().end());
}

}  // namespace kestrel::engine
