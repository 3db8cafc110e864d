/*
 * Turns topic records into JSON for output and checks JSON input into a list of pending changes.
 * Outward, RecordJson walks the schema's field list and hands each field to FieldJson, which picks
 * the JSON form by the field's type. Inward, ReadTopicUpdates sends each array element through
 * ReadUpdate, which matches member names to the schema and has StoredValue convert the values.
 * Reading only builds TTopicUpdate values and touches no table; the first problem throws, so a
 * caller gets either the whole list or nothing.
 */
#include "tools/topic_json.h"

#include <limits>
#include <map>
#include <stdexcept>

#include "content/zip_errors.h"
#include "engine/EngineTable.h"
#include "engine/field_access.h"
#include "engine/format/field_value.h"
#include "schema/topic_schema.h"
#include "schema/stored_date.h"
#include "schema/tutor_content.h"

namespace kestrel::tools {
namespace {

std::span<const uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Throws with the position of the given value, so pass the innermost value at fault. The closing
// words hold only while callers finish reading before they write to a table.
[[noreturn]] void Refuse(const TJsonValue& value, const std::string& problem) {
  throw std::runtime_error("line " + std::to_string(value.Position().line) + ", column " +
                           std::to_string(value.Position().column) + ": " + problem +
                           "; no record was changed");
}

std::string FieldList() {
  std::string names;
  for (const schema::TTopicField& field : schema::TopicFields()) {
    names += (names.empty() ? "" : ", ") + std::string(field.name);
  }
  return names;
}

// The match is exact, including case: "topic" does not find "Topic". The result points into the
// schema's own list; null means there is no such field.
const schema::TTopicField* SchemaField(std::string_view name) {
  for (const schema::TTopicField& field : schema::TopicFields()) {
    if (field.name == name) return &field;
  }
  return nullptr;
}

int32_t WholeNumber(const TJsonValue& value, std::string_view name) {
  const std::optional<int64_t> number = value.AsInteger();
  // The optional is tested before it is dereferenced, and the range check comes before the
  // narrowing cast: 2147483648 is refused here instead of wrapping.
  if (value.Kind() != TJsonValue::TKind::kNumber || !number ||
      *number < std::numeric_limits<int32_t>::min() || *number > std::numeric_limits<int32_t>::max()) {
    Refuse(value, std::string(name) + " must be a whole number from -2147483648 to 2147483647 or null");
  }
  return static_cast<int32_t>(*number);
}

engine::TValue StoredValue(const schema::TTopicField& field, const TJsonValue& value) {
  // Null is accepted for a field of whatever type and settled first, so the type checks below see
  // only real values.
  if (value.IsNull()) return {};
  const std::string name(field.name);
  if (field.type == engine::kFieldInteger) return engine::TValue::Integer(WholeNumber(value, name));
  if (value.Kind() != TJsonValue::TKind::kString) {
    Refuse(value, name + (field.type == engine::kFieldDate ? " must be a date \"YYYY-MM-DD\" or null"
                                                           : " must be a string or null"));
  }
  const std::string& text = value.AsString();
  switch (field.type) {
    case engine::kFieldDate: {
      const std::optional<double> date = schema::DateFromText(text);
      if (!date) Refuse(value, name + " must be a date \"YYYY-MM-DD\" of the years 1 to 9999");
      return engine::TValue::DateTime(*date);
    }
    case engine::kFieldString:
      if (text.find('\0') != std::string::npos) Refuse(value, name + " cannot hold a NUL character");
      // The limit applies to the bytes of the stored form, not to the length of the JSON text, as
      // the two can differ.
      if (engine::StoredText(text, std::numeric_limits<size_t>::max()).size() >
          static_cast<size_t>(field.size)) {
        Refuse(value, name + " is longer than the field's " + std::to_string(field.size) + " bytes");
      }
      return engine::TValue::Text(text);
    default:
      // Content is converted to its stored form here, so whoever applies the change must not
      // convert it again.
      if (field.name == schema::kFieldContent) return engine::TValue::Text(schema::StoredTutorContent(text));
      return engine::TValue::Text(text);
  }
}

TTopicUpdate ReadUpdate(const TJsonValue& object) {
  if (object.Kind() != TJsonValue::TKind::kObject) Refuse(object, "each record must be a JSON object");
  TTopicUpdate update;
  // ID is looked up ahead of the other members, so a bad ID is reported first wherever it stands
  // in the object. A missing ID leaves update.id empty, which marks a new record.
  const TJsonValue* id = object.Find(schema::kFieldId);
  if (id != nullptr) {
    if (id->IsNull()) Refuse(*id, "ID cannot be null");
    update.id = WholeNumber(*id, schema::kFieldId);
  }
  for (const TJsonValue::TMember& member : object.Members()) {
    const schema::TTopicField* field = SchemaField(member.name);
    if (field == nullptr) {
      Refuse(member.value, "unknown field \"" + member.name + "\" (the fields are " + FieldList() + ")");
    }
    if (field->name == schema::kFieldId) continue;
    // The name comes from the schema and not from the member, because TFieldChange keeps only a
    // view and must not depend on the JSON document's lifetime.
    update.changes.push_back({field->name, StoredValue(*field, member.value)});
  }
  return update;
}

}  // namespace

std::string MemoText(std::string_view stored) { return engine::ApiText(stored); }

TJsonValue FieldJson(const engine::TField& field, const std::string& record_id) {
  if (field.IsNull()) return {};
  switch (field.Kind()) {
    case engine::kFieldInteger:
      return TJsonValue::Integer(field.AsInteger());
    case engine::kFieldDate: {
      const std::optional<std::string> text = schema::DateText(field.AsDateTime());
      // A date that DateText cannot express is written as its raw number. StoredValue takes only
      // strings or null for dates, so such a number is refused on the way back in.
      return text ? TJsonValue::String(*text) : TJsonValue::Number(field.AsDateTime());
    }
    case engine::kFieldMemo: {
      const std::string stored = field.AsString();
      if (field.Name() != schema::kFieldContent) return TJsonValue::String(MemoText(stored));
      // Two failures are kept apart: an exception means the container is damaged, an empty result
      // that it lacks the expected member.
      std::optional<std::string> text;
      try {
        text = schema::TutorText(Bytes(stored));
      } catch (const content::EZipError& error) {
        throw std::runtime_error("Content of record " + record_id + " is a damaged container (" +
                                 error.what() + "); kbtool get KB " + record_id +
                                 " Content --raw shows its bytes.");
      }
      if (!text) {
        throw std::runtime_error("Content of record " + record_id +
                                 " is a container without an intact member \"Test.ddd\"; kbtool get KB " +
                                 record_id + " Content --raw shows its bytes.");
      }
      return TJsonValue::String(MemoText(*text));
    }
    default:
      return TJsonValue::String(field.AsString());
  }
}

TJsonValue RecordJson(const engine::TEngineTable& table) {
  const engine::TField& id = table.FieldByName(schema::kFieldId);
  // Used only in FieldJson's error messages, so a null ID still needs some wording.
  const std::string record_id = id.IsNull() ? std::string("without ID") : std::to_string(id.AsInteger());
  TJsonValue record = TJsonValue::Object();
  for (const schema::TTopicField& field : schema::TopicFields()) {
    record.Add(std::string(field.name), FieldJson(table.FieldByName(field.name), record_id));
  }
  return record;
}

std::vector<TTopicUpdate> ReadTopicUpdates(const TJsonValue& document) {
  if (document.Kind() != TJsonValue::TKind::kArray)
    Refuse(document, "the input must be a JSON array of records");
  std::vector<TTopicUpdate> updates;
  // Maps each ID to the element that first used it; the pointers borrow from document and are
  // dropped on return.
  std::map<int32_t, const TJsonValue*> seen;
  for (const TJsonValue& object : document.Items()) {
    updates.push_back(ReadUpdate(object));
    if (!updates.back().id) continue;
    // emplace keeps the existing entry when the ID is already there, so at->second is still the
    // first use. With IDs 7, none, 7, the second record skips this check and the third is refused,
    // citing the first one's line.
    auto [at, fresh] = seen.emplace(*updates.back().id, &object);
    if (!fresh) {
      Refuse(object, "ID " + std::to_string(*updates.back().id) + " is given a second time (first at line " +
                         std::to_string(at->second->Position().line) + ")");
    }
  }
  return updates;
}

}  // namespace kestrel::tools
