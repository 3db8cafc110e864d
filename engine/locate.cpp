// TEngineTable::Locate: the index path (the current index, else a kept
// clone on the index the definitions give) and the filter path.
#include "engine/locate.h"

#include <cstring>
#include <string_view>

#include "base/text.h"
#include "engine/EngineTable.h"
#include "engine/errors/database_error.h"
#include "engine/errors/error_codes.h"
#include "engine/field_access.h"
#include "engine/format/field_value.h"
#include "engine/open_table.h"

namespace kestrel::engine {

namespace {

// Folds only a to z, independent of the process locale; accented characters have to match exactly.
uint8_t Upper(uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c; }

bool SameText(std::string_view a, std::string_view b, bool case_insensitive) {
  if (a.size() != b.size()) return false;
  if (!case_insensitive) return a == b;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Upper(static_cast<uint8_t>(a[i])) != Upper(static_cast<uint8_t>(b[i]))) return false;
  }
  return true;
}

// Skips the indicator byte in front of the value. A text that fills the field has no terminating
// null, so the length is bounded by stored_length. The view points into the record and lives no
// longer than it.
std::string_view StoredChars(const TFieldDef& def, const uint8_t* record) {
  const auto* text = reinterpret_cast<const char*>(record + def.offset + 1);
  return std::string_view(text, strnlen(text, def.stored_length));
}

bool FieldMatches(const TFieldDef& def, const uint8_t* record, const uint8_t* search, bool case_insensitive,
                  bool prefix) {
  // Auto-increment fields are treated as never null; their four-byte value is read from a fixed
  // record offset instead of the field's own.
  const bool null = !def.IsAutoIncrement() && IsNull(def, record);
  const bool wanted_null = !def.IsAutoIncrement() && IsNull(def, search);
  if (def.type == kTypeString && prefix) {
    const std::string_view wanted = StoredChars(def, search);
    // Has to come before the test of the record's null, since an empty prefix also accepts a
    // record whose field is null.
    if (wanted_null) return true;  // every text begins with the empty one
    if (null) return false;
    const std::string_view text = StoredChars(def, record);
    return text.size() >= wanted.size() && SameText(text.substr(0, wanted.size()), wanted, case_insensitive);
  }
  // Null matches only null; when just one side is null, the values are not looked at.
  if (null || wanted_null) return null == wanted_null;
  if (def.type == kTypeString)
    return SameText(StoredChars(def, record), StoredChars(def, search), case_insensitive);
  const uint16_t offset = def.IsAutoIncrement() ? kAutoIncrementOffset : def.offset + 1;
  const size_t length = def.IsAutoIncrement() ? 4 : def.stored_length;
  return std::memcmp(record + offset, search + offset, length) == 0;
}

// The field objects of a ";"-separated list.
std::vector<TField*> FieldList(const TEngineTable& table, const std::string& fields) {
  std::vector<TField*> list;
  size_t start = 0;
  // Each round moves start past the next ";" or past the end of the list, which ends the loop.
  while (start <= fields.size()) {
    size_t end = fields.find(';', start);
    if (end == std::string::npos) end = fields.size();
    std::string_view name(fields.data() + start, end - start);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    // Empty names are skipped, so "Name; City;" gives two fields.
    if (!name.empty()) list.push_back(&table.FieldByName(name));
    start = end + 1;
  }
  return list;
}

}  // namespace

TCursor::TRecordTest EqualityTest(std::vector<TFieldDef> fields, std::vector<uint8_t> search_record,
                                  bool case_insensitive, bool prefix_last) {
  // The test owns its copy of the definitions and the search record, because it is kept and called
  // after the caller's own are gone.
  return [fields = std::move(fields), search = std::move(search_record), case_insensitive,
          prefix_last](const uint8_t* record) {
    for (size_t i = 0; i < fields.size(); ++i) {
      // Only the last field may match by prefix, and FieldMatches applies that to strings alone.
      const bool prefix = prefix_last && i + 1 == fields.size();
      if (!FieldMatches(fields[i], record, search.data(), case_insensitive, prefix)) return false;
    }
    return true;
  };
}

bool TEngineTable::Locate(const std::string& fields, const TValue& value, int options) {
  return Locate(fields, std::vector<TValue>{value}, options);
}

// Builds the same kind of search record as LocateOnCursor but moves no cursor: the result is a
// test that can be applied to records.
TEngineTable::TRecordFilter TEngineTable::MakeEqualityFilter(const std::string& fields,
                                                             const std::vector<TValue>& values, int options) {
  RequireOpen();
  const std::vector<TField*> list = FieldList(*this, fields);
  if (list.size() != values.size()) {
    FailPlain(
        FormatMessage(kMsgLocateValueCount, {std::to_string(values.size()), std::to_string(list.size())}));
  }
  TDataFile& file = open_->file;
  std::vector<uint8_t> search(file.RecordBufferLength());
  // Starts from an empty record, so that the listed fields are the only ones given a value.
  file.InitRecordBuffer(search.data());
  std::vector<TFieldDef> defs;
  for (size_t i = 0; i < list.size(); ++i) {
    const TFieldDef& def = list[i]->Def();
    if (def.IsBlob()) FailPlain(FormatMessage(kMsgLocateBlob, {def.name}));
    StoreFieldValue(file, def, search.data(), values[i], def.name);
    defs.push_back(def);
  }
  return EqualityTest(std::move(defs), std::move(search), (options & kCaseInsensitive) != 0,
                      (options & kPartialKey) != 0);
}

// Leaves the moving to LocateOnCursor and refreshes the shown data only on success; after a miss
// the cursor has been put back where it was.
bool TEngineTable::Locate(const std::string& fields, const std::vector<TValue>& values, int options) {
  RequireOpen();
  CheckBrowseMode();
  const bool found = LocateOnCursor(fields, values, options);
  if (found) {
    Shown(false, false);
    NotifyDataSetChanged();
  }
  return found;
}

bool TEngineTable::LocateOnCursor(const std::string& fields, const std::vector<TValue>& values, int options) {
  const std::vector<TField*> list = FieldList(*this, fields);
  if (list.empty() || list.size() != values.size()) {
    FailPlain(
        FormatMessage(kMsgLocateValueCount, {std::to_string(values.size()), std::to_string(list.size())}));
  }
  TDataFile& file = open_->file;
  TCursor& cursor = *open_->cursor;
  const bool case_insensitive = (options & kCaseInsensitive) != 0;

  // The search record: an empty record with the listed fields set.
  std::vector<uint8_t> search(file.RecordBufferLength());
  file.InitRecordBuffer(search.data());
  std::string names;
  for (size_t i = 0; i < list.size(); ++i) {
    const TFieldDef& def = list[i]->Def();
    if (def.IsBlob()) FailPlain(FormatMessage(kMsgLocateBlob, {def.name}));
    StoreFieldValue(file, def, search.data(), values[i], def.name);
    if (i > 0) names += ';';
    names += def.name;
  }
  const TFieldDef& last = list.back()->Def();
  const bool prefix = (options & kPartialKey) != 0 && last.type == kTypeString;
  size_t field_count = list.size();
  size_t partial_length = 0;
  if (prefix) {
    partial_length =
        strnlen(reinterpret_cast<const char*>(search.data() + last.offset + 1), last.stored_length);
    --field_count;
  }
  const std::vector<uint8_t> shown = cursor.Bookmark();

  const TIndexChoiceEntry* current = nullptr;
  for (const TIndexChoiceEntry& entry : open_->indexes) {
    if (entry.slot == cursor.Index() && !cursor.PhysicalOrder()) current = &entry;
  }
  const TIndexChoice choice = ChooseLocateIndex(open_->indexes, current, names, case_insensitive);

  if (!choice.found) {
    // The filter path: the first visible record in the current order that
    // passes the equality tests, on top of the active filter.
    std::vector<TFieldDef> defs;
    for (TField* field : list) defs.push_back(field->Def());
    TCursorFilters& filters = *open_->filters;
    const int temporary =
        filters.Add(EqualityTest(std::move(defs), std::move(search), case_insensitive, prefix));
    bool found = false;
    try {
      filters.SwitchOn(temporary);
      cursor.First();
      found = cursor.Next() == 0;
    } catch (...) {
      filters.Remove(temporary);
      throw;
    }
    filters.Remove(temporary);
    if (!found && !shown.empty()) cursor.GoToBookmark(shown);
    return found;
  }

  if (current != nullptr && choice.slot == current->slot) {
    const bool found = cursor.FindRecord(search.data(), field_count, partial_length, false);
    if (!found && !shown.empty()) cursor.GoToBookmark(shown);
    return found;
  }

  if (file.Exclusive()) {
    // An exclusive table admits no second handle: the own cursor searches on
    // the chosen index and comes back to its own, keeping the record found.
    const int own = cursor.Index();
    cursor.SelectIndex(choice.slot);
    const bool found = cursor.FindRecord(search.data(), field_count, partial_length, false);
    cursor.SelectIndex(own);
    if (!found && !shown.empty()) cursor.GoToBookmark(shown);
    return found;
  }

  if (!open_->locate_clone || !base::EqualsIgnoringCase(open_->locate_fields, names) ||
      open_->locate_options != options) {
    DropLocateClone();
    open_->locate_clone = cursor.Clone();
    open_->locate_clone->SelectIndex(choice.slot);
    open_->locate_fields = names;
    open_->locate_options = options;
  }
  TCursor& clone = *open_->locate_clone;
  // One read access for the whole search: the table's own one keeps other
  // users out while the clone, covered by it, is brought up to date and
  // searches, and while the own cursor follows it.
  TReadAccess own_access(file.Protocol());
  bool found = false;
  {
    // After this table object's own post the clone takes in what it wrote
    // instead of reloading everything.
    clone.File().FollowOwnPost(file);
    TAccessCover cover(clone.File().Protocol(), file.Protocol());
    TReadAccess clone_access(clone.File().Protocol());
    if (!clone_access.Taken()) clone.File().ChangeCheck();
    found = clone.FindRecord(search.data(), field_count, partial_length, false);
    clone_access.End();
  }
  file.Protocol().RestartOwnPosts();
  if (found) {
    file.AdoptRecord(clone.RecordNumber(), clone.Record());
    // The memos of the record found are read next as a rule: under this
    // access they come with one read, marked read ahead, so that a post
    // between this call and theirs is still seen there.
    file.ReadAheadBlobs(clone.Record());
  }
  if (found && cursor.SyncWith(clone) != 0) file.Fail(kErrRecordNotFound);
  own_access.End();
  return found;
}

TValue TEngineTable::LargestValue(const std::string& field) {
  RequireOpen();
  const TFieldDef& def = FieldByName(field).Def();
  TDataFile& file = open_->file;
  TCursor& cursor = *open_->cursor;
  const TIndexChoiceEntry* current = nullptr;
  for (const TIndexChoiceEntry& entry : open_->indexes) {
    if (entry.slot == cursor.Index() && !cursor.PhysicalOrder()) current = &entry;
  }
  const TIndexChoice choice = ChooseLocateIndex(open_->indexes, current, def.name, false);
  if (!choice.found) FailPlain(FormatMessage(kMsgNoIndexForFields, {def.name}));
  const auto last_value = [&](TCursor& on) {
    on.Last();
    return on.Prior() == 0 ? ReadFieldValue(on.File(), def, on.Record()) : TValue();
  };

  if (file.Exclusive() || (current != nullptr && choice.slot == current->slot)) {
    // The own cursor looks and comes back: no second handle is needed (and
    // an exclusive table admits none).
    const std::vector<uint8_t> shown = cursor.Bookmark();
    const int own = cursor.Index();
    TValue value;
    try {
      if (own != choice.slot) cursor.SelectIndex(choice.slot);
      value = last_value(cursor);
    } catch (...) {
      if (cursor.Index() != own) cursor.SelectIndex(own);
      if (!shown.empty()) cursor.GoToBookmark(shown);
      throw;
    }
    if (cursor.Index() != own) cursor.SelectIndex(own);
    if (!shown.empty()) cursor.GoToBookmark(shown);
    return value;
  }

  // The clone Locate keeps for this field serves here as well.
  if (!open_->locate_clone || !base::EqualsIgnoringCase(open_->locate_fields, def.name) || open_->locate_options != 0) {
    DropLocateClone();
    open_->locate_clone = cursor.Clone();
    open_->locate_clone->SelectIndex(choice.slot);
    open_->locate_fields = def.name;
    open_->locate_options = 0;
  }
  TCursor& clone = *open_->locate_clone;
  TReadAccess own_access(file.Protocol());
  clone.File().FollowOwnPost(file);
  TAccessCover cover(clone.File().Protocol(), file.Protocol());
  TReadAccess clone_access(clone.File().Protocol());
  if (!clone_access.Taken()) clone.File().ChangeCheck();
  TValue value = last_value(clone);
  clone_access.End();
  file.Protocol().RestartOwnPosts();
  return value;
}

uint32_t TEngineTable::ForeignChanges() {
  if (!Active()) return 0;
  TDataFile& file = open_->file;
  if (file.Exclusive()) return 0;
  const bool unseen = file.UpdateCounterOnDisk() != file.Header().UpdateCounter();
  return file.Protocol().ChangesFound() + (unseen ? 1 : 0);
}

}  // namespace kestrel::engine
