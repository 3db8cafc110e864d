// ERtfError: an RTF stream that cannot be read, with the byte offset where
// reading stopped.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace kestrel::content::rtf {

class ERtfError : public std::runtime_error {
 public:
  ERtfError(size_t offset, const std::string& what)
      : std::runtime_error("RTF error at byte " + std::to_string(offset) + ": " + what), offset_(offset) {}
  size_t Offset() const { return offset_; }

 private:
  size_t offset_;
};

}  // namespace kestrel::content::rtf
