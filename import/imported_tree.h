// The tree an import builds before anything is written: topics with their
// captions, their Tutor page as RTF and their children in order, and the
// report of what could not be kept as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrel::import {

// The largest file a reader takes, checked before a byte is read.
inline constexpr size_t kMaxMarkdownFileBytes = 8u << 20;
inline constexpr size_t kMaxCherryXmlBytes = 64u << 20;
inline constexpr size_t kMaxCherryDatabaseBytes = 512u << 20;
// Folders or nodes deeper than this are refused: no reader or writer
// recursion goes further.
inline constexpr size_t kMaxTreeDepth = 100;
inline constexpr size_t kMaxTopics = 1'000'000;

struct TImportedTopic {
  std::string caption;
  std::string tutor_rtf;  // empty: no page
  std::vector<TImportedTopic> children;
};

// An import that cannot go on; nothing was written.
class EImportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The size of a document's file, refusing before a byte is read one that
// cannot be asked for its size or is larger than `limit`; `kind` names it in
// the message ("a database").
uintmax_t CheckDocumentSize(const std::filesystem::path& file, size_t limit, const std::string& kind);

// What could not be kept as it was, by the place it was met ("Folder/Topic")
// and the kind of loss, with the number of times.
class TImportReport {
 public:
  void NotKept(const std::string& place, const std::string& what, size_t times = 1);
  size_t topics_made = 0;
  size_t topics_read = 0;
  bool cancelled = false;
  // One line per loss, in order of place and kind.
  std::vector<std::string> Lines() const;
  // "N topics were made." and the lines, each on a line of its own.
  std::string Text() const;

 private:
  std::map<std::pair<std::string, std::string>, size_t> losses_;
};

// The number of topics in `topics` and below them.
size_t CountTopics(const std::vector<TImportedTopic>& topics);

}  // namespace kestrel::import
