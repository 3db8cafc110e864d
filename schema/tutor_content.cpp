#include "schema/tutor_content.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "base/memory_stream.h"
#include "base/text.h"
#include "content/rtf/rtf_reader.h"
#include "content/zipper.h"

namespace kestrel::schema {
namespace {

std::span<const uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

size_t MembersNamed(const std::vector<content::TZipEntry>& directory, std::string_view name) {
  return std::count_if(directory.begin(), directory.end(), [name](const content::TZipEntry& entry) {
    const std::string full = entry.dir_part + entry.file_name;
    return base::EqualsIgnoringCase(full, name);
  });
}

// Closes the zipper's archive however the call ends: an archive left open
// would be freed only by the next UseArchiveStream.
class TArchiveCloser {
 public:
  explicit TArchiveCloser(content::TZipper& zipper) : zipper_(zipper) {}
  ~TArchiveCloser() { zipper_.CloseArchive(); }
  TArchiveCloser(const TArchiveCloser&) = delete;
  TArchiveCloser& operator=(const TArchiveCloser&) = delete;

 private:
  content::TZipper& zipper_;
};

std::string_view Chars(std::span<const uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Unpacks the container `stored`, read where it is, into `text` (empty);
// false when it holds no intact member "Test.ddd".
bool UnpackTutorText(std::span<const uint8_t> stored, content::TZipper& zipper, base::TMemoryStream& text) {
  if (!zipper.ZipName().empty()) zipper.SetZipName("");
  zipper.UseArchiveBytes(stored);
  TArchiveCloser closer(zipper);
  // No page reader takes a longer stream, so a member that grows beyond it
  // is damaged, whatever its headers claim.
  zipper.SetMemberLimit(content::rtf::kMaxStreamBytes);
  const int extracted = zipper.UnpackMember(text, kTutorMemberName);
  // The bytes of a member whose CRC-32 failed, or of a second member of the
  // same name, would be mixed into the text: only one intact member counts.
  return extracted == 1 && MembersNamed(zipper.Directory(), kTutorMemberName) == 1;
}

}  // namespace

bool IsTutorContainer(std::span<const uint8_t> stored) {
  const std::span<const uint8_t> signature = Bytes(kContainerSignature);
  return stored.size() >= signature.size() && std::equal(signature.begin(), signature.end(), stored.begin());
}

std::string StoredTutorContent(std::string_view text) {
  content::TZipper zipper;
  return StoredTutorContent(text, zipper);
}

std::string StoredTutorContent(std::string_view text, content::TZipper& zipper) {
  if (text.size() < kTutorPackThreshold && !IsTutorContainer(Bytes(text))) return std::string(text);
  // A set ZipName would send the zipper to a file; the container lives in the stream.
  if (!zipper.ZipName().empty()) zipper.SetZipName("");
  zipper.UseArchiveStream(std::make_unique<base::TMemoryStream>());
  TArchiveCloser closer(zipper);
  zipper.SetPackLevel(kTutorPackLevel);
  base::TMemoryStream source(Bytes(text));
  zipper.PackMember(source, kTutorMemberName);
  const std::span<const uint8_t> archive = zipper.ArchiveStream()->Bytes();
  return std::string(archive.begin(), archive.end());
}

std::optional<std::string> TutorText(std::span<const uint8_t> stored) {
  content::TZipper zipper;
  return TutorText(stored, zipper);
}

std::optional<std::string> TutorText(std::span<const uint8_t> stored, content::TZipper& zipper) {
  if (!IsTutorContainer(stored)) return std::string(Chars(stored));
  base::TMemoryStream text;
  if (!UnpackTutorText(stored, zipper, text)) return std::nullopt;
  return std::string(Chars(text.Bytes()));
}

TTutorTextReader::TTutorTextReader() : zipper_(std::make_unique<content::TZipper>()) {}

TTutorTextReader::~TTutorTextReader() = default;

std::optional<std::string_view> TTutorTextReader::Read(std::span<const uint8_t> stored) {
  if (!IsTutorContainer(stored)) return Chars(stored);
  text_.Clear();
  if (!UnpackTutorText(stored, *zipper_, text_)) return std::nullopt;
  return Chars(text_.Bytes());
}

}  // namespace kestrel::schema
