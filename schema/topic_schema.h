// The topic table: the one table of a knowledge base, whose records are the
// nodes of the topic tree.
//
//   NO. NAME      TYPE     SIZE  MEANING
//     1 ID        integer        unique key of the record (primary index)
//     2 Parent    integer        ID of the parent; 0 for a top-level record
//     3 Topic     string   250   caption of the node
//     4 Status    integer        status code, also the node's picture number
//     5 Content   memo           the Tutor text, plain or packed
//     6 Sequence  integer        order among the children of one parent
//     7 Notes     memo           rich text of the Notes page
//     8 Example   memo           rich text of the Example page
//     9 Code      memo           free memo, shown only in the grid
//    10 Modified  date           day of the last stamped change
//
// No field is required. Indexes: the primary index on ID (unique) and
// "ParentTopic" on Parent;Sequence (case-insensitive, which integer keys do
// not feel).
//
// A knowledge base or an update table is made in two steps on a fresh,
// closed, exclusive table object: when the table does not exist yet,
// CreateTable from FillFieldDefs and FillIndexDefs, then at once
// RestructureTable from FillRestructureFieldDefs and
// FillRestructureIndexDefs with kRestructureSettings, which gives both
// indexes compression 3. The routine that runs these steps,
// CreateUpdateTable(directory), belongs beside these functions and is added
// together with the table object (TEngineTable) it drives.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/format/index_slot.h"
#include "engine/types/table_defs.h"

namespace kestrel::schema {

inline constexpr std::string_view kDefaultTableName = "Cobalt-E.DAT";
inline constexpr std::string_view kDefaultDirectory = ".\\";

inline constexpr std::string_view kFieldId = "ID";
inline constexpr std::string_view kFieldParent = "Parent";
inline constexpr std::string_view kFieldTopic = "Topic";
inline constexpr std::string_view kFieldStatus = "Status";
inline constexpr std::string_view kFieldContent = "Content";
inline constexpr std::string_view kFieldSequence = "Sequence";
inline constexpr std::string_view kFieldNotes = "Notes";
inline constexpr std::string_view kFieldExample = "Example";
inline constexpr std::string_view kFieldCode = "Code";
inline constexpr std::string_view kFieldModified = "Modified";

inline constexpr std::string_view kParentTopicIndex = "ParentTopic";
inline constexpr std::string_view kParentTopicFields = "Parent;Sequence";
inline constexpr int kTopicSize = 250;
inline constexpr int kTopicCompression = 3;

// Status codes; the value is also the node's picture in the tree.
inline constexpr int32_t kStatusFilled = 1;  // "Status Not-Empty": the node has content, may get children
inline constexpr int32_t kStatusEmpty = 2;   // every added node
inline constexpr int32_t kStatusNew = 17;    // exported by "Export new records"

struct TTopicField {
  std::string_view name;
  engine::TFieldType type;
  int size;
};

// The ten fields in creation order (field number = position + 1).
const std::array<TTopicField, 10>& TopicFields();

// The order in which the main window's table object exposes the fields (also
// the grid's columns and the order the import copies them).
const std::array<std::string_view, 10>& MainWindowFieldOrder();

// The one record a new knowledge base starts with; its other fields are null.
struct TRootRecord {
  int32_t id = 1;
  int32_t parent = 0;
  std::string_view topic = "Root";
  int32_t status = kStatusFilled;
};
inline constexpr TRootRecord kRootRecord;

// The table-level arguments of the restructure that follows creation.
struct TRestructureSettings {
  uint16_t language_id = 0;
  uint16_t sort_id = 0;
  uint16_t version_word_a = 1;
  uint16_t version_word_b = 0;
  bool encrypted = false;
  std::string_view password;
  std::string_view description;
  uint32_t blob_block_size = 512;
  bool backup = true;  // the replaced files are deleted, not kept as backups
};
inline constexpr TRestructureSettings kRestructureSettings;

// Each Fill clears the list first.
void FillFieldDefs(engine::TFieldDefs& defs);
void FillIndexDefs(engine::TIndexDefs& defs);
// The same fields with field numbers 1..10 and the same indexes with compression 3.
void FillRestructureFieldDefs(engine::TRestructureFieldDefs& defs);
void FillRestructureIndexDefs(engine::TRestructureIndexDefs& defs);

// The indexes of a knowledge base as its index header holds them, primary
// first (key lengths 0: the index file computes them from the fields); what
// check and repair hold a damaged index header against.
std::vector<engine::TIndexSlot> TopicIndexSlots();

// The stems of the dated tables beside a knowledge base: the export's update
// table, the records an import replaced, the records deletes removed.
inline constexpr std::string_view kUpdateTableStem = "DUpdate";
inline constexpr std::string_view kReplacedTableStem = "DReplaced";
inline constexpr std::string_view kDeletedTableStem = "DDeleted";

// The stem, "-" and the date as year-month-day: a four-digit year, month and
// day without leading zeros ("DUpdate-2001-1-5"); a `copy` above 1 adds "_"
// and its number ("DReplaced-2001-1-5_2"). Throws std::invalid_argument for
// a date that does not exist.
std::string DatedTableName(std::string_view stem, int year, int month, int day, int copy = 1);
// DatedTableName(kUpdateTableStem, ...).
std::string UpdateTableName(int year, int month, int day);

}  // namespace kestrel::schema
