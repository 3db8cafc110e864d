/*
 * Checks TBlobBuffer in memory, with a file handler that is never opened and is there to raise the
 * errors. Covered are reads around the end of the value, growth and cutting, and the length limit.
 */
#include "engine/blob/blob_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/access/file_handler.h"
#include "engine/access/file_session.h"
#include "engine/errors/engine_error.h"
#include "engine/errors/error_codes.h"

namespace kestrel::engine {
namespace {

class BlobBufferTest : public ::testing::Test {
 protected:
  BlobBufferTest() : file_(session_), blob_(file_, 1, 1, 9, 0, TBlobMode::Write) {}

  void Fill(uint32_t length) {
    std::vector<uint8_t> bytes(length);
    // Neighbouring bytes differ, so a copy from the wrong offset is noticed.
    for (uint32_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    blob_.Write(0, length, bytes.data());
  }

  TFileSession session_;
  TFileHandler file_;
  TBlobBuffer blob_;
};

TEST_F(BlobBufferTest, ReadReportsPassingTheEnd) {
  Fill(1000);
  struct TCase {
    uint32_t offset, count, copied;
    int status;
  };
  const TCase cases[] = {
      {0, 1000, 1000, 0},          {990, 10, 10, 0}, {995, 10, 5, kErrEndOfBlob},
      {999, 10, 1, kErrEndOfBlob}, {1000, 0, 0, 0},  {1000, 1, 0, kErrEndOfBlob},
      {4000, 5, 0, kErrEndOfBlob},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "offset " << c.offset << " count " << c.count);
    // One byte more than asked for, filled with a marker that must survive just after the bytes
    // copied.
    std::vector<uint8_t> out(c.count + 1, 0xEE);
    const TBlobReadResult result = blob_.Read(c.offset, c.count, out.data());
    EXPECT_EQ(result.copied, c.copied);
    EXPECT_EQ(result.status, c.status);
    for (uint32_t i = 0; i < result.copied; ++i) ASSERT_EQ(out[i], blob_.Bytes()[c.offset + i]);
    EXPECT_EQ(out[result.copied], 0xEE) << "wrote past the bytes copied";
  }
}

TEST_F(BlobBufferTest, WriteGrowsWithZerosAndTruncateCuts) {
  const std::string tail = "tail";
  // The value is empty, so offsets 0 to 5 must be filled with zeros.
  blob_.Write(6, 4, reinterpret_cast<const uint8_t*>(tail.data()));
  EXPECT_TRUE(blob_.Modified());
  EXPECT_EQ(std::string(blob_.Bytes().begin(), blob_.Bytes().end()), std::string("\0\0\0\0\0\0tail", 10));
  blob_.Write(0, 2, reinterpret_cast<const uint8_t*>("ab"));
  // A write inside the value does not shorten it.
  EXPECT_EQ(blob_.Size(), 10u);
  blob_.Truncate(3);
  EXPECT_EQ(std::string(blob_.Bytes().begin(), blob_.Bytes().end()), std::string("ab\0", 3));
  blob_.Truncate(0);
  EXPECT_EQ(blob_.Size(), 0u);
}

TEST_F(BlobBufferTest, LengthBeyondTheFileLimitIsRefusedAndChangesNothing) {
  Fill(10);
  // Fill has set the flag; it is cleared so that a refused change that sets it again would show.
  blob_.SetModified(false);
  // The "+" turns each lambda into a plain function pointer, which gives the list a single element
  // type. The last case ends at 4294967297, which 32-bit arithmetic would wrap to 1 and let
  // through.
  for (auto change :
       {+[](TBlobBuffer& b) { b.Truncate(kMaxBlobLength + 1); },
        +[](TBlobBuffer& b) { b.Write(kMaxBlobLength, 1, reinterpret_cast<const uint8_t*>("x")); },
        +[](TBlobBuffer& b) { b.Write(UINT32_MAX, 2, reinterpret_cast<const uint8_t*>("xy")); }}) {
    try {
      change(blob_);
      ADD_FAILURE() << "no error";
    } catch (const EEngineError& error) {
      EXPECT_EQ(error.Code(), kErrBlobLength);
    }
    EXPECT_EQ(blob_.Size(), 10u);
    EXPECT_FALSE(blob_.Modified());
  }
}

}  // namespace
}  // namespace kestrel::engine
