// The engine's error codes, the context an error is raised with, and the
// code's text built from that context.
//
// Each code with the situation that raises it:
#pragma once

#include <string>

namespace kestrel::engine {

enum TErrorCode : int {
  kErrBeginningOfFile = 8705,    // moved before the first record
  kErrEndOfFile = 8706,          // moved past the last record
  kErrKeyNotFound = 8708,        // a key searched for exactly is absent
  kErrRecordNotFound = 8710,     // a record number or a synced record is gone
  kErrEndOfBlob = 8711,          // a chain shorter than its length, or a short blob read
  kErrHeaderCorrupt = 8961,      // header, field definitions and file size disagree
  kErrRecordBuffers = 8962,      // no unpinned record buffer, or a buffer pinned too often
  kErrBlobBuffers = 8963,        // a damaged block chain, or no unpinned block buffer
  kErrIndexBuffers = 8965,       // no unpinned index page, or a page pinned too often
  kErrRead = 9217,               // a read returned fewer bytes than needed (short read not allowed)
  kErrWrite = 9218,              // a write stored fewer bytes than given
  kErrDelete = 9220,             // the system refused to delete a file (its errno is kept)
  kErrHeaderAccess = 9221,       // a file header could not be read or written
  kErrRecordTooLong = 9477,      // record length above 65535
  kErrFileFull = 9479,           // record number, page or block offset at its limit
  kErrTooManyFilters = 9482,     // a 129th filter
  kErrIndexLimits = 9487,        // too many indexes, or fields in one index
  kErrFieldLimits = 9492,        // too many fields, or a field too long
  kErrTooManyBlobs = 9494,       // a 65th open blob
  kErrBlobFields = 9498,         // more than 32 blob fields, or a block size below 64
  kErrDuplicateKey = 9729,       // a unique index already holds the key
  kErrBelowMinimum = 9730,       // a value below its field's minimum
  kErrAboveMaximum = 9731,       // a value above its field's maximum
  kErrValueRequired = 9732,      // a required field is null
  kErrInvalidField = 9985,       // no field of that number or name
  kErrPrimaryExists = 9993,      // a second primary index
  kErrBlobOffset = 9998,         // a blob marker that names no open blob
  kErrFieldDefinition = 10000,   // duplicate field numbers, type 0, size above 250
  kErrValidityCheck = 10006,     // a default, minimum or maximum that is no literal of its type
  kErrIndexNameMissing = 10010,  // a secondary index without a name
  kErrPassword = 10015,          // the password given is wrong
  kErrIndexName = 10022,         // no secondary index of that name
  kErrIndexField = 10023,        // an index names a field that does not exist
  kErrKeySize = 10026,           // a key longer than a page allows
  kErrIndexExists = 10027,       // a secondary index name used twice
  kErrBlobLength = 10029,        // a blob length out of range
  kErrBlobHandle = 10030,        // closing a blob that is not open
  kErrInUse = 10031,             // a setting changed, or a file deleted or renamed, while open
  kErrFieldName = 10038,         // an invalid or duplicate field name
  kErrFilterHandle = 10050,      // no filter of that handle
  kErrFilterExpression = 10051,  // a compiled filter that cannot be evaluated
  kErrPrimaryRemoval = 10055,    // dropping the primary index
  kErrTableLocked = 10241,       // the table is locked by another user
  kErrUnlock = 10242,            // a record lock could not be released
  kErrLockFailure = 10249,       // a reader byte or writer lock could not be had
  kErrNeedsExclusive = 10253,    // an operation that needs the file opened exclusively
  kErrRecordLocked = 10258,      // the record is locked by another user
  kErrPasswordRequired = 10498,  // an encrypted table and no password for it
  kErrBlobField = 10753,         // a blob operation on a field that is no blob
  kErrNotInitialized = 10758,    // an engine call before the session started
  kErrPath = 11010,              // the file (in any letter case) or its directory does not exist
  kErrTooManyFiles = 11012,      // the process or the system has too many files open
  kErrAccessDenied = 11013,      // no permission, a refused sharing mode, a write to a read-only file
  kErrFileHandle = 11014,        // an invalid handle
  kErrNoMemory = 11016,          // an allocation failed
  kErrMemoryFileLength = 11017,  // an in-memory file too long
  kErrDevice = 11023,            // an invalid device
  kErrMoved = 11025,             // a rename across file systems
  kErrUnknownOs = 11047,         // any other errno (ENOSPC, EIO, a failed rename); errno in the text
  kErrSql = 11949,               // an SQL text failed
  kErrVersion = 12035,           // a file of another format version
  kErrIndexFieldType = 12292,    // an index on a field type that has no key
  kErrLanguageDriver = 15878,    // the table's locale is not installed
};

// What the session remembers of the last error; every text part may be empty.
struct TErrorContext {
  int code = 0;
  int os_error = 0;
  std::string field;
  std::string file;
  std::string sql;
  std::string index;
};

// The code's text (without the "Engine Error # " prefix), not yet cut.
std::string ErrorText(int code, const TErrorContext& context);

// Maps an errno value of the seam to an engine code.
int EngineCodeForOsError(int os_error);

}  // namespace kestrel::engine
