/*
 * Tallies what an import could not keep and words it as a report, counts the topics of a tree, and
 * measures a file against a limit before it is read.
 */
#include "import/imported_tree.h"

namespace kestrel::import {

void TImportReport::NotKept(const std::string& place, const std::string& what, size_t times) {
  // A new key starts at zero, so the same loss at the same place adds up in one entry.
  losses_[{place, what}] += times;
}

std::vector<std::string> TImportReport::Lines() const {
  std::vector<std::string> lines;
  for (const auto& [key, times] : losses_) {
    std::string line = (key.first.empty() ? std::string("(the document)") : key.first) + ": " + key.second;
    if (times > 1) line += " (" + std::to_string(times) + " times)";
    lines.push_back(line);
  }
  return lines;
}

std::string TImportReport::Text() const {
  std::string text = std::to_string(topics_made) + (topics_made == 1 ? " topic was made" : " topics were made");
  // The counts are unsigned, so topics_read must be at least topics_made here. With 5 read and 3
  // made, 2 were not made.
  if (cancelled) text += " before the import was cancelled; " + std::to_string(topics_read - topics_made) +
                         " were not made";
  text += ".\n";
  const std::vector<std::string> lines = Lines();
  if (lines.empty()) {
    text += "Everything was kept as it was.\n";
  } else {
    text += "Not kept as it was:\n";
    for (const std::string& line : lines) text += "  " + line + "\n";
  }
  return text;
}

size_t CountTopics(const std::vector<TImportedTopic>& topics) {
  size_t count = 0;
  // The levels still to count, as a stack in place of recursion; their order does not matter to
  // the sum.
  std::vector<const std::vector<TImportedTopic>*> pending{&topics};
  while (!pending.empty()) {
    const std::vector<TImportedTopic>* level = pending.back();
    pending.pop_back();
    count += level->size();
    for (const TImportedTopic& topic : *level) pending.push_back(&topic.children);
  }
  return count;
}

uintmax_t CheckDocumentSize(const std::filesystem::path& file, size_t limit, const std::string& kind) {
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(file, error);
  if (error) throw EImportError("Cannot read " + file.string() + ": " + error.message() + "; nothing was imported.");
  // Exactly `limit` bytes still pass. The shift by 20 turns 8388608 into 8.
  if (size > limit) {
    throw EImportError(file.string() + " has " + std::to_string(size) + " bytes, more than the " +
                       std::to_string(limit >> 20) + " MB " + kind + " may have; nothing was imported.");
  }
  return size;
}

}  // namespace kestrel::import
