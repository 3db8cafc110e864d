/*
 * Translates the fixed-size header of the data file to and from a TDataHeader. Decode fills a
 * fresh object and assigns it only on success, while Encode lays the current fields over a zeroed
 * buffer and leaves the object alone. StampWrite has to run before Encode for the new counter,
 * time and unsaved-changes byte to reach the file. Neither of these two clears the changed flag;
 * that takes ClearChanged or a successful Decode.
 */
#include "engine/format/data_header.h"

#include <cstring>

#include "base/coding.h"
#include "engine/format/field_value.h"
#include "engine/format/scrambler.h"
#include "engine/os/os_services.h"

namespace kestrel::engine {

namespace {

// Day number of 30 December 1899, the zero of the date-time values.
constexpr double kDateTimeZero = 693594.0;

// Leaves the bytes after the text untouched; their zeros come from the memset in Encode. The
// length byte stays plain because GetScrambledString needs it before it can unscramble anything.
void PutScrambledString(uint8_t* p, size_t room, const std::string& text, bool encrypted) {
  const size_t length = std::min(text.size(), room);
  p[0] = static_cast<uint8_t>(length);
  std::memcpy(p + 1, text.data(), length);
  if (encrypted) Scramble(p + 1, length, kHeaderSeeds);
}

bool GetScrambledString(const uint8_t* p, size_t room, bool encrypted, std::string* text) {
  // Checked before any copying, so a length of 51 in the 50-character description cannot pull in
  // bytes of the next field; `text` is then left as it was.
  if (p[0] > room) return false;
  text->assign(reinterpret_cast<const char*>(p + 1), p[0]);
  if (encrypted) Scramble(reinterpret_cast<uint8_t*>(text->data()), text->size(), kHeaderSeeds);
  return true;
}

}  // namespace

double HeaderWriteTime(const TOsLocalTime& t) {
  // Noon on 31 December 1899 is day 1 plus 0.5, so the stored value is 1.5 - 693594 = -693592.5.
  const double day = DayNumber(t.year, t.month, t.day) - kDateTimeZero;
  const double ms = ((t.hour * 60.0 + t.minute) * 60.0 + t.second) * 1000.0 + t.millisecond;
  return day + ms / kMillisecondsPerDay - kDateTimeZero;
}

bool TDataHeader::Decode(const uint8_t* b) {
  TDataHeader h;
  h.update_counter_ = base::GetLE32(b + kHeaderUpdateCounter);
  h.blob_block_size_ = base::GetLE32(b + kHeaderBlobBlockSize);
  h.format_version_ = b[kHeaderFormatVersion];
  h.first_free_record_ = base::GetLE32(b + kHeaderFirstFreeRecord);
  h.next_record_number_ = base::GetLE32(b + kHeaderNextRecordNumber);
  h.last_unique_id_ = base::GetLE32(b + kHeaderLastUniqueId);
  h.record_length_ = base::GetLE16(b + kHeaderRecordLength);
  h.field_count_ = base::GetLE16(b + kHeaderFieldCount);
  h.blob_field_count_ = base::GetLE16(b + kHeaderBlobFieldCount);
  const uint64_t time_bits = base::GetLE64(b + kHeaderLastWriteTime);
  std::memcpy(&h.last_write_time_, &time_bits, sizeof time_bits);
  // Has to be set before the strings are read, because h.Encrypted() decides whether they are
  // unscrambled. A byte other than 1 counts as plain but is kept as stored.
  h.encrypted_ = b[kHeaderEncrypted];
  h.language_id_ = base::GetLE16(b + kHeaderLanguageId);
  h.sort_id_ = base::GetLE16(b + kHeaderSortId);
  h.version_word_a_ = base::GetLE16(b + kHeaderVersionWordA);
  h.version_word_b_ = base::GetLE16(b + kHeaderVersionWordB);
  h.computed_area_length_ = base::GetLE16(b + kHeaderComputedAreaLength);
  if (!GetScrambledString(b + kHeaderDescription, kHeaderDescriptionChars, h.Encrypted(), &h.description_) ||
      !GetScrambledString(b + kHeaderPassword, kHeaderPasswordChars, h.Encrypted(), &h.password_)) {
    return false;
  }
  *this = std::move(h);
  return true;
}

void TDataHeader::Encode(uint8_t* b) const {
  std::memset(b, 0, kDataHeaderSize);
  base::PutLE32(b + kHeaderUpdateCounter, update_counter_);
  base::PutLE32(b + kHeaderBlobBlockSize, blob_block_size_);
  b[kHeaderFormatVersion] = format_version_;
  base::PutLE32(b + kHeaderFirstFreeRecord, first_free_record_);
  base::PutLE32(b + kHeaderNextRecordNumber, next_record_number_);
  base::PutLE32(b + kHeaderLastUniqueId, last_unique_id_);
  base::PutLE16(b + kHeaderRecordLength, record_length_);
  base::PutLE16(b + kHeaderFieldCount, field_count_);
  base::PutLE16(b + kHeaderBlobFieldCount, blob_field_count_);
  uint64_t time_bits;
  std::memcpy(&time_bits, &last_write_time_, sizeof time_bits);
  base::PutLE64(b + kHeaderLastWriteTime, time_bits);
  PutScrambledString(b + kHeaderDescription, kHeaderDescriptionChars, description_, Encrypted());
  b[kHeaderEncrypted] = encrypted_;
  PutScrambledString(b + kHeaderPassword, kHeaderPasswordChars, password_, Encrypted());
  base::PutLE16(b + kHeaderLanguageId, language_id_);
  base::PutLE16(b + kHeaderSortId, sort_id_);
  base::PutLE16(b + kHeaderVersionWordA, version_word_a_);
  base::PutLE16(b + kHeaderVersionWordB, version_word_b_);
  base::PutLE16(b + kHeaderComputedAreaLength, computed_area_length_);
  b[kHeaderUnsavedFlag] = unsaved_at_write_ ? 1 : 0;
}

void TDataHeader::StampWrite(double last_write_time) {
  // Captures the flag as it stands at the write. The assignments below bypass Change, so stamping
  // does not itself mark the header changed.
  unsaved_at_write_ = changed_;
  ++update_counter_;
  last_write_time_ = last_write_time;
}

}  // namespace kestrel::engine
