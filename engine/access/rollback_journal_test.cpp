/*
 * Checks how a post's writes are held back, journalled and undone. Two table-driven groups come
 * first: writes waiting in memory and laid over a ten-byte file, then the store of file bytes
 * already known. The rest works on three small files in a temporary directory: WritePost makes one
 * standard post, After gives the contents it must leave, and Files reads what is on disk.
 * Power-cut tests stop a commit through a replaced disk service, then open the same files in a new
 * session and roll back. What counts there is the state of the disk, since nothing else passes
 * from one session to the next.
 */
#include "engine/access/rollback_journal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/access/file_session.h"
#include "engine/access/known_bytes.h"
#include "engine/access/pending_writes.h"
#include "engine/testing/error_code.h"
#include "engine/testing/power_cut_services.h"
#include "engine/testing/temp_dir.h"

namespace kestrel::engine {
namespace {

using testing::CodeOf;
using testing::TPowerCutServices;
using testing::TTempDir;

// ---- Pending writes laid over a file of ten bytes

struct TOverlayCase {
  const char* name;
  // Offset and bytes, added in this order; order matters where they overlap.
  std::vector<std::pair<int64_t, std::string>> writes;
  int64_t read_offset;
  size_t read_count;
  std::string expected;  // what the read yields
  size_t runs;           // runs left after the writes
};

TEST(PendingWritesTest, ReadsSeeTheWritesLaidOverTheFile) {
  const std::string file = "0123456789";
  // In "a later write wins", "abcd" covers 3 to 6 and "XY" covers 2 to 3, so the "a" is lost and
  // one run from 2 to 6 remains.
  const TOverlayCase cases[] = {
      {"inside the file", {{2, "ab"}}, 0, 10, "01ab456789", 1},
      {"runs touching merge", {{1, "a"}, {5, "b"}, {2, "xyz"}}, 0, 10, "0axyzb6789", 1},
      {"runs apart stay apart", {{1, "a"}, {5, "b"}}, 0, 10, "0a234b6789", 2},
      {"a later write wins", {{3, "abcd"}, {2, "XY"}}, 0, 10, "01XYbcd789", 1},
      {"within one run", {{2, "abcdef"}, {4, "Z"}}, 0, 10, "01abZdef89", 1},
      {"past the end leaves zeros between", {{12, "ab"}}, 8, 8, std::string("89\0\0ab", 6), 1},
      {"a read that starts beyond the file", {{10, "abcd"}}, 11, 2, "bc", 1},
      {"a read beyond every write is short", {{10, "ab"}}, 9, 5, "9ab", 1},
  };
  for (const TOverlayCase& c : cases) {
    SCOPED_TRACE(c.name);
    TPendingWrites pending;
    for (const auto& [offset, bytes] : c.writes) pending.Add(offset, bytes.data(), bytes.size());
    std::string buffer(c.read_count, '?');
    // The bytes the file itself can supply. A read of 8 bytes at offset 8 gets 2 of them, "89";
    // one at offset 11 gets none.
    const size_t done =
        c.read_offset >= 10 ? 0 : std::min<size_t>(c.read_count, 10 - static_cast<size_t>(c.read_offset));
    // The offset is clamped to 10 so that the source pointer stays within the string even when
    // nothing is copied.
    std::memcpy(buffer.data(), file.data() + std::min<int64_t>(c.read_offset, 10), done);
    // Overlay returns the length of the whole read, which can exceed `done`: at offset 9 the file
    // gives 1 byte and the write at 10 adds 2, so 3 of the 5 asked for come back.
    buffer.resize(pending.Overlay(c.read_offset, buffer.data(), c.read_count, done));
    EXPECT_EQ(buffer, c.expected);
    EXPECT_EQ(pending.Runs().size(), c.runs);
  }
}

// ---- Known bytes of a file

struct TKnownCase {
  const char* name;
  std::vector<std::pair<int64_t, std::string>> writes;  // noted in order
  int64_t offset;
  size_t count;
  const char* expected;  // null: not known
};

TEST(KnownBytesTest, CopiesOnlyWhatIsWhollyKnown) {
  // In "a later note over two stretches", "XYZ" at 12 replaces the "c" of the first stretch and
  // the "de" of the second, which leaves "abXYZf" from 10 to 15.
  const TKnownCase cases[] = {
      {"one stretch", {{10, "abcdef"}}, 11, 3, "bcd"},
      {"touching stretches together", {{10, "abc"}, {13, "def"}}, 11, 4, "bcde"},
      {"a gap between them", {{10, "abc"}, {14, "ef"}}, 11, 4, nullptr},
      {"reaching past the last", {{10, "abc"}}, 11, 3, nullptr},
      {"beginning before the first", {{10, "abc"}}, 9, 2, nullptr},
      {"a later note replaces the middle", {{10, "abcdef"}, {12, "XY"}}, 10, 6, "abXYef"},
      {"a later note over two stretches", {{10, "abc"}, {13, "def"}, {12, "XYZ"}}, 10, 6, "abXYZf"},
      {"the same place again", {{10, "abc"}, {10, "xyz"}}, 10, 3, "xyz"},
  };
  for (const TKnownCase& c : cases) {
    SCOPED_TRACE(c.name);
    TKnownBytes known;
    for (const auto& [offset, bytes] : c.writes) known.NoteWrite(offset, bytes.data(), bytes.size());
    std::string out(c.count, '?');
    const bool copied = known.Copy(c.offset, out.data(), c.count);
    // Copy is all or nothing: one unknown byte in the range makes it return false.
    EXPECT_EQ(copied, c.expected != nullptr);
    if (copied) {
      EXPECT_EQ(out, c.expected);
    }
  }
}

TEST(KnownBytesTest, TheLengthFollowsWritesAndAWriteTooLargeForgetsAll) {
  TKnownBytes known;
  known.NoteWrite(0, "head", 4);
  // The write at 0 does not set a length by itself; it stays at -1 until NoteLength gives one.
  EXPECT_EQ(known.Length(), -1) << "not asked yet";
  known.NoteLength(100);
  // Begins at the known end of 100 and adds 4 bytes, so the length moves to 104.
  known.NoteWrite(100, "tail", 4);
  EXPECT_EQ(known.Length(), 104);
  known.NoteRead(200, "x", 1);
  EXPECT_EQ(known.Length(), 104) << "a read tells nothing of the length";
  const std::string large(128 * 1024, 'L');
  known.NoteRead(300, large.data(), large.size());
  char out[4];
  EXPECT_TRUE(known.Copy(0, out, 4)) << "a large read is only not kept";
  // This write does not touch bytes 0 to 3, yet they are forgotten with the rest, and the length
  // is unknown again.
  known.NoteWrite(300, large.data(), large.size());
  EXPECT_FALSE(known.Copy(0, out, 4));
  EXPECT_EQ(known.Length(), -1);
}

// ---- The journal over three files on disk

class RollbackJournalTest : public ::testing::Test {
 protected:
  // The order is data, index, blob. Handlers, journal files and the vectors from Files and After
  // use the same positions.
  static constexpr const char* kNames[3] = {"T.DAT", "T.IDX", "T.BLB"};

  // Also called in the middle of tests, to put the three files back to 64 bytes of "d", "i" and
  // "b" before another round.
  void SetUp() override {
    for (int f = 0; f < 3; ++f) Put(kNames[f], std::string(64, "dib"[f]));
  }

  void Put(const std::string& name, const std::string& bytes) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // bytes can be read back at once.
    std::ofstream(dir_.File(name), std::ios::binary | std::ios::trunc) << bytes;
  }
  std::string Get(const std::string& name) const {
    std::ifstream in(dir_.File(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::string> Files() const { return {Get(kNames[0]), Get(kNames[1]), Get(kNames[2])}; }

  // The three files and the journal, opened in `session`.
  struct TTable {
    explicit TTable(TFileSession& session, const TTempDir& dir) : journal(session) {
      for (int f = 0; f < 3; ++f) {
        handlers[f] = std::make_unique<TFileHandler>(session);
        handlers[f]->SetFileName(dir.File(kNames[f]));
        handlers[f]->Open();
        // A plain pointer; `handlers` owns the object. The members are destroyed in reverse order,
        // so the journal goes before the handlers it works with.
        files.files[f] = handlers[f].get();
      }
      journal.Open(dir.File(kNames[0]), false, false, false);
    }
    std::unique_ptr<TFileHandler> handlers[3];
    TJournalFiles files;
    TRollbackJournal journal;
  };

  // A post that overwrites the data header, appends to the data file,
  // overwrites index bytes and writes past the blob file's end.
  static void WritePost(TTable& table) {
    // Must come before the writes: from here on they are held in memory instead of going to the
    // files.
    table.journal.BeginPost(table.files);
    table.handlers[0]->WriteAt(0, "HEAD", 4);
    table.handlers[0]->WriteAt(64, "APPENDED", 8);
    table.handlers[1]->WriteAt(10, "page", 4);
    // The blob file has 64 bytes, so this leaves a gap from 64 to 99 that has to read as zeros
    // once committed.
    table.handlers[2]->WriteAt(100, "far", 3);
  }

  static std::vector<std::string> After() {
    std::string data = "HEAD" + std::string(60, 'd') + "APPENDED";
    std::string index = std::string(64, 'i');
    index.replace(10, 4, "page");
    // 64 old bytes, 36 zeros and 3 new bytes make 103.
    std::string blob = std::string(64, 'b') + std::string(36, '\0') + "far";
    return {data, index, blob};
  }

  TTempDir dir_;
};

TEST_F(RollbackJournalTest, APostReachesTheFilesOnlyAtItsCommit) {
  const std::vector<std::string> before = Files();
  TFileSession session;
  TTable table(session, dir_);
  WritePost(table);
  EXPECT_EQ(Files(), before);
  char head[4];
  table.handlers[0]->ReadAt(0, head, 4);
  EXPECT_EQ(std::string(head, 4), "HEAD") << "the post reads what it wrote";
  // The size counts writes still held in memory: 100 + 3, while the file on disk has 64 bytes.
  EXPECT_EQ(table.handlers[2]->Size(), 103);
  table.journal.CommitPost(table.files);
  EXPECT_EQ(Files(), After());
  EXPECT_FALSE(table.journal.HoldsPost());
  EXPECT_EQ(Get("T.JNL").substr(0, 8), std::string(8, '\0')) << "the signature is cleared";
}

TEST_F(RollbackJournalTest, AJournalOfMoreThan64KiBIsCutToNothing) {
  // Made large enough that the write below, from 512 to 82432, falls wholly on existing bytes. The
  // journal then has to keep 80 KiB of old contents.
  Put(kNames[2], std::string(100 * 1024, 'b'));
  TFileSession session;
  TTable table(session, dir_);
  table.journal.BeginPost(table.files);
  const std::string memo(80 * 1024, 'm');
  table.handlers[2]->WriteAt(512, memo.data(), memo.size());
  table.journal.CommitPost(table.files);
  EXPECT_EQ(Get(kNames[2]).substr(512, memo.size()), memo);
  // The file is empty here, whereas after a small post its first eight bytes are zeroed.
  EXPECT_EQ(Get("T.JNL"), "");
}

TEST_F(RollbackJournalTest, ADiscardedPostNeverReachesTheFiles) {
  const std::vector<std::string> before = Files();
  TFileSession session;
  TTable table(session, dir_);
  WritePost(table);
  table.journal.DiscardPost(table.files);
  EXPECT_EQ(Files(), before);
  // No post is open now, so this write is expected on disk without a commit.
  table.handlers[0]->WriteAt(0, "X", 1);
  EXPECT_EQ(Get(kNames[0])[0], 'X') << "writes go to the file again";
}

// The machine stops at each write and truncation of the commit; whatever was
// written stays. The next one to roll back puts every byte and length back.
TEST_F(RollbackJournalTest, ACommitCutOffAnywhereRollsBackToTheOldFiles) {
  const std::vector<std::string> before = Files();
  // Set by a first, undisturbed commit; it gives the range of stopping points for the loop below.
  int calls = 0;
  {
    TFileSession session;
    TPowerCutServices disk(session.Disk());
    // Put in place before the table is opened, so that its file calls go through `disk` and are
    // counted.
    session.SetDisk(&disk);
    TTable table(session, dir_);
    WritePost(table);
    // Leaves the calls made while opening the table out of the count.
    const int start = disk.Calls();
    table.journal.CommitPost(table.files);
    calls = disk.Calls() - start;
    // `disk` is destroyed before `session`, so the session has to let go of it first.
    session.SetDisk(nullptr);
  }
  ASSERT_GE(calls, 5) << "journal, four writes, emptying";
  for (int stop = 1; stop <= calls; ++stop) {
    SCOPED_TRACE("stopped at call " + std::to_string(stop) + " of " + std::to_string(calls));
    // Each round needs the old files and an empty journal, whatever the round before left.
    SetUp();
    Put("T.JNL", "");
    {
      TFileSession session;
      TPowerCutServices disk(session.Disk());
      session.SetDisk(&disk);
      TTable table(session, dir_);
      WritePost(table);
      // Armed after WritePost, so that `stop` counts the calls of the commit, as `calls` does.
      disk.StopAfter(stop);
      // The commit must report an error at every stopping point, even when just its last call is
      // refused.
      EXPECT_NE(CodeOf([&] { table.journal.CommitPost(table.files); }), 0);
      session.SetDisk(nullptr);
    }
    // A new session knows nothing of the held writes. It has to restore the files from T.JNL and
    // what is on disk.
    TFileSession session;
    TTable table(session, dir_);
    table.journal.RollBack(table.files);
    EXPECT_EQ(Files(), before);
    EXPECT_FALSE(table.journal.HoldsPost());
  }
}

TEST_F(RollbackJournalTest, AJournalThatIsNotWholeIsOnlyEmptied) {
  {
    TFileSession session;
    TPowerCutServices disk(session.Disk());
    session.SetDisk(&disk);
    TTable table(session, dir_);
    WritePost(table);
    disk.StopAfter(3);  // the journal and the data header are written
    EXPECT_NE(CodeOf([&] { table.journal.CommitPost(table.files); }), 0);
    session.SetDisk(nullptr);
  }
  // The files as the broken commit left them, with the data header already overwritten. Any old
  // byte put back from a shortened journal would show as a difference.
  const std::vector<std::string> cut = Files();
  std::string journal = Get("T.JNL");
  ASSERT_GT(journal.size(), 8u);
  // One byte short, half, and the first eight bytes alone. The check above guarantees that all
  // three are shorter than the full journal or equal to its start.
  for (const size_t keep : {journal.size() - 1, journal.size() / 2, size_t{8}}) {
    SCOPED_TRACE("journal cut to " + std::to_string(keep) + " bytes");
    Put("T.JNL", journal.substr(0, keep));
    TFileSession session;
    TTable table(session, dir_);
    // A shortened journal still counts as holding a post, even at eight bytes; RollBack is what
    // finds it incomplete.
    EXPECT_TRUE(table.journal.HoldsPost());
    table.journal.RollBack(table.files);
    EXPECT_EQ(Files(), cut) << "nothing of a journal cut short is put back";
    EXPECT_FALSE(table.journal.HoldsPost());
  }
}

// Posts whose old bytes the handlers know from the post before leave the same
// journal as posts that read them, and roll back to the same files.
TEST_F(RollbackJournalTest, KnownOldBytesMakeTheSameJournal) {
  // Commits two posts and returns the second commit's error code with the journal's bytes. `watch`
  // lets old bytes come from memory; a `stop` of 0 lets the second commit finish.
  auto two_posts = [&](bool watch, int stop) {
    SetUp();
    Put("T.JNL", "");
    TFileSession session;
    TPowerCutServices disk(session.Disk());
    session.SetDisk(&disk);
    TTable table(session, dir_);
    if (watch) table.journal.Watch(table.files);
    WritePost(table);
    table.journal.CommitPost(table.files);
    table.journal.BeginPost(table.files);
    table.handlers[0]->WriteAt(0, "NEXT", 4);
    // Starts inside "APPENDED" at 64 to 71 and runs 2 bytes past the end at 72, so old bytes exist
    // for just half of it.
    table.handlers[0]->WriteAt(70, "MORE", 4);
    // Bytes 8 and 9 were not written by the first post, 10 to 12 were: the old bytes are partly
    // known and partly not.
    table.handlers[1]->WriteAt(8, "pages", 5);
    // Starts on the last zero of the gap, covers "far" and goes on past the old end at 103.
    table.handlers[2]->WriteAt(99, "further", 7);
    if (stop > 0) disk.StopAfter(stop);
    const int code = CodeOf([&] { table.journal.CommitPost(table.files); });
    session.SetDisk(nullptr);
    table.journal.Close();
    return std::make_pair(code, Get("T.JNL"));
  };
  const auto read = two_posts(false, 0);
  const auto known = two_posts(true, 0);
  ASSERT_EQ(read.first, 0);
  ASSERT_EQ(known.first, 0);
  // A finished commit of this size zeroes the start of the journal but does not cut it to nothing,
  // so there are bytes left to compare.
  EXPECT_EQ(known.second, read.second);

  // Cut off after its journal: the next one to roll back finds the first post.
  const std::vector<std::string> after_first = After();
  for (const bool watch : {false, true}) {
    SCOPED_TRACE(watch ? "known" : "read");
    // Stopping at the second call lets the journal be written but not the whole post, so the
    // rollback has work to do.
    EXPECT_NE(two_posts(watch, 2).first, 0);
    TFileSession session;
    TTable table(session, dir_);
    table.journal.RollBack(table.files);
    EXPECT_EQ(Files(), after_first);
  }
}

}  // namespace
}  // namespace kestrel::engine
