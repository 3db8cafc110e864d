/*
 * Checks the session's reader bytes and choice of seam, then the password list alone, on objects
 * each test builds itself, so the process-wide session is never started.
 */
#include "engine/access/file_session.h"

#include <gtest/gtest.h>

#include <set>

#include "engine/access/password_list.h"
#include "engine/os/lock_map.h"
#include "engine/os/memory_services.h"
#include "engine/testing/fake_clock_services.h"

namespace kestrel::engine {
namespace {

TEST(FileSessionTest, ReaderBytesStayInTheirRangeAndVary) {
  TFileSession session;
  std::set<uint32_t> seen;
  for (int i = 0; i < 2000; ++i) {
    const uint32_t r = session.RandomReaderByte();
    ASSERT_GE(r, kMinReaderByte);
    ASSERT_LE(r, kMaxReaderByte);
    seen.insert(r);
  }
  // 2000 draws from 65534 values should repeat about 30 times, leaving some 1970 distinct; 1900
  // allows for chance.
  EXPECT_GT(seen.size(), 1900u);
}

TEST(FileSessionTest, SeamsFollowInMemoryAndSetDisk) {
  TFileSession session;
  TOsServices& posix = session.Disk();
  EXPECT_EQ(&session.ServicesFor(true), &session.MemoryFiles());
  EXPECT_EQ(&session.ServicesFor(false), &posix);

  // The clock wraps the original seam, so the reference to it is taken before SetDisk.
  testing::TFakeClockServices clock(posix, 42);
  session.SetDisk(&clock);
  EXPECT_EQ(&session.ServicesFor(false), &clock);
  EXPECT_EQ(session.Disk().TickCount(), 42u);
  session.SetDisk(nullptr);
  EXPECT_EQ(&session.Disk(), &posix);
}

TEST(PasswordListTest, ExactTextsAddedOnceRemovedSinglyOrAll) {
  TPasswordList list;
  list.Add("Secret");
  list.Add("Secret");
  list.Add("other");
  EXPECT_TRUE(list.Contains("Secret"));
  EXPECT_FALSE(list.Contains("secret"));
  list.Remove("Secret");
  EXPECT_FALSE(list.Contains("Secret")) << "a password added twice is listed once";
  EXPECT_TRUE(list.Contains("other"));
  // Removing a text that is not listed must pass quietly.
  list.Remove("absent");
  list.RemoveAll();
  EXPECT_FALSE(list.Contains("other"));
}

}  // namespace
}  // namespace kestrel::engine
