// Failures of the system as the handler reports them, through a seam that
// fails on demand.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "engine/access/file_handler.h"
#include "engine/access/file_session.h"
#include "engine/errors/engine_error.h"
#include "engine/errors/error_codes.h"
#include "engine/os/lock_map.h"
#include "engine/testing/error_code.h"
#include "engine/testing/fault_services.h"
#include "engine/testing/temp_dir.h"

namespace kestrel::engine {
namespace {

using testing::CodeOf;
using testing::MessageOf;
using testing::TFaultServices;
using testing::TTempDir;

// Member order matters here: faults_ wraps the disk seam of session_, and file_ works through
// both, so file_ is destroyed first and session_ outlives the wrapper.
class FileHandlerFaultTest : public ::testing::Test {
 protected:
  // SetDisk comes before Create because a handler keeps the seam it opened with. Each test starts
  // with the file open exclusively, holding "AAAA", and the position at 4.
  FileHandlerFaultTest() : faults_(session_.Disk()), file_(session_) {
    session_.SetDisk(&faults_);
    file_.SetFileName(dir_.File("a.DAT"));
    file_.SetExclusive(true);
    file_.Create();
    file_.Write("AAAA", 4);
  }
  // The file is closed while its seam still exists, and the session drops its pointer to faults_
  // before that member dies.
  ~FileHandlerFaultTest() override {
    file_.Close();
    session_.SetDisk(nullptr);
  }

  std::string Contents() {
    std::string bytes(static_cast<size_t>(file_.Size()), '\0');
    file_.ReadAt(0, bytes.data(), bytes.size());
    return bytes;
  }

  TTempDir dir_;
  TFileSession session_;
  TFaultServices faults_;
  TFileHandler file_;
};

TEST_F(FileHandlerFaultTest, ShortWriteFails9218AndKeepsEarlierBytes) {
  // Writes are counted from this call, so the fixture's own write does not count. Two of the four
  // bytes land: 4 + 2 gives "AAAABB".
  faults_.ShortWrite(1, 2);
  EXPECT_EQ(CodeOf([&] { file_.Write("BBBB", 4); }), kErrWrite);
  EXPECT_EQ(Contents(), "AAAABB");
  file_.WriteAt(6, "CC", 2);
  EXPECT_EQ(Contents(), "AAAABBCC") << "only the one write was short";
}

TEST_F(FileHandlerFaultTest, FullDiskFails11047AndSaysSo) {
  faults_.SetDiskFull(true);
  const std::string message = MessageOf([&] { file_.WriteAt(4, "BBBB", 4); });
  EXPECT_EQ(message, "Engine Error # 11047 The disk is full: data file " + dir_.File("a.DAT") +
                         " could not be written");
  EXPECT_EQ(session_.LastError().os_error, ENOSPC);
  faults_.SetDiskFull(false);
  EXPECT_EQ(Contents(), "AAAA");
}

TEST_F(FileHandlerFaultTest, NthWriteFailsWithItsErrorAndTheOthersLand) {
  faults_.FailWrite(2, EIO);
  file_.WriteAt(4, "B", 1);
  // EIO has no engine code of its own here, so the system's number survives only in LastError().
  EXPECT_EQ(CodeOf([&] { file_.WriteAt(5, "C", 1); }), kErrUnknownOs);
  EXPECT_EQ(session_.LastError().os_error, EIO);
  file_.WriteAt(5, "D", 1);
  EXPECT_EQ(Contents(), "AAAABD");
}

TEST_F(FileHandlerFaultTest, RefusedOpenMapsToItsCode) {
  const struct {
    int error;
    int code;
  } cases[] = {{EACCES, kErrAccessDenied}, {EMFILE, kErrTooManyFiles}, {ENOENT, kErrPath}};
  // The fixture left the file open, and opening an open handler would give kErrInUse instead of
  // the mapped code.
  file_.Close();
  for (const auto& c : cases) {
    faults_.RefuseOpen(c.error);
    EXPECT_EQ(CodeOf([&] { file_.Open(); }), c.code) << c.error;
    EXPECT_FALSE(file_.IsOpen());
  }
  faults_.RefuseOpen(0);
  file_.Open();
  EXPECT_EQ(Contents(), "AAAA");
}

TEST_F(FileHandlerFaultTest, RefusedLockRangeIsANoWithoutWaiting) {
  faults_.RefuseLocks(kWriterWindowOffset, kWriterWindowLength);
  // Reader byte 9 lies inside the refused window and the semaphore byte outside it. A refusal
  // returns false and raises nothing.
  EXPECT_FALSE(file_.Lock(ReaderByteOffset(9), kLockByteLength));
  EXPECT_TRUE(file_.Lock(kDataWriterSemaphoreOffset, kLockByteLength));
  faults_.AllowLocks();
  EXPECT_TRUE(file_.Lock(ReaderByteOffset(9), kLockByteLength));
}

TEST_F(FileHandlerFaultTest, FailedCopyLeavesNoHalfWrittenFile) {
  const std::string backup = dir_.File("a.IBK");
  faults_.FailWrite(1, ENOSPC);
  // CopyTo reports this ENOSPC as kErrUnknownOs, while WriteAt on a full disk gives 11047.
  EXPECT_EQ(CodeOf([&] { file_.CopyTo(backup); }), kErrUnknownOs);
  TFileHandler copy(session_);
  copy.SetFileName(backup);
  EXPECT_FALSE(copy.Exists());
}

}  // namespace
}  // namespace kestrel::engine
