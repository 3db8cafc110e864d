// TZipper: writes and reads the one-member ZIP container in which long rich
// texts are stored. It works on an in-memory archive stream only and never
// touches a file.
//
//   Pack:   UseArchiveStream(empty); PackMember(text, "Test.ddd"); take ArchiveStream()'s bytes;
//   CloseArchive(). Unpack: UseArchiveStream(stream with the bytes), or UseArchiveBytes(the bytes)
//   to read them where they are; n = UnpackMember(dest, "Test.ddd"); CloseArchive().
//
// The container's bytes are described in content/zip_format.h. Member names
// are Windows-1252 strings with '\' between folders.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/memory_stream.h"
#include "base/stream.h"
#include "content/zip_entry.h"

namespace kestrel::content {

class TZipper {
 public:
  // Gives the local time of the packing moment.
  using TClock = std::function<std::tm()>;

  TZipper();
  explicit TZipper(TClock clock);
  ~TZipper();
  TZipper(const TZipper&) = delete;
  TZipper& operator=(const TZipper&) = delete;

  // Closes any open archive, then takes ownership of `stream` as the archive.
  void UseArchiveStream(std::unique_ptr<base::TMemoryStream> stream);
  // Closes any open archive, then reads `bytes` as the archive where they
  // are, without a copy: they must stay as they are until CloseArchive or
  // the next archive. Such an archive is for unpacking; it has no stream.
  void UseArchiveBytes(std::span<const uint8_t> bytes);
  // Forgets the directory and frees the archive stream.
  void CloseArchive();

  // Writes a new archive of one member `name` holding all bytes of `source`
  // into the archive stream, which must be empty. Returns 1.
  int PackMember(base::TStream& source, std::string_view name);
  // Appends the data of every member named `name` (case-insensitive) to
  // `destination`; returns how many of them matched their CRC-32. Throws
  // EIncompleteZip or EBadZipFile (archive closed afterwards) when there is
  // no directory, EFatalUnzipError (still open) when the archive ends inside
  // a member's data.
  int UnpackMember(base::TStream& destination, std::string_view name);

  // The most bytes one member may unpack to; a member that would grow beyond
  // it raises EMemberTooLarge (still open). No limit but the format's own
  // until set.
  uint64_t MemberLimit() const { return member_limit_; }
  void SetMemberLimit(uint64_t limit) { member_limit_ = limit; }

  int PackLevel() const { return pack_level_; }
  // 0 stores, 1..9 are Deflate levels; anything else is refused.
  void SetPackLevel(int level);
  // The name of an archive file. TZipper works on its stream only, so
  // packing and unpacking refuse to run while a name is set.
  const std::string& ZipName() const { return zip_name_; }
  void SetZipName(std::string name) { zip_name_ = std::move(name); }

  bool IsOpen() const { return archive_ != nullptr || borrowed_open_; }
  // The archive stream while open from UseArchiveStream, else null. TZipper
  // keeps owning it.
  base::TMemoryStream* ArchiveStream() const { return archive_.get(); }
  // The directory read or written last; empty until then.
  const std::vector<TZipEntry>& Directory() const { return directory_; }

  // Progress of the member being packed or unpacked, 0..100.
  std::function<void(int Percent)> OnFilePercentDone;
  // A member has been written; CurrentZipSize is the archive size before its central directory.
  std::function<void(const std::string& FName, int64_t UncompressedSize, int64_t CompressedSize,
                     int64_t CurrentZipSize)>
      OnEndZip;
  // A member has been extracted and matched its CRC-32. FName is empty when extracting to a stream.
  std::function<void(int FileIndex, const std::string& FName)> OnEndUnZip;

 private:
  struct TPackResult;
  class TDeflateState;
  class TInflateState;
  class TWholeInflater;

  void RequireOpen(const char* operation) const;
  // The archive's bytes, from its stream or borrowed.
  std::span<const uint8_t> ArchiveBytes() const { return archive_ ? archive_->Bytes() : borrowed_; }
  TPackResult PackData(base::TStream& source, uint32_t expected_size);
  TPackResult StoreData(base::TStream& source, bool report_progress);
  void ReadDirectory();
  bool ReadCentralDirectory(std::span<const uint8_t> archive, uint64_t offset, uint16_t count);
  void RebuildDirectory(std::span<const uint8_t> archive);
  uint64_t PlausibleOutput(const TZipEntry& entry, uint64_t available) const;
  bool InflateInPlace(const TZipEntry& entry, std::span<const uint8_t> data, base::TMemoryStream& memory);
  bool ExtractMember(const TZipEntry& entry, base::TStream& destination);
  void ReportProgress(uint64_t done, uint64_t total) const;

  TClock clock_;
  // Kept between packs: setting up a deflater costs more than packing a short text.
  std::unique_ptr<TDeflateState> deflate_state_;
  // Kept between unpacks for the same reason.
  std::unique_ptr<TWholeInflater> whole_inflater_;
  std::unique_ptr<TInflateState> inflate_state_;
  std::unique_ptr<base::TMemoryStream> archive_;
  std::span<const uint8_t> borrowed_;
  bool borrowed_open_ = false;
  std::vector<TZipEntry> directory_;
  bool directory_known_ = false;
  int pack_level_ = 6;
  uint64_t member_limit_ = UINT32_MAX;
  std::string zip_name_;
};

}  // namespace kestrel::content
