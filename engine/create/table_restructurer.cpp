/*
 * Moves a table on disk to a new structure with no more work than the difference calls for.
 * Restructure has the new structure checked, opens the table and switches on KindOfChange:
 * definitions are rewritten in place, changed indexes are refilled, or the records are copied into
 * a temporary table whose files then take the old names. Both copying paths send losses through
 * ReportLoss and stop when it returns false, before the old data has been given up. The order of
 * steps carries that promise: index backups come before index changes, and old files are moved
 * only after a finished copy.
 */
#include "engine/create/table_restructurer.h"

#include <algorithm>
#include <bitset>
#include <memory>
#include <utility>
#include <vector>

#include "base/text.h"
#include "engine/access/file_session.h"
#include "engine/access/table_file_name.h"
#include "engine/blob/blob_file.h"
#include "engine/data/data_file.h"
#include "engine/errors/engine_error.h"
#include "engine/errors/error_codes.h"
#include "engine/format/index_definition.h"
#include "engine/index/index_file.h"
#include "engine/types/value_conversion.h"

namespace kestrel::engine {

namespace {

// The same extension ReplaceFiles uses for the index file, so an index backup has one name
// whichever path made it.
constexpr std::string_view kIndexBackupExtension = ".IBK";

// Whether a field changes what its records hold (names and descriptions do not).
bool StoresAlike(const TFieldDef& a, const TFieldDef& b) {
  // Text values are compared without regard to case, so a default changed from "abc" to "ABC"
  // still counts as alike, and DescribeFields then stores the new spelling. Comparing the number
  // makes two swapped fields a real change.
  return a.number == b.number && a.type == b.type && a.subtype == b.subtype &&
         a.stored_length == b.stored_length && a.stored_scale == b.stored_scale && a.required == b.required &&
         a.reserved == b.reserved && base::EqualsIgnoringCase(a.default_value, b.default_value) &&
         base::EqualsIgnoringCase(a.minimum, b.minimum) && base::EqualsIgnoringCase(a.maximum, b.maximum) &&
         a.computed == b.computed && base::EqualsIgnoringCase(a.expression, b.expression);
}

// SecondaryCount leaves out the primary slot: a table with two indexes has a secondary count of 1
// and slots 0 and 1.
int IndexCount(const TIndexFile& index) { return 1 + index.SecondaryCount(); }

}  // namespace

// Tests run from the costliest answer to the cheapest and the first hit wins, so a structure that
// changes both a field and an index is a full rebuild, which creates the indexes anew anyway. The
// table must be open, as its header and definitions are read here.
TChangeKind KindOfChange(TDataFile& table, const TTableStructure& structure) {
  const TDataHeader& header = table.Header();
  const std::vector<TFieldDef>& fields = table.FileFieldDefs();
  if (header.Encrypted() != structure.encrypted || header.BlobBlockSize() != structure.blob_block_size ||
      header.LanguageId() != structure.language_id || header.SortId() != structure.sort_id ||
      fields.size() != structure.fields.size()) {
    return TChangeKind::FullRebuild;
  }
  // The equal field counts established above let one subscript serve both lists.
  for (size_t i = 0; i < fields.size(); ++i) {
    if (!StoresAlike(fields[i], structure.fields[i])) return TChangeKind::FullRebuild;
  }
  const TIndexFile& index = table.IndexFile();
  // Equal counts are also what DescribeIndexes relies on when it walks both lists by slot.
  if (IndexCount(index) != static_cast<int>(structure.indexes.size())) return TChangeKind::IndexRebuild;
  for (size_t i = 0; i < structure.indexes.size(); ++i) {
    // A renamed index passes this comparison, while a new compression fails it and costs a
    // rebuild.
    if (!SameKeyLayout(index.Slot(static_cast<int>(i)), structure.indexes[i]))
      return TChangeKind::IndexRebuild;
  }
  return TChangeKind::Descriptive;
}

// The structure is taken by value, so what the check fills in stays out of the caller's copy.
void TTableRestructurer::Restructure(const TTableFileSettings& settings, TTableStructure structure,
                                     bool backup_flag) {
  // One object may run several restructures; an answer of "stop asking" must not silence the next
  // one.
  stop_asking_ = false;
  // Declared before the table so that it is destroyed after it: the new structure's password stays
  // lent while the table is open and, in a full rebuild, while the temporary table is created and
  // opened.
  const TLentPassword password(session_.Passwords(), structure.password, structure.encrypted);
  TDataFile table(session_);
  ConfigureDataFile(table, settings);
  uint32_t record_length = 0;
  uint16_t blob_fields = 0;
  // Has to precede KindOfChange, which compares lengths that this check fills in, and runs before
  // any file is opened or altered.
  TTableCreator(session_).Check(settings, structure, &record_length, &blob_fields);
  table.Open();
  switch (KindOfChange(table, structure)) {
    case TChangeKind::Descriptive:
      DescribeIndexes(table, structure);
      DescribeFields(table, structure);
      break;
    case TChangeKind::IndexRebuild:
      // After an abandoned rebuild the old index file is back, so the old field definitions and
      // header have to stay as well.
      if (RebuildIndexes(table, settings, structure, backup_flag)) DescribeFields(table, structure);
      break;
    case TChangeKind::FullRebuild:
      // RebuildTable opens the same files through its own object and later renames or deletes
      // them, so this one must let go first. The early return skips the second Close.
      table.Close();
      RebuildTable(settings, structure, backup_flag);
      return;
  }
  table.Close();
}

// Called just for a descriptive change, where both sides have the same number of indexes and equal
// key layouts, so no slot needs its keys entered again.
void TTableRestructurer::DescribeIndexes(TDataFile& table, const TTableStructure& structure) {
  TIndexFile& index = table.IndexFile();
  for (int slot = 0; slot < IndexCount(index); ++slot) index.ChangeDefinition(slot, structure.indexes[slot]);
}

// Starts from the definitions in the file and lays the new descriptive values over them, so type
// and stored lengths stay those the records were written with. Field i of the structure describes
// field i of the file, which holds because the counts and numbers were found equal.
void TTableRestructurer::DescribeFields(TDataFile& table, const TTableStructure& structure) {
  std::vector<TFieldDef> fields = table.FileFieldDefs();
  for (size_t i = 0; i < fields.size(); ++i) {
    const TFieldDef& given = structure.fields[i];
    // Definition i must carry number i + 1 for the table to open again,
    // whatever number the new definition was given.
    fields[i].number = static_cast<uint16_t>(i + 1);
    fields[i].name = given.name;
    fields[i].subtype = given.subtype;
    fields[i].description = given.description;
    fields[i].required = given.required;
    fields[i].default_value = given.default_value;
    fields[i].minimum = given.minimum;
    fields[i].maximum = given.maximum;
  }
  table.SetFieldDefs(std::move(fields));
  TDataHeader& header = table.MutableHeader();
  header.SetPassword(structure.encrypted ? structure.password : "");
  header.SetDescription(structure.description);
  header.SetVersionWordA(structure.version_word_a);
  header.SetVersionWordB(structure.version_word_b);
  table.WriteHeader(true);
  table.WriteFieldDefs();
}

bool TTableRestructurer::RebuildIndexes(TDataFile& table, const TTableFileSettings& settings,
                                        const TTableStructure& structure, bool backup_flag) {
  // The sequence is: copy the index file, change the definitions, refill the changed slots while
  // collecting the records that fail, and only then either restore the copy or delete those
  // records.
  TIndexFile& index = table.IndexFile();
  TFileHandler backup(session_);
  backup.SetFileName(TableFileName(settings.path, kIndexBackupExtension));
  backup.SetInMemory(settings.in_memory);
  // Must come before the first RemoveDefinition or ChangeDefinition, since giving up relies on
  // this copy holding the old state.
  index.CopyTo(backup.FileName());

  // The slots that have lost their pages or are new, and so must be refilled from the records.
  std::bitset<kIndexSlotCount> changed;
  const int old_count = IndexCount(index);
  const int new_count = static_cast<int>(structure.indexes.size());
  // Runs from the top down so that no removal can shift a slot still to be removed: going from 4
  // indexes to 2 removes slot 3, then slot 2.
  for (int slot = old_count - 1; slot >= new_count; --slot) index.RemoveDefinition(slot);
  for (int slot = 0; slot < std::min(old_count, new_count); ++slot) {
    // The comparison has to come first, because the next call replaces the definition it looks at.
    if (!SameKeyLayout(index.Slot(slot), structure.indexes[slot])) changed.set(slot);
    // A definition that keys alike keeps its pages; the others lose them.
    index.ChangeDefinition(slot, structure.indexes[slot]);
  }
  // With 2 old and 4 new indexes this adds slots 2 and 3, in that order, so slot numbers and
  // positions in the structure stay equal.
  for (int slot = old_count; slot < new_count; ++slot) {
    index.AddSecondaryDefinition(structure.indexes[slot]);
    changed.set(slot);
  }

  // Records that cannot enter a changed index are deleted only once the
  // rebuild is sure to go on: until then restoring the index file alone
  // gives back the table as it was.
  std::vector<uint32_t> lost;
  bool go_on = true;
  // The header holds the next number to be given out: 11 means that slots 1 to 10 exist.
  const uint32_t records = table.Header().NextRecordNumber() - 1;
  // Dropping an index alone leaves no slot changed, so the records need not be read at all.
  if (changed.any() && index.RecordCount() > 0) {
    std::vector<uint8_t> key(kMaxKeyLength);
    for (uint32_t n = 1; n <= records && go_on; ++n) {
      TRecordCache::TPin record = table.GetRecord(n);
      if (record && TDataFile::IsLive(record.Data())) {
        try {
          InsertKeys(index, changed, record.Data(), n, key.data());
        } catch (const EEngineError& error) {
          // Just a duplicate key has an index to name; its name comes from the session's last
          // error, and other failures are reported with an empty context.
          const bool duplicate = error.Code() == kErrDuplicateKey;
          go_on = ReportLoss(duplicate ? kLostDuplicateKey : kLostRecord,
                             duplicate ? session_.LastError().index : std::string());
          // Noted even when the handler has just said stop; the list then goes unused, because the
          // index file is restored instead.
          lost.push_back(n);
        }
      }
      ReportProgress(n, records);
    }
  }

  if (!go_on) {
    // Cached pages of the attempt go first so that none of them stands in for the restored file's
    // pages. The header is read again because the index object still holds the new definitions.
    index.DropCachedPages();
    index.CopyFrom(backup.FileName());
    index.ReloadHeader();
    backup.Delete();
    return false;
  }
  for (uint32_t n : lost) {
    table.SetCurrentRecord(n);
    // The changed slots go along because a record refused by the unique check was never entered
    // there, while the unchanged indexes still hold its key.
    table.DeleteRecord(changed);
  }
  if (backup_flag) backup.Delete();
  return true;
}

void TTableRestructurer::InsertKeys(TIndexFile& index, const std::bitset<kIndexSlotCount>& slots,
                                    const uint8_t* record, uint32_t n, uint8_t* key) {
  // Every unique key is checked before any is inserted, so that a record
  // that fails enters no index.
  for (int slot = 0; slot < kIndexSlotCount; ++slot) {
    // The primary slot is checked whatever its unique flag says.
    if (!slots.test(slot) || !(slot == kPrimarySlot || index.Slot(slot).unique)) continue;
    index.BuildKey(slot, record, key);
    index.Tree(slot).CheckUnique(key);
  }
  for (int slot = 0; slot < kIndexSlotCount; ++slot) {
    if (!slots.test(slot)) continue;
    // One buffer serves every slot, so the key from the checking pass has been overwritten and is
    // built again.
    index.BuildKey(slot, record, key);
    index.Tree(slot).InsertKey(key, n);
  }
}

// For a thread id of 1234567 the names tried are "123450.DAT", "123451.DAT" and so on, until one
// is free. The counter has no upper limit.
std::string TTableRestructurer::TemporaryName(bool in_memory) const {
  std::string dir = session_.PrivateDir().empty() ? std::string(".") : session_.PrivateDir();
  // The directory cannot be empty here, as an empty setting became ".", so looking at its last
  // character is valid.
  if (dir.back() != '/' && dir.back() != '\\') dir += '/';
  const std::string thread = std::to_string(session_.Disk().ThreadId()).substr(0, 5);
  for (uint32_t counter = 0;; ++counter) {
    TFileHandler probe(session_);
    probe.SetFileName(dir + thread + std::to_string(counter) + std::string(kDataExtension));
    // The probe must look where the table will be made, in memory or on disk.
    probe.SetInMemory(in_memory);
    if (!probe.Exists()) return probe.FileName();
  }
}

void TTableRestructurer::RebuildTable(const TTableFileSettings& settings, const TTableStructure& structure,
                                      bool backup_flag) {
  TTableFileSettings temporary = settings;
  // Everything but the path is shared, so the temporary table lives in the same place, memory or
  // disk, as the one it replaces.
  temporary.path = TemporaryName(settings.in_memory);
  TTableCreator(session_).Create(temporary, structure, true);

  TDataFile old_table(session_);
  ConfigureDataFile(old_table, settings);
  TDataFile new_table(session_);
  ConfigureDataFile(new_table, temporary);
  new_table.SetRestructureMode(true);
  // A failure here leaves the old files as they were and the temporary
  // table behind.
  old_table.Open();
  new_table.Open();
  const bool go_on = CopyRecords(old_table, new_table, structure);
  // The copied records keep their unique ids, so the new table has to go on counting from where
  // the old one stopped, or it could give out an id already in use.
  new_table.MutableHeader().SetLastUniqueId(old_table.Header().LastUniqueId());
  // Runs after the copy, once the numbers have served to match old fields with new, and before
  // Close, so the definitions are stored by position.
  Renumber(new_table);
  // Both tables are closed before any of their files is deleted or renamed.
  old_table.Close();
  new_table.Close();
  if (!go_on) {
    DeleteTableFiles(session_, temporary);
    return;
  }
  ReplaceFiles(settings, temporary, backup_flag);
}

bool TTableRestructurer::CopyRecords(TDataFile& old_table, TDataFile& new_table,
                                     const TTableStructure& structure) {
  // Builds each new record in a buffer, field by field, and inserts it, so keys and validity
  // checks of the new structure apply to each one. False means the handler chose to stop, with the
  // old table only read so far.
  const std::vector<TFieldDef>& old_fields = old_table.FieldDefs();
  const std::vector<TFieldDef>& new_fields = new_table.FieldDefs();
  // The new field that takes over each old field's values, by the numbers
  // the new definitions were given; -1 for none.
  std::vector<int> target(old_fields.size(), -1);
  // Fields are matched by number, not by name or place. If a four-field table is given new fields
  // numbered 1, 2 and 4, old field 3 gets -1 and old field 4 goes to position 2.
  for (size_t i = 0; i < old_fields.size(); ++i) {
    for (size_t j = 0; j < structure.fields.size(); ++j) {
      if (structure.fields[j].number == old_fields[i].number) target[i] = static_cast<int>(j);
    }
  }
  std::vector<uint8_t> buffer(new_table.RecordBufferLength());
  std::vector<uint8_t> value(256);
  const uint32_t records = old_table.Header().NextRecordNumber() - 1;
  for (uint32_t n = 1; n <= records; ++n) {
    TRecordCache::TPin record = old_table.GetRecord(n);
    if (record && TDataFile::IsLive(record.Data())) {
      // New fields without a source keep the value set here, as do fields whose old value GetField
      // does not deliver.
      new_table.InitRecordBuffer(buffer.data());
      for (size_t i = 0; i < old_fields.size(); ++i) {
        const TFieldDef& from = old_fields[i];
        if (target[i] < 0) {
          // Raised for each live record, since each one loses its value: ten records give ten
          // reports unless the handler stops asking.
          if (!ReportLoss(kLostField, from.name)) return false;
          continue;
        }
        const TFieldDef& to = new_fields[target[i]];
        // Between two blob fields the bytes are carried over unconverted, whatever their types.
        if (from.IsBlob() && to.IsBlob()) {
          CopyBlob(old_table, record.Data(), n, from, new_table, buffer.data(), to);
        } else if (from.IsBlob()) {
          if (!ReportLoss(kLostConversion, from.name)) return false;
        } else if (old_table.GetField(from, record.Data(), value.data())) {
          const TConversion conversion = ConvertValue(from, value.data(), to, old_table.LiteralFormats());
          // Stored before a failed conversion is reported, so if the handler continues, the field
          // holds the bytes ConvertValue returned.
          new_table.SetField(to, buffer.data(), conversion.bytes.data());
          if (!conversion.converted && !ReportLoss(kLostConversion, from.name)) return false;
        }
      }
      std::copy_n(record.Data() + 5, 4, buffer.data() + 5);  // the record keeps its unique id
      // The new buffer holds all that is needed, so the old record need not stay pinned during the
      // insert.
      record.Release();
      try {
        new_table.InsertRecord(buffer.data());
      } catch (const EEngineError& error) {
        const int code = error.Code();
        const bool duplicate = code == kErrDuplicateKey;
        // These three codes come from the new structure's field checks, and the last error names
        // the field at fault.
        const bool validity =
            code == kErrBelowMinimum || code == kErrAboveMaximum || code == kErrValueRequired;
        const std::string context = duplicate  ? session_.LastError().index
                                    : validity ? session_.LastError().field
                                               : "";
        if (!ReportLoss(duplicate ? kLostDuplicateKey : validity ? kLostValidity : kLostRecord, context))
          return false;
      }
      // CopyBlob leaves the new record's blobs open for the insert. They are released after a
      // refused insert too, so none carries over to the next record.
      if (TBlobFile* blobs = new_table.BlobFile()) blobs->ReleaseAllBlobs();
    }
    ReportProgress(n, records);
  }
  return true;
}

void TTableRestructurer::CopyBlob(TDataFile& old_table, uint8_t* old_record, uint32_t n,
                                  const TFieldDef& from, TDataFile& new_table, uint8_t* new_record,
                                  const TFieldDef& to) {
  // The value passes through memory whole. An empty blob opens nothing in the new table, and the
  // field stays as InitRecordBuffer set it. The target is opened with record number 0, as the new
  // record has no number before its insert.
  TBlobFile& old_blobs = *old_table.BlobFile();
  TBlobBuffer& source = old_blobs.OpenBlob(old_record, from, n, TBlobMode::Read);
  const uint32_t size = source.Size();
  if (size > 0) {
    std::vector<uint8_t> bytes(size);
    source.Read(0, size, bytes.data());
    new_table.BlobFile()->OpenBlob(new_record, to, 0, TBlobMode::Write).Write(0, size, bytes.data());
  }
  old_blobs.CloseBlob(old_record, from);
}

// With fields numbered 1, 2 and 4, an index on field 4 comes to name field 3. The indexes are
// translated first, because the lookup needs the old numbers that the later loop overwrites.
void TTableRestructurer::Renumber(TDataFile& table) {
  std::vector<TFieldDef> fields = table.FileFieldDefs();
  TIndexFile& index = table.IndexFile();
  auto position_of = [&](uint16_t number) {
    for (size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].number == number) return static_cast<uint16_t>(i + 1);
    }
    // A number that no field carries is passed through unchanged.
    return number;
  };
  for (int slot = 0; slot <= index.SecondaryCount(); ++slot) {
    TIndexSlot& s = index.MutableSlot(slot);
    for (size_t k = 0; k < s.field_count && k < kMaxKeyFields; ++k)
      s.field_numbers[k] = position_of(s.field_numbers[k]);
  }
  // The slots were edited in place through MutableSlot, so the index has to be told that its
  // header needs writing.
  index.MarkHeaderChanged();
  for (size_t i = 0; i < fields.size(); ++i) fields[i].number = static_cast<uint16_t>(i + 1);
  table.SetFieldDefs(std::move(fields));
  table.WriteFieldDefs();
}

// Works in two passes: the first frees each old name, the second moves the temporary files onto
// them. A blob file the new structure no longer needs is thus gone or set aside as well.
void TTableRestructurer::ReplaceFiles(const TTableFileSettings& settings, const TTableFileSettings& temporary,
                                      bool backup_flag) {
  constexpr std::pair<std::string_view, std::string_view> kBackups[] = {
      {kDataExtension, ".DBK"}, {kIndexExtension, ".IBK"}, {kBlobExtension, ".BBK"}};
  auto handler = [&](const std::string& path, std::string_view extension) {
    auto file = std::make_unique<TFileHandler>(session_);
    file->SetFileName(TableFileName(path, extension));
    file->SetInMemory(settings.in_memory);
    return file;
  };
  for (const auto& [extension, backup_extension] : kBackups) {
    auto old_file = handler(settings.path, extension);
    // A table need not have all three files; one without blobs has no blob file to move.
    if (!old_file->Exists()) continue;
    if (backup_flag) {
      old_file->Delete();
    } else {
      auto backup = handler(settings.path, backup_extension);
      // The backup of an earlier restructure makes way, so that the rename finds its target name
      // free.
      if (backup->Exists()) backup->Delete();
      old_file->Rename(backup->FileName());
    }
  }
  for (const auto& [extension, backup_extension] : kBackups) {
    auto new_file = handler(temporary.path, extension);
    if (new_file->Exists()) new_file->Rename(TableFileName(settings.path, extension));
  }
}

bool TTableRestructurer::ReportLoss(int cause, const std::string& context) {
  // Without a handler, or once it has asked for silence, losses are accepted and the work goes on.
  if (!events_.OnDataLost || stop_asking_) return true;
  bool go_on = true;
  // The handler writes straight into the member, so its wish outlasts this call. It may set both
  // answers at once, and a "no" then still stops the work.
  events_.OnDataLost(cause, context, go_on, stop_asking_);
  return go_on;
}

void TTableRestructurer::ReportProgress(uint32_t record, uint32_t records) const {
  if (!events_.OnRestructureProgress || records == 0) return;
  // The product is formed in 64 bits: record 50,000,000 times 100 is 5,000,000,000, too large for
  // 32. Division rounds down, so record 3 of 8 reports 37.
  const auto percent = static_cast<uint16_t>(uint64_t{record} * 100 / records);
  events_.OnRestructureProgress(record, percent);
}

}  // namespace kestrel::engine
