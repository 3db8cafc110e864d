#include "engine/types/table_defs.h"

#include <initializer_list>

#include "base/text.h"
#include "engine/errors/database_error.h"
#include "engine/format/field_def.h"
#include "engine/format/index_slot.h"

namespace kestrel::engine {

namespace {

template <typename TItem>
void CheckField(const TDefinitionList<TItem>& list, const std::string& name, TFieldType type, int size,
                std::initializer_list<std::string_view> texts) {
  if (name.empty()) throw EDatabaseError(std::string(kMsgFieldNameMissing));
  if (list.IndexOf(name) >= 0) throw EDatabaseError(FormatMessage(kMsgDuplicateFieldName, {name}));
  if (!IsValidFieldSize(type, size)) throw EDatabaseError(std::string(kMsgInvalidFieldSize));
  // Longer texts would be cut when the definition is stored.
  for (std::string_view text : texts) {
    if (text.size() > kFieldLiteralChars) throw EDatabaseError(FormatMessage(kMsgFieldTextTooLong, {name}));
  }
}

template <typename TItem>
void CheckIndex(const TDefinitionList<TItem>& list, const std::string& name) {
  if (list.IndexOf(name) >= 0) throw EDatabaseError(FormatMessage(kMsgDuplicateIndexName, {name}));
}

}  // namespace

void TFieldDefs::Add(std::string_view name, TFieldType kind, int size, bool required) {
  std::string trimmed(base::TrimBlanks(name));
  CheckField(*this, trimmed, kind, size, {});
  items_.push_back({std::move(trimmed), kind, size, required});
}

void TIndexDefs::Add(std::string_view name, std::string_view fields, uint8_t options) {
  std::string trimmed(base::TrimBlanks(name));
  CheckIndex(*this, trimmed);
  items_.push_back({std::move(trimmed), std::string(fields), options});
}

void TRestructureFieldDefs::Add(std::string_view name, TFieldType type, int size, bool required,
                                std::string_view default_value, std::string_view minimum,
                                std::string_view maximum, std::string_view description,
                                uint16_t field_number) {
  std::string trimmed(base::TrimBlanks(name));
  CheckField(*this, trimmed, type, size, {default_value, minimum, maximum, description});
  items_.push_back({std::move(trimmed), type, size, required, std::string(default_value),
                    std::string(minimum), std::string(maximum), std::string(description), field_number});
}

void TRestructureIndexDefs::Add(std::string_view name, std::string_view fields, uint8_t options,
                                int compression) {
  std::string trimmed(base::TrimBlanks(name));
  CheckIndex(*this, trimmed);
  // The index file refuses a slot with any other compression as damaged.
  if (compression < kCompressNone || compression > kCompressBoth) {
    throw EDatabaseError(FormatMessage(kMsgInvalidCompression, {trimmed}));
  }
  items_.push_back({std::move(trimmed), std::string(fields), options, static_cast<uint8_t>(compression)});
}

}  // namespace kestrel::engine
