// The files and folders of an export, and what every export reports.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::exporting {

struct TExportReport {
  size_t topics = 0;  // topics written
  std::vector<std::string> problems;
  bool cancelled = false;
};

// Told after each topic how many of how many are written; returning false
// stops the export after that topic (what is written stays).
using TExportProgress = std::function<bool(size_t done, size_t total)>;

// Makes the folder an export writes into. An existing folder must be empty:
// an export never overwrites files it did not write. std::runtime_error
// naming the folder otherwise, or when it cannot be made.
void PrepareExportFolder(const std::filesystem::path& folder);
void MakeFolder(const std::filesystem::path& folder);
// std::runtime_error naming the file when it cannot be written whole.
void WriteExportFile(const std::filesystem::path& file, std::string_view bytes);

}  // namespace kestrel::exporting
