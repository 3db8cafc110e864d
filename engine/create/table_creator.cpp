/*
 * Turns a table structure into files on disk, in two passes over the table. The structure is first
 * checked and completed with layouts and key lengths, without creating a file. Then the data,
 * index and blob files are written with an index file that holds no definitions yet, and the
 * finished table is opened like any other so that the index file itself takes in the definitions.
 * The second pass depends on the first having closed its files, since each opens them exclusively.
 * A failure after the checks removes the table's files and passes the error on.
 */
#include "engine/create/table_creator.h"

#include <vector>

#include "engine/access/file_session.h"
#include "engine/access/rollback_journal.h"
#include "engine/access/table_file_name.h"
#include "engine/blob/blob_file.h"
#include "engine/data/data_file.h"
#include "engine/errors/error_codes.h"
#include "engine/format/data_header.h"
#include "engine/format/field_def_check.h"
#include "engine/format/index_definition.h"
#include "engine/format/table_locale.h"
#include "engine/index/index_file.h"

namespace kestrel::engine {

namespace {

// Counts the primary too, as it is the first entry of the list: 33 allows one primary and 32
// secondary indexes.
constexpr size_t kMaxIndexDefinitions = 33;
constexpr size_t kMaxPasswordLength = 15;

// A new blob file is only written, never read, so it needs no change check.
class TCreationHost : public TBlobFileHost {
 public:
  bool PrepareUncachedRead() override { return false; }
  bool StrictChangeDetection() const override { return true; }
};

// Exclusive whatever the settings say; the extension replaces the one in the path, so one settings
// object serves all three files.
void Configure(TFileHandler& file, const TTableFileSettings& settings, std::string_view extension) {
  file.SetFileName(TableFileName(settings.path, extension));
  file.SetInMemory(settings.in_memory);
  file.SetExclusive(true);
  file.SetWriteThrough(settings.force_buffer_flush);
}

}  // namespace

// The error names the data file even when the fault lies in an index definition; the field and
// index names tell the rest.
void TTableCreator::Fail(const TTableFileSettings& settings, int code, const std::string& field,
                         const std::string& index) const {
  TErrorContext context;
  context.file = TableFileName(settings.path, kDataExtension);
  context.field = field;
  context.index = index;
  session_.Raise(code, context);
}

void ConfigureDataFile(TDataFile& file, const TTableFileSettings& settings) {
  file.SetFileName(settings.path);
  file.SetInMemory(settings.in_memory);
  file.SetExclusive(settings.exclusive);
  file.SetReadOnly(settings.read_only);
  file.SetStrictChangeDetection(settings.strict_change_detection);
  file.SetForceBufferFlush(settings.force_buffer_flush);
  file.SetLockRetryCount(settings.lock_retry_count);
  file.SetLockWaitTime(settings.lock_wait_time);
}

// Each file has its own try block, so one that cannot be deleted does not keep the others from
// being tried. Files that do not exist are passed over, which lets this run after a creation that
// stopped at any point.
void DeleteTableFiles(TFileSession& session, const TTableFileSettings& settings) {
  for (std::string_view extension : {kDataExtension, kIndexExtension, kBlobExtension}) {
    TFileHandler file(session);
    file.SetFileName(TableFileName(settings.path, extension));
    file.SetInMemory(settings.in_memory);
    try {
      if (file.Exists()) file.Delete();
    } catch (const std::exception&) {
      // The error that is already on its way is the one to report.
    }
  }
}

// The structure is taken by value because Check fills in layouts and key lengths, which must not
// show up in the caller's copy. Check stays outside the try block: a refused creation must not
// delete the files of a table that already has this name.
void TTableCreator::Create(const TTableFileSettings& settings, TTableStructure structure,
                           bool restructure_mode) {
  uint32_t record_length = 0;
  uint16_t blob_fields = 0;
  Check(settings, structure, &record_length, &blob_fields);
  try {
    WriteFiles(settings, structure, record_length, blob_fields);
    // A journal an earlier table of this name left behind holds none of
    // this table's bytes: rolled back at the next open, it would write them
    // into it. The files were just created exclusively: nobody is posting.
    TFileHandler journal(session_);
    // This has to happen before StoreIndexes, whose Open is the next open of the table.
    journal.SetFileName(TableFileName(settings.path, kJournalExtension));
    journal.SetInMemory(settings.in_memory);
    if (journal.Exists()) journal.Delete();
    StoreIndexes(settings, structure, restructure_mode);
  } catch (...) {
    // Unwinding has already destroyed the file objects of WriteFiles and StoreIndexes at this
    // point. The bare throw then passes on the original error, not one from the cleanup.
    DeleteTableFiles(session_, settings);
    throw;
  }
}

// The first check that fails decides the code reported, so the order matters when a structure has
// several faults. Cheap limits come before the definitions are looked at one by one.
void TTableCreator::Check(const TTableFileSettings& settings, TTableStructure& structure,
                          uint32_t* record_length, uint16_t* blob_fields) const {
  if (!settings.exclusive) Fail(settings, kErrNeedsExclusive);
  if (settings.read_only) Fail(settings, kErrAccessDenied);
  // The length is checked for encrypted tables only; a password given for a plain table is ignored
  // here and left out of the header.
  if (structure.encrypted && (structure.password.empty() || structure.password.size() > kMaxPasswordLength)) {
    Fail(settings, kErrPassword);
  }
  TTableLocale locale;
  if (!locale.Load(structure.language_id, structure.sort_id)) Fail(settings, kErrLanguageDriver);
  if (structure.fields.size() > kMaxFieldCount) Fail(settings, kErrFieldLimits);
  if (structure.indexes.size() > kMaxIndexDefinitions) Fail(settings, kErrIndexLimits);
  if (structure.blob_block_size < kMinBlobBlockSize) Fail(settings, kErrBlobFields);

  const TFieldCheckResult fields =
      CheckFieldDefs(structure.fields, structure.blob_block_size, locale.Formats());
  if (fields.code != 0) Fail(settings, fields.code, fields.field);
  *record_length = fields.record_length;
  *blob_fields = fields.blob_field_count;

  // The index definitions are tried on a header of their own, as the index
  // file will store them, so that nothing is created for a bad one.
  TIndexHeader header = TIndexHeader::New();
  // The first entry goes to the primary slot, and each later one to the slot after the secondaries
  // stored so far: the second entry finds a count of 0 and takes slot 1, the third takes slot 2.
  // An empty list passes without a check.
  for (size_t i = 0; i < structure.indexes.size(); ++i) {
    const TIndexSlot& def = structure.indexes[i];
    const int slot = i == 0 ? kPrimarySlot : header.secondary_count + 1;
    const TDefinitionResult result =
        i == 0 ? CheckPrimaryDefinition(header, def, structure.fields, true)
               : CheckSecondaryDefinition(header, slot, def, structure.fields, true);
    if (result.code != 0) Fail(settings, result.code, result.field, result.index);
    // Storing each accepted definition lets the next one be checked against it, which is how a
    // repeated secondary index is found.
    StoreDefinition(header, slot, def, result.key_length);
    // StoreIndexes hands these same entries to the index file, so the key length must be in them
    // by then.
    structure.indexes[i].key_length = result.key_length;
  }
}

void TTableCreator::WriteFiles(const TTableFileSettings& settings, const TTableStructure& structure,
                               uint32_t record_length, uint16_t blob_fields) const {
  TDataHeader header;
  header.SetLanguageId(structure.language_id);
  header.SetSortId(structure.sort_id);
  header.SetVersionWordA(structure.version_word_a);
  header.SetVersionWordB(structure.version_word_b);
  header.SetEncrypted(structure.encrypted);
  header.SetPassword(structure.encrypted ? structure.password : "");
  header.SetDescription(structure.description);
  header.SetBlobBlockSize(structure.blob_block_size);
  header.SetFieldCount(static_cast<uint16_t>(structure.fields.size()));
  header.SetBlobFieldCount(blob_fields);
  header.SetRecordLength(static_cast<uint16_t>(record_length));
  header.SetFormatVersion(kDataFormatVersion);
  header.SetNextRecordNumber(1);

  TFileHandler data(session_);
  Configure(data, settings, kDataExtension);
  data.Create();
  TIndexFile index(session_);
  Configure(index, settings, kIndexExtension);
  index.SetEncrypted(structure.encrypted);
  index.CreateFile();
  index.CloseFile();
  if (blob_fields > 0) {
    TCreationHost host;
    TBlobFile blob(session_, host);
    Configure(blob, settings, kBlobExtension);
    blob.Configure(structure.blob_block_size, structure.encrypted);
    blob.CreateBlobFile();
    blob.CloseBlobFile();
  }

  // The definitions lie directly behind the fixed-size header. The header is written last, and
  // stamped before it is encoded so that the stamp is among the bytes written.
  const std::vector<uint8_t> definitions = EncodeFieldDefs(structure.fields, structure.encrypted);
  data.WriteAt(kDataHeaderSize, definitions.data(), definitions.size());
  header.StampWrite(HeaderWriteTime(session_.Disk().LocalTime()));
  uint8_t bytes[kDataHeaderSize];
  header.Encode(bytes);
  data.WriteAt(0, bytes, sizeof bytes);
  data.Close();
}

// Goes through the normal open, so the new files must pass the same checks as any table before the
// definitions are added.
void TTableCreator::StoreIndexes(const TTableFileSettings& settings, const TTableStructure& structure,
                                 bool restructure_mode) const {
  TDataFile table(session_);
  ConfigureDataFile(table, settings);
  table.SetRestructureMode(restructure_mode);
  // An encrypted table opens only when the session knows its password, so it is lent before Open
  // and must stay in scope until the table is closed. Afterwards the session no longer holds it.
  const TLentPassword password(session_.Passwords(), structure.password, structure.encrypted);
  table.Open();
  // Same order as in Check, so each definition meets the same earlier ones it was checked against.
  for (size_t i = 0; i < structure.indexes.size(); ++i) {
    if (i == 0) {
      table.IndexFile().AddPrimaryDefinition(structure.indexes[i]);
    } else {
      table.IndexFile().AddSecondaryDefinition(structure.indexes[i]);
    }
  }
  table.Close();
}

}  // namespace kestrel::engine
