// Errors raised while reading a content container. Their messages are fixed
// texts that the editor shows as they are.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace kestrel::content {

class EZipError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// No end-of-central-directory record: the archive is cut short or is no archive.
class EIncompleteZip : public EZipError {
 public:
  EIncompleteZip() : EZipError("Incomplete Zip File") {}
};

// Neither a central directory nor any local header to rebuild it from.
class EBadZipFile : public EZipError {
 public:
  EBadZipFile() : EZipError("Not a valid zip file!") {}
};

// The archive ends inside a member's data.
class EFatalUnzipError : public EZipError {
 public:
  explicit EFatalUnzipError(const std::string& message = "Premature end of file reached")
      : EZipError(message) {}
};

// A member would unpack to more bytes than the reader accepts: whatever its
// headers claim, such a container is treated as damaged.
class EMemberTooLarge : public EZipError {
 public:
  explicit EMemberTooLarge(uint64_t limit)
      : EZipError("The member unpacks to more than " + std::to_string(limit) + " bytes") {}
};

}  // namespace kestrel::content
