// TDataFile::Empty: every record removed from an exclusively open table.
#include "engine/data/data_file.h"
#include "engine/errors/error_codes.h"

namespace kestrel::engine {

void TDataFile::Empty() {
  if (!IsOpen()) Fail(kErrFileHandle);
  if (!Exclusive()) Fail(kErrNeedsExclusive);
  if (ReadOnly()) Fail(kErrAccessDenied);
  if (BlobFile() != nullptr) blob_->ReleaseAllBlobs();
  DropCachedRecords();
  current_record_ = 0;
  Seek(kDataHeaderSize + int64_t{kFieldDefSize} * header_.FieldCount(), TSeekOrigin::Beginning);
  Write(nullptr, 0);
  // The header reaches the file at close, as every exclusive change does.
  header_.SetUpdateCounter(0);
  header_.SetFirstFreeRecord(0);
  header_.SetNextRecordNumber(1);
  header_.SetLastUniqueId(0);
  index_.Empty();
  if (BlobFile() != nullptr) blob_->EmptyBlobFile();
}

}  // namespace kestrel::engine
