// Byte layout of the one-member ZIP content container. All integers are
// little-endian. A container is exactly: local header, member data, one
// central directory entry, end record; no data descriptor, no extra fields,
// no comments.
//
// Local file header (30 bytes, then the name):
//   OFFSET  SIZE  MEANING
//   0       4     signature 50 4B 03 04
//   4       2     version needed to extract (20)
//   6       2     general-purpose flags (bit 1/2: Deflate level class; 0 and 3 never set)
//   8       2     compression method (8 Deflate, 0 stored)
//   10      2     last-modified DOS time
//   12      2     last-modified DOS date
//   14      4     CRC-32 of the uncompressed data
//   18      4     compressed size
//   22      4     uncompressed size
//   26      2     file name length
//   28      2     extra field length (0)
//   30      n     file name (OEM code page, '/' as separator)
//
// Central directory entry (46 bytes, then the name):
//   OFFSET  SIZE  MEANING
//   0       4     signature 50 4B 01 02
//   4       2     version made by (20: MS-DOS host, version 2.0)
//   6       2     version needed to extract (20)
//   8       2     general-purpose flags (as local header)
//   10      2     compression method (as local header)
//   12      2     last-modified DOS time
//   14      2     last-modified DOS date
//   16      4     CRC-32
//   20      4     compressed size
//   24      4     uncompressed size
//   28      2     file name length
//   30      2     extra field length (0)
//   32      2     file comment length (0)
//   34      2     disk number start (0)
//   36      2     internal file attributes (1 text, 0 binary)
//   38      4     external file attributes (0x20, DOS archive bit)
//   42      4     offset of the local header (0)
//   46      n     file name
//
// End-of-central-directory record (22 bytes, the last of the container):
//   OFFSET  SIZE  MEANING
//   0       4     signature 50 4B 05 06
//   4       2     number of this disk (0)
//   6       2     disk where the central directory starts (0)
//   8       2     entries on this disk (1)
//   10      2     entries in total (1)
//   12      4     size of the central directory (46 + name length)
//   16      4     offset of the central directory (30 + name length + compressed size)
//   20      2     archive comment length (0)
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrel::content::zip {

inline constexpr uint32_t kLocalSignature = 0x04034B50;
inline constexpr uint32_t kCentralSignature = 0x02014B50;
inline constexpr uint32_t kEndSignature = 0x06054B50;

inline constexpr uint16_t kVersion = 20;
inline constexpr uint16_t kMethodStored = 0;
inline constexpr uint16_t kMethodDeflate = 8;
inline constexpr uint16_t kFlagEncrypted = 0x0001;
inline constexpr uint16_t kFlagMaximum = 0x0002;  // levels 8 and 9
inline constexpr uint16_t kFlagFast = 0x0004;     // levels 1 and 2
inline constexpr uint16_t kFlagDescriptor = 0x0008;
inline constexpr uint32_t kExternalArchive = 0x00000020;
inline constexpr size_t kDescriptorSize = 16;

// Local file header.
inline constexpr size_t kLocalSize = 30;
inline constexpr size_t kLocalVersionNeeded = 4;
inline constexpr size_t kLocalFlags = 6;
inline constexpr size_t kLocalMethod = 8;
inline constexpr size_t kLocalTime = 10;
inline constexpr size_t kLocalDate = 12;
inline constexpr size_t kLocalCrc = 14;
inline constexpr size_t kLocalCompressedSize = 18;
inline constexpr size_t kLocalUncompressedSize = 22;
inline constexpr size_t kLocalNameLength = 26;
inline constexpr size_t kLocalExtraLength = 28;

// Central directory entry.
inline constexpr size_t kCentralSize = 46;
inline constexpr size_t kCentralVersionMadeBy = 4;
inline constexpr size_t kCentralVersionNeeded = 6;
inline constexpr size_t kCentralFlags = 8;
inline constexpr size_t kCentralMethod = 10;
inline constexpr size_t kCentralTime = 12;
inline constexpr size_t kCentralDate = 14;
inline constexpr size_t kCentralCrc = 16;
inline constexpr size_t kCentralCompressedSize = 20;
inline constexpr size_t kCentralUncompressedSize = 24;
inline constexpr size_t kCentralNameLength = 28;
inline constexpr size_t kCentralExtraLength = 30;
inline constexpr size_t kCentralCommentLength = 32;
inline constexpr size_t kCentralDiskStart = 34;
inline constexpr size_t kCentralInternalAttributes = 36;
inline constexpr size_t kCentralExternalAttributes = 38;
inline constexpr size_t kCentralLocalOffset = 42;

// End-of-central-directory record.
inline constexpr size_t kEndSize = 22;
inline constexpr size_t kEndDisk = 4;
inline constexpr size_t kEndCentralDisk = 6;
inline constexpr size_t kEndEntriesOnDisk = 8;
inline constexpr size_t kEndEntriesTotal = 10;
inline constexpr size_t kEndCentralSize = 12;
inline constexpr size_t kEndCentralOffset = 16;
inline constexpr size_t kEndCommentLength = 20;

// The end record is looked for in this many bytes at the end of an archive.
inline constexpr size_t kEndSearchSpan = 65528;

// Pieces in which member data are read and written.
inline constexpr size_t kPieceSize = 16000;

static_assert(kLocalSize == kLocalExtraLength + 2);
static_assert(kCentralSize == kCentralLocalOffset + 4);
static_assert(kEndSize == kEndCommentLength + 2);
static_assert(kLocalSize == 30 && kCentralSize == 46 && kEndSize == 22);

// Everything of a container but the member data, for a name of `name_length` bytes.
constexpr size_t ContainerOverhead(size_t name_length) {
  return kLocalSize + name_length + kCentralSize + name_length + kEndSize;
}
static_assert(ContainerOverhead(8) == 114, "a \"Test.ddd\" container is its compressed size plus 114 bytes");

}  // namespace kestrel::content::zip
