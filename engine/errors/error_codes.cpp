#include "engine/errors/error_codes.h"

#include <cerrno>

namespace kestrel::engine {

std::string ErrorText(int code, const TErrorContext& context) {
  const std::string& file = context.file;
  const std::string& field = context.field;
  const std::string& index = context.index;
  switch (code) {
    case kErrBeginningOfFile:
      return "Beginning of file encountered in data file " + file;
    case kErrEndOfFile:
      return "End of file encountered in data file " + file;
    case kErrKeyNotFound:
      return "Key not found in index " + index + " of data file " + file;
    case kErrRecordNotFound:
      return "Record not found in data file " + file;
    case kErrEndOfBlob:
      return "End of blob data in data file " + file + " reached prematurely";
    case kErrHeaderCorrupt:
      return "Header information corrupt in data file " + file;
    case kErrRecordBuffers:
      return "Data record buffers corrupt in data file " + file;
    case kErrBlobBuffers:
      return "BLOB block buffers corrupt in data file " + file;
    case kErrIndexBuffers:
      return "Index page buffers corrupt in data file " + file;
    case kErrRead:
      return "Error reading from data file " + file;
    case kErrWrite:
      return "Error writing to data file " + file;
    case kErrDelete:
      return "Cannot delete data file " + file;
    case kErrHeaderAccess:
      return "Error accessing file header information for data file " + file;
    case kErrRecordTooLong:
      return "Maximum record size exceeded in data file " + file;
    case kErrFileFull:
      return "The data file " + file + " is full and cannot contain any more data";
    case kErrTooManyFilters:
      return "Too many filters defined for data file " + file;
    case kErrIndexLimits:
      return "Maximum or minimum limits on number of indexes or fields in an index exceeded in data file " +
             file;
    case kErrFieldLimits:
      return "Maximum or minimum limits on number of fields or field size exceeded in data file " + file;
    case kErrTooManyBlobs:
      return "Too many blobs opened in data file " + file;
    case kErrBlobFields:
      return "Too many blob fields or invalid blob block size specified for data file " + file;
    case kErrDuplicateKey:
      return "Duplicate key found in index " + index + " of data file " + file;
    case kErrBelowMinimum:
      return "The value for the field " + field + " in data file " + file + " is below the minimum " +
             "allowable value";
    case kErrAboveMaximum:
      return "The value for the field " + field + " in data file " + file + " is above the maximum " +
             "allowable value";
    case kErrValueRequired:
      return "A value must be provided for the field " + field + " in data file " + file;
    case kErrInvalidField:
      return "Invalid field number or name " + field + " specified for data file " + file;
    case kErrPrimaryExists:
      return "A primary index is already defined for data file " + file + " and cannot be added " + "again";
    case kErrBlobOffset:
      return "Invalid blob offset into data file " + file + " specified";
    case kErrFieldDefinition:
      return "Invalid field definition specified for the field " + field + " in data file " + file;
    case kErrValidityCheck:
      return "Invalid default, min or max validity check, or expression specified for " + field +
             " in data file " + file;
    case kErrIndexNameMissing:
      return "The secondary index name is missing or not specified for data file " + file;
    case kErrPassword:
      return "Password provided for data file " + file + "is invalid";
    case kErrIndexName:
      return "Invalid secondary index name " + index + " specified " + "for data file " + file;
    case kErrIndexField:
      return "Invalid field number " + field + " specified in " + "index " + index + " for data file " + file;
    case kErrKeySize:
      return "Invalid key size specified in index " + index + " for data file " + file;
    case kErrIndexExists:
      return "The secondary index " + index + " already exists for data file " + file;
    case kErrBlobLength:
      return "Invalid blob length in data file " + file;
    case kErrBlobHandle:
      return "Invalid blob handle for data file " + file + " specified";
    case kErrInUse:
      return "Data file " + file + " is already in use";
    case kErrFieldName:
      return "Invalid or duplicate field name " + field + " specified for data file " + file;
    case kErrFilterHandle:
      return "Invalid filter handle specified for data file " + file;
    case kErrFilterExpression:
      return "Invalid filter expression specified for data file " + file;
    case kErrPrimaryRemoval:
      return "The primary index cannot be removed from data file " + file;
    case kErrTableLocked:
      return "The data file " + file + " is already locked by another user";
    case kErrUnlock:
      return "Cannot unlock data file or record in data file " + file;
    case kErrLockFailure:
      return "General lock failure with data file " + file;
    case kErrNeedsExclusive:
      return "Data file " + file + " must be opened exclusively";
    case kErrRecordLocked:
      return "Record in data file " + file + " is in use by another user";
    case kErrPasswordRequired:
      return "Insufficient rights to data file " + file + ", a password is required";
    case kErrBlobField:
      return "Invalid blob field " + field + " specified for data file " + file;
    case kErrNotInitialized:
      return "Table engine not initialized";
    case kErrPath:
      return "Invalid path or file name for data file " + file;
    case kErrTooManyFiles:
      return "Too many files open while attempting to open data file " + file;
    case kErrAccessDenied:
      // A sharing refusal: the permissions would let the user in.
      if (context.os_error == EBUSY) return "Data file " + file + " is in use by another program";
      return "Access denied to data file " + file;
    case kErrFileHandle:
      return "Invalid file handle for data file " + file;
    case kErrNoMemory:
      return "There is insufficient operating system memory available for the current operation";
    case kErrMemoryFileLength:
      return "Invalid length for in-memory data file " + file;
    case kErrDevice:
      return "Access denied to logical operating system device for data file " + file;
    case kErrMoved:
      return "Data file " + file + " has been moved";
    case kErrUnknownOs:
      if (context.os_error == ENOSPC) return "The disk is full: data file " + file + " could not be written";
      if (context.os_error == EDQUOT) {
        return "The disk quota is used up: data file " + file + " could not be written";
      }
      return "An unknown operating system error #" + std::to_string(context.os_error) +
             " occurred with data file " + file;
    case kErrSql:
      return "SQL - " + context.sql;
    case kErrVersion:
      return "Data file " + file + " is not the correct version";
    case kErrIndexFieldType:
      return "Invalid field type specified for index " + index + " in data file " + file;
    case kErrLanguageDriver:
      return "The language driver for data file " + file + " is not available or installed";
    default:
      return "Unknown error occurred with data file " + file;
  }
}

// The one place where an errno value of the seam becomes an engine code; a
// refused sharing mode reaches here as EBUSY.
int EngineCodeForOsError(int os_error) {
  switch (os_error) {
    case ENOENT:
    case ENOTDIR:
      return kErrPath;
    case EMFILE:
    case ENFILE:
      return kErrTooManyFiles;
    case EACCES:
    case EBUSY:
    case EPERM:
    case EROFS:
      return kErrAccessDenied;
    case EBADF:
      return kErrFileHandle;
    case ENOMEM:
      return kErrNoMemory;
    case ENODEV:
    case ENXIO:
      return kErrDevice;
    case EXDEV:
      return kErrMoved;
    default:
      return kErrUnknownOs;
  }
}

}  // namespace kestrel::engine
