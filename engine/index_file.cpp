/*
 * Keeps the index file's header unscrambled in memory; for an encrypted table it is scrambled only
 * on its way to disk. OpenFile loads it through ReloadHeader, and WriteHeader stores it with a
 * raised counter. ReadUpdateCounter fetches the counter on disk without touching the one in
 * memory, so the two can be compared.
 */
#include "engine/index_file.h"

#include "base/coding.h"
#include "engine/error_codes.h"
#include "engine/scrambler.h"
#include "engine/table_file_name.h"

namespace kestrel::engine {

std::string TIndexFile::NameRule(const std::string& name) const {
  return TableFileName(name, kIndexExtension);
}

void TIndexFile::OpenFile() {
  Open();
  try {
    ReloadHeader();
    if (header_[kIndexHeaderVersion] != kIndexFormatVersion) Fail(kErrVersion);
  } catch (...) {
    Close();
    throw;
  }
}

void TIndexFile::CloseFile() {
  // A change still marked is dropped here, so WriteHeader has to run before.
  if (IsOpen()) Close();
  header_changed_ = false;
}

uint32_t TIndexFile::ReadUpdateCounter() {
  uint8_t bytes[4];
  if (ReadAt(kIndexHeaderCounter, bytes, sizeof bytes, true) != sizeof bytes) Fail(kErrHeaderAccess);
  if (encrypted_) Scramble(bytes, sizeof bytes, kDataSeeds);
  return base::GetLE32(bytes);
}

void TIndexFile::ReloadHeader() {
  if (ReadAt(0, header_.data(), header_.size(), true) != header_.size()) Fail(kErrHeaderAccess);
  if (encrypted_) Scramble(header_.data(), header_.size(), kDataSeeds);
  update_counter_ = base::GetLE32(header_.data() + kIndexHeaderCounter);
  header_changed_ = false;
}

void TIndexFile::DropCachedPages() {
  // The page cache arrives with the index operations; until then nothing is cached.
}

void TIndexFile::WriteHeader(bool force) {
  if (!header_changed_ && !force) return;
  ++update_counter_;
  base::PutLE32(header_.data() + kIndexHeaderCounter, update_counter_);
  // A forced write without changes still raises the counter, say from 7 to 8, but stores 0 here.
  header_[kIndexHeaderChangedFlag] = header_changed_ ? 1 : 0;
  // Scrambling a copy keeps header_ readable for later calls.
  std::array<uint8_t, kIndexHeaderSize> disk = header_;
  if (encrypted_) Scramble(disk.data(), disk.size(), kDataSeeds);
  WriteAt(0, disk.data(), disk.size());
  header_changed_ = false;
}

}  // namespace kestrel::engine
