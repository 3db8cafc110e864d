// What only files on disk show: other processes, the read-only attribute and
// the open mode handed to the system.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "engine/access/file_handler.h"
#include "engine/access/file_session.h"
#include "engine/errors/error_codes.h"
#include "engine/os/forwarding_services.h"
#include "engine/os/lock_map.h"
#include "engine/testing/child_process.h"
#include "engine/testing/error_code.h"
#include "engine/testing/temp_dir.h"

namespace kestrel::engine {
namespace {

using testing::CodeOf;
using testing::MessageOf;
using testing::TChildProcess;
using testing::TStepChannel;
using testing::TTempDir;

class FileHandlerDiskTest : public ::testing::Test {
 protected:
  FileHandlerDiskTest() {
    TFileHandler file(session_);
    file.SetFileName(path_);
    file.SetExclusive(true);
    file.Create();
    file.Write("contents", 8);
  }

  TTempDir dir_;
  const std::string path_ = dir_.File("Topics.DAT");
  TFileSession session_;
};

// Steps of the child: 'o' it holds its file, 'c' it has closed it; the parent
// answers 'g' to let it go on.
TEST_F(FileHandlerDiskTest, ExclusiveOpenInAnotherProcessRefusesSharedOpen) {
  TChildProcess child([&](TStepChannel& parent) {
    TFileSession session;
    TFileHandler file(session);
    file.SetFileName(path_);
    file.SetExclusive(true);
    file.Open();
    parent.Send('o');
    if (!parent.Expect('g')) return 1;
    file.Close();
    parent.Send('c');
    return 0;
  });
  ASSERT_TRUE(child.Channel().Expect('o'));
  TFileHandler shared(session_);
  shared.SetFileName(path_);
  EXPECT_EQ(MessageOf([&] { shared.Open(); }),
            "Engine Error # 11013 Data file " + path_ + " is in use by another program");
  child.Channel().Send('g');
  ASSERT_TRUE(child.Channel().Expect('c'));
  EXPECT_EQ(CodeOf([&] { shared.Open(); }), 0);
  EXPECT_EQ(child.Wait(), 0);
}

TEST_F(FileHandlerDiskTest, SharedOpenInAnotherProcessRefusesExclusiveOpenUntilItEnds) {
  TChildProcess child([&](TStepChannel& parent) {
    TFileSession session;
    TFileHandler file(session);
    file.SetFileName(path_);
    file.Open();
    if (!file.Lock(RecordLockOffset(3), kLockByteLength)) return 1;
    parent.Send('o');
    return parent.Expect('g') ? 0 : 2;
  });
  ASSERT_TRUE(child.Channel().Expect('o'));
  TFileHandler exclusive(session_);
  exclusive.SetFileName(path_);
  exclusive.SetExclusive(true);
  EXPECT_EQ(CodeOf([&] { exclusive.Open(); }), kErrAccessDenied);

  TFileHandler shared(session_);
  shared.SetFileName(path_);
  shared.Open();
  EXPECT_FALSE(shared.Lock(RecordLockOffset(3), kLockByteLength));
  EXPECT_TRUE(shared.Lock(RecordLockOffset(4), kLockByteLength));
  shared.Close();

  child.Channel().Send('g');
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_EQ(CodeOf([&] { exclusive.Open(); }), 0) << "a process that ends loses its sharing mode and locks";
}

TEST_F(FileHandlerDiskTest, ReadOnlyAttributeOpensReadOnly) {
  ASSERT_EQ(chmod(path_.c_str(), 0444), 0);
  TFileHandler file(session_);
  file.SetFileName(path_);
  file.Open();
  EXPECT_TRUE(file.ReadOnlyAttribute());
  EXPECT_TRUE(file.ReadOnly());
  char bytes[8];
  EXPECT_EQ(file.ReadAt(0, bytes, 8), 8u);
  EXPECT_EQ(CodeOf([&] { file.WriteAt(0, "x", 1); }), kErrAccessDenied);
  file.Close();

  ASSERT_EQ(chmod(path_.c_str(), 0644), 0);
  file.Open();
  EXPECT_FALSE(file.ReadOnly()) << "the attribute is read at every open";
}

// The immutable flag binds the super-user too: such a file opens read-only
// instead of being refused. Setting the flag needs a privilege a test run may
// lack.
TEST_F(FileHandlerDiskTest, ImmutableFileOpensReadOnly) {
  const auto set_immutable = [&](bool on) {
    const int fd = open(path_.c_str(), O_RDONLY);
    int flags = 0;
    bool done = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0) close(fd);
    return done;
  };
  if (!set_immutable(true)) GTEST_SKIP() << "the immutable flag cannot be set here";
  TFileHandler file(session_);
  file.SetFileName(path_);
  const int code = CodeOf([&] { file.Open(); });
  const bool read_only = file.IsOpen() && file.ReadOnly();
  file.Close();
  ASSERT_TRUE(set_immutable(false));
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(read_only);
}

// Records the mode of every open.
class TOpenModeRecorder : public TForwardingServices {
 public:
  using TForwardingServices::TForwardingServices;
  int Open(const std::string& path, TOsOpenMode mode, TOsHandle* handle) override {
    last_mode = mode;
    return TForwardingServices::Open(path, mode, handle);
  }
  TOsOpenMode last_mode;
};

TEST_F(FileHandlerDiskTest, WriteThroughReachesTheOpenOnlyWhenSetWhileClosed) {
  TOpenModeRecorder recorder(session_.Disk());
  session_.SetDisk(&recorder);
  TFileHandler file(session_);
  file.SetFileName(path_);

  file.SetWriteThrough(true);
  file.SetWriteThrough(false);
  file.Open();
  EXPECT_FALSE(recorder.last_mode.write_through) << "on and off again while closed stays off";
  file.Close();

  file.SetWriteThrough(true);
  file.Open();
  EXPECT_TRUE(recorder.last_mode.write_through);
  file.SetWriteThrough(false);
  EXPECT_TRUE(file.WriteThrough());
  file.WriteAt(0, "X", 1);
  file.Close();
  session_.SetDisk(nullptr);
}

TEST_F(FileHandlerDiskTest, HandlerKeepsTheSeamItOpenedWith) {
  TOpenModeRecorder recorder(session_.Disk());
  session_.SetDisk(&recorder);
  TFileHandler file(session_);
  file.SetFileName(path_);
  file.Open();
  session_.SetDisk(nullptr);
  char bytes[8];
  EXPECT_EQ(file.ReadAt(0, bytes, 8), 8u);
}

// Counts the reads that reach the system and answers for the file system
// as told: local (mapped reads) or a network one (reads under the locks).
class THeadReadRecorder : public TForwardingServices {
 public:
  THeadReadRecorder(TOsServices& target, bool local) : TForwardingServices(target), local_(local) {}
  int Read(TOsHandle handle, int64_t offset, void* buffer, size_t count, size_t* done) override {
    ++reads;
    return TForwardingServices::Read(handle, offset, buffer, count, done);
  }
  int IsLocalFileSystem(TOsHandle handle, bool* local) override {
    const int error = TForwardingServices::IsLocalFileSystem(handle, local);
    *local = *local && local_;
    return error;
  }
  int reads = 0;

 private:
  bool local_;
};

// ReadHead shows what another handle wrote last, mapped or read, and a file
// cut short under the mapping reads as documented instead of faulting.
TEST_F(FileHandlerDiskTest, HeadReadsFollowOtherWritersThroughTheMappingOrReads) {
  struct TCase {
    const char* name;
    bool local;
    int reads_per_head_read;
  };
  const TCase cases[] = {
      {"local file system: mapped", true, 0},
      {"network file system: read", false, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    THeadReadRecorder recorder(session_.Disk(), c.local);
    session_.SetDisk(&recorder);
    TFileHandler reader(session_);
    reader.SetFileName(path_);
    reader.Open();
    TFileHandler writer(session_);
    writer.SetFileName(path_);
    writer.Open();
    char bytes[8] = {};
    ASSERT_EQ(reader.ReadHead(0, bytes, 8), 8u);
    EXPECT_EQ(std::string(bytes, 8), "contents");
    writer.WriteAt(2, "NT", 2);
    const int before = recorder.reads;
    ASSERT_EQ(reader.ReadHead(2, bytes, 2), 2u);
    EXPECT_EQ(std::string(bytes, 2), "NT");
    EXPECT_EQ(recorder.reads - before, c.reads_per_head_read);

    // Cut short by someone outside the protocol: zeros past the end of the
    // last page left, and nothing (a short read) once no page is left.
    std::filesystem::resize_file(path_, 3);
    ASSERT_EQ(reader.ReadHead(0, bytes, 4), c.local ? 4u : 3u);
    EXPECT_EQ(std::string(bytes, 3), "coN");
    if (c.local) {
      EXPECT_EQ(bytes[3], 0);
    }
    std::filesystem::resize_file(path_, 0);
    EXPECT_EQ(reader.ReadHead(0, bytes, 4), 0u);
    // Beyond the mapped page the read is asked.
    EXPECT_EQ(reader.ReadHead(TFileHandler::kHeadBytes, bytes, 4), 0u);
    reader.Close();
    writer.WriteAt(0, "contents", 8);
    session_.SetDisk(nullptr);
  }
}

// The seam catches SIGBUS for mapped reads only: any other still ends the
// process as it would have (by the signal, or through the handler a
// sanitizer put in place before, with its exit code).
TEST_F(FileHandlerDiskTest, SigbusNotRaisedByAMappedReadStillEndsTheProcess) {
  constexpr int kSurvived = 20;
  constexpr int kNotMapped = 21;
  TChildProcess child([&](TStepChannel&) {
    TFileSession session;
    TFileHandler file(session);
    file.SetFileName(path_);
    file.Open();
    char bytes[4];
    if (file.ReadHead(0, bytes, 4) != 4) return kNotMapped;  // maps the file: the handler is in place
    std::raise(SIGBUS);
    return kSurvived;
  });
  const int code = child.Wait();
  EXPECT_NE(code, kSurvived);
  EXPECT_NE(code, kNotMapped);
  EXPECT_NE(code, 0);
}

}  // namespace
}  // namespace kestrel::engine
