// One record of a container's directory: the fields of a central directory
// entry (or of a local header when the directory had to be rebuilt), where
// the entry's local header starts, and its name as the editor spells it,
// split into folder part and file name.
#pragma once

#include <cstdint>
#include <string>

namespace kestrel::content {

struct TZipEntry {
  uint16_t version_made_by = 0;
  uint16_t version_needed = 0;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint16_t time = 0;
  uint16_t date = 0;
  uint32_t crc32 = 0;
  uint32_t compressed_size = 0;
  uint32_t uncompressed_size = 0;
  uint16_t internal_attributes = 0;
  uint32_t external_attributes = 0;
  uint32_t local_header_offset = 0;
  std::string dir_part;   // up to and including the last '\', or empty
  std::string file_name;  // after the last '\'
};

}  // namespace kestrel::content
