/*
 * Turns captions into file names and keeps the names of one folder apart. SafeFileStem replaces
 * refused characters, trims, cuts and last of all guards reserved names. TNameClaims::Claim starts
 * from that stem and numbers it until it is free, remembering each name it gives out.
 */
#include "export/file_names.h"

#include <algorithm>
#include <array>
#include <utility>

#include "base/text.h"

namespace kestrel::exporting {
namespace {

bool Reserved(std::string_view stem) {
  static constexpr std::array<std::string_view, 4> kNames = {"con", "prn", "aux", "nul"};
  // Windows reserves the device names with any extension too.
  const std::string base = base::LowerAscii(stem.substr(0, stem.find('.')));
  if (std::find(kNames.begin(), kNames.end(), base) != kNames.end()) return true;
  return base.size() == 4 && (base.starts_with("com") || base.starts_with("lpt")) && base[3] >= '1' &&
         base[3] <= '9';
}

// The length of `text` cut to at most `limit` bytes at a character boundary.
size_t CutAt(std::string_view text, size_t limit) {
  if (text.size() <= limit) return text.size();
  // The byte at `cut` is the first one dropped. While it is a UTF-8 continuation byte (10xxxxxx)
  // the cut would split a character, so it moves back to that character's first byte.
  size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return cut;
}

std::string_view Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" .");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" .") - first + 1);
}

}  // namespace

std::string SafeFileStem(std::string_view caption) {
  std::string stem;
  stem.reserve(caption.size());
  for (char c : caption) {
    const auto byte = static_cast<unsigned char>(c);
    const bool refused =
        byte < 0x20 || byte == 0x7F || std::string_view("/\\<>:\"|?*").find(c) != std::string_view::npos;
    stem += refused ? '_' : c;
  }
  std::string_view kept = Trimmed(stem);
  // The cut can leave a blank or dot at the new end, so the text is trimmed a second time.
  kept = Trimmed(kept.substr(0, CutAt(kept, kMaxStemBytes)));
  std::string result(kept);
  if (result.empty()) return "untitled";
  if (Reserved(result)) {
    // Appended, not inserted: the Release build's -Werror takes an insert at 0 for an overlapping copy.
    std::string prefixed(1, '_');
    prefixed += result;
    result = std::move(prefixed);
  }
  return result;
}

std::string TNameClaims::Claim(std::string_view caption) {
  const std::string stem = SafeFileStem(caption);
  std::string name = stem;
  // Both forms are tested: after "x.md" is claimed, "x" is free by itself, but its file "x.md" is
  // not, so it becomes "x (2)".
  for (int copy = 2; taken_.contains(base::LowerAscii(name)) || taken_.contains(base::LowerAscii(name + extension_)); ++copy) {
    name = stem + " (" + std::to_string(copy) + ")";
  }
  taken_.insert(base::LowerAscii(name));
  taken_.insert(base::LowerAscii(name + extension_));
  return name;
}

}  // namespace kestrel::exporting
