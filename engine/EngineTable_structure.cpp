// Making, restructuring and emptying a table through TEngineTable.
#include <memory>
#include <string>
#include <utility>

#include "engine/EngineTable.h"
#include "engine/create/table_creator.h"
#include "engine/create/table_restructurer.h"
#include "engine/errors/database_error.h"
#include "engine/open_table.h"
#include "engine/types/definition_builder.h"

namespace kestrel::engine {

// Makes or rewrites the table's files from definitions held by the table object. Creating and
// restructuring need a closed table and build a TTableStructure, fields before indexes because the
// index slots are built against the fields. Emptying also works on an open table, where the cursor
// is taken down for the cut and built again afterwards. Settings made for a single operation are
// forced to exclusive and writable, whatever the table object's own settings say.
void TEngineTable::CreateTable() {
  RequireClosed(kMsgDataSetOpen);
  TTableFileSettings settings;
  FileSettings(settings);
  settings.exclusive = true;
  settings.read_only = false;
  // Declared fields are used only when no definitions were given. They are added to field_defs_
  // and stay there, so a second call finds that list filled.
  if (field_defs_.Empty()) {
    for (const std::unique_ptr<TField>& field : declared_) {
      if (field->Kind() != kFieldUnknown) {
        field_defs_.Add(field->Name(), field->Kind(), field->Size(), field->Required());
      }
    }
  }
  TTableStructure structure;
  structure.fields = BuildFieldDefs(field_defs_);
  structure.indexes = BuildIndexSlots(index_defs_, structure.fields);
  // A table without index definitions has no primary key.
  if (structure.indexes.empty()) structure.indexes.emplace_back();
  TTableCreator(session_).Create(settings, std::move(structure));
}

// Reads the restructure lists alone and does not fall back on field_defs_ or the declared fields:
// the caller fills them first.
void TEngineTable::RestructureTable(uint16_t language_id, uint16_t sort_id, uint16_t version_word_a,
                                    uint16_t version_word_b, bool encrypted, const std::string& password,
                                    const std::string& description, uint32_t blob_block_size,
                                    bool backup_flag) {
  RequireClosed(kMsgDataSetOpen);
  TTableFileSettings settings;
  FileSettings(settings);
  settings.exclusive = true;
  settings.read_only = false;
  TTableStructure structure;
  structure.fields = BuildFieldDefs(restructure_field_defs_);
  structure.indexes = BuildIndexSlots(restructure_index_defs_, structure.fields);
  if (structure.indexes.empty()) structure.indexes.emplace_back();
  structure.language_id = language_id;
  structure.sort_id = sort_id;
  structure.version_word_a = version_word_a;
  structure.version_word_b = version_word_b;
  structure.encrypted = encrypted;
  structure.password = password;
  structure.description = description;
  structure.blob_block_size = blob_block_size;
  TRestructureEvents events;
  // The wrapper passes this table object as first argument; without a handler the event stays
  // empty.
  if (OnRestructureProgress) {
    events.OnRestructureProgress = [this](uint32_t record, uint16_t percent) {
      OnRestructureProgress(*this, record, percent);
    };
  }
  if (OnDataLost) {
    events.OnDataLost = [this](int cause, const std::string& context, bool& go_on, bool& stop_asking) {
      OnDataLost(*this, cause, context, go_on, stop_asking);
    };
  }
  TTableRestructurer(session_, std::move(events)).Restructure(settings, std::move(structure), backup_flag);
}

void TEngineTable::EmptyTable() {
  if (!Active()) {
    TTableFileSettings settings;
    FileSettings(settings);
    settings.exclusive = true;
    settings.read_only = false;
    // A data file object for this call alone; the table object stays closed.
    TDataFile file(session_);
    ConfigureDataFile(file, settings);
    file.Open();
    file.Empty();
    file.Close();
    return;
  }
  CheckBrowseMode();
  DropLocateClone();
  TDataFile& file = open_->file;
  // Remembered because the new cursor has to be put back on the index in use.
  const int slot = open_->cursor->Index();
  // The cursor pins an index page: it goes before the index file is cut,
  // and its filters with it (they are made anew for the new cursor).
  open_->filters.reset();
  open_->expression_filter = 0;
  open_->test_filter = 0;
  open_->cursor.reset();
  ++own_changes_;
  try {
    file.Empty();
  } catch (...) {
    // IsEmpty and the moves use the cursor unchecked while the table is open, so a failed cut must
    // leave one behind too.
    open_->cursor = std::make_unique<TCursor>(file);
    open_->cursor->SelectIndex(slot);
    ActivateFilter();
    DoFirst();
    throw;
  }
  open_->cursor = std::make_unique<TCursor>(file);
  open_->cursor->SelectIndex(slot);
  ActivateFilter();
  DoFirst();
  NotifyDataSetChanged();
}

}  // namespace kestrel::engine
