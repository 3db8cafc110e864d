/*
 * Exercises the record, read and write locks of the access protocol, and the change check that
 * runs with them, against a real table on disk. Rival access comes from a second session in the
 * same process or from a child process. Parent and child take turns through one-letter messages on
 * a step channel, so each step finds the locks or file changes the previous one left. A child
 * reports through its exit code: 0 for success, otherwise a number naming the step that failed.
 * The cases also cover files that take no locks at all and a memo rewritten behind a reader's
 * cache.
 */
#include "engine/access/access_protocol.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>

#include "base/coding.h"
#include "engine/access/file_session.h"
#include "engine/data/data_file.h"
#include "engine/testing/child_process.h"
#include "engine/testing/error_code.h"
#include "engine/testing/fake_clock_services.h"
#include "engine/testing/temp_dir.h"
#include "engine/testing/topic_table_fixture.h"

namespace kestrel::engine {
namespace {

using testing::CodeOf;
using testing::TChildProcess;
using testing::TFakeClockServices;
using testing::TStepChannel;
using testing::TTempDir;

// Counts the byte-range locks that reach the seam.
class TLockCounter : public TForwardingServices {
 public:
  using TForwardingServices::TForwardingServices;
  int Lock(TOsHandle handle, int64_t offset, int64_t length) override {
    // Counted before forwarding, so a refused lock counts as much as a granted one.
    ++locks;
    return TForwardingServices::Lock(handle, offset, length);
  }
  std::atomic<int> locks = 0;
};

class TCountingListener : public TPositionListener {
 public:
  void RememberPosition() override { ++remembered; }
  void RestorePosition() override { ++restored; }
  int remembered = 0;
  int restored = 0;
};

// One process's view of the table: its own session with a fake clock, so the
// 8192 protocol retries run without waiting.
struct TSide {
  // The clock wraps the disk that the session had before SetDisk puts the clock in its place. The
  // members depend on their declaration order: file is destroyed first, then clock, then session,
  // so the clock outlives the file that works through it.
  TSide() : clock(session.Disk()), file(session) { session.SetDisk(&clock); }
  ~TSide() { session.SetDisk(nullptr); }
  void Open(const std::string& base, int retries = 2, uint32_t wait = 5) {
    file.SetFileName(base);
    file.SetLockRetryCount(retries);
    file.SetLockWaitTime(wait);
    file.Open();
  }
  TFileSession session;
  TFakeClockServices clock;
  TDataFile file;
};

class AccessProtocolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This session ends with SetUp, so a test starts with a complete table that nobody holds open.
    TFileSession session;
    testing::WriteTopicTable(session, Base(), false, testing::TopicDataFile());
  }
  std::string Base() const { return dir_.File("TOPICS"); }
  TTempDir dir_;
};

TEST_F(AccessProtocolTest, RecordLockedByAnotherProcess) {
  TSide parent;
  parent.Open(Base());
  parent.file.LockRecord(3);
  EXPECT_TRUE(parent.file.Protocol().HoldsRecord(3));
  EXPECT_FALSE(parent.file.Protocol().ReadHeld()) << "the read access around the lock has ended";

  TChildProcess child([&](TStepChannel&) {
    // The child needs its own side, because a lock is judged by the handle that holds it. With 2
    // retries and a 5 ms wait, a wait ends at the 6th millisecond, so a refused lock sleeps 2 * 6
    // = 12 ms on the fake clock.
    TSide side;
    side.Open(Base(), 2, 5);
    if (CodeOf([&] { side.file.LockRecord(3); }) != kErrRecordLocked) return 1;
    // Two retries, each once the tick count has moved by more than 5 ms.
    if (side.clock.SleptMilliseconds() != 12) return 2;
    // The neighbouring record is still free, which shows that the lock covers one record and not
    // the table.
    if (CodeOf([&] { side.file.LockRecord(4); }) != 0) return 3;
    return 0;
  });
  EXPECT_EQ(child.Wait(), 0);

  parent.file.UnlockRecord(3);
  EXPECT_FALSE(parent.file.Protocol().HoldsRecord(3));
  EXPECT_EQ(CodeOf([&] { parent.file.LockRecord(0); }), kErrRecordLocked) << "no current record";
}

TEST_F(AccessProtocolTest, WriterAndReaderWindowsExcludeEachOther) {
  TSide parent;
  parent.Open(Base());
  // The order of steps: the child opens (o), the parent starts writing (w), the child is refused
  // both accesses (1), the parent changes from writing to reading (2), the child is refused a
  // write but may read (3). Each side waits for the other's letter, so no check runs before the
  // lock it tests is in place.
  TChildProcess child([&](TStepChannel& channel) {
    TSide side;
    // Opening runs read access too, so it happens before the parent writes.
    side.Open(Base());
    channel.Send('o');
    if (!channel.Expect('w')) return 7;
    TAccessProtocol& protocol = side.file.Protocol();
    bool changed;
    if (CodeOf([&] { protocol.BeginRead(&changed); }) != kErrLockFailure) return 1;
    if (CodeOf([&] { protocol.BeginWrite(&changed); }) != kErrLockFailure) return 2;
    channel.Send('1');
    if (!channel.Expect('2')) return 3;
    // The parent now reads: its reader byte keeps the index window from this writer.
    if (CodeOf([&] { protocol.BeginWrite(&changed); }) != kErrLockFailure) return 4;
    // A refused BeginWrite must not leave the protocol believing that it holds the window.
    if (protocol.WriteHeld()) return 5;
    // Readers share.
    if (!protocol.BeginRead(&changed)) return 6;
    protocol.EndRead();
    channel.Send('3');
    return 0;
  });
  ASSERT_TRUE(child.Channel().Expect('o'));
  // Held by pointer so that reset() can end the write access in mid-test, before the read access
  // begins.
  auto write = std::make_unique<TWriteAccess>(parent.file.Protocol());
  ASSERT_TRUE(parent.file.Protocol().WriteHeld());
  child.Channel().Send('w');
  ASSERT_TRUE(child.Channel().Expect('1'));
  write.reset();
  {
    TReadAccess read(parent.file.Protocol());
    child.Channel().Send('2');
    // The wait sits inside the scope of the read access, so the reader byte stays locked until the
    // child has made its attempts.
    ASSERT_TRUE(child.Channel().Expect('3'));
  }
  EXPECT_EQ(child.Wait(), 0);
  // The child's failed writes left no semaphore or window behind.
  bool changed;
  EXPECT_TRUE(parent.file.Protocol().BeginWrite(&changed));
  parent.file.Protocol().EndWrite();
}

// A cursor that reads and then writes gives up its reader byte while the
// window covers it and holds it again afterwards.
TEST_F(AccessProtocolTest, ReadAccessSurvivesANestedWrite) {
  TSide first;
  first.Open(Base());
  // Two handles in one process are enough here, since a range held by one handle is refused to
  // another even without a second process.
  TSide second;
  second.Open(Base());
  bool changed;
  {
    TReadAccess read(first.file.Protocol());
    { TWriteAccess write(first.file.Protocol()); }
    EXPECT_TRUE(first.file.Protocol().ReadHeld());
    // The refusal proves that the reader byte is really locked again, where ReadHeld() only
    // reports what the first side believes.
    EXPECT_EQ(CodeOf([&] { second.file.Protocol().BeginWrite(&changed); }), kErrLockFailure);
  }
  EXPECT_TRUE(second.file.Protocol().BeginWrite(&changed));
  second.file.Protocol().EndWrite();
}

TEST_F(AccessProtocolTest, ExclusiveAndReadOnlyAttributeTakeNoLocks) {
  struct TCase {
    const char* name;
    bool exclusive;
    bool read_only_attribute;
  };
  // The exclusive case has to come first: the second case takes write permission off the data file
  // and does not give it back.
  for (const TCase& c : {TCase{"exclusive", true, false}, TCase{"read-only attribute", false, true}}) {
    if (c.read_only_attribute) {
      ASSERT_EQ(chmod((Base() + ".DAT").c_str(), 0444), 0);
    }
    TFileSession session;
    TLockCounter counter(session.Disk());
    session.SetDisk(&counter);
    {
      TDataFile file(session);
      file.SetFileName(Base());
      file.SetExclusive(c.exclusive);
      file.Open();
      EXPECT_EQ(file.ReadOnly(), c.read_only_attribute) << c.name;
      // Opening may take locks of its own, so the count is noted here and only later calls are
      // held against it.
      const int sharing_locks = counter.locks;
      bool changed;
      // False means that no lock was taken, not that access was refused; a refusal would raise an
      // error.
      EXPECT_FALSE(file.Protocol().BeginRead(&changed)) << c.name;
      EXPECT_FALSE(file.LockRecord(1)) << c.name;
      EXPECT_FALSE(file.Protocol().HoldsRecord(1)) << c.name;
      EXPECT_EQ(CodeOf([&] { file.Protocol().BeginWrite(&changed); }),
                c.read_only_attribute ? kErrAccessDenied : 0)
          << c.name;
      EXPECT_EQ(counter.locks, sharing_locks) << c.name;
    }
    // The inner block has already destroyed the file, so the counter was still the session's disk
    // while the file closed.
    session.SetDisk(nullptr);
  }
}

TEST_F(AccessProtocolTest, ChangesOfAnotherProcessAreNoticed) {
  TSide parent;
  parent.Open(Base());
  TCountingListener listener;
  parent.file.SetPositionListener(&listener);
  // Nothing has been written since the open, so the first check must stay quiet; otherwise the
  // later positive results would prove nothing.
  EXPECT_FALSE(parent.file.ChangeCheck());

  TChildProcess child([&](TStepChannel& channel) {
    TSide side;
    side.Open(Base());
    // The value 99 is a marker: the parent can only see it by loading the header again from disk.
    side.file.MutableHeader().SetLastUniqueId(99);
    side.file.WriteHeader(false);
    channel.Send('d');
    if (!channel.Expect('i')) return 1;
    side.file.IndexFile().MarkHeaderChanged();
    side.file.IndexFile().WriteHeader(false);
    channel.Send('i');
    if (!channel.Expect('b')) return 2;
    // The counter is written straight into the first four bytes of the blob file, as 05 00 00 00,
    // without going through the blob code.
    TFileHandler blob(side.session);
    blob.SetFileName(Base() + ".BLB");
    blob.Open();
    uint8_t counter[4];
    base::PutLE32(counter, 5);
    blob.WriteAt(0, counter, sizeof counter);
    channel.Send('b');
    return 0;
  });

  ASSERT_TRUE(child.Channel().Expect('d'));
  EXPECT_TRUE(parent.file.ChangeCheck());
  EXPECT_EQ(parent.file.Header().LastUniqueId(), 99u) << "the data header was reloaded";
  EXPECT_EQ(parent.file.Header().UpdateCounter(), 1u);
  EXPECT_EQ(listener.remembered, 1);
  EXPECT_EQ(listener.restored, 1);
  // The previous check took over the new counter, so the same change is not reported twice.
  EXPECT_FALSE(parent.file.ChangeCheck());

  child.Channel().Send('i');
  ASSERT_TRUE(child.Channel().Expect('i'));
  bool changed;
  {
    TReadAccess read(parent.file.Protocol());
    EXPECT_TRUE(read.Changed()) << "read access runs the change check";
  }
  EXPECT_EQ(parent.file.IndexFile().UpdateCounter(), 1u);
  // One restore for the data header and one for the index header.
  EXPECT_EQ(listener.restored, 2);

  child.Channel().Send('b');
  ASSERT_TRUE(child.Channel().Expect('b'));
  // Write access runs the change check as well, and reports the result through its argument.
  EXPECT_TRUE(parent.file.Protocol().BeginWrite(&changed));
  EXPECT_TRUE(changed);
  parent.file.Protocol().EndWrite();
  EXPECT_EQ(listener.restored, 2) << "a blob change keeps the position";
  EXPECT_EQ(child.Wait(), 0);
}

// Writes `text` as the Notes memo of record 1 through the blob file, as a post does.
void PostNotes(TDataFile& file, std::vector<uint8_t>& record, const std::string& text) {
  // Field definitions count from 0, so this is the seventh field of the topic table.
  const TFieldDef& notes = file.FieldDefs()[6];
  TWriteAccess write(file.Protocol());
  TBlobBuffer& blob = file.BlobFile()->OpenBlob(record.data(), notes, 1, TBlobMode::Write);
  // Emptied first, so a shorter text leaves no tail of a longer one behind.
  blob.Truncate(0);
  blob.Write(0, static_cast<uint32_t>(text.size()), reinterpret_cast<const uint8_t*>(text.data()));
  file.BlobFile()->WriteOpenBlobs(record.data(), 1);
  file.BlobFile()->ReleaseAllBlobs();
  // The flush comes before End, so it runs while other processes are still shut out.
  file.FlushAll(false, false);
  write.End();
}

// Takes no access of its own; a caller that must see other processes' changes wraps it in a
// TReadAccess. The text is copied out before CloseBlob, after which the buffer reference is no
// longer used.
std::string ReadNotes(TDataFile& file, std::vector<uint8_t>& record) {
  const TFieldDef& notes = file.FieldDefs()[6];
  TBlobBuffer& blob = file.BlobFile()->OpenBlob(record.data(), notes, 1, TBlobMode::Read);
  std::string text(blob.Size(), '\0');
  blob.Read(0, blob.Size(), reinterpret_cast<uint8_t*>(text.data()));
  file.BlobFile()->CloseBlob(record.data(), notes);
  return text;
}

// The data file's change check reaches its blob file: a memo rewritten in
// place by another process is read anew, not from the cached blocks.
TEST_F(AccessProtocolTest, MemoRewrittenByAnotherProcessIsReadAnew) {
  TSide parent;
  parent.Open(Base());
  // Starts zero-filled and is never posted to the table; it only carries the memo's reference
  // between the blob calls.
  std::vector<uint8_t> record(parent.file.Header().RecordLength());
  PostNotes(parent.file, record, "first version");
  // Besides checking the first post, this read brings the old text into the parent's cache,
  // without which the last read could not show that the cache was dropped.
  ASSERT_EQ(ReadNotes(parent.file, record), "first version");

  TChildProcess child([&](TStepChannel& channel) {
    TSide side;
    side.Open(Base());
    std::vector<uint8_t> copy = record;
    PostNotes(side.file, copy, "second version");
    channel.Send('w');
    // The record must come out unchanged, because the parent goes on reading through its own copy
    // and would miss a memo that had moved elsewhere.
    return copy == record ? 0 : 1;
  });
  ASSERT_TRUE(child.Channel().Expect('w'));
  EXPECT_EQ(child.Wait(), 0) << "the rewrite keeps the chain in place";

  TReadAccess read(parent.file.Protocol());
  EXPECT_TRUE(read.Changed());
  EXPECT_EQ(ReadNotes(parent.file, record), "second version");
}

}  // namespace
}  // namespace kestrel::engine
