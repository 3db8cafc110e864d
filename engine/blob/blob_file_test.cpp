/*
 * Drives TBlobFile through posts, reads, flushes and reopens, then checks both what it reads back
 * and the raw bytes on disk, decoded by hand from the layout. The fixture stacks its disk as
 * session, counting layer, fault layer, memory files, so a call is counted before a fault can hit
 * it. Put runs the posting sequence of open, write, WriteOpenBlobs, release and flush, and Get
 * opens, copies and closes. Field bytes live in records_ between posts, and a stub host decides
 * when a change check reports another user's post. Raw checks see just what was flushed, so a
 * flush has to come before them.
 */
#include "engine/blob/blob_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/coding.h"
#include "engine/access/file_session.h"
#include "engine/errors/engine_error.h"
#include "engine/errors/error_codes.h"
#include "engine/format/scrambler.h"
#include "engine/os/forwarding_services.h"
#include "engine/os/memory_services.h"
#include "engine/testing/error_code.h"
#include "engine/testing/fault_services.h"

namespace kestrel::engine {
namespace {

using base::GetLE16;
using base::GetLE32;
using base::PutLE32;
using testing::CodeOf;
using testing::TFaultServices;

// Counts the reads and writes that reach the files.
class TCountingServices : public TForwardingServices {
 public:
  using TForwardingServices::TForwardingServices;
  // Counted before forwarding, so a failed call counts too. Raw handlers opened on the same
  // session pass through here as well, which is why tests zero the counters right before the step
  // they measure.
  int Read(TOsHandle handle, int64_t offset, void* buffer, size_t count, size_t* done) override {
    ++reads;
    return TForwardingServices::Read(handle, offset, buffer, count, done);
  }
  int Write(TOsHandle handle, int64_t offset, const void* buffer, size_t count, size_t* done) override {
    ++writes;
    return TForwardingServices::Write(handle, offset, buffer, count, done);
  }
  int reads = 0;
  int writes = 0;
};

// Stands in for the data file: the change check reports a change once when
// asked to, reloading the blob file as the real one does.
class TStubHost : public TBlobFileHost {
 public:
  // The flag is cleared as the change is reported: a true result makes the walk start over, and a
  // report repeated on each retry would keep it from ending. `prepared` counts the reporting call
  // too, so one change followed by one read gives 2.
  bool PrepareUncachedRead() override {
    ++prepared;
    if (!report_change) return false;
    report_change = false;
    file->ReloadHeaderAndDropBlocks();
    return true;
  }
  bool StrictChangeDetection() const override { return strict; }
  bool PostedSinceReadAhead() override {
    ++looked;
    return posted;
  }

  // Set by Create after the file is built, since the file's constructor already needs the host. It
  // must name a live file before report_change is set.
  TBlobFile* file = nullptr;
  bool report_change = false;
  bool strict = false;
  bool posted = false;
  int prepared = 0;
  int looked = 0;
};

// A block as the file stores it, decoded by hand from the byte layout.
struct TRawBlock {
  // Members stand in file order, because Block fills them by position: previous at 0, next at 4,
  // used at 8, owner at 10, total at 14, data from 18.
  uint32_t previous, next;
  uint16_t used;
  uint32_t owner, total;
  std::string data;
};

// Repeatable bytes: the same length and seed give the same text, so a test can call it again
// instead of keeping the value. A shorter text is a prefix of a longer one with the same seed.
std::string Text(size_t length, uint32_t seed) {
  std::string text(length, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (char& c : text) {
    x = x * 1103515245u + 12345u;
    // Takes the top byte of the state, since the low bits of a generator modulo 2^32 repeat after
    // short periods.
    c = static_cast<char>(x >> 24);
  }
  return text;
}

// `offset` is that of the null indicator; the 4 value bytes follow it. A memo thus fills 5 record
// bytes, and one at 9 covers 9 to 13, leaving 14 free for the next.
TFieldDef Memo(uint16_t number, uint16_t offset) {
  TFieldDef field;
  field.number = number;
  field.type = kTypeBlob;
  field.subtype = kSubtypeMemo;
  field.stored_length = 4;
  field.offset = offset;
  return field;
}

class BlobFileTest : public ::testing::Test {
 protected:
  BlobFileTest() : faults_(session_.MemoryFiles()), seam_(faults_) { session_.SetDisk(&seam_); }

  // Each file made here gets the same name, which the name rule turns into "kb.BLB". A second call
  // therefore yields a second user of the same file, not another file.
  std::unique_ptr<TBlobFile> NewFile(uint32_t block_size, bool encrypted) {
    auto file = std::make_unique<TBlobFile>(session_, host_);
    file->Configure(block_size, encrypted);
    file->SetFileName("kb.DAT");
    return file;
  }

  // Creates the file and reopens it shared, as the editor opens its tables.
  void Create(uint32_t block_size = 512, bool encrypted = false) {
    // The old handle goes before the file is created exclusively, and the records go with it,
    // since their offsets name blocks of the previous file.
    file_.reset();
    records_.clear();
    block_size_ = block_size;
    file_ = NewFile(block_size, encrypted);
    host_.file = file_.get();
    file_->SetExclusive(true);
    file_->CreateBlobFile();
    file_->CloseBlobFile();
    // Shared from here on, because tests open further handles on the file while this one stays
    // open.
    file_->SetExclusive(false);
    file_->OpenBlobFile();
  }

  // Empties the cache, so that the next read has to come from disk. Changes must have been flushed
  // before, or they are lost here.
  void Reopen() {
    file_->CloseBlobFile();
    file_->OpenBlobFile();
  }

  // A new record is 32 zero bytes, so its memo fields start out null. References stay valid while
  // other records are added, as std::map does not move its elements.
  std::vector<uint8_t>& Record(uint32_t number) {
    auto& record = records_[number];
    if (record.empty()) record.resize(32);
    return record;
  }
  // Gives a block offset just while the field is not open; for an open blob the same four bytes
  // hold the negated handle.
  uint32_t Stored(uint32_t number, const TFieldDef& field) {
    return GetLE32(Record(number).data() + field.offset + 1);
  }

  // Posts `value` as the memo of record `number`.
  void Put(uint32_t number, const std::string& value, bool flush = true, const TFieldDef* field = nullptr) {
    const TFieldDef& memo = field != nullptr ? *field : memo_;
    std::vector<uint8_t>& record = Record(number);
    TBlobBuffer& blob = file_->OpenBlob(record.data(), memo, number, put_mode_);
    // Without the truncation a shorter value would keep the tail of the old one.
    blob.Truncate(0);
    blob.Write(0, static_cast<uint32_t>(value.size()), reinterpret_cast<const uint8_t*>(value.data()));
    // Writing comes before releasing: it replaces the marker in the record with the first block's
    // offset. Released first, no blob would be left to write and the record would keep a marker
    // that names nothing.
    file_->WriteOpenBlobs(record.data(), number);
    file_->ReleaseAllBlobs();
    if (flush) file_->FlushAll(false);
  }

  std::string Get(uint32_t number, TBlobMode mode = TBlobMode::Read, const TFieldDef* field = nullptr) {
    const TFieldDef& memo = field != nullptr ? *field : memo_;
    std::vector<uint8_t>& record = Record(number);
    TBlobBuffer& blob = file_->OpenBlob(record.data(), memo, number, mode);
    // Copied out before CloseBlob, which frees the buffer.
    std::string value(blob.Bytes().begin(), blob.Bytes().end());
    file_->CloseBlob(record.data(), memo);
    return value;
  }

  // Reads through a separate handle, past the cache of file_, so changes posted without a flush do
  // not show.
  std::vector<uint8_t> FileBytes() {
    TFileHandler raw(session_);
    raw.SetFileName(file_->FileName());
    raw.Open();
    std::vector<uint8_t> bytes(static_cast<size_t>(raw.Size()));
    raw.ReadAt(0, bytes.data(), bytes.size());
    return bytes;
  }

  // Writes four bytes wherever it is pointed, so patching a one-byte field also overwrites the
  // three bytes after it. Callers close file_ first; otherwise it could go on using the cached
  // header and blocks.
  void Patch(uint32_t at, uint32_t value) {
    TFileHandler raw(session_);
    raw.SetFileName(file_->FileName());
    raw.Open();
    uint8_t bytes[4];
    PutLE32(bytes, value);
    raw.WriteAt(at, bytes, sizeof bytes);
  }

  // Works on unencrypted files. The data covers the whole data area and not just the used bytes,
  // so that a test can look at the unused tail too.
  TRawBlock Block(const std::vector<uint8_t>& file, uint32_t offset) const {
    const uint8_t* p = file.data() + offset;
    return {GetLE32(p),      GetLE32(p + 4),  GetLE16(p + 8),
            GetLE32(p + 10), GetLE32(p + 14), std::string(p + 18, p + block_size_)};
  }

  // Declaration order matters: the fault layer is built from the session and the counting layer
  // from the fault layer. file_ comes after host_ and session_, so it is destroyed before the two
  // objects it refers to.
  TFileSession session_;
  TFaultServices faults_;
  TCountingServices seam_;
  TStubHost host_;
  std::unique_ptr<TBlobFile> file_;
  uint32_t block_size_ = 512;
  std::map<uint32_t, std::vector<uint8_t>> records_;
  const TFieldDef memo_ = Memo(5, 9);
  // Mode in which Put opens the blob; changed by the test that compares rewriting with replacing.
  TBlobMode put_mode_ = TBlobMode::Write;
};

TEST_F(BlobFileTest, ThousandByteMemoTakesThreeBlocks) {
  Create();
  const std::string value = Text(1000, 1);
  Put(7, value);
  EXPECT_EQ(Stored(7, memo_), 512u);
  EXPECT_EQ(Record(7)[memo_.offset], 1) << "indicator";

  const std::vector<uint8_t> bytes = FileBytes();
  ASSERT_EQ(bytes.size(), 512u + 3 * 512);
  EXPECT_EQ(bytes[8], 3);
  EXPECT_EQ(GetLE32(bytes.data() + 13), 2048u) << "end of blocks";
  // With 494 data bytes to a block, 1000 bytes split into 494 + 494 + 12. In a new file the three
  // blocks are appended at 512, 1024 and 1536, which moves the end of blocks to 2048.
  const TRawBlock blocks[] = {Block(bytes, 512), Block(bytes, 1024), Block(bytes, 1536)};
  const uint32_t previous[] = {0, 512, 1024}, next[] = {1024, 1536, 0};
  const uint16_t used[] = {494, 494, 12};
  const uint32_t total[] = {1000, 0, 0};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(blocks[i].previous, previous[i]);
    EXPECT_EQ(blocks[i].next, next[i]);
    EXPECT_EQ(blocks[i].used, used[i]);
    EXPECT_EQ(blocks[i].owner, 7u);
    EXPECT_EQ(blocks[i].total, total[i]);
    EXPECT_EQ(blocks[i].data.substr(0, used[i]), value.substr(i * 494, used[i]));
  }
  EXPECT_EQ(blocks[2].data.substr(12), std::string(494 - 12, '\0')) << "a new block is cleared";
  // The reopen makes the comparison read the disk; without it the cached blocks would answer.
  Reopen();
  EXPECT_EQ(Get(7), value);
}

TEST_F(BlobFileTest, ShorteningFreesTheTailAndFreedBlocksAreReusedLastFreedFirst) {
  Create();
  const std::string value = Text(1000, 2);
  Put(7, value);
  // 400 bytes fit in the first block, so 1024 is freed and then 1536. The free chain becomes 1536
  // -> 1024 -> 0.
  Put(7, value.substr(0, 400));

  std::vector<uint8_t> bytes = FileBytes();
  const TRawBlock first = Block(bytes, 512);
  EXPECT_EQ(first.used, 400);
  EXPECT_EQ(first.total, 400u);
  EXPECT_EQ(first.next, 0u);
  EXPECT_EQ(GetLE32(bytes.data() + 9), 1536u) << "the last block freed heads the free chain";
  EXPECT_EQ(Block(bytes, 1536).next, 1024u);
  EXPECT_EQ(Block(bytes, 1024).next, 0u);

  // 600 bytes need two blocks and take both from the free chain, 1536 first. Record 8's chain
  // therefore runs backwards through the file.
  Put(8, Text(600, 3));
  bytes = FileBytes();
  EXPECT_EQ(Stored(8, memo_), 1536u);
  EXPECT_EQ(Block(bytes, 1536).next, 1024u);
  EXPECT_EQ(GetLE32(bytes.data() + 9), 0u);
  EXPECT_EQ(GetLE32(bytes.data() + 13), 2048u) << "the file did not grow";

  // The free chain is empty now, so this block is appended at the old end of blocks, 2048.
  Put(9, "x");
  EXPECT_EQ(Stored(9, memo_), 2048u);
  EXPECT_EQ(Get(7), value.substr(0, 400));
  EXPECT_EQ(Get(8), Text(600, 3));
}

TEST_F(BlobFileTest, ReplacingWholeWritesTheSameFileAsRewriting) {
  // Growing, shrinking, emptying and refilling two records' chains.
  const std::vector<std::pair<uint32_t, std::string>> posts = {
      {7, Text(1000, 1)}, {8, Text(300, 2)}, {7, Text(1700, 3)}, {8, ""},
      {7, Text(20, 4)},   {8, Text(900, 5)}, {7, ""},            {7, Text(1200, 6)}};
  std::vector<uint8_t> files[2];
  const TBlobMode modes[2] = {TBlobMode::Write, TBlobMode::Replace};
  for (int i = 0; i < 2; ++i) {
    Create();
    records_.clear();
    put_mode_ = modes[i];
    for (const auto& [number, value] : posts) Put(number, value);
    files[i] = FileBytes();
    EXPECT_EQ(Get(7), Text(1200, 6));
    EXPECT_EQ(Get(8), Text(900, 5));
  }
  // The comparison takes in the update counter, the free chain and the unused tails, so both modes
  // must allocate, free and write the header in the same way.
  EXPECT_EQ(files[0], files[1]);

  TBlobBuffer& replaced = file_->OpenBlob(Record(7).data(), memo_, 7, TBlobMode::Replace);
  EXPECT_EQ(replaced.Size(), 0u) << "the old value is not kept";
  file_->CloseBlob(Record(7).data(), memo_);
  EXPECT_EQ(Get(7), Text(1200, 6)) << "closing a replace that wrote nothing changes nothing";
}

TEST_F(BlobFileTest, EmptyingFreesTheWholeChainAndStoresNull) {
  Create();
  Put(7, Text(1000, 4));
  Put(7, "");
  // Null shows in both parts of the field: a zero offset and a zero indicator.
  EXPECT_EQ(Stored(7, memo_), 0u);
  EXPECT_EQ(Record(7)[memo_.offset], 0) << "indicator";
  const std::vector<uint8_t> bytes = FileBytes();
  // Freed front to back, so the chain's last block heads the free chain.
  EXPECT_EQ(GetLE32(bytes.data() + 9), 1536u);
  EXPECT_EQ(Block(bytes, 1536).next, 1024u);
  EXPECT_EQ(Block(bytes, 1024).next, 512u);
  EXPECT_EQ(Block(bytes, 512).next, 0u);
  EXPECT_EQ(Get(7), "");
}

TEST_F(BlobFileTest, DamagedChainsAreRefused) {
  // Record 7 holds a 1000-byte memo in the blocks 512 -> 1024 -> 1536.
  struct TCase {
    const char* what;
    // Zero can serve as the mark because it is the place of the header's update counter, which no
    // case patches.
    uint32_t at;  // file offset patched, or 0 for the record's field
    uint32_t value;
    TBlobMode mode;
    int code;  // 0: reads as empty
  };
  // Positions are a block's offset plus 4 for next, 10 for owner or 14 for length. Offset 2048 is
  // the end of blocks, where GetBlock would append, so a reading walk has to refuse it first. With
  // the second block's next set to 0, 988 of the 1000 bytes remain; a length of 5000 would need 11
  // blocks where the chain has 3. A foreign first block reads as an empty value, but is refused
  // when writing or replacing.
  const TCase cases[] = {
      {"next below the blocks", 512 + 4, 100, TBlobMode::Read, kErrBlobBuffers},
      {"next naming its own block", 512 + 4, 512, TBlobMode::Read, kErrBlobBuffers},
      {"next closing a longer loop", 1024 + 4, 512, TBlobMode::Read, kErrBlobBuffers},
      {"next at the end of blocks", 512 + 4, 2048, TBlobMode::Read, kErrBlobBuffers},
      {"next off a block boundary", 512 + 4, 1000, TBlobMode::Read, kErrBlobBuffers},
      {"record offset in the header", 0, 100, TBlobMode::Read, kErrBlobBuffers},
      {"first block of another record, writing", 512 + 10, 8, TBlobMode::Write, kErrBlobBuffers},
      {"first block of another record, reading", 512 + 10, 8, TBlobMode::Read, 0},
      {"later block of another record", 1024 + 10, 8, TBlobMode::Read, kErrBlobBuffers},
      {"chain ends early", 1024 + 4, 0, TBlobMode::Read, kErrEndOfBlob},
      {"length beyond the chain", 512 + 14, 5000, TBlobMode::Read, kErrEndOfBlob},
      // A value about to be replaced whole is not kept, but its chain is
      // checked as strictly as when it is read for writing.
      {"loop, replacing", 1024 + 4, 512, TBlobMode::Replace, kErrBlobBuffers},
      {"first block of another record, replacing", 512 + 10, 8, TBlobMode::Replace, kErrBlobBuffers},
      {"later block of another record, replacing", 1024 + 10, 8, TBlobMode::Replace, kErrBlobBuffers},
      {"chain ends early, replacing", 1024 + 4, 0, TBlobMode::Replace, kErrEndOfBlob},
      {"length beyond the chain, replacing", 512 + 14, 5000, TBlobMode::Replace, kErrEndOfBlob},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    Create();
    Put(7, Text(1000, 5));
    // Closed before patching, so that the open below starts with no cached copy of the damaged
    // block.
    file_->CloseBlobFile();
    if (c.at == 0) {
      PutLE32(Record(7).data() + memo_.offset + 1, c.value);
    } else {
      Patch(c.at, c.value);
    }
    file_->OpenBlobFile();
    const std::vector<uint8_t> before = Record(7);
    // A value no case can produce, so the case without an error proves that the read really
    // returned an empty string.
    std::string value = "unread";
    EXPECT_EQ(CodeOf([&] { value = Get(7, c.mode); }), c.code);
    if (c.code == 0) {
      EXPECT_EQ(value, "");
    } else {
      EXPECT_EQ(Record(7), before) << "a refused open leaves the record alone";
      EXPECT_EQ(file_->OpenBlobCount(), 0u);
    }
  }
}

TEST_F(BlobFileTest, HeaderIsCheckedAtOpen) {
  struct TCase {
    uint32_t at;
    uint32_t value;
    int code;
  };
  // The end of blocks must be 512 + n * 512: 600 leaves a remainder of 88, and 0 lies inside the
  // header. The version patches also zero the low bytes of the first free block, which is 0 in a
  // new file anyway.
  const TCase cases[] = {
      {8, 2, kErrVersion}, {8, 4, kErrVersion}, {13, 600, kErrBlobBuffers}, {13, 0, kErrBlobBuffers}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "offset " << c.at << " value " << c.value);
    Create();
    file_->CloseBlobFile();
    Patch(c.at, c.value);
    EXPECT_EQ(CodeOf([&] { file_->OpenBlobFile(); }), c.code);
    EXPECT_FALSE(file_->IsOpen());
  }
  file_.reset();
  TFileHandler raw(session_);
  raw.SetFileName("kb.BLB");
  raw.SetExclusive(true);
  raw.Create();
  raw.WriteAt(0, std::vector<uint8_t>(100, 0).data(), 100);
  raw.Close();
  file_ = NewFile(512, false);
  EXPECT_EQ(CodeOf([&] { file_->OpenBlobFile(); }), kErrHeaderAccess) << "a file shorter than its header";
}

TEST_F(BlobFileTest, MisusedOpenBlobOperationsFail) {
  Create();
  // Room for 66 memos of 5 bytes each from offset 9, two more than can be open at once.
  std::vector<uint8_t> record(9 + 5 * 66);
  std::vector<TFieldDef> memos;
  for (uint16_t i = 0; i < 66; ++i) memos.push_back(Memo(i + 1, 9 + 5 * i));

  TFieldDef number = memos[0];
  number.type = kTypeInt32;
  EXPECT_EQ(CodeOf([&] { file_->OpenBlob(record.data(), number, 1, TBlobMode::Read); }), kErrBlobField);
  EXPECT_EQ(CodeOf([&] { file_->CloseBlob(record.data(), memos[0]); }), kErrBlobHandle);

  TBlobBuffer& blob = file_->OpenBlob(record.data(), memos[0], 1, TBlobMode::Write);
  EXPECT_EQ(static_cast<int32_t>(GetLE32(record.data() + 10)), -1);
  EXPECT_EQ(&file_->OpenBlob(record.data(), memos[0], 1, TBlobMode::Write), &blob) << "already open";
  EXPECT_EQ(file_->FindOpenBlob(record.data(), memos[0]), &blob);
  EXPECT_EQ(file_->FindOpenBlob(record.data(), memos[1]), nullptr);

  // A marker counts just for the field its blob was opened for. Handle 1 is open here but for
  // another field, and handle 40 below is not open at all; both must be refused.
  PutLE32(record.data() + memos[1].offset + 1, static_cast<uint32_t>(-1));  // blob 1 belongs to field 1
  EXPECT_EQ(CodeOf([&] { file_->OpenBlob(record.data(), memos[1], 1, TBlobMode::Read); }), kErrBlobOffset);
  PutLE32(record.data() + memos[1].offset + 1, static_cast<uint32_t>(-40));
  EXPECT_EQ(CodeOf([&] { file_->OpenBlob(record.data(), memos[1], 1, TBlobMode::Read); }), kErrBlobOffset);
  PutLE32(record.data() + memos[1].offset + 1, 0);

  // Together with memo 0, still open from above, this makes 64 open blobs, so memo 64 is the one
  // too many. Its field must stay null after the refusal.
  for (size_t i = 1; i < 64; ++i) file_->OpenBlob(record.data(), memos[i], 1, TBlobMode::Read);
  EXPECT_EQ(CodeOf([&] { file_->OpenBlob(record.data(), memos[64], 1, TBlobMode::Read); }), kErrTooManyBlobs);
  EXPECT_EQ(GetLE32(record.data() + memos[64].offset + 1), 0u);
  file_->CloseBlob(record.data(), memos[3]);
  EXPECT_EQ(GetLE32(record.data() + memos[3].offset + 1), 0u);
  // Closing memo 3 has freed a place, so the open refused before now succeeds.
  file_->OpenBlob(record.data(), memos[64], 1, TBlobMode::Read);
  file_->ReleaseAllBlobs();

  // Fresh buffers, because ReleaseAllBlobs takes no record and so leaves the old markers in
  // `record`.
  std::vector<uint8_t> one(32), two(32);
  file_->OpenBlob(one.data(), memos[0], 1, TBlobMode::Write)
      .Write(0, 1, reinterpret_cast<const uint8_t*>("a"));
  file_->OpenBlob(two.data(), memos[0], 2, TBlobMode::Write)
      .Write(0, 1, reinterpret_cast<const uint8_t*>("b"));
  // Blobs for records 1 and 2 are open together, and a post has a single owner. The refusal has to
  // come before the first allocation, as the unchanged end of blocks shows.
  EXPECT_EQ(CodeOf([&] { file_->WriteOpenBlobs(one.data(), 1); }), kErrBlobBuffers);
  EXPECT_EQ(file_->EndOfBlocks(), 512u) << "nothing was written";
  file_->ReleaseAllBlobs();

  file_->CloseBlobFile();
  EXPECT_EQ(CodeOf([&] { file_->FlushAll(false); }), kErrFileHandle);
}

TEST_F(BlobFileTest, AdjacentModifiedBlocksAreWrittenWithOneWrite) {
  Create();
  for (uint32_t r = 1; r <= 3; ++r) Put(r, Text(1000, r));  // blocks 512-1536, 2048-3072, 3584-4608

  seam_.writes = 0;
  // The new values have the old length, so they go into the same blocks. Records 1 and 3 leave
  // record 2's unmodified blocks between them, hence two runs; records 1 and 2 below touch and
  // form one. The header is a write of its own although it ends where block 512 begins.
  Put(1, Text(1000, 11), false);
  Put(3, Text(1000, 13), false);
  EXPECT_EQ(seam_.writes, 0) << "nothing is written before the flush";
  file_->FlushAll(false);
  EXPECT_EQ(seam_.writes, 3) << "two runs of blocks and the header";

  seam_.writes = 0;
  Put(1, Text(1000, 21), false);
  Put(2, Text(1000, 22), false);
  file_->FlushAll(false);
  EXPECT_EQ(seam_.writes, 2) << "one run of six blocks and the header";

  Reopen();
  EXPECT_EQ(Get(1), Text(1000, 21));
  EXPECT_EQ(Get(2), Text(1000, 22));
  EXPECT_EQ(Get(3), Text(1000, 13));
}

TEST_F(BlobFileTest, FailedWriteBackLosesNothing) {
  Create();
  Put(1, Text(1000, 12));
  Put(2, Text(1000, 13));
  Put(1, Text(1000, 14), false);
  Put(2, Text(1000, 15), false);
  faults_.FailWrite(1, ENOSPC);
  // The failed flush must leave the blocks it did not store marked as modified. The second flush
  // then writes them, and the reopen proves that they reached the disk.
  EXPECT_NE(CodeOf([&] { file_->FlushAll(false); }), 0);
  file_->FlushAll(false);
  Reopen();
  EXPECT_EQ(Get(1), Text(1000, 14));
  EXPECT_EQ(Get(2), Text(1000, 15));
}

TEST_F(BlobFileTest, UncachedChainIsReadWithOneReadForTheBlocksAfterTheFirst) {
  Create();
  // Ten full blocks, more than the read-ahead that comes with a chain's first block, so the walk
  // needs a second read. Each of the two reads is preceded by one call to the host.
  const std::string value = Text(10 * 494, 6);
  Put(1, value);
  Reopen();
  seam_.reads = 0;
  host_.prepared = 0;
  EXPECT_EQ(Get(1), value);
  EXPECT_EQ(seam_.reads, 2) << "the first block, then the other nine together";
  EXPECT_EQ(host_.prepared, 2);

  seam_.reads = 0;
  EXPECT_EQ(Get(1), value);
  EXPECT_EQ(seam_.reads, 0) << "cached";
}

// The first block of a chain comes with the blocks after it, which often
// hold the record's next blob. Such a block's first use asks whether another
// user posted since; when so, it is read again under a change check.
TEST_F(BlobFileTest, BlocksReadAheadAreLookedAtOnceBeforeTheirFirstUse) {
  Create();
  Put(1, Text(400, 8));
  Put(2, Text(400, 9));
  Reopen();
  seam_.reads = 0;
  host_.prepared = 0;
  // Each memo takes one block, 512 and 1024, so reading record 1 brings in record 2's block as
  // well.
  EXPECT_EQ(Get(1), Text(400, 8));
  EXPECT_EQ(Get(2), Text(400, 9));
  EXPECT_EQ(seam_.reads, 1) << "the second blob came with the first";
  EXPECT_EQ(host_.prepared, 1);
  EXPECT_EQ(host_.looked, 1);
  EXPECT_EQ(Get(2), Text(400, 9));
  EXPECT_EQ(host_.looked, 1) << "used once, it is an ordinary cached block";

  Reopen();
  EXPECT_EQ(Get(1), Text(400, 8));
  seam_.reads = 0;
  host_.prepared = 0;
  host_.posted = true;
  // Set after record 1 has been read, or that read would use up the report. Getting record 2 then
  // goes: the look says posted, the first check reports a change and reloads the header, the walk
  // restarts, and the second check lets the block be read.
  host_.report_change = true;
  EXPECT_EQ(Get(2), Text(400, 9));
  EXPECT_EQ(host_.prepared, 2) << "the change check, then the read of the block again";
  EXPECT_EQ(seam_.reads, 2) << "the reloaded header, then the block";
}

TEST_F(BlobFileTest, ChangeFoundBeforeAnUncachedReadRestartsTheWalk) {
  Create();
  const std::string value = Text(1000, 7);
  Put(1, value);
  Reopen();
  host_.prepared = 0;
  host_.report_change = true;
  EXPECT_EQ(Get(1), value);
  EXPECT_EQ(host_.prepared, 2) << "the changed report, then the first block with the rest read ahead";

  // The change was already used up above; this part shows that under strict detection the host is
  // not asked at all.
  Reopen();
  host_.prepared = 0;
  host_.strict = true;
  EXPECT_EQ(Get(1), value);
  EXPECT_EQ(host_.prepared, 0) << "strict detection checks around the whole operation instead";
}

// Regression: rewriting a value in place moves no header field, yet other
// users must see the counter move or they keep their stale blocks.
TEST_F(BlobFileTest, InPlaceRewriteMovesTheCounterForOtherUsers) {
  Create();
  Put(1, Text(1000, 8));
  // Another handle with its own cache and header, playing the second user.
  std::unique_ptr<TBlobFile> other = NewFile(512, false);
  other->OpenBlobFile();
  // Copied while the field holds the offset 512. The copy stays usable after the second post,
  // because that one rewrites the value in place.
  std::vector<uint8_t> record = Record(1);
  auto read_other = [&] {
    TBlobBuffer& blob = other->OpenBlob(record.data(), memo_, 1, TBlobMode::Read);
    std::string value(blob.Bytes().begin(), blob.Bytes().end());
    other->CloseBlob(record.data(), memo_);
    return value;
  };
  // Fills the second user's cache with the old blocks, which it would go on using if the counter
  // did not move.
  EXPECT_EQ(read_other(), Text(1000, 8));

  Put(1, Text(1000, 9));
  EXPECT_EQ(Stored(1, memo_), 512u);
  ASSERT_NE(other->ReadUpdateCounter(), other->CachedUpdateCounter());
  other->ReloadHeaderAndDropBlocks();
  EXPECT_EQ(other->ReadUpdateCounter(), other->CachedUpdateCounter());
  EXPECT_EQ(read_other(), Text(1000, 9));
  other->CloseBlobFile();
}

TEST_F(BlobFileTest, EncryptedRoundTrip) {
  Create(64, true);
  const std::string value = Text(500, 10);  // 11 blocks of 46 bytes
  Put(3, value);

  const std::vector<uint8_t> bytes = FileBytes();
  std::vector<uint8_t> header(bytes.begin(), bytes.begin() + 512);
  EXPECT_NE(header[8], 3);
  // Applying Scramble to the stored bytes restores them, here in one run over the whole header.
  Scramble(header.data(), header.size(), kDataSeeds);
  EXPECT_EQ(header[8], 3);
  EXPECT_EQ(GetLE32(header.data() + 13), 512u + 11 * 64);
  std::vector<uint8_t> block(bytes.begin() + 512, bytes.begin() + 512 + 64);
  EXPECT_NE(std::string(block.begin() + 18, block.end()), value.substr(0, 46));
  // A block is scrambled as two runs, its 18 header bytes and its 46 data bytes, each starting
  // from the seeds again, so it takes two calls to undo.
  Scramble(block.data(), 18, kDataSeeds);
  Scramble(block.data() + 18, 46, kDataSeeds);
  EXPECT_EQ(GetLE32(block.data() + 4), 576u);
  EXPECT_EQ(GetLE32(block.data() + 10), 3u);
  EXPECT_EQ(GetLE32(block.data() + 14), 500u);
  EXPECT_EQ(std::string(block.begin() + 18, block.end()), value.substr(0, 46));

  Reopen();
  EXPECT_EQ(Get(3), value);
  file_->CloseBlobFile();
  std::unique_ptr<TBlobFile> plain = NewFile(64, false);
  // Read without unscrambling, the version byte is not 3, so a wrong encryption setting is refused
  // at open.
  EXPECT_EQ(CodeOf([&] { plain->OpenBlobFile(); }), kErrVersion);
}

TEST_F(BlobFileTest, ChainLongerThanTheCacheIsWrittenBackToMakeRoom) {
  Create(65535);  // a cache of 4 blocks
  // The cache limit of 262140 bytes is 4 * 65535, and this value takes six blocks of 65517 data
  // bytes, the last one 100 short. Modified blocks must therefore leave the cache while the chain
  // is still being written.
  const std::string value = Text(6 * 65517 - 100, 11);
  Put(1, value);
  Reopen();
  EXPECT_EQ(Get(1), value);
}

TEST_F(BlobFileTest, NoBlockIsAppendedPastTwoBillion) {
  Create();
  file_->CloseBlobFile();
  // This is 512 + 3906250 * 512, a proper block boundary, so the open accepts it. It lies past the
  // limit of 2,000,000,000, so the first allocation must fail and leave the end of blocks where it
  // was.
  Patch(13, 2'000'000'512);
  file_->OpenBlobFile();
  EXPECT_EQ(CodeOf([&] { Put(1, "x"); }), kErrFileFull);
  EXPECT_EQ(file_->EndOfBlocks(), 2'000'000'512u);
}

TEST_F(BlobFileTest, NameRule) {
  // Just a dot after the last separator starts an extension, so "dir.x/kb" gets one appended. Of
  // several dots the last counts, and a bare trailing dot is replaced as an empty extension.
  const std::pair<const char*, const char*> cases[] = {
      {"  kb.DAT ", "kb.BLB"},
      {"kb", "kb.BLB"},
      {"dir.x/kb", "dir.x/kb.BLB"},
      {"C:\\a.b\\kb.dat", "C:\\a.b\\kb.BLB"},
      {"kb.", "kb.BLB"},
      {"a.b.c", "a.b.BLB"},
  };
  TBlobFile file(session_, host_);
  for (const auto& [given, expected] : cases) {
    file.SetFileName(given);
    EXPECT_EQ(file.FileName(), expected) << given;
  }
}

// Seeded random posts against a map; afterwards every block of the file must
// belong to exactly one chain or to the free chain.
TEST_F(BlobFileTest, RandomPostsMatchAModelAndKeepTheFileWhole) {
  struct TConfig {
    uint32_t block_size;
    bool encrypted;
    size_t longest;
  };
  // Small blocks make long chains; their values stay shorter to keep the test fast.
  for (const TConfig config : {TConfig{512, false, 100 * 1024}, TConfig{64, true, 24 * 1024}}) {
    SCOPED_TRACE(config.block_size);
    Create(config.block_size, config.encrypted);
    const TFieldDef memos[] = {Memo(5, 9), Memo(6, 14)};
    std::map<std::pair<uint32_t, int>, std::string> model;
    std::mt19937 random(config.block_size);
    // The upper bound is included: below(9) gives 0 to 9 and so the records 1 to 10, and below(4)
    // has five outcomes, the last of which reaches the default branch. below(value.size()) may
    // equal the size.
    auto below = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n)(random); };

    for (int step = 0; step < 160; ++step) {
      const uint32_t number = 1 + static_cast<uint32_t>(below(9));
      std::vector<uint8_t>& record = Record(number);
      // Sometimes both memos of a record change in one post.
      const int first = static_cast<int>(below(1));
      const int last = below(3) == 0 ? 1 : first;
      for (int f = first; f <= last; ++f) {
        std::string& value = model[{number, f}];
        TBlobBuffer& blob = file_->OpenBlob(record.data(), memos[f], number, TBlobMode::Write);
        // Checked before each change, so damage done by an earlier post shows up at the next visit
        // to that memo.
        ASSERT_EQ(std::string(blob.Bytes().begin(), blob.Bytes().end()), value);
        switch (below(4)) {
          case 0:
            value = Text(below(config.longest), step);
            break;
          case 1:
            value.resize(below(value.size()));
            break;
          case 2:
            value += Text(below(config.longest / 10), step);
            break;
          case 3:
            value.clear();
            break;
          default: {
            const size_t at = below(value.size());
            // Overwrites up to 300 bytes without changing the length. For 1000 bytes and at = 900
            // the count is 100; at the very end it is 0 and nothing changes.
            value.replace(at, std::min<size_t>(value.size() - at, 300), Text(300, step), 0,
                          std::min<size_t>(value.size() - at, 300));
          }
        }
        blob.Truncate(0);
        blob.Write(0, static_cast<uint32_t>(value.size()), reinterpret_cast<const uint8_t*>(value.data()));
      }
      // One call writes both memos when two were opened, since they belong to the same record.
      file_->WriteOpenBlobs(record.data(), number);
      file_->ReleaseAllBlobs();
      file_->FlushAll(false);
      if (below(20) == 0) Reopen();
    }

    const std::vector<uint8_t> stored = FileBytes();
    std::vector<uint8_t> header(stored.begin(), stored.begin() + 512);
    if (config.encrypted) Scramble(header.data(), 512, kDataSeeds);
    const uint32_t end = GetLE32(header.data() + 13);
    // The file must end exactly at the end of blocks, with no bytes behind it.
    ASSERT_EQ(stored.size(), end);
    const uint32_t data_size = config.block_size - 18;
    // One counter per block, raised by block_at each time a walk reaches the block.
    std::vector<int> uses((end - 512) / config.block_size, 0);
    auto block_at = [&](uint32_t offset) {
      if (offset < 512 || offset >= end || (offset - 512) % config.block_size != 0) {
        ADD_FAILURE() << "block offset " << offset;
        // A block of zeros has next = 0, so the walk ends here instead of reading outside the
        // file.
        return std::vector<uint8_t>(config.block_size, 0);
      }
      std::vector<uint8_t> bytes(stored.begin() + offset, stored.begin() + offset + config.block_size);
      if (config.encrypted) {
        Scramble(bytes.data(), 18, kDataSeeds);
        Scramble(bytes.data() + 18, data_size, kDataSeeds);
      }
      ++uses[(offset - 512) / config.block_size];
      return bytes;
    };
    for (const auto& [key, value] : model) {
      SCOPED_TRACE(::testing::Message() << "record " << key.first << " memo " << key.second);
      uint32_t offset = Stored(key.first, memos[key.second]);
      EXPECT_EQ(Record(key.first)[memos[key.second].offset], value.empty() ? 0 : 1);
      std::string chain;
      uint32_t previous = 0;
      // Stopping at the first failure also ends a looping chain: a block reached again comes from
      // a different predecessor, so the check of its previous pointer fails.
      while (offset != 0 && !HasFailure()) {
        const std::vector<uint8_t> bytes = block_at(offset);
        EXPECT_EQ(GetLE32(bytes.data()), previous);
        EXPECT_EQ(GetLE32(bytes.data() + 10), key.first);
        EXPECT_EQ(GetLE32(bytes.data() + 14), previous == 0 ? value.size() : 0);
        const uint16_t used = GetLE16(bytes.data() + 8);
        chain.append(bytes.begin() + 18, bytes.begin() + 18 + used);
        previous = offset;
        offset = GetLE32(bytes.data() + 4);
        // `offset` already names the following block here, and `chain` already includes this one.
        // A block with a successor must be full; the last holds the rest, for 1000 bytes in blocks
        // of 494 that is 1000 - (1000 - 12) = 12.
        EXPECT_EQ(size_t{used}, offset != 0 ? data_size : value.size() - (chain.size() - used));
      }
      EXPECT_EQ(chain, value);
      EXPECT_EQ(Get(key.first, TBlobMode::Read, &memos[key.second]), value);
    }
    // Walks the free chain through next alone, counting its blocks in the same table as the
    // records' chains.
    for (uint32_t offset = GetLE32(header.data() + 9); offset != 0 && !HasFailure();) {
      offset = GetLE32(block_at(offset).data() + 4);
    }
    for (size_t i = 0; i < uses.size() && !HasFailure(); ++i) {
      // 0 would be a block lost to both the records and the free chain, 2 or more a block used
      // twice.
      EXPECT_EQ(uses[i], 1) << "block " << 512 + i * config.block_size;
    }
  }
}

}  // namespace
}  // namespace kestrel::engine
