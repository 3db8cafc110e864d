// Topic records as JSON objects, the form `kbtool list --format json` writes
// and `kbtool put` reads:
//
//   MEMBER     JSON VALUE
//   ID         whole number (required by put)
//   Parent     whole number or null
//   Topic      string of at most 250 characters, or null
//   Status     whole number or null
//   Content    string (the Tutor text, unpacked when stored packed) or null
//   Sequence   whole number or null
//   Notes      string or null
//   Example    string or null
//   Code       string or null
//   Modified   "YYYY-MM-DD" or null
//
// Whole numbers are 32-bit signed. Memo texts are UTF-8: stored bytes that
// are valid UTF-8 holding a byte of 0x80 or more are read as UTF-8, any
// others as Windows-1252; put stores the UTF-8 it is given.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/types/value.h"
#include "tools/json.h"

namespace kestrel::engine {
class TEngineTable;
class TField;
}  // namespace kestrel::engine

namespace kestrel::tools {

// A memo's bytes as UTF-8 text.
std::string MemoText(std::string_view stored);

// The field's value as JSON (Content unpacked). std::runtime_error naming
// the record when Content is a damaged container.
TJsonValue FieldJson(const engine::TField& field, const std::string& record_id);
// All ten fields of the current record, in creation order.
TJsonValue RecordJson(const engine::TEngineTable& table);

struct TFieldChange {
  std::string_view field;  // a name of schema::TopicFields()
  engine::TValue value;    // as stored: Content already in its stored form
};
struct TTopicUpdate {
  // None: a new record, whose ID the new-key rule gives.
  std::optional<int32_t> id;
  std::vector<TFieldChange> changes;  // ID not among them
};

// The records of a put document (an array of objects), each checked
// completely: std::runtime_error "line L, column C: ..." on the first
// problem, so that nothing is changed unless all of them are sound.
std::vector<TTopicUpdate> ReadTopicUpdates(const TJsonValue& document);

}  // namespace kestrel::tools
