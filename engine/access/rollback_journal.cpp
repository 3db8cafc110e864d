#include "engine/access/rollback_journal.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "base/coding.h"
#include "engine/access/table_file_name.h"
#include "engine/errors/engine_error.h"
#include "engine/errors/error_codes.h"

namespace kestrel::engine {

namespace {

constexpr char kSignature[8] = {'K', 'J', 'O', 'U', 'R', 'N', 'L', '1'};
constexpr size_t kCountOffset = 8;
constexpr size_t kLengthsOffset = 12;
constexpr size_t kRegionsOffset = 36;
constexpr size_t kRegionHeaderSize = 13;
constexpr size_t kChecksumSize = 8;
constexpr int64_t kNotLonger = -1;
// No post of a table below 2 GiB saves more.
constexpr int64_t kMaxJournalLength = int64_t{1} << 31;
// A journal up to this long is emptied by clearing its signature, which
// keeps its blocks for the next post; a longer one is cut to nothing.
constexpr size_t kKeptJournalLength = 64 * 1024;

// Four lanes of eight bytes, each word mixed in by a multiply and a shift,
// the lanes folded at the end: a journal cut short or holding bytes of
// another post does not match. The lanes keep the multiplies independent,
// so the sum costs little beside the write it guards.
uint64_t Checksum(const uint8_t* bytes, size_t count) {
  constexpr uint64_t kMultiplier = 0x9e3779b97f4a7c15ull;
  uint64_t lanes[4] = {0xcbf29ce484222325ull ^ count, 0x84222325cbf29ce4ull, 0x2325cbf29ce48422ull,
                       0x9ce484222325cbf2ull};
  size_t i = 0;
  for (; i + 32 <= count; i += 32) {
    for (int lane = 0; lane < 4; ++lane) {
      uint64_t& hash = lanes[lane];
      hash = (hash ^ base::GetLE64(bytes + i + 8 * lane)) * kMultiplier;
      hash ^= hash >> 29;
    }
  }
  uint64_t hash = lanes[0];
  for (int lane = 1; lane < 4; ++lane) hash = (hash ^ lanes[lane]) * kMultiplier;
  for (; i < count; ++i) hash = (hash ^ bytes[i]) * 0x100000001b3ull;
  return hash ^ (hash >> 31);
}

struct TRegion {
  int file = 0;
  int64_t offset = 0;
  const uint8_t* bytes = nullptr;
  uint32_t length = 0;
};

struct TSavedPost {
  std::array<int64_t, 3> lengths{};
  std::vector<TRegion> regions;
};

// The post an image holds, when it is whole and names only files the table has.
std::optional<TSavedPost> Parse(const std::vector<uint8_t>& image, const TJournalFiles& files) {
  if (image.size() < kRegionsOffset + kChecksumSize || std::memcmp(image.data(), kSignature, 8) != 0) {
    return std::nullopt;
  }
  TSavedPost post;
  const uint32_t count = base::GetLE32(image.data() + kCountOffset);
  for (size_t f = 0; f < 3; ++f) {
    post.lengths[f] = static_cast<int64_t>(base::GetLE64(image.data() + kLengthsOffset + 8 * f));
    if (post.lengths[f] < kNotLonger || (post.lengths[f] != kNotLonger && files.files[f] == nullptr)) {
      return std::nullopt;
    }
  }
  size_t at = kRegionsOffset;
  for (uint32_t i = 0; i < count; ++i) {
    if (image.size() - at < kRegionHeaderSize + kChecksumSize) return std::nullopt;
    TRegion region;
    region.file = image[at];
    region.offset = static_cast<int64_t>(base::GetLE64(image.data() + at + 1));
    region.length = base::GetLE32(image.data() + at + 9);
    at += kRegionHeaderSize;
    if (region.file > 2 || files.files[region.file] == nullptr || region.offset < 0 ||
        image.size() - at < size_t{region.length} + kChecksumSize) {
      return std::nullopt;
    }
    region.bytes = image.data() + at;
    at += region.length;
    post.regions.push_back(region);
  }
  if (base::GetLE64(image.data() + at) != Checksum(image.data(), at)) return std::nullopt;
  return post;
}

}  // namespace

void TRollbackJournal::Open(const std::string& data_file_name, bool in_memory, bool read_only,
                            bool write_through) {
  Close();
  file_.SetFileName(TableFileName(data_file_name, kJournalExtension));
  file_.SetInMemory(in_memory);
  file_.SetReadOnly(read_only);
  file_.SetWriteThrough(write_through);
  read_only_ = read_only;
  HoldsPost();
}

void TRollbackJournal::Watch(const TJournalFiles& files) {
  ForgetKnownBytes();
  watched_ = files;
  for (size_t f = 0; f < 3; ++f) {
    if (watched_.files[f] != nullptr) watched_.files[f]->SetKnownBytes(&known_[f]);
  }
}

void TRollbackJournal::ForgetKnownBytes() {
  for (TKnownBytes& known : known_) known.Forget();
}

void TRollbackJournal::StopWatching() {
  for (TFileHandler* file : watched_.files) {
    if (file != nullptr) file->SetKnownBytes(nullptr);
  }
  watched_ = TJournalFiles{};
  ForgetKnownBytes();
}

void TRollbackJournal::Close() {
  StopWatching();
  post_open_ = false;
  unavailable_ = false;
  for (TPendingWrites& pending : pending_) pending.Clear();
  ForgetCommittedPost();
  file_.Close();
}

bool TRollbackJournal::HoldsPost() {
  if (!file_.IsOpen()) {
    if (file_.FileName().empty() || !file_.Exists()) return false;
    try {
      file_.Open();
    } catch (const EEngineError&) {
      return false;
    }
  }
  char signature[sizeof kSignature];
  return file_.ReadAt(0, signature, sizeof signature, true) == sizeof signature &&
         std::memcmp(signature, kSignature, sizeof signature) == 0;
}

bool TRollbackJournal::Ready() {
  if (file_.IsOpen()) return true;
  if (read_only_ || unavailable_ || file_.FileName().empty()) return false;
  if (!file_.Exists()) {
    // Another opener making it at the same moment holds it: its file is used.
    try {
      file_.SetExclusive(true);
      file_.Create();
      file_.Close();
    } catch (const EEngineError&) {
    }
    file_.SetExclusive(false);
  }
  try {
    file_.Open();
  } catch (const EEngineError&) {
    unavailable_ = true;
    // Without a journal nobody asks for old bytes.
    StopWatching();
    return false;
  }
  return true;
}

void TRollbackJournal::Detach(const TJournalFiles& files) {
  for (TFileHandler* file : files.files) {
    if (file != nullptr) file->SetPendingWrites(nullptr);
  }
  post_open_ = false;
}

void TRollbackJournal::BeginPost(const TJournalFiles& files, bool after_committed) {
  // Writes not held back are not known afterwards.
  const bool hold_back = !post_open_ && Ready();
  if (!after_committed || !hold_back) ForgetCommittedPost();
  if (!hold_back) return;
  for (size_t f = 0; f < 3; ++f) {
    pending_[f].Clear();
    if (files.files[f] != nullptr) files.files[f]->SetPendingWrites(&pending_[f]);
  }
  post_open_ = true;
}

void TRollbackJournal::DiscardPost(const TJournalFiles& files) {
  ForgetCommittedPost();
  Detach(files);
  for (TPendingWrites& pending : pending_) pending.Clear();
}

void TRollbackJournal::BuildImage(const TJournalFiles& files) {
  std::vector<uint8_t>& image = image_;
  image.assign(kRegionsOffset, 0);
  std::memcpy(image.data(), kSignature, sizeof kSignature);
  uint32_t count = 0;
  for (size_t f = 0; f < 3; ++f) {
    int64_t length = kNotLonger;
    if (!pending_[f].Empty()) count += SaveOldBytes(f, *files.files[f], &length);
    base::PutLE64(image.data() + kLengthsOffset + 8 * f, static_cast<uint64_t>(length));
  }
  base::PutLE32(image.data() + kCountOffset, count);
  const uint64_t checksum = Checksum(image.data(), image.size());
  image.resize(image.size() + kChecksumSize);
  base::PutLE64(image.data() + image.size() - kChecksumSize, checksum);
}

uint32_t TRollbackJournal::SaveOldBytes(size_t f, TFileHandler& file, int64_t* length) {
  std::vector<uint8_t>& image = image_;
  // Known bytes only of a handler that keeps them up.
  TKnownBytes* known = watched_.files[f] == &file ? &known_[f] : nullptr;
  const int64_t known_length = known != nullptr ? known->Length() : -1;
  bool longer = false;
  uint32_t count = 0;
  for (const auto& [offset, bytes] : pending_[f].Runs()) {
    const size_t at = image.size();
    image.resize(at + kRegionHeaderSize + bytes.size());
    uint8_t* old = image.data() + at + kRegionHeaderSize;
    // Known bytes lie inside the file, and nothing lies past its known end;
    // only the rest is read.
    size_t got = 0;
    if (known != nullptr && known->Copy(offset, old, bytes.size())) {
      got = bytes.size();
    } else if (known_length < 0 || offset < known_length) {
      got = file.ReadAt(offset, old, bytes.size(), true);
    }
    // A run reaching past the end: the bytes beyond it are new.
    longer = longer || got < bytes.size();
    image.resize(got == 0 ? at : at + kRegionHeaderSize + got);
    if (got == 0) continue;
    image[at] = static_cast<uint8_t>(f);
    base::PutLE64(image.data() + at + 1, static_cast<uint64_t>(offset));
    base::PutLE32(image.data() + at + 9, static_cast<uint32_t>(got));
    ++count;
  }
  if (longer) {
    *length = known_length >= 0 ? known_length : file.Size();
    if (known != nullptr) known->NoteLength(*length);
  }
  return count;
}

void TRollbackJournal::Apply(const TJournalFiles& files) {
  // The data header first: its new counter tells every reader that the
  // files are changing.
  const TPendingWrites::TRuns& data = pending_[0].Runs();
  const auto header = data.find(0);
  if (header != data.end()) files.files[0]->WriteAt(0, header->second.data(), header->second.size());
  for (size_t f = 0; f < 3; ++f) {
    for (const auto& [offset, bytes] : pending_[f].Runs()) {
      if (f == 0 && offset == 0) continue;
      files.files[f]->WriteAt(offset, bytes.data(), bytes.size());
    }
  }
}

void TRollbackJournal::Empty(int64_t length) {
  if (length > static_cast<int64_t>(kKeptJournalLength)) {
    file_.Seek(0, TSeekOrigin::Beginning);
    file_.Write(nullptr, 0);
    if (file_.WriteThrough()) file_.Flush();
    return;
  }
  // A write through a write-through handle is synced when it returns.
  static constexpr uint8_t kNoSignature[sizeof kSignature] = {};
  file_.WriteAt(0, kNoSignature, sizeof kNoSignature);
}

void TRollbackJournal::CommitPost(const TJournalFiles& files) {
  if (!post_open_) return;
  Detach(files);
  struct TClearPending {
    std::array<TPendingWrites, 3>& pending;
    ~TClearPending() {
      for (TPendingWrites& one : pending) one.Clear();
    }
  } clear{pending_};
  bool any = false;
  for (const TPendingWrites& pending : pending_) any = any || !pending.Empty();
  if (!any) {
    Keep();
    return;
  }

  BuildImage(files);
  const int64_t length = static_cast<int64_t>(image_.size());
  try {
    file_.WriteAt(0, image_.data(), image_.size());
  } catch (const EEngineError&) {
    // The files are untouched; a journal cut short fails its checksum anyway.
    try {
      Empty(length);
    } catch (const EEngineError&) {
    }
    throw;
  }
  try {
    Apply(files);
    Empty(length);
    Keep();
  } catch (const EEngineError&) {
    ForgetKnownBytes();
    try {
      Restore(files, image_);
      Empty(length);
    } catch (const EEngineError&) {
      // The journal stays: the next writer, reader or opener rolls it back.
    }
    throw;
  }
}

void TRollbackJournal::Keep() {
  if (!committed_valid_) ForgetCommittedPost();
  size_t ranges = 0;
  for (size_t f = 0; f < 3; ++f) {
    TCommittedWrites& committed = committed_[f];
    for (const auto& [offset, run] : pending_[f].Runs()) {
      committed.ranges.emplace_back(offset, static_cast<int64_t>(run.size()));
      if (offset == 0)
        committed.head.assign(run.begin(), run.begin() + std::min(run.size(), TFileHandler::kHeadBytes));
    }
    ranges += committed.ranges.size();
  }
  committed_valid_ = ranges <= kMaxCommittedRanges;
}

void TRollbackJournal::ForgetCommittedPost() {
  committed_valid_ = false;
  for (TCommittedWrites& committed : committed_) {
    committed.ranges.clear();
    committed.head.clear();
  }
}

void TRollbackJournal::RollBack(const TJournalFiles& files) {
  if (!HoldsPost()) return;
  const int64_t length = file_.Size();
  if (length > kMaxJournalLength) {
    Empty(length);
    return;
  }
  try {
    image_.resize(static_cast<size_t>(length));
  } catch (const std::bad_alloc&) {
    file_.Fail(kErrNoMemory);
  }
  image_.resize(file_.ReadAt(0, image_.data(), image_.size(), true));
  // What was known was read or written before a post that is now undone.
  ForgetKnownBytes();
  Restore(files, image_);
  Empty(length);
}

void TRollbackJournal::Restore(const TJournalFiles& files, const std::vector<uint8_t>& image) {
  // A journal that is not whole was cut off before any file was written.
  const std::optional<TSavedPost> post = Parse(image, files);
  if (!post) return;
  std::array<bool, 3> touched{};
  for (const TRegion& region : post->regions) {
    files.files[region.file]->WriteAt(region.offset, region.bytes, region.length);
    touched[region.file] = true;
  }
  for (size_t f = 0; f < 3; ++f) {
    if (post->lengths[f] == kNotLonger) continue;
    TFileHandler& file = *files.files[f];
    if (file.Size() > post->lengths[f]) {
      file.Seek(post->lengths[f], TSeekOrigin::Beginning);
      file.Write(nullptr, 0);
      touched[f] = true;
    }
  }
  if (!file_.WriteThrough()) return;
  for (size_t f = 0; f < 3; ++f) {
    if (touched[f]) files.files[f]->Flush();
  }
}

}  // namespace kestrel::engine
