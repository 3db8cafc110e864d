// The stored form of the Tutor text in the `Content` memo. The editor's Tutor
// page and kbtool both store and read it through these two functions.
//
//   STORED VALUE                               MEANING
//   first 5 bytes 50 4B 03 04 14 ("PK",3,4,20) a container holding the text as its one member
//                                              "Test.ddd", packed at level 6
//   anything else                              the text as it is
//
// A text of kTutorPackThreshold bytes or more is packed. A shorter text that
// itself begins with the five container bytes is packed too: stored plain it
// would read back as a damaged container.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/memory_stream.h"

namespace kestrel::content {
class TZipper;
}

namespace kestrel::schema {

inline constexpr size_t kTutorPackThreshold = 1000;
inline constexpr std::string_view kTutorMemberName = "Test.ddd";
inline constexpr int kTutorPackLevel = 6;
inline constexpr std::string_view kContainerSignature{"PK\x03\x04\x14", 5};

// Whether a stored value is a container (begins with kContainerSignature).
bool IsTutorContainer(std::span<const uint8_t> stored);

// The bytes to store in `Content` for `text`.
std::string StoredTutorContent(std::string_view text);
// The same through `zipper`, whose events report the packing: it gets a
// fresh archive stream for the call (its ZipName cleared, PackLevel 6) and is
// closed again afterwards, also when the call fails.
std::string StoredTutorContent(std::string_view text, content::TZipper& zipper);

// The text of a stored `Content` value: a container unpacked, anything else
// as it is. Nullopt when the container is readable but holds no intact
// member "Test.ddd" (missing, its CRC-32 does not match, or named twice). A damaged
// container raises the container's error (content::EZipError), and so does one
// whose member unpacks to more than the page reader takes (content::rtf::kMaxStreamBytes).
std::optional<std::string> TutorText(std::span<const uint8_t> stored);
// The same through `zipper`, whose events report the unpacking; closed again
// afterwards, also when the container's error is raised.
std::optional<std::string> TutorText(std::span<const uint8_t> stored, content::TZipper& zipper);

// Reads the texts of many stored values in turn, as TutorText does, through
// one zipper of its own and into one buffer kept from call to call, so that
// a reader of every record copies no text it does not need.
class TTutorTextReader {
 public:
  TTutorTextReader();
  ~TTutorTextReader();
  TTutorTextReader(const TTutorTextReader&) = delete;
  TTutorTextReader& operator=(const TTutorTextReader&) = delete;

  // TutorText's text, errors and nullopt. The view lasts until the next
  // call; a value that is no container is its own text, so the view is into
  // `stored` then.
  std::optional<std::string_view> Read(std::span<const uint8_t> stored);

 private:
  std::unique_ptr<content::TZipper> zipper_;
  base::TMemoryStream text_;
};

}  // namespace kestrel::schema
