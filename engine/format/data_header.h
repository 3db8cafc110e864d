// TDataHeader: the 127-byte header at the start of a data file.
//
// All integers little-endian; a short string[n] is a length byte followed by
// n character bytes, the rest zero.
//
//   OFFSET SIZE MEANING
//     0x00    4 update counter: +1 at every header write; other users compare it
//               to notice that the table changed
//     0x04    4 blob block size; 0 is read as 512
//     0x08    1 format version, always 3
//     0x09    4 first free record: head of the free chain (last deleted first), 0 = none
//     0x0D    4 next record number = physical record count + 1
//     0x11    4 last unique id handed out
//     0x15    2 record length
//     0x17    2 field count, 1..1024
//     0x19    2 blob field count, 0..32; 0 = the table has no blob file
//     0x1B    8 last write time (IEEE double), written, never read
//     0x23   51 description, short string[50]
//     0x56    1 encrypted: 1 = definitions, records and blob file are scrambled
//     0x57   16 password, short string[15]
//     0x67    2 language id, 0 = plain byte order
//     0x69    2 sort id
//     0x6B    2 version word A, kept as given
//     0x6D    2 version word B, kept as given
//     0x6F    2 computed area length behind the stored record in memory
//     0x71    1 unsaved-changes flag at the moment of the write; ignored on reading
//     0x72   13 reserved, zero
//
// When encrypted, the characters (not the length bytes) of description and
// password are scrambled with kHeaderSeeds, each as a run of its own; the rest
// of the header is plain. The data file writes the header: at every change in
// shared mode (forced), at close in exclusive mode (only when changed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/format/blob_block.h"
#include "engine/os/os_services.h"

namespace kestrel::engine {

inline constexpr size_t kDataHeaderSize = 127;
inline constexpr size_t kHeaderUpdateCounter = 0x00;
inline constexpr size_t kHeaderBlobBlockSize = 0x04;
inline constexpr size_t kHeaderFormatVersion = 0x08;
inline constexpr size_t kHeaderFirstFreeRecord = 0x09;
inline constexpr size_t kHeaderNextRecordNumber = 0x0D;
inline constexpr size_t kHeaderLastUniqueId = 0x11;
inline constexpr size_t kHeaderRecordLength = 0x15;
inline constexpr size_t kHeaderFieldCount = 0x17;
inline constexpr size_t kHeaderBlobFieldCount = 0x19;
inline constexpr size_t kHeaderLastWriteTime = 0x1B;
inline constexpr size_t kHeaderDescription = 0x23;
inline constexpr size_t kHeaderEncrypted = 0x56;
inline constexpr size_t kHeaderPassword = 0x57;
inline constexpr size_t kHeaderLanguageId = 0x67;
inline constexpr size_t kHeaderSortId = 0x69;
inline constexpr size_t kHeaderVersionWordA = 0x6B;
inline constexpr size_t kHeaderVersionWordB = 0x6D;
inline constexpr size_t kHeaderComputedAreaLength = 0x6F;
inline constexpr size_t kHeaderUnsavedFlag = 0x71;
inline constexpr size_t kHeaderReserved = 0x72;

inline constexpr size_t kHeaderDescriptionChars = 50;
inline constexpr size_t kHeaderPasswordChars = 15;
inline constexpr uint8_t kDataFormatVersion = 3;

static_assert(kHeaderLastWriteTime + 8 == kHeaderDescription);
static_assert(kHeaderDescription + 1 + kHeaderDescriptionChars == kHeaderEncrypted);
static_assert(kHeaderPassword + 1 + kHeaderPasswordChars == kHeaderLanguageId);
static_assert(kHeaderReserved + 13 == kDataHeaderSize);

// The local date and time as a header stores it: days since 30 December 1899
// with the time of day as fraction, minus 693594.
double HeaderWriteTime(const TOsLocalTime& time);

class TDataHeader {
 public:
  // Reads the header; false when the description or password length byte
  // exceeds its room. Clears the unsaved-changes flag.
  bool Decode(const uint8_t* bytes);
  void Encode(uint8_t* bytes) const;

  // The step before a write: the counter moves on, the time is stored, and the
  // unsaved-changes byte will tell whether there were changes.
  void StampWrite(double last_write_time);
  bool Changed() const { return changed_; }
  void ClearChanged() { changed_ = false; }

  uint32_t UpdateCounter() const { return update_counter_; }
  uint32_t StoredBlobBlockSize() const { return blob_block_size_; }
  uint32_t BlobBlockSize() const { return blob_block_size_ == 0 ? kDefaultBlobBlockSize : blob_block_size_; }
  uint8_t FormatVersion() const { return format_version_; }
  uint32_t FirstFreeRecord() const { return first_free_record_; }
  uint32_t NextRecordNumber() const { return next_record_number_; }
  uint32_t LastUniqueId() const { return last_unique_id_; }
  uint16_t RecordLength() const { return record_length_; }
  uint16_t FieldCount() const { return field_count_; }
  uint16_t BlobFieldCount() const { return blob_field_count_; }
  double LastWriteTime() const { return last_write_time_; }
  const std::string& Description() const { return description_; }
  // The encrypted byte as stored; 1 means encrypted.
  uint8_t EncryptedByte() const { return encrypted_; }
  bool Encrypted() const { return encrypted_ == 1; }
  const std::string& Password() const { return password_; }
  uint16_t LanguageId() const { return language_id_; }
  uint16_t SortId() const { return sort_id_; }
  uint16_t VersionWordA() const { return version_word_a_; }
  uint16_t VersionWordB() const { return version_word_b_; }
  uint16_t ComputedAreaLength() const { return computed_area_length_; }

  // Every setter marks the header changed. Texts longer than their room are cut.
  void SetUpdateCounter(uint32_t v) { Change(update_counter_, v); }
  void SetBlobBlockSize(uint32_t v) { Change(blob_block_size_, v); }
  void SetFormatVersion(uint8_t v) { Change(format_version_, v); }
  void SetFirstFreeRecord(uint32_t v) { Change(first_free_record_, v); }
  void SetNextRecordNumber(uint32_t v) { Change(next_record_number_, v); }
  void SetLastUniqueId(uint32_t v) { Change(last_unique_id_, v); }
  void SetRecordLength(uint16_t v) { Change(record_length_, v); }
  void SetFieldCount(uint16_t v) { Change(field_count_, v); }
  void SetBlobFieldCount(uint16_t v) { Change(blob_field_count_, v); }
  void SetDescription(const std::string& v) { Change(description_, v.substr(0, kHeaderDescriptionChars)); }
  void SetEncrypted(bool v) { Change(encrypted_, static_cast<uint8_t>(v ? 1 : 0)); }
  void SetPassword(const std::string& v) { Change(password_, v.substr(0, kHeaderPasswordChars)); }
  void SetLanguageId(uint16_t v) { Change(language_id_, v); }
  void SetSortId(uint16_t v) { Change(sort_id_, v); }
  void SetVersionWordA(uint16_t v) { Change(version_word_a_, v); }
  void SetVersionWordB(uint16_t v) { Change(version_word_b_, v); }
  void SetComputedAreaLength(uint16_t v) { Change(computed_area_length_, v); }

 private:
  template <typename T>
  void Change(T& field, const T& value) {
    field = value;
    changed_ = true;
  }

  uint32_t update_counter_ = 0;
  uint32_t blob_block_size_ = 0;
  uint8_t format_version_ = kDataFormatVersion;
  uint32_t first_free_record_ = 0;
  uint32_t next_record_number_ = 1;
  uint32_t last_unique_id_ = 0;
  uint16_t record_length_ = 0;
  uint16_t field_count_ = 0;
  uint16_t blob_field_count_ = 0;
  double last_write_time_ = 0;
  std::string description_;
  uint8_t encrypted_ = 0;
  std::string password_;
  uint16_t language_id_ = 0;
  uint16_t sort_id_ = 0;
  uint16_t version_word_a_ = 0;
  uint16_t version_word_b_ = 0;
  uint16_t computed_area_length_ = 0;
  bool changed_ = false;
  bool unsaved_at_write_ = false;
};

}  // namespace kestrel::engine
