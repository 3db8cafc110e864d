#include "schema/tutor_content.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <vector>

#include "base/memory_stream.h"
#include "content/zipper.h"

namespace kestrel::schema {
namespace {

std::span<const uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

size_t MembersNamed(const std::vector<content::TZipEntry>& directory, std::string_view name) {
  return std::count_if(directory.begin(), directory.end(), [name](const content::TZipEntry& entry) {
    const std::string full = entry.dir_part + entry.file_name;
    return std::equal(full.begin(), full.end(), name.begin(), name.end(),
                      [](char a, char b) { return std::tolower(a) == std::tolower(b); });
  });
}

}  // namespace

bool IsTutorContainer(std::span<const uint8_t> stored) {
  const std::span<const uint8_t> signature = Bytes(kContainerSignature);
  return stored.size() >= signature.size() && std::equal(signature.begin(), signature.end(), stored.begin());
}

std::string StoredTutorContent(std::string_view text) {
  if (text.size() < kTutorPackThreshold && !IsTutorContainer(Bytes(text))) return std::string(text);
  content::TZipper zipper;
  zipper.SetPackLevel(kTutorPackLevel);
  zipper.UseArchiveStream(std::make_unique<base::TMemoryStream>());
  base::TMemoryStream source(Bytes(text));
  zipper.PackMember(source, kTutorMemberName);
  const std::span<const uint8_t> archive = zipper.ArchiveStream()->Bytes();
  std::string stored(archive.begin(), archive.end());
  zipper.CloseArchive();
  return stored;
}

std::optional<std::string> TutorText(std::span<const uint8_t> stored) {
  if (!IsTutorContainer(stored)) return std::string(stored.begin(), stored.end());
  content::TZipper zipper;
  zipper.UseArchiveStream(std::make_unique<base::TMemoryStream>(stored));
  base::TMemoryStream text;
  const int extracted = zipper.UnpackMember(text, kTutorMemberName);
  // The bytes of a member whose CRC-32 failed, or of a second member of the
  // same name, would be mixed into the text: only one intact member counts.
  const bool intact = extracted == 1 && MembersNamed(zipper.Directory(), kTutorMemberName) == 1;
  zipper.CloseArchive();
  if (!intact) return std::nullopt;
  return std::string(text.Bytes().begin(), text.Bytes().end());
}

}  // namespace kestrel::schema
