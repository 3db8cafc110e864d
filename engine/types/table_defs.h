// The definition lists of the table object: FieldDefs and IndexDefs, from
// which CreateTable makes a table, and RestructureFieldDefs and
// RestructureIndexDefs, which RestructureTable puts in place of a table's
// structure. The lists only hold and check what the caller adds; the stored
// definitions are built from them by definition_builder.h.
//
// Add checks each new entry against the list so far and raises
// EDatabaseError, leaving the list as it was:
//   field lists  "Field name missing"          an empty or blank name
//                "Duplicate field name '%s'"   a name in the list, A-Z = a-z
//                "Invalid field size"          IsValidFieldSize (field_type.h)
//                "Text too long for field '%s'" a default, minimum, maximum or
//                                              description over 50 characters
//   index lists  "Duplicate index name '%s'"   a name in the list, A-Z = a-z
//                "Invalid index compression for index '%s'" outside 0..3
// Names are kept trimmed of blanks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "engine/types/field_type.h"

namespace kestrel::engine {

// Option bits of an index definition.
enum TIndexOption : uint8_t {
  kIndexPrimary = 1,
  kIndexUnique = 2,
  kIndexDescending = 4,
  kIndexCaseInsensitive = 8,
};

template <typename TItem>
class TDefinitionList {
 public:
  void Clear() { items_.clear(); }
  size_t Count() const { return items_.size(); }
  bool Empty() const { return items_.empty(); }
  const TItem& operator[](size_t position) const { return items_.at(position); }
  typename std::vector<TItem>::const_iterator begin() const { return items_.begin(); }
  typename std::vector<TItem>::const_iterator end() const { return items_.end(); }

  // Position of the entry named `name` (A-Z = a-z), or -1.
  int IndexOf(std::string_view name) const {
    for (size_t i = 0; i < items_.size(); ++i) {
      if (base::EqualsIgnoringCase(items_[i].name, name)) return static_cast<int>(i);
    }
    return -1;
  }

 protected:
  std::vector<TItem> items_;
};

struct TFieldDefItem {
  std::string name;
  TFieldType kind = kFieldUnknown;
  int size = 0;
  bool required = false;
};

// The fields of CreateTable; field number = position + 1.
class TFieldDefs : public TDefinitionList<TFieldDefItem> {
 public:
  void Add(std::string_view name, TFieldType kind, int size, bool required);
};

struct TIndexDefItem {
  std::string name;     // empty for the primary index
  std::string fields;   // field names separated by ";"
  uint8_t options = 0;  // TIndexOption bits
};

// The indexes of CreateTable; the first one is the primary index.
class TIndexDefs : public TDefinitionList<TIndexDefItem> {
 public:
  void Add(std::string_view name, std::string_view fields, uint8_t options);
};

struct TRestructureFieldDef {
  std::string name;
  TFieldType type = kFieldUnknown;
  int size = 0;
  bool required = false;
  std::string default_value;  // literals and description: up to 50 characters
  std::string minimum;
  std::string maximum;
  std::string description;
  uint16_t field_number = 0;  // the existing field whose values it takes; no such field = a new one
};

class TRestructureFieldDefs : public TDefinitionList<TRestructureFieldDef> {
 public:
  void Add(std::string_view name, TFieldType type, int size, bool required, std::string_view default_value,
           std::string_view minimum, std::string_view maximum, std::string_view description,
           uint16_t field_number);
};

struct TRestructureIndexDef {
  std::string name;  // empty for the primary index
  std::string fields;
  uint8_t options = 0;
  uint8_t compression = 0;  // TCompression, 0..3
};

// The first entry is the primary index.
class TRestructureIndexDefs : public TDefinitionList<TRestructureIndexDef> {
 public:
  void Add(std::string_view name, std::string_view fields, uint8_t options, int compression);
};

}  // namespace kestrel::engine
