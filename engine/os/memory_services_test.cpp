// What the in-memory list does beyond the handler tests it shares with the
// disk: its own open and delete rules and its independence from the disk.
#include "engine/os/memory_services.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "engine/os/posix_services.h"

namespace kestrel::engine {
namespace {

class MemoryServicesTest : public ::testing::Test {
 protected:
  // Returns an exclusive read-write handle. A failed creation is reported without stopping the
  // test, which then goes on with kNoOsHandle.
  TOsHandle Create(const std::string& name) {
    TOsHandle handle = kNoOsHandle;
    EXPECT_EQ(memory_.Create(name, false, &handle), 0);
    return handle;
  }

  // Must be declared before memory_, which keeps a reference to it: members are built in this
  // order and destroyed in reverse.
  TPosixServices posix_;
  TMemoryServices memory_{posix_};
};

// The letter case varies between calls on purpose, so each lookup also checks that names match
// regardless of case.
TEST_F(MemoryServicesTest, OpenFilesCannotBeDeletedOrRenamed) {
  const TOsHandle handle = Create("/m/A.DAT");
  EXPECT_EQ(memory_.Delete("/m/a.dat"), EACCES);
  EXPECT_EQ(memory_.Rename("/m/a.dat", "/m/b.dat"), EACCES);
  EXPECT_EQ(memory_.Close(handle), 0);
  EXPECT_EQ(memory_.Close(handle), EBADF);
  EXPECT_EQ(memory_.Rename("/m/a.dat", "/m/B.dat"), 0);
  EXPECT_EQ(memory_.FindIgnoringCase("/M/b.DAT"), "/m/B.dat");
  EXPECT_EQ(memory_.Delete("/m/b.dat"), 0);
  EXPECT_FALSE(memory_.Exists("/m/B.dat"));
  EXPECT_EQ(memory_.Delete("/m/b.dat"), ENOENT);
}

TEST_F(MemoryServicesTest, FilesNeverReachTheDiskAndStayBelowTheLockMap) {
  const TOsHandle handle = Create("/nonexistent-dir/x.DAT");
  EXPECT_FALSE(posix_.Exists("/nonexistent-dir/x.DAT"));
  // Starts at 1 so that the check below proves the refused write reset it to 0.
  size_t done = 1;
  EXPECT_EQ(memory_.Write(handle, TMemoryServices::kMaxFileSize, "x", 1, &done), EFBIG);
  EXPECT_EQ(done, 0u);
  int64_t size = -1;
  EXPECT_EQ(memory_.Size(handle, &size), 0);
  EXPECT_EQ(size, 0);
  memory_.Close(handle);
}

}  // namespace
}  // namespace kestrel::engine
