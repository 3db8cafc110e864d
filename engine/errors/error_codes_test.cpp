/*
 * Pins the exact wording and numbers that the engine's errors carry, so a changed text or mapping
 * shows up here. Some tests raise through a TFileSession and inspect both the thrown EEngineError
 * and the session's LastError; others run tables of cases straight through ErrorText or
 * EngineCodeForOsError. The raising tests build sessions of their own, while the last test works
 * on the shared session behind Start, Instance and End, and leaves it ended.
 */
#include "engine/errors/error_codes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "engine/access/file_session.h"
#include "engine/errors/engine_error.h"
#include "engine/testing/error_code.h"

namespace kestrel::engine {
namespace {

using testing::CodeOf;
using testing::MessageOf;

// Raise has to throw, so a plain return is reported by FAIL. The error's item holds the text
// without the prefix, and the session still knows the code and file after the exception was
// caught.
TEST(EngineErrorTest, MessageIsPrefixCodeBlankAndText) {
  TFileSession session;
  TErrorContext context;
  context.file = "/x/y.DAT";
  try {
    session.Raise(kErrPath, context);
    FAIL() << "Raise returned";
  } catch (const EEngineError& error) {
    EXPECT_STREQ(error.what(), "Engine Error # 11010 Invalid path or file name for data file /x/y.DAT");
    ASSERT_EQ(error.Items().size(), 1u);
    EXPECT_EQ(error.Items()[0].code, 11010);
    EXPECT_EQ(error.Items()[0].text, "Invalid path or file name for data file /x/y.DAT");
  }
  EXPECT_EQ(session.LastError().code, kErrPath);
  EXPECT_EQ(session.LastError().file, "/x/y.DAT");
}

TEST(EngineErrorTest, TextIsCutTo127CharactersAfterTheContextIsFilledIn) {
  TFileSession session;
  TErrorContext context;
  // The name is 207 characters long (1 + 200 + 6), which pushes the text past the limit. The cut
  // counts the text alone: prefix, code and blank add 21 characters, so the whole message has 148.
  context.file = "/" + std::string(200, 'd') + "/t.DAT";
  const std::string text = ErrorText(kErrAccessDenied, context);
  ASSERT_GT(text.size(), 127u);
  const std::string message = MessageOf([&] { session.Raise(kErrAccessDenied, context); });
  EXPECT_EQ(message, "Engine Error # 11013 " + text.substr(0, 127));

  // Exactly 127 characters is the boundary and has to come through whole.
  const std::string exact = std::string(127, 'q');
  EXPECT_EQ(EEngineError(1, exact).Items()[0].text, exact);
}

TEST(EngineErrorTest, TextsBuiltFromTheContext) {
  TErrorContext context;
  context.file = "f.DAT";
  context.field = "Topic";
  context.index = "ParentTopic";
  context.sql = "select";
  // On Linux 28 is ENOSPC, which is why the kErrUnknownOs case below expects the disk-full text.
  context.os_error = 28;
  const struct {
    int code;
    const char* text;
  } cases[] = {
      {kErrKeyNotFound, "Key not found in index ParentTopic of data file f.DAT"},
      {kErrBelowMinimum,
       "The value for the field Topic in data file f.DAT is below the minimum allowable value"},
      {kErrPassword, "Password provided for data file f.DATis invalid"},
      {kErrIndexField, "Invalid field number Topic specified in index ParentTopic for data file f.DAT"},
      {kErrPrimaryExists, "A primary index is already defined for data file f.DAT and cannot be added again"},
      {kErrNotInitialized, "Table engine not initialized"},
      {kErrNoMemory, "There is insufficient operating system memory available for the current operation"},
      {kErrUnknownOs, "The disk is full: data file f.DAT could not be written"},
      {kErrSql, "SQL - select"},
      {12345, "Unknown error occurred with data file f.DAT"},
      {0, "Unknown error occurred with data file f.DAT"},
  };
  // Codes without a text of their own, here 12345 and 0, fall back to a sentence that still names
  // the file.
  for (const auto& c : cases) EXPECT_EQ(ErrorText(c.code, context), c.text) << c.code;
}

// The operating system's number says more than the engine code for a full
// disk and for a file another program holds.
TEST(EngineErrorTest, AFullDiskAndASharingRefusalAreNamed) {
  const struct {
    int code;
    int os_error;
    const char* text;
  } cases[] = {
      {kErrUnknownOs, ENOSPC, "The disk is full: data file f.DAT could not be written"},
      {kErrUnknownOs, EDQUOT, "The disk quota is used up: data file f.DAT could not be written"},
      {kErrUnknownOs, EIO, "An unknown operating system error #5 occurred with data file f.DAT"},
      {kErrAccessDenied, EBUSY, "Data file f.DAT is in use by another program"},
      {kErrAccessDenied, EACCES, "Access denied to data file f.DAT"},
  };
  // EBUSY and EACCES come with the same engine code, as do ENOSPC, EDQUOT and EIO, so os_error
  // alone decides between their texts.
  for (const auto& c : cases) {
    TErrorContext context;
    context.file = "f.DAT";
    context.os_error = c.os_error;
    EXPECT_EQ(ErrorText(c.code, context), c.text) << c.os_error;
  }
}

// The mapping is many to one: errors as different as ENOSPC and EEXIST end in kErrUnknownOs, so
// the errno has to travel in the context if the text is to name it.
TEST(EngineErrorTest, OsErrorsMapToEngineCodes) {
  const struct {
    int os_error;
    int code;
  } cases[] = {
      {ENOENT, kErrPath},         {ENOTDIR, kErrPath},        {EMFILE, kErrTooManyFiles},
      {ENFILE, kErrTooManyFiles}, {EACCES, kErrAccessDenied}, {EBUSY, kErrAccessDenied}, {EPERM, kErrAccessDenied},
      {EROFS, kErrAccessDenied},  {EBADF, kErrFileHandle},    {ENOMEM, kErrNoMemory},
      {ENODEV, kErrDevice},       {ENXIO, kErrDevice},        {EXDEV, kErrMoved},
      {ENOSPC, kErrUnknownOs},    {EIO, kErrUnknownOs},       {EEXIST, kErrUnknownOs},
  };
  for (const auto& c : cases) EXPECT_EQ(EngineCodeForOsError(c.os_error), c.code) << c.os_error;
}

TEST(EngineErrorTest, SessionInstanceBeforeStartFails10758) {
  // Ending first makes the test independent of a session started earlier in the process.
  TFileSession::End();
  EXPECT_EQ(MessageOf([] { TFileSession::Instance(); }), "Engine Error # 10758 Table engine not initialized");
  TFileSession::Start();
  TFileSession& first = TFileSession::Instance();
  TFileSession::Start();
  EXPECT_EQ(&TFileSession::Instance(), &first) << "a second start keeps the session";
  // `first` refers to the session ended here, so its address is compared before this call.
  TFileSession::End();
  EXPECT_EQ(CodeOf([] { TFileSession::Instance(); }), kErrNotInitialized);
}

}  // namespace
}  // namespace kestrel::engine
