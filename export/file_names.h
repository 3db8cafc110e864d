// The file names an export gives topics, made from their captions.
//
// SafeFileStem keeps letters, digits and most punctuation, so that a caption
// stays readable as a file name, and makes it safe on every common file
// system: "/", "\", NUL and the other control characters, and the
// characters Windows refuses (< > : " | ? *) become "_"; blanks and dots at
// either end are removed (so ".", ".." and hidden names cannot arise);
// names Windows reserves (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with any
// extension) get a "_" in front; the result is cut to kMaxStemBytes without splitting a UTF-8
// character; an empty result is "untitled".
//
// TNameClaims hands out the names of one folder: a stem taken already (in
// any letter case, since folders may ignore case) gets " (2)", " (3)", ...
// A topic may take both a file STEM.EXT and a folder STEM, so a stem is
// also refused when it names the file of another (a caption "a.md" beside
// a caption "a").
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace kestrel::exporting {

// Leaves room for a suffix and an extension within the usual 255-byte limit.
inline constexpr size_t kMaxStemBytes = 120;

std::string SafeFileStem(std::string_view caption);

class TNameClaims {
 public:
  // `extension` (".md"): the extension of the files the stems name.
  explicit TNameClaims(std::string extension) : extension_(std::move(extension)) {}

  // A stem of no earlier claim, made from SafeFileStem(caption).
  std::string Claim(std::string_view caption);

 private:
  std::string extension_;
  std::set<std::string> taken_;  // lower-case, with and without the extension
};

}  // namespace kestrel::exporting
