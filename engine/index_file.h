// TIndexFile: the index file of a table (".IDX").
//
// This is the file-level part: naming, open and close, the 4096-byte header
// and its change counter, which the change check of the data file watches.
// Index definitions, keys, pages and the page cache are built on top of it.
//
//   OFFSET SIZE MEANING (the parts read here)
//        0    4 change counter, unsigned, +1 at every header write
//        8    1 format version, always 3
//     3979    1 written as the header-changed flag of the writer; ignored on reading
//
// When the table is encrypted the whole header is scrambled as one run with
// kDataSeeds, so its first 4 bytes unscramble on their own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/file_handler.h"

namespace kestrel::engine {

inline constexpr size_t kIndexHeaderSize = 4096;
inline constexpr size_t kIndexHeaderCounter = 0;
inline constexpr size_t kIndexHeaderVersion = 8;
inline constexpr size_t kIndexHeaderChangedFlag = 3979;
inline constexpr uint8_t kIndexFormatVersion = 3;
static_assert(kIndexHeaderChangedFlag < kIndexHeaderSize);

class TIndexFile : public TFileHandler {
 public:
  explicit TIndexFile(TFileSession& session) : TFileHandler(session) {}

  // Set by the data file before opening.
  void SetEncrypted(bool on) { encrypted_ = on; }

  // Opens the file and reads its header: 9221 when it is shorter than a
  // header, 12035 for another format version. Closes again on failure.
  void OpenFile();
  void CloseFile();

  // The counter as last read or written, and as the file holds it now.
  uint32_t UpdateCounter() const { return update_counter_; }
  uint32_t ReadUpdateCounter();

  // Change-check hooks: the header is read again; the cached pages (none yet)
  // are dropped.
  void ReloadHeader();
  void DropCachedPages();

  void MarkHeaderChanged() { header_changed_ = true; }
  // Writes the header when it changed or when forced, with the counter + 1.
  void WriteHeader(bool force);

 protected:
  std::string NameRule(const std::string& name) const override;

 private:
  std::array<uint8_t, kIndexHeaderSize> header_{};
  uint32_t update_counter_ = 0;
  bool encrypted_ = false;
  bool header_changed_ = false;
};

}  // namespace kestrel::engine
