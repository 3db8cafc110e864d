/*
 * Runs one set of handler checks per seam, with the suite parameter choosing both the form of the
 * file names and the handler's in-memory setting. Tests usually seed a file through MakeFile,
 * which closes it again, then open one or more handlers and compare error codes, bytes and
 * positions. The handlers of a test share session_, so they compete for sharing modes and locks,
 * and its LastError() describes the latest failure raised by any of them.
 */
#include "engine/access/file_handler.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <ostream>
#include <string>

#include "engine/access/file_session.h"
#include "engine/errors/error_codes.h"
#include "engine/os/lock_map.h"
#include "engine/os/memory_services.h"
#include "engine/testing/error_code.h"
#include "engine/testing/temp_dir.h"

namespace kestrel::engine {
namespace {

using testing::CodeOf;
using testing::MessageOf;
using testing::TTempDir;

// The same handler behaviour over files on disk and over the in-memory list.
enum class TSeam { Disk, Memory };
// GoogleTest finds this by argument lookup and uses it to show the parameter in failure messages.
void PrintTo(TSeam seam, std::ostream* out) { *out << (seam == TSeam::Disk ? "Disk" : "Memory"); }

class FileHandlerTest : public ::testing::TestWithParam<TSeam> {
 protected:
  bool InMemory() const { return GetParam() == TSeam::Memory; }
  std::string Name(const std::string& base) const { return InMemory() ? "/mem/" + base : dir_.File(base); }

  // Returns a closed handler. The settings have to be made here because they are refused once the
  // file is open.
  std::unique_ptr<TFileHandler> Handler(const std::string& base, bool exclusive = false) {
    auto handler = std::make_unique<TFileHandler>(session_);
    handler->SetInMemory(InMemory());
    handler->SetFileName(Name(base));
    handler->SetExclusive(exclusive);
    return handler;
  }
  std::unique_ptr<TFileHandler> Opened(const std::string& base, bool exclusive = false) {
    auto handler = Handler(base, exclusive);
    handler->Open();
    return handler;
  }
  // Create demands exclusive mode. The handler goes out of scope on return, which has to release
  // the file, since tests open it shared right afterwards.
  void MakeFile(const std::string& base, const std::string& bytes) {
    auto handler = Handler(base, true);
    handler->Create();
    handler->Write(bytes.data(), bytes.size());
  }
  // Reads the handler's whole file by offset, which leaves the position at the end. A test that
  // checks the position must do so before calling this.
  std::string Contents(TFileHandler& handler) {
    std::string bytes(static_cast<size_t>(handler.Size()), '\0');
    handler.ReadAt(0, bytes.data(), bytes.size());
    return bytes;
  }
  // The temporary handler opens the file shared and lasts until the end of the expression, so this
  // fails while another handler holds the file exclusively.
  std::string Contents(const std::string& base) { return Contents(*Opened(base)); }

  TTempDir dir_;
  TFileSession session_;
};

TEST_P(FileHandlerTest, OpenOfMissingFileFails11010WithItsName) {
  auto file = Handler("Topics.DAT");
  EXPECT_FALSE(file->Exists());
  EXPECT_EQ(MessageOf([&] { file->Open(); }),
            "Engine Error # 11010 Invalid path or file name for data file " + Name("Topics.DAT"));
  EXPECT_FALSE(file->IsOpen());
}

TEST_P(FileHandlerTest, OpenUsesNameThatDiffersOnlyInLetterCase) {
  MakeFile("Topics.DAT", "abc");
  // The handler has to match the existing entry itself, even where the file system tells
  // "Topics.DAT" and "TOPICS.dat" apart.
  auto file = Handler("TOPICS.dat");
  EXPECT_TRUE(file->Exists());
  file->Open();
  EXPECT_EQ(Contents(*file), "abc");
}

TEST_P(FileHandlerTest, CreateNeedsExclusiveAndClosedHandler) {
  auto shared = Handler("a.DAT");
  // The refusal must come before the system is asked, or an empty file would be left behind.
  EXPECT_EQ(CodeOf([&] { shared->Create(); }), kErrNeedsExclusive);
  EXPECT_FALSE(shared->Exists());

  auto file = Handler("a.DAT", true);
  file->Create();
  // Create leaves the handler open, so a second Create or Open on the same handler is kErrInUse. A
  // conflict with another handler is kErrAccessDenied instead.
  EXPECT_EQ(CodeOf([&] { file->Create(); }), kErrInUse);
  EXPECT_EQ(CodeOf([&] { file->Open(); }), kErrInUse);
}

TEST_P(FileHandlerTest, CreateEmptiesFileNobodyHasOpenButNeverOneInUse) {
  MakeFile("a.DAT", "old bytes");
  auto reader = Opened("a.DAT");
  auto creator = Handler("a.DAT", true);
  // Sharing has to be settled before the file is emptied; truncating first would destroy the
  // reader's nine bytes even though Create fails.
  EXPECT_EQ(CodeOf([&] { creator->Create(); }), kErrAccessDenied);
  EXPECT_EQ(Contents(*reader), "old bytes");

  reader->Close();
  creator->Create();
  EXPECT_EQ(creator->Size(), 0);
}

// One row of the sharing table; second_code 0 means the second open succeeds beside the first.
struct TSharingCase {
  bool first_exclusive;
  bool second_exclusive;
  int second_code;
};

// A second handle of this process is refused exactly like another process.
TEST_P(FileHandlerTest, SharingModesBetweenHandles) {
  const TSharingCase cases[] = {
      {false, false, 0},
      {false, true, kErrAccessDenied},
      {true, false, kErrAccessDenied},
      {true, true, kErrAccessDenied},
  };
  MakeFile("a.DAT", "x");
  for (const TSharingCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.first_exclusive << "/" << c.second_exclusive);
    auto first = Opened("a.DAT", c.first_exclusive);
    auto second = Handler("a.DAT", c.second_exclusive);
    EXPECT_EQ(CodeOf([&] { second->Open(); }), c.second_code);
    EXPECT_EQ(second->IsOpen(), c.second_code == 0);
    // The second handler is closed first because in the shared/shared row it is open, and
    // reopening it would fail with kErrInUse. In the other rows this closes a handler that never
    // opened.
    second->Close();
    first->Close();
    EXPECT_EQ(CodeOf([&] { second->Open(); }), 0) << "closing the first handle ends its sharing mode";
  }
}

TEST_P(FileHandlerTest, LockOfOverlappingRangeIsRefusedUntilUnlocked) {
  MakeFile("a.IDX", "x");
  auto a = Opened("a.IDX");
  auto b = Opened("a.IDX");
  ASSERT_TRUE(a->Lock(kWriterWindowOffset, kWriterWindowLength));
  EXPECT_FALSE(b->Lock(ReaderByteOffset(kMinReaderByte), kLockByteLength));
  // The range starts one byte early and overlaps the window by a single byte. Its refusal must
  // leave nothing locked, as the lock of that first byte alone succeeds below.
  EXPECT_FALSE(b->Lock(kWriterWindowOffset - 1, 2));
  EXPECT_FALSE(a->Lock(ReaderByteOffset(7), kLockByteLength)) << "a handle's own ranges exclude too";
  EXPECT_TRUE(b->Lock(kWriterWindowOffset - 1, 1)) << "the byte just before the range is free";

  // A partial unlock changes nothing: the full range can still be released once, and a second
  // release finds no lock.
  EXPECT_FALSE(a->Unlock(kWriterWindowOffset, 1)) << "unlock takes exactly the locked range";
  EXPECT_TRUE(a->Unlock(kWriterWindowOffset, kWriterWindowLength));
  EXPECT_FALSE(a->Unlock(kWriterWindowOffset, kWriterWindowLength));
  EXPECT_TRUE(b->Lock(kWriterWindowOffset, kWriterWindowLength));
}

TEST_P(FileHandlerTest, ClosingOneHandleKeepsTheOthersLocks) {
  MakeFile("a.DAT", "x");
  auto a = Opened("a.DAT");
  auto b = Opened("a.DAT");
  auto c = Opened("a.DAT");
  ASSERT_TRUE(a->Lock(RecordLockOffset(1), kLockByteLength));
  ASSERT_TRUE(b->Lock(RecordLockOffset(2), kLockByteLength));
  // Classic POSIX record locks vanish for the whole process when any descriptor of the file
  // closes. Here only record 1, held by a, may become free; b must keep record 2.
  a->Close();
  EXPECT_TRUE(c->Lock(RecordLockOffset(1), kLockByteLength)) << "closing a handle ends its locks";
  EXPECT_FALSE(c->Lock(RecordLockOffset(2), kLockByteLength));
  EXPECT_TRUE(b->Unlock(RecordLockOffset(2), kLockByteLength));
}

TEST_P(FileHandlerTest, LockRangesThatReachTheSharingByteOrAreEmptyAreRefused) {
  MakeFile("a.DAT", "x");
  auto file = Opened("a.DAT");
  // The semaphore byte may be locked alone, but two bytes from there run into the sharing byte,
  // which is kept for the open modes.
  EXPECT_FALSE(file->Lock(kDataWriterSemaphoreOffset, 2));
  EXPECT_FALSE(file->Lock(kSharingByteOffset, 1));
  EXPECT_FALSE(file->Lock(0, 0));
  EXPECT_FALSE(file->Lock(-1, 1));
  EXPECT_TRUE(file->Lock(kDataWriterSemaphoreOffset, 1));
  file->Close();
  // A bad range is answered with false, but locking through a closed handler raises an error.
  EXPECT_EQ(CodeOf([&] { file->Lock(0, 1); }), kErrFileHandle);
}

TEST_P(FileHandlerTest, SeekReadWriteAndTruncate) {
  auto file = Handler("a.BLB", true);
  file->Create();
  file->Write("0123456789", 10);
  // Positions run 10 after the write, 10 - 4 = 6 from the end, then 6 - 2 = 4. Reading three bytes
  // from there gives "456" and leaves 7, where the file is cut below.
  EXPECT_EQ(file->Seek(0, TSeekOrigin::Current), 10);
  EXPECT_EQ(file->Seek(-4, TSeekOrigin::End), 6);
  EXPECT_EQ(file->Seek(-2, TSeekOrigin::Current), 4);

  char bytes[8] = {};
  EXPECT_EQ(file->Read(bytes, 3), 3u);
  EXPECT_EQ(std::string(bytes, 3), "456");
  EXPECT_EQ(file->Seek(0, TSeekOrigin::Current), 7);

  file->Write(nullptr, 0);  // count 0 ends the file at the position
  EXPECT_EQ(file->Size(), 7);

  file->WriteAt(9, "Z", 1);  // a write past the end leaves a gap of zeros
  // Offsets 7 and 8 are the gap, so the size is 10. The explicit length keeps the zeros, which
  // would otherwise end the literal.
  EXPECT_EQ(Contents(*file), std::string("0123456\0\0Z", 10));

  EXPECT_EQ(CodeOf([&] { file->Seek(-1, TSeekOrigin::Beginning); }), kErrUnknownOs);
}

TEST_P(FileHandlerTest, ReadPastTheEndFails9217UnlessAllowed) {
  MakeFile("a.DAT", "abcdef");
  auto file = Opened("a.DAT");
  char bytes[8] = {};
  // Only two of the four bytes asked for exist from offset 4 of a six-byte file. The fourth
  // argument turns that failure into a short count.
  EXPECT_EQ(CodeOf([&] { file->ReadAt(4, bytes, 4); }), kErrRead);
  EXPECT_EQ(file->ReadAt(4, bytes, 4, true), 2u);
  EXPECT_EQ(std::string(bytes, 2), "ef");
  // ReadAt moves the position by what it really read: 4 + 2 = 6.
  EXPECT_EQ(file->Seek(0, TSeekOrigin::Current), 6);
  EXPECT_EQ(file->ReadAt(100, bytes, 4, true), 0u);
}

TEST_P(FileHandlerTest, SettingsAreRefusedWhileOpen) {
  MakeFile("a.DAT", "x");
  auto file = Opened("a.DAT");
  // Kept to show that a refused setter leaves the old value in place and that the error context
  // names the open file.
  const std::string name = file->FileName();
  EXPECT_EQ(CodeOf([&] { file->SetFileName(Name("b.DAT")); }), kErrInUse);
  EXPECT_EQ(CodeOf([&] { file->SetInMemory(!InMemory()); }), kErrInUse);
  EXPECT_EQ(CodeOf([&] { file->SetExclusive(true); }), kErrInUse);
  EXPECT_EQ(CodeOf([&] { file->SetReadOnly(true); }), kErrInUse);
  EXPECT_EQ(file->FileName(), name);
  EXPECT_EQ(file->InMemory(), InMemory());
  EXPECT_FALSE(file->Exclusive());
  EXPECT_FALSE(file->ReadOnly());
  EXPECT_EQ(session_.LastError().file, name);

  // Unlike the setters above, this one raises nothing while the file is open.
  file->SetWriteThrough(true);
  EXPECT_FALSE(file->WriteThrough()) << "write-through set while open is ignored";
}

TEST_P(FileHandlerTest, ReadOnlySettingRefusesWrites) {
  MakeFile("a.DAT", "abc");
  auto file = Handler("a.DAT");
  file->SetReadOnly(true);
  file->Open();
  EXPECT_TRUE(file->ReadOnly());
  // ReadOnly() is true through the setting alone; the attribute reports only what the file itself
  // carries.
  EXPECT_FALSE(file->ReadOnlyAttribute());
  EXPECT_EQ(CodeOf([&] { file->WriteAt(0, "z", 1); }), kErrAccessDenied);
  // A write of count 0 would cut the file at the position, so it counts as a write and is refused
  // too.
  EXPECT_EQ(CodeOf([&] { file->Write(nullptr, 0); }), kErrAccessDenied);
  EXPECT_TRUE(file->Lock(ReaderByteOffset(5), kLockByteLength)) << "a reader still takes its lock byte";
  EXPECT_EQ(Contents(*file), "abc");
}

TEST_P(FileHandlerTest, DeleteAndRenameRefusedWhileOpen) {
  MakeFile("a.DAT", "x");
  auto file = Opened("a.DAT");
  EXPECT_EQ(CodeOf([&] { file->Delete(); }), kErrInUse);
  EXPECT_EQ(CodeOf([&] { file->Rename(Name("b.DAT")); }), kErrInUse);
  file->Close();
  file->Delete();
  EXPECT_FALSE(file->Exists());
  EXPECT_EQ(CodeOf([&] { file->Delete(); }), kErrDelete);
  // The engine code is the general kErrDelete; the reason, a missing file, is found only in
  // os_error.
  EXPECT_EQ(session_.LastError().os_error, ENOENT);
}

// A handler whose naming rule replaces the extension, as the table files do.
class TIndexLikeHandler : public TFileHandler {
 public:
  using TFileHandler::TFileHandler;

 protected:
  // Cuts at the last dot and appends ".IDX", so "a.txt" becomes "a.IDX". Without any dot, rfind
  // gives npos, substr keeps the whole name and the extension is simply added.
  std::string NameRule(const std::string& name) const override {
    return name.substr(0, name.rfind('.')) + ".IDX";
  }
};

TEST_P(FileHandlerTest, RenameAppliesTheNameRuleAndNeverReplacesAFile) {
  MakeFile("a.IDX", "first");
  MakeFile("c.IDX", "other");
  TIndexLikeHandler file(session_);
  file.SetInMemory(InMemory());
  file.SetFileName(Name("a.txt"));
  EXPECT_EQ(file.FileName(), Name("a.IDX"));

  // The rule applies to the target as well: "b.tmp" becomes "b.IDX", and the handler takes over
  // that name once the rename succeeds.
  file.Rename(Name("b.tmp"));
  EXPECT_EQ(file.FileName(), Name("b.IDX"));
  EXPECT_FALSE(Handler("a.IDX")->Exists());
  EXPECT_EQ(Contents("b.IDX"), "first");

  // "c.x" turns into "c.IDX", which exists. A plain POSIX rename would replace it silently, so the
  // handler must refuse and keep its own name and both files.
  EXPECT_EQ(CodeOf([&] { file.Rename(Name("c.x")); }), kErrUnknownOs);
  EXPECT_EQ(file.FileName(), Name("b.IDX"));
  EXPECT_EQ(Contents("b.IDX"), "first");
  EXPECT_EQ(Contents("c.IDX"), "other");

  file.SetFileName(Name("missing.IDX"));
  EXPECT_EQ(CodeOf([&] { file.Rename(Name("d.x")); }), kErrUnknownOs);
}

TEST_P(FileHandlerTest, CopyToAndCopyFromMoveTheWholeFile) {
  std::string big(200 * 1024 + 17, '\0');  // more than one copy chunk
  // The second term keeps the pattern from repeating every 256 bytes: byte 0 is 0 but byte 256 is
  // 1. A chunk copied twice or to the wrong place would therefore show.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 251);
  MakeFile("a.IDX", big);
  MakeFile("small.IDX", "tiny");
  // At 307200 bytes this is longer than the 204817 copied over it, so leftover 'q' bytes would
  // reveal a copy that does not shorten its target.
  MakeFile("backup.IBK", std::string(300 * 1024, 'q'));

  auto file = Opened("a.IDX");
  file->Seek(5, TSeekOrigin::Beginning);
  file->CopyTo(Name("backup.IBK"));
  // Copying reads the whole file but must give the caller's position back.
  EXPECT_EQ(file->Seek(0, TSeekOrigin::Current), 5);
  EXPECT_EQ(Contents("backup.IBK"), big) << "the copy replaces a longer file exactly";

  // Replacing the content also shrinks the open file from 204817 bytes to 4, and the source is
  // found despite its letter case.
  file->CopyFrom(Name("SMALL.idx"));
  EXPECT_EQ(Contents(*file), "tiny");
  // The missing source has to be noticed before the open file is emptied.
  EXPECT_EQ(CodeOf([&] { file->CopyFrom(Name("none.IDX")); }), kErrPath);
  EXPECT_EQ(Contents(*file), "tiny");

  file->Close();
  EXPECT_EQ(CodeOf([&] { file->CopyTo(Name("x.IBK")); }), kErrFileHandle);
}

// The lambda supplies the last part of each test name, which GoogleTest requires to be unique
// within the suite.
INSTANTIATE_TEST_SUITE_P(Seams, FileHandlerTest, ::testing::Values(TSeam::Disk, TSeam::Memory),
                         [](const ::testing::TestParamInfo<TSeam>& info) {
                           return info.param == TSeam::Disk ? "Disk" : "Memory";
                         });

}  // namespace
}  // namespace kestrel::engine
