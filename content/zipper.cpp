#include "content/zipper.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <exception>
#include <new>
#include <stdexcept>

#include "base/coding.h"
#include "content/dos_time.h"
#include "content/zip_errors.h"
#include "content/zip_format.h"
#include "content/zip_names.h"

namespace kestrel::content {

using base::GetLE16;
using base::GetLE32;
using base::PutLE16;
using base::PutLE32;

struct TZipper::TPackResult {
  uint16_t method = zip::kMethodStored;
  uint16_t flags = 0;
  uint32_t crc32 = 0;
  uint64_t compressed_size = 0;
  uint64_t uncompressed_size = 0;
  uint16_t internal_attributes = 0;
};

namespace {

std::tm LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

// Inflates through zlib's call-back interface: the decoder writes into its
// own 32 KB window and hands each filled window over, so the output is not
// copied into a second window between calls as inflate() does.
class TBackInflater {
 public:
  TBackInflater() {
    if (inflateBackInit(&z_, MAX_WBITS, window_.data()) != Z_OK) throw std::bad_alloc();
  }
  ~TBackInflater() { inflateBackEnd(&z_); }
  TBackInflater(const TBackInflater&) = delete;
  TBackInflater& operator=(const TBackInflater&) = delete;

  // `input(&next)` returns the length of the next piece at `next`, 0 when
  // there is none; `output(bytes, count)` returns false to stop. Neither may throw.
  template <class TInput, class TOutput>
  int Run(TInput& input, TOutput& output) {
    z_.next_in = Z_NULL;
    z_.avail_in = 0;
    return inflateBack(&z_, &CallInput<TInput>, &input, &CallOutput<TOutput>, &output);
  }

 private:
  template <class TInput>
  static unsigned CallInput(void* input, z_const unsigned char** next) {
    return (*static_cast<TInput*>(input))(next);
  }
  template <class TOutput>
  static int CallOutput(void* output, unsigned char* bytes, unsigned count) {
    return (*static_cast<TOutput*>(output))(bytes, count) ? 0 : 1;
  }

  z_stream z_{};
  // Has the 2^15 = 32768 bytes that inflateBackInit is told about; zlib keeps a pointer to it, so
  // it must live as long as z_.
  std::array<uint8_t, size_t{1} << MAX_WBITS> window_;
};

// Text or binary, for the internal attributes. zlib does not report the
// literal counts of its first block, so the bytes that block can hold as
// literals are classified instead: its literal buffer takes 16383 symbols at
// memory level 8. A counts bytes 7..127, B all others; text when B <= A / 4.
class TTextJudge {
 public:
  static constexpr uint32_t kSpan = 16383;

  void Count(const uint8_t* bytes, size_t count) {
    const size_t n = std::min<size_t>(count, kSpan - seen_);
    uint32_t text = 0;
    size_t i = 0;
    // Eight bytes at a time: a byte is text when its top bit is clear and,
    // with the top bit forced on, it stays at or above 0x80 after taking 7
    // away (no byte borrows from its neighbour, since each is at least 0x80).
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    constexpr uint64_t kSevens = 0x0707070707070707ull;
    for (; i + 8 <= n; i += 8) {
      const uint64_t v = base::GetLE64(bytes + i);
      // marks holds 1 in each text byte and 0 elsewhere, and the multiplication adds all eight
      // into the top byte. For example 0x07 gives 0x87 - 7 = 0x80 and counts; 0x06 gives 0x7F and
      // does not.
      const uint64_t marks = (~v & ((v | kHigh) - kSevens) & kHigh) >> 7;
      text += static_cast<uint32_t>((marks * 0x0101010101010101ull) >> 56);
    }
    // The unsigned subtraction folds both limits into one test: 7 becomes 0 and 127 becomes 120,
    // while 6 wraps to 255 and 128 becomes 121.
    for (; i < n; ++i) text += static_cast<uint8_t>(bytes[i] - 7) <= 120 ? 1 : 0;
    text_ += text;
    binary_ += static_cast<uint32_t>(n) - text;
    seen_ += static_cast<uint32_t>(n);
  }
  // The division rounds down: 100 binary bytes pass as text beside 400 text bytes but not beside
  // 399, where 399 / 4 = 99. Empty input, 0 <= 0, counts as text.
  uint16_t Attribute() const { return binary_ <= text_ / 4 ? 1 : 0; }

 private:
  uint32_t seen_ = 0;
  uint32_t text_ = 0;
  uint32_t binary_ = 0;
};

uint16_t FlagsForLevel(int level) {
  if (level == 1 || level == 2) return zip::kFlagFast;
  if (level == 8 || level == 9) return zip::kFlagMaximum;
  return 0;
}

// Cuts after the last '\', which stays with the folder: "a\b\c.txt" becomes "a\b\" and "c.txt".
// UnpackMember joins the two parts again to compare names. A name ending in '\' leaves file_name
// empty.
void SplitName(std::string full, TZipEntry& entry) {
  const size_t slash = full.rfind('\\');
  if (slash == std::string::npos) {
    entry.dir_part.clear();
    entry.file_name = std::move(full);
  } else {
    entry.dir_part = full.substr(0, slash + 1);
    entry.file_name = full.substr(slash + 1);
  }
}

// libdeflate's CRC-32 is zlib's, computed about three times as fast.
uint32_t Crc32(uint32_t crc, const uint8_t* bytes, size_t count) {
  return libdeflate_crc32(crc, bytes, count);
}

// The name is not part of the array and must be written right after it. PackMember builds this
// header twice, so its size must not depend on the entry's values.
std::array<uint8_t, zip::kLocalSize> LocalHeader(const TZipEntry& e, uint16_t name_length) {
  std::array<uint8_t, zip::kLocalSize> h{};
  PutLE32(h.data(), zip::kLocalSignature);
  PutLE16(h.data() + zip::kLocalVersionNeeded, e.version_needed);
  PutLE16(h.data() + zip::kLocalFlags, e.flags);
  PutLE16(h.data() + zip::kLocalMethod, e.method);
  PutLE16(h.data() + zip::kLocalTime, e.time);
  PutLE16(h.data() + zip::kLocalDate, e.date);
  PutLE32(h.data() + zip::kLocalCrc, e.crc32);
  PutLE32(h.data() + zip::kLocalCompressedSize, e.compressed_size);
  PutLE32(h.data() + zip::kLocalUncompressedSize, e.uncompressed_size);
  PutLE16(h.data() + zip::kLocalNameLength, name_length);
  PutLE16(h.data() + zip::kLocalExtraLength, 0);
  return h;
}

// Fields not set here stay zero, among them the extra and comment lengths, so whatever follows
// this record starts right after the name.
std::array<uint8_t, zip::kCentralSize> CentralHeader(const TZipEntry& e, uint16_t name_length) {
  std::array<uint8_t, zip::kCentralSize> h{};
  PutLE32(h.data(), zip::kCentralSignature);
  PutLE16(h.data() + zip::kCentralVersionMadeBy, e.version_made_by);
  PutLE16(h.data() + zip::kCentralVersionNeeded, e.version_needed);
  PutLE16(h.data() + zip::kCentralFlags, e.flags);
  PutLE16(h.data() + zip::kCentralMethod, e.method);
  PutLE16(h.data() + zip::kCentralTime, e.time);
  PutLE16(h.data() + zip::kCentralDate, e.date);
  PutLE32(h.data() + zip::kCentralCrc, e.crc32);
  PutLE32(h.data() + zip::kCentralCompressedSize, e.compressed_size);
  PutLE32(h.data() + zip::kCentralUncompressedSize, e.uncompressed_size);
  PutLE16(h.data() + zip::kCentralNameLength, name_length);
  PutLE16(h.data() + zip::kCentralInternalAttributes, e.internal_attributes);
  PutLE32(h.data() + zip::kCentralExternalAttributes, e.external_attributes);
  PutLE32(h.data() + zip::kCentralLocalOffset, e.local_header_offset);
  return h;
}

std::array<uint8_t, zip::kEndSize> EndRecord(uint16_t entries, uint32_t central_size,
                                             uint32_t central_offset) {
  std::array<uint8_t, zip::kEndSize> h{};
  PutLE32(h.data(), zip::kEndSignature);
  PutLE16(h.data() + zip::kEndEntriesOnDisk, entries);
  PutLE16(h.data() + zip::kEndEntriesTotal, entries);
  PutLE32(h.data() + zip::kEndCentralSize, central_size);
  PutLE32(h.data() + zip::kEndCentralOffset, central_offset);
  return h;
}

}  // namespace

// Raw Deflate (no zlib header or trailer) with the matcher of zlib's level
// table, a 32 KB window and memory level 8.
class TZipper::TDeflateState {
 public:
  explicit TDeflateState(int level) : level_(level) {
    if (deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      throw std::bad_alloc();
  }
  ~TDeflateState() { deflateEnd(&z); }
  TDeflateState(const TDeflateState&) = delete;
  TDeflateState& operator=(const TDeflateState&) = delete;

  int Level() const { return level_; }
  // Ready for a new stream, as a freshly made state would be.
  void Reset() {
    if (deflateReset(&z) != Z_OK) throw std::bad_alloc();
  }

  z_stream z{};

 private:
  int level_;
};

// Decodes a member held whole in memory in one call, about twice as fast
// as inflate on texts of a page's size. It answers only for a whole,
// intact Deflate stream that fits the room given; for anything else inflate
// runs, whose way of stopping decides what a damaged member gives.
class TZipper::TWholeInflater {
 public:
  TWholeInflater() : decompressor_(libdeflate_alloc_decompressor()) {
    if (decompressor_ == nullptr) throw std::bad_alloc();
  }
  ~TWholeInflater() { libdeflate_free_decompressor(decompressor_); }
  TWholeInflater(const TWholeInflater&) = delete;
  TWholeInflater& operator=(const TWholeInflater&) = delete;

  struct TDecoded {
    size_t consumed;
    size_t produced;
  };
  std::optional<TDecoded> Decode(std::span<const uint8_t> data, uint8_t* out, size_t room) {
    TDecoded decoded{};
    const libdeflate_result result = libdeflate_deflate_decompress_ex(
        decompressor_, data.data(), data.size(), out, room, &decoded.consumed, &decoded.produced);
    if (result != LIBDEFLATE_SUCCESS) return std::nullopt;
    return decoded;
  }

 private:
  libdeflate_decompressor* decompressor_;
};

// Raw Inflate for members read in one call.
class TZipper::TInflateState {
 public:
  TInflateState() {
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) throw std::bad_alloc();
  }
  ~TInflateState() { inflateEnd(&z); }
  TInflateState(const TInflateState&) = delete;
  TInflateState& operator=(const TInflateState&) = delete;

  // Ready for a new stream, as a freshly made state would be.
  void Reset() {
    if (inflateReset(&z) != Z_OK) throw std::bad_alloc();
  }

  z_stream z{};
};

TZipper::TZipper() : TZipper(LocalNow) {}

// Calling an empty std::function would throw in the middle of PackMember, so it is replaced by the
// default clock.
TZipper::TZipper(TClock clock) : clock_(clock ? std::move(clock) : TClock(LocalNow)) {}

// Defined here because the unique_ptr member needs the complete TDeflateState to delete it, and
// the header only declares that class.
TZipper::~TZipper() = default;

void TZipper::UseArchiveStream(std::unique_ptr<base::TMemoryStream> stream) {
  // Closing first resets directory_known_; otherwise UnpackMember would search the new archive
  // with the old one's directory. A null stream just leaves the object closed.
  CloseArchive();
  archive_ = std::move(stream);
}

void TZipper::UseArchiveBytes(std::span<const uint8_t> bytes) {
  CloseArchive();
  borrowed_ = bytes;
  borrowed_open_ = true;
}

void TZipper::CloseArchive() {
  archive_.reset();
  borrowed_ = {};
  borrowed_open_ = false;
  directory_.clear();
  directory_known_ = false;
}

void TZipper::SetPackLevel(int level) {
  if (level < 0 || level > 9) throw std::out_of_range("TZipper::PackLevel must be 0 to 9");
  pack_level_ = level;
}

void TZipper::RequireOpen(const char* operation) const {
  if (!zip_name_.empty())
    throw std::logic_error(std::string("TZipper::") + operation +
                           ": archive files are not supported, clear ZipName");
  if (!IsOpen()) throw std::logic_error(std::string("TZipper::") + operation + ": no archive stream");
}

void TZipper::ReportProgress(uint64_t done, uint64_t total) const {
  if (!OnFilePercentDone) return;
  // Rounds to the nearest percent: 1 of 3 gives 203 / 6 = 33, 2 of 3 gives 403 / 6 = 67. The cap
  // covers a source that yields more bytes than its size announced.
  const uint64_t percent = total == 0 ? 0 : std::min<uint64_t>(100, (200 * done + total) / (2 * total));
  OnFilePercentDone(static_cast<int>(percent));
}

int TZipper::PackMember(base::TStream& source, std::string_view name) {
  RequireOpen("PackMember");
  if (!archive_) throw std::logic_error("TZipper::PackMember: the archive has no stream to write to");
  if (archive_->Size() != 0) throw std::logic_error("TZipper::PackMember: the archive stream is not empty");
  const std::string stored_name = ToArchiveName(name);
  if (stored_name.size() > UINT16_MAX) throw EZipError("Member name too long for a zip file");
  const auto name_length = static_cast<uint16_t>(stored_name.size());
  source.SetPosition(0);
  const int64_t source_size = source.Size();
  if (source_size < 0 || source_size > UINT32_MAX) throw EZipError("Member too large for a zip file");
  const TDosTimeStamp stamp = DosTimeStamp(clock_());

  TZipEntry entry;
  entry.version_made_by = zip::kVersion;
  entry.version_needed = zip::kVersion;
  entry.method = zip::kMethodDeflate;
  entry.time = stamp.time;
  entry.date = stamp.date;
  entry.uncompressed_size = static_cast<uint32_t>(source_size);
  entry.external_attributes = zip::kExternalArchive;
  entry.local_header_offset = 0;
  SplitName(FromArchiveName(stored_name), entry);

  archive_->SetPosition(0);
  archive_->Write(LocalHeader(entry, name_length).data(), zip::kLocalSize);
  archive_->Write(stored_name.data(), stored_name.size());

  const TPackResult packed =
      pack_level_ == 0 ? StoreData(source, true) : PackData(source, static_cast<uint32_t>(source_size));
  const uint64_t data_end = archive_->Position();
  if (packed.compressed_size > UINT32_MAX || packed.uncompressed_size > UINT32_MAX || data_end > UINT32_MAX) {
    archive_->SetSize(0);
    throw EZipError("Member too large for a zip file");
  }
  entry.method = packed.method;
  entry.flags = packed.flags;
  entry.crc32 = packed.crc32;
  entry.compressed_size = static_cast<uint32_t>(packed.compressed_size);
  entry.uncompressed_size = static_cast<uint32_t>(packed.uncompressed_size);
  entry.internal_attributes = packed.internal_attributes;

  archive_->SetPosition(0);
  archive_->Write(LocalHeader(entry, name_length).data(), zip::kLocalSize);
  archive_->SetPosition(static_cast<int64_t>(data_end));
  if (OnEndZip) {
    OnEndZip(std::string(name), entry.uncompressed_size, entry.compressed_size, archive_->Size());
  }

  const auto central_offset = static_cast<uint32_t>(archive_->Position());
  archive_->Write(CentralHeader(entry, name_length).data(), zip::kCentralSize);
  archive_->Write(stored_name.data(), stored_name.size());
  const auto central_size = static_cast<uint32_t>(zip::kCentralSize + name_length);
  archive_->Write(EndRecord(1, central_size, central_offset).data(), zip::kEndSize);

  directory_.assign(1, std::move(entry));
  directory_known_ = true;
  return 1;
}

// Copies the source unchanged to the archive's current position. PackData asks for no progress
// here because its own pass over the source has already reported it.
TZipper::TPackResult TZipper::StoreData(base::TStream& source, bool report_progress) {
  source.SetPosition(0);
  const auto total = static_cast<uint64_t>(source.Size());
  std::array<uint8_t, zip::kPieceSize> piece;
  TPackResult result;
  uint32_t crc = Crc32(0, nullptr, 0);
  for (;;) {
    const size_t got = source.Read(piece.data(), piece.size());
    if (got == 0) break;
    crc = Crc32(crc, piece.data(), got);
    archive_->Write(piece.data(), got);
    result.uncompressed_size += got;
    if (report_progress) ReportProgress(result.uncompressed_size, total);
  }
  result.crc32 = crc;
  result.compressed_size = result.uncompressed_size;
  return result;
}

TZipper::TPackResult TZipper::PackData(base::TStream& source, uint32_t expected_size) {
  if (deflate_state_ && deflate_state_->Level() == pack_level_) {
    deflate_state_->Reset();
  } else {
    deflate_state_.reset();
    deflate_state_ = std::make_unique<TDeflateState>(pack_level_);
  }
  z_stream& z = deflate_state_->z;
  // Deflate straight into the archive: room for the worst case is made once
  // and cut back to what was produced.
  const auto data_start = static_cast<size_t>(archive_->Position());
  size_t capacity = deflateBound(&z, expected_size);
  archive_->SetSize(static_cast<int64_t>(data_start + capacity));
  z.next_out = archive_->MutableData() + data_start;
  z.avail_out = static_cast<uInt>(std::min<size_t>(capacity, UINT_MAX));
  // Steps in when the room is used up, as when the source yields more than expected_size. The
  // write pointer is worked out again from total_out in case the resize has moved the buffer.
  const auto grow = [&] {
    const size_t produced = z.total_out;
    capacity = std::max(capacity * 2, produced + zip::kPieceSize);
    archive_->SetSize(static_cast<int64_t>(data_start + capacity));
    z.next_out = archive_->MutableData() + data_start + produced;
    z.avail_out = static_cast<uInt>(std::min<size_t>(capacity - produced, UINT_MAX));
  };
  // Without a flush this is done once the input is gone and room is left; a full buffer can mean
  // that zlib still holds output, so it goes round again. With Z_FINISH only Z_STREAM_END ends it.
  // Z_BUF_ERROR means no progress was possible, not a failure.
  const auto run = [&](int flush) {
    for (;;) {
      if (z.avail_out == 0) grow();
      const int rc = deflate(&z, flush);
      if (rc == Z_STREAM_END) return;
      if (rc != Z_OK && rc != Z_BUF_ERROR) throw EZipError("Deflate failed");
      if (flush == Z_NO_FLUSH && z.avail_in == 0 && z.avail_out != 0) return;
    }
  };

  std::array<uint8_t, zip::kPieceSize> piece;
  TTextJudge judge;
  uint32_t crc = Crc32(0, nullptr, 0);
  uint64_t read_total = 0;
  for (;;) {
    const size_t got = source.Read(piece.data(), piece.size());
    if (got == 0) break;
    crc = Crc32(crc, piece.data(), got);
    judge.Count(piece.data(), got);
    read_total += got;
    ReportProgress(read_total, expected_size);
    z.next_in = piece.data();
    z.avail_in = static_cast<uInt>(got);
    run(Z_NO_FLUSH);
  }
  z.next_in = nullptr;
  z.avail_in = 0;
  run(Z_FINISH);
  const size_t produced = z.total_out;

  // zlib does not say how it cut the input into blocks; the first block
  // header does. BFINAL set means the whole input is that one block; stored
  // (BTYPE 00) or no shorter than the input means coding did not pay.
  const uint8_t first = archive_->Data()[data_start];
  const bool single_block = (first & 1) != 0;
  const bool stored_block = ((first >> 1) & 3) == 0;
  // Empty input shows the rule: deflate yields the bytes 03 00, the first with BFINAL set and
  // BTYPE 01, and since 2 >= 0 the member is stored without data. Output of several blocks stays
  // Deflate whatever its length.
  if (single_block && (stored_block || produced >= read_total)) {
    archive_->SetSize(static_cast<int64_t>(data_start));
    archive_->SetPosition(static_cast<int64_t>(data_start));
    TPackResult stored = StoreData(source, false);
    stored.internal_attributes = judge.Attribute();
    return stored;
  }
  archive_->SetSize(static_cast<int64_t>(data_start + produced));
  archive_->SetPosition(static_cast<int64_t>(data_start + produced));
  TPackResult result;
  result.method = zip::kMethodDeflate;
  result.flags = FlagsForLevel(pack_level_);
  result.crc32 = crc;
  result.compressed_size = produced;
  result.uncompressed_size = read_total;
  result.internal_attributes = judge.Attribute();
  return result;
}

// Extracts all matches in the order of their local headers, which may differ from directory order.
// A member that fails its CRC-32 is not counted, though bytes already written for it stay in the
// destination.
int TZipper::UnpackMember(base::TStream& destination, std::string_view name) {
  RequireOpen("UnpackMember");
  if (!directory_known_) ReadDirectory();
  std::string wanted(name);
  std::replace(wanted.begin(), wanted.end(), '/', '\\');
  std::vector<size_t> selected;
  for (size_t i = 0; i < directory_.size(); ++i) {
    const TZipEntry& e = directory_[i];
    // A name that ends in '\' has no file part; it stands for a folder and is not extracted.
    if (!e.file_name.empty() && SameNameIgnoringCase(e.dir_part + e.file_name, wanted)) selected.push_back(i);
  }
  std::stable_sort(selected.begin(), selected.end(), [this](size_t a, size_t b) {
    return directory_[a].local_header_offset < directory_[b].local_header_offset;
  });
  int count = 0;
  for (const size_t index : selected) {
    if (!ExtractMember(directory_[index], destination)) continue;
    ++count;
    if (OnEndUnZip) OnEndUnZip(static_cast<int>(index), std::string());
  }
  return count;
}

void TZipper::ReadDirectory() {
  const std::span<const uint8_t> archive = ArchiveBytes();
  if (archive.size() < zip::kEndSize) {
    CloseArchive();
    throw EIncompleteZip();
  }
  const size_t window_start = archive.size() - std::min(archive.size(), zip::kEndSearchSpan);
  std::optional<size_t> end;
  for (size_t p = archive.size() - zip::kEndSize + 1; p-- > window_start;) {
    if (GetLE32(archive.data() + p) == zip::kEndSignature) {
      end = p;
      break;
    }
  }
  if (!end) {
    CloseArchive();
    throw EIncompleteZip();
  }
  const uint16_t entries = GetLE16(archive.data() + *end + zip::kEndEntriesTotal);
  const uint32_t central_offset = GetLE32(archive.data() + *end + zip::kEndCentralOffset);
  directory_.clear();
  if (entries != 0 && !ReadCentralDirectory(archive, central_offset, entries)) {
    directory_.clear();
    RebuildDirectory(archive);
  }
  directory_known_ = true;
}

// False when the entries are not all there, which sends the caller to the
// local headers: a directory that breaks off part way is as untrustworthy as
// one that is not where the end record says.
bool TZipper::ReadCentralDirectory(std::span<const uint8_t> archive, uint64_t offset, uint16_t count) {
  // 64-bit, so that adding header and name lengths to an offset near 4294967295 cannot wrap and
  // slip past the size checks.
  uint64_t p = offset;
  for (uint16_t i = 0; i < count; ++i) {
    if (p + zip::kCentralSize > archive.size()) return false;
    const uint8_t* h = archive.data() + p;
    if (GetLE32(h) != zip::kCentralSignature) return false;
    const uint16_t name_length = GetLE16(h + zip::kCentralNameLength);
    if (p + zip::kCentralSize + name_length > archive.size()) return false;
    TZipEntry e;
    e.version_made_by = GetLE16(h + zip::kCentralVersionMadeBy);
    e.version_needed = GetLE16(h + zip::kCentralVersionNeeded);
    e.flags = GetLE16(h + zip::kCentralFlags);
    e.method = GetLE16(h + zip::kCentralMethod);
    e.time = GetLE16(h + zip::kCentralTime);
    e.date = GetLE16(h + zip::kCentralDate);
    e.crc32 = GetLE32(h + zip::kCentralCrc);
    e.compressed_size = GetLE32(h + zip::kCentralCompressedSize);
    e.uncompressed_size = GetLE32(h + zip::kCentralUncompressedSize);
    e.internal_attributes = GetLE16(h + zip::kCentralInternalAttributes);
    e.external_attributes = GetLE32(h + zip::kCentralExternalAttributes);
    e.local_header_offset = GetLE32(h + zip::kCentralLocalOffset);
    SplitName(FromArchiveName({reinterpret_cast<const char*>(h + zip::kCentralSize), name_length}), e);
    directory_.push_back(std::move(e));
    p += zip::kCentralSize + name_length + GetLE16(h + zip::kCentralExtraLength) +
         GetLE16(h + zip::kCentralCommentLength);
  }
  return true;
}

// Finds the first local signature byte by byte, which skips anything placed before the archive,
// then steps from header to header by the recorded lengths. It stops where no signature follows,
// in an intact archive at the central directory.
void TZipper::RebuildDirectory(std::span<const uint8_t> archive) {
  const auto is_local_header = [&](uint64_t p) {
    return p + 4 <= archive.size() && GetLE32(archive.data() + p) == zip::kLocalSignature;
  };
  uint64_t p = 0;
  while (p + 4 <= archive.size() && !is_local_header(p)) ++p;
  if (!is_local_header(p)) {
    CloseArchive();
    throw EBadZipFile();
  }
  while (is_local_header(p) && p + zip::kLocalSize <= archive.size() && p <= UINT32_MAX) {
    const uint8_t* h = archive.data() + p;
    const uint16_t name_length = GetLE16(h + zip::kLocalNameLength);
    if (p + zip::kLocalSize + name_length > archive.size()) break;
    // The version that made the entry and the attributes exist only in the central directory, so
    // they keep their initial values here.
    TZipEntry e;
    e.version_needed = GetLE16(h + zip::kLocalVersionNeeded);
    e.flags = GetLE16(h + zip::kLocalFlags);
    e.method = GetLE16(h + zip::kLocalMethod);
    e.time = GetLE16(h + zip::kLocalTime);
    e.date = GetLE16(h + zip::kLocalDate);
    e.crc32 = GetLE32(h + zip::kLocalCrc);
    e.compressed_size = GetLE32(h + zip::kLocalCompressedSize);
    e.uncompressed_size = GetLE32(h + zip::kLocalUncompressedSize);
    e.local_header_offset = static_cast<uint32_t>(p);
    SplitName(FromArchiveName({reinterpret_cast<const char*>(h + zip::kLocalSize), name_length}), e);
    const bool has_descriptor = (e.flags & zip::kFlagDescriptor) != 0;
    p += zip::kLocalSize + name_length + GetLE16(h + zip::kLocalExtraLength) + e.compressed_size;
    if (has_descriptor) p += zip::kDescriptorSize;
    // With a data descriptor the local header holds no CRC-32 or sizes;
    // listing such a member would "extract" it as empty with a matching CRC.
    if (!has_descriptor) directory_.push_back(std::move(e));
  }
}

// The most output a member can really produce: its recorded size is not
// trusted beyond Deflate's greatest ratio on the data present, nor beyond a
// bound that keeps hostile sizes from claiming memory up front, nor beyond
// the member limit.
uint64_t TZipper::PlausibleOutput(const TZipEntry& entry, uint64_t available) const {
  constexpr uint64_t kMaxDeflateRatio = 1032;
  constexpr uint64_t kMaxUpFront = uint64_t{64} << 20;
  const uint64_t data = std::min<uint64_t>(entry.compressed_size, available);
  const uint64_t possible = entry.method == zip::kMethodStored ? data : data * kMaxDeflateRatio + 8;
  return std::min({uint64_t{entry.uncompressed_size}, possible, kMaxUpFront, member_limit_});
}

// One call of the decoder over all the data into the destination's own
// buffer: it then keeps no window of its own and copies nothing. The CRC-32 and
// the progress are taken piece by piece afterwards, and the archive is held
// to the pieces a piecewise reader would have read.
bool TZipper::InflateInPlace(const TZipEntry& entry, std::span<const uint8_t> data,
                             base::TMemoryStream& memory) {
  const auto start = static_cast<size_t>(memory.Size());
  const size_t limit = entry.uncompressed_size;
  const uint64_t compressed = entry.compressed_size;
  memory.SetSize(static_cast<int64_t>(start + limit));
  const std::span<const uint8_t> input =
      data.first(static_cast<size_t>(std::min<uint64_t>(compressed, data.size())));
  if (!whole_inflater_) whole_inflater_ = std::make_unique<TWholeInflater>();
  size_t produced = 0;
  uint64_t consumed = 0;
  bool wanted_input = false;
  bool out_of_memory = false;
  if (const auto decoded = whole_inflater_->Decode(input, memory.MutableData() + start, limit)) {
    produced = decoded->produced;
    consumed = decoded->consumed;
  } else {
    if (inflate_state_) {
      inflate_state_->Reset();
    } else {
      inflate_state_ = std::make_unique<TInflateState>();
    }
    z_stream& z = inflate_state_->z;
    z.next_in = const_cast<Bytef*>(input.data());
    z.avail_in = static_cast<uInt>(input.size());
    z.next_out = memory.MutableData() + start;
    z.avail_out = static_cast<uInt>(limit);
    const int rc = inflate(&z, Z_FINISH);
    produced = z.total_out;
    consumed = z.total_in;
    wanted_input = rc == Z_BUF_ERROR && z.avail_in == 0 && z.avail_out > 0;
    out_of_memory = rc == Z_MEM_ERROR;
  }
  memory.SetSize(static_cast<int64_t>(start + produced));
  memory.SetPosition(static_cast<int64_t>(start + produced));
  if (out_of_memory) throw std::bad_alloc();

  const uint64_t pieces_end =
      wanted_input ? compressed
      : compressed == 0
          ? 0
          : std::min<uint64_t>(compressed, (std::max<uint64_t>(consumed, 1) + zip::kPieceSize - 1) /
                                               zip::kPieceSize * zip::kPieceSize);
  if (pieces_end > data.size()) throw EFatalUnzipError();

  uint32_t crc = Crc32(0, nullptr, 0);
  for (size_t at = 0; at < produced; at += zip::kPieceSize) {
    crc = Crc32(crc, memory.Data() + start + at, std::min(zip::kPieceSize, produced - at));
  }
  for (size_t at = 0; at < produced; at += zip::kPieceSize) {
    ReportProgress(std::min(at + zip::kPieceSize, produced), limit);
  }
  return crc == entry.crc32;
}

bool TZipper::ExtractMember(const TZipEntry& entry, base::TStream& destination) {
  const std::span<const uint8_t> archive = ArchiveBytes();
  const uint64_t header = entry.local_header_offset;
  if (header + zip::kLocalSize > archive.size()) throw EFatalUnzipError();
  const uint8_t* h = archive.data() + header;
  if (GetLE32(h) != zip::kLocalSignature) return false;
  uint64_t pos =
      header + zip::kLocalSize + GetLE16(h + zip::kLocalNameLength) + GetLE16(h + zip::kLocalExtraLength);
  if (pos > archive.size()) throw EFatalUnzipError();
  if ((entry.flags & zip::kFlagEncrypted) != 0) return false;
  if (entry.method != zip::kMethodStored && entry.method != zip::kMethodDeflate) return false;

  auto* memory = dynamic_cast<base::TMemoryStream*>(&destination);
  if (memory != nullptr) {
    const uint64_t plausible = PlausibleOutput(entry, archive.size() - pos);
    if (entry.method == zip::kMethodDeflate && plausible == entry.uncompressed_size &&
        memory->Position() == memory->Size()) {
      return InflateInPlace(entry, archive.subspan(pos), *memory);
    }
    memory->Reserve(static_cast<size_t>(memory->Position() + plausible));
  }

  const uint64_t limit = entry.uncompressed_size;
  uint64_t remaining_in = entry.compressed_size;
  uint64_t done = 0;
  uint32_t crc = Crc32(0, nullptr, 0);
  // Appends up to `count` bytes within the recorded size; false when the
  // member would grow beyond it. Growing beyond the member limit raises.
  const auto append = [&](const uint8_t* bytes, size_t count) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(count, limit - done));
    if (done + n > member_limit_) throw EMemberTooLarge(member_limit_);
    if (n > 0) {
      destination.Write(bytes, n);
      crc = Crc32(crc, bytes, n);
      done += n;
      ReportProgress(done, limit);
    }
    return n == count;
  };

  if (entry.method == zip::kMethodStored) {
    while (remaining_in > 0) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(zip::kPieceSize, remaining_in));
      if (archive.size() - pos < want) throw EFatalUnzipError("Premature end of file reached in stored data");
      if (!append(archive.data() + pos, want)) break;
      pos += want;
      remaining_in -= want;
    }
    return crc == entry.crc32;
  }

  // The call-backs run inside zlib's C code: failures are carried out of it
  // and raised once it has returned.
  bool premature = false;
  std::exception_ptr failure;
  auto input = [&](z_const unsigned char** next) -> unsigned {
    if (remaining_in == 0) return 0;
    const size_t want = static_cast<size_t>(std::min<uint64_t>(zip::kPieceSize, remaining_in));
    if (archive.size() - pos < want) {
      premature = true;
      return 0;
    }
    *next = const_cast<unsigned char*>(archive.data() + pos);
    pos += want;
    remaining_in -= want;
    return static_cast<unsigned>(want);
  };
  auto output = [&](const unsigned char* bytes, unsigned count) {
    try {
      for (size_t at = 0; at < count; at += zip::kPieceSize) {
        if (!append(bytes + at, std::min<size_t>(zip::kPieceSize, count - at))) return false;
      }
      return true;
    } catch (...) {
      failure = std::current_exception();
      return false;
    }
  };
  TBackInflater inflater;
  // The end of the stream, undecodable data, input used up without an end
  // and output beyond the recorded size all finish the member; the CRC-32
  // decides whether it counts.
  inflater.Run(input, output);
  if (failure) std::rethrow_exception(failure);
  if (premature) throw EFatalUnzipError();
  return crc == entry.crc32;
}

}  // namespace kestrel::content
