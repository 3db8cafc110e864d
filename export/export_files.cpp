/*
 * Prepares the folder of an export and writes its files, turning failures into a
 * std::runtime_error that names the path.
 */
#include "export/export_files.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace kestrel::exporting {

void PrepareExportFolder(const std::filesystem::path& folder) {
  std::error_code error;
  if (std::filesystem::exists(folder, error)) {
    if (!std::filesystem::is_directory(folder, error)) {
      throw std::runtime_error(folder.string() + " exists and is no folder; nothing was exported.");
    }
    // is_empty gives false when it cannot read the folder, so an unreadable folder is refused here
    // as well.
    if (!std::filesystem::is_empty(folder, error)) {
      throw std::runtime_error(
          "The folder " + folder.string() +
          " is not empty; an export goes into a new or empty folder. Nothing was exported.");
    }
    return;
  }
  MakeFolder(folder);
}

void MakeFolder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) throw std::runtime_error("Cannot make the folder " + folder.string() + ": " + error.message());
}

void WriteExportFile(const std::filesystem::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (out) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffered bytes, so a full disk may show only now; the check below has to
  // come after it.
  if (out) out.close();
  if (!out) throw std::runtime_error("Cannot write " + file.string() + ": " + std::strerror(errno));
}

}  // namespace kestrel::exporting
