/*
 * Runs the benchmark's store calls on one engine table, keeping the table object, its field
 * references and one memo buffer between calls. Create must come before any record call, since it
 * makes the files and opens the table. Changes to existing records and point lookups first move
 * the table's current record by ID and then work on that record, while walks move it through the
 * whole table. Reads are folded into checksums that the benchmark compares with the other store's.
 */
#include "bench/kestrel_topic_store.h"

#include <cmath>
#include <filesystem>
#include <stdexcept>

#include "schema/topic_schema.h"
#include "schema/topic_table_creation.h"

namespace kestrel::bench {

namespace fs = std::filesystem;
using engine::TField;
using engine::TValue;

// Field references looked up by name once per opening, so that loops over records skip the name
// search. They belong to one opening: each Close here drops them first, and Open builds them anew.
struct TKestrelTopicStore::TFields {
  explicit TFields(engine::TEngineTable& table)
      : id(table.FieldByName(schema::kFieldId)),
        parent(table.FieldByName(schema::kFieldParent)),
        topic(table.FieldByName(schema::kFieldTopic)),
        status(table.FieldByName(schema::kFieldStatus)),
        content(table.FieldByName(schema::kFieldContent)),
        sequence(table.FieldByName(schema::kFieldSequence)),
        notes(table.FieldByName(schema::kFieldNotes)),
        example(table.FieldByName(schema::kFieldExample)),
        code(table.FieldByName(schema::kFieldCode)),
        modified(table.FieldByName(schema::kFieldModified)) {}
  TField& id;
  TField& parent;
  TField& topic;
  TField& status;
  TField& content;
  TField& sequence;
  TField& notes;
  TField& example;
  TField& code;
  TField& modified;
};

TKestrelTopicStore::TKestrelTopicStore(std::string directory, std::string name)
    : directory_(std::move(directory)), name_(std::move(name) + ".DAT") {
  table_.SetDatabaseName(directory_);
  table_.SetTableName(name_);
}

TKestrelTopicStore::~TKestrelTopicStore() {
  fields_.reset();
  table_.Close();
}

// Changes mode by closing and reopening, with the mode and index set while the table is closed.
// The field references come last because they are taken from the open table.
void TKestrelTopicStore::Open(bool exclusive) {
  fields_.reset();
  table_.Close();
  table_.SetExclusive(exclusive);
  table_.SetIndexFieldNames(std::string(schema::kParentTopicFields));
  table_.Open();
  fields_ = std::make_unique<TFields>(table_);
}

void TKestrelTopicStore::Create() {
  RemoveFiles();
  schema::CreateTopicTable(directory_, name_, session_);
  Open(exclusive_);
}

void TKestrelTopicStore::BeginBulk() { Open(true); }

// Returns to the mode chosen with SetExclusive. InsertAll calls this within the timed run, so the
// reopening counts towards the bulk insert.
void TKestrelTopicStore::EndBulk() { Open(exclusive_); }

// Leaves fields_ null, so calls that touch fields need the table reopened first; the file sizes
// and RemoveFiles work from the path alone.
void TKestrelTopicStore::Close() {
  fields_.reset();
  table_.Close();
}

namespace {

constexpr const char* kExtensions[] = {".DAT", ".IDX", ".BLB"};

uint64_t SizeOrZero(const fs::path& path) {
  std::error_code error;
  const uintmax_t size = fs::file_size(path, error);
  // A missing file counts as 0 instead of throwing.
  return error ? 0 : size;
}

}  // namespace

uint64_t TKestrelTopicStore::FileBytes() const {
  const fs::path data = fs::path(directory_) / name_;
  uint64_t total = 0;
  // replace_extension changes the path it is called on, hence the copy: Topics.DAT gives
  // Topics.IDX and leaves data as it was.
  for (const char* extension : kExtensions) total += SizeOrZero(fs::path(data).replace_extension(extension));
  return total;
}

std::string TKestrelTopicStore::FileSummary() const {
  const fs::path data = fs::path(directory_) / name_;
  std::string summary;
  for (const char* extension : kExtensions) {
    if (!summary.empty()) summary += ", ";
    summary += std::string(extension + 1) + " " +
               std::to_string(SizeOrZero(fs::path(data).replace_extension(extension)));
  }
  return summary;
}

void TKestrelTopicStore::RemoveFiles() {
  const fs::path data = fs::path(directory_) / name_;
  for (const char* extension : {".DAT", ".IDX", ".BLB"})
    fs::remove(fs::path(data).replace_extension(extension));
}

void TKestrelTopicStore::WriteMemo(TField& field, std::span<const uint8_t> bytes) {
  memo_.Clear();
  memo_.Write(bytes.data(), bytes.size());
  // Writing moves the position to the end, so it is rewound for the load to start at the first
  // byte.
  memo_.SetPosition(0);
  field.LoadFromStream(memo_);
}

void TKestrelTopicStore::Insert(const TTopicRecord& record) {
  TFields& f = *fields_;
  table_.Append();
  f.id.SetAsInteger(record.id);
  f.parent.SetAsInteger(record.parent);
  f.topic.SetAsString(record.topic);
  f.status.SetAsInteger(record.status);
  WriteMemo(f.content, *record.content);
  // A record without a sequence leaves the field unset, which AddRecord then tells apart from 0.
  if (record.sequence) f.sequence.SetAsInteger(*record.sequence);
  WriteMemo(f.notes, {reinterpret_cast<const uint8_t*>(record.notes.data()), record.notes.size()});
  f.modified.SetAsDateTime(record.modified);
  table_.Post();
}

// Makes the record current for the caller. A missing ID throws, so that no edit or delete lands on
// whichever record was current before.
void TKestrelTopicStore::Find(int32_t id) {
  if (!table_.Locate(std::string(schema::kFieldId), TValue::Integer(id), 0)) {
    throw std::runtime_error("Kestrel: no record with ID " + std::to_string(id));
  }
}

// Feeds the current record's ten fields to the checksum. The other store must reach the same
// value, so a change to what is fed here needs its match there.
void TKestrelTopicStore::AddRecord(TChecksum& sum, bool whole_memos) {
  TFields& f = *fields_;
  auto add_integer = [&](TField& field) {
    if (field.IsNull()) {
      sum.AddNull();
    } else {
      // The cast keeps a negative value to 32 bits: -1 is added as 4294967295.
      sum.Add(static_cast<uint32_t>(field.AsInteger()));
    }
  };
  auto add_memo = [&](TField& field) {
    if (field.IsNull()) {
      sum.AddNull();
      return;
    }
    memo_.Clear();
    // The whole memo is read in either case; whole_memos only decides how much of it enters the
    // checksum.
    field.SaveToStream(memo_);
    if (whole_memos) {
      sum.AddBytes(memo_.Bytes());
    } else {
      sum.AddMemoSample(memo_.Bytes());
    }
  };
  add_integer(f.id);
  add_integer(f.parent);
  sum.AddText(f.topic.AsString());
  add_integer(f.status);
  add_memo(f.content);
  add_integer(f.sequence);
  add_memo(f.notes);
  add_memo(f.example);
  add_memo(f.code);
  if (f.modified.IsNull()) {
    sum.AddNull();
  } else {
    // Rounding recovers the whole number that was stored, even if the double comes back as
    // 46999.9999999 instead of 47000.
    sum.Add(static_cast<uint64_t>(std::llround(f.modified.AsDateTime())));
  }
}

uint64_t TKestrelTopicStore::Lookup(int32_t id) {
  Find(id);
  TChecksum sum;
  AddRecord(sum, false);
  return sum.Value();
}

// Follows the index set by Open, so anything that switches the index must put it back before the
// next walk.
uint64_t TKestrelTopicStore::WalkTree() {
  TFields& f = *fields_;
  TChecksum sum;
  for (table_.First(); !table_.Eof(); table_.Next()) {
    sum.Add(static_cast<uint32_t>(f.id.AsInteger()));
    sum.Add(static_cast<uint32_t>(f.parent.AsInteger()));
    sum.AddText(f.topic.AsString());
    sum.Add(static_cast<uint32_t>(f.status.AsInteger()));
  }
  return sum.Value();
}

uint32_t TKestrelTopicStore::CountStatus(int32_t status) {
  // The form the export's filter takes.
  table_.SetFilter("(Status = '" + std::to_string(status) + "')");
  table_.SetFiltered(true);
  const uint32_t count = table_.RecordCount();
  // With the filter left on, later walks and lookups would see only the matching records.
  table_.SetFiltered(false);
  table_.SetFilter("");
  return count;
}

void TKestrelTopicStore::AddStatusIndex() {
  Close();
  table_.SetExclusive(true);
  schema::FillRestructureFieldDefs(table_.RestructureFieldDefs());
  schema::FillRestructureIndexDefs(table_.RestructureIndexDefs());
  // Added to the schema's own indexes, which the restructured table keeps.
  table_.RestructureIndexDefs().Add("StatusIndex", schema::kFieldStatus, 0, schema::kTopicCompression);
  const schema::TRestructureSettings& s = schema::kRestructureSettings;
  table_.RestructureTable(s.language_id, s.sort_id, s.version_word_a, s.version_word_b, s.encrypted,
                          std::string(s.password), std::string(s.description), s.blob_block_size, s.backup);
  Open(exclusive_);
}

void TKestrelTopicStore::SetStatus(int32_t id, int32_t status, int32_t modified) {
  Find(id);
  table_.Edit();
  fields_->status.SetAsInteger(status);
  fields_->modified.SetAsDateTime(modified);
  table_.Post();
}

void TKestrelTopicStore::ReplaceContent(int32_t id, std::span<const uint8_t> content) {
  Find(id);
  table_.Edit();
  WriteMemo(fields_->content, content);
  table_.Post();
}

// A repeated ID throws in Find on its second turn, so callers pass distinct IDs.
void TKestrelTopicStore::Delete(int32_t id) {
  Find(id);
  table_.Delete();
}

uint64_t TKestrelTopicStore::FullChecksum() {
  table_.SetIndexFieldNames("");
  TChecksum sum;
  for (table_.First(); !table_.Eof(); table_.Next()) AddRecord(sum, true);
  // The walk that RunPhases makes right after this check needs the Parent;Sequence order back.
  table_.SetIndexFieldNames(std::string(schema::kParentTopicFields));
  return sum.Value();
}

}  // namespace kestrel::bench
