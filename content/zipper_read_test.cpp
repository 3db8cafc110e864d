// Unpacking: selection by name, damaged and cut containers, the directory
// rebuilt from local headers, several members, events.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <typeinfo>
#include <utility>
#include <vector>

#include "content/testing/rtf_sample.h"
#include "content/zip_errors.h"
#include "content/zipper.h"
#include "content/zipper_test_support.h"

namespace kestrel::content {
namespace {

using testing::LayoutOf;
using testing::Pack;
using testing::RandomBytes;
using testing::RtfSample;
using testing::Set16;
using testing::Set32;
using testing::TBytes;
using testing::TDestination;
using testing::TPlainStream;
using testing::U16;
using testing::U32;
using testing::Unpack;

// Packs sample bytes into small containers, damages or rearranges them at known offsets, and
// checks what UnpackMember counts, writes, reports and throws. Plain round trips go through Pack
// and Unpack, while tests that look at events, open state or the directory drive a TZipper
// themselves. The fixed offsets follow the ZIP records for the 8-byte name Test.ddd: member data
// starts at 38 (30 + 8), a central entry takes 54 bytes (46 + 8) and the end record is the last 22
// bytes. Offsets counted from the back hold only while the archive has no comment.
TEST(ZipperUnpackTest, RoundTripsAcrossPieceBoundaries) {
  // Data moves in pieces of at most 16000 bytes, so 16000 fills one piece exactly and 16001 leaves
  // a second piece of one byte. The noise is there because Deflate can hardly shrink it.
  const std::vector<std::tuple<const char*, TBytes>> cases = {
      {"empty", {}},
      {"one byte", {'x'}},
      {"one piece", RtfSample(16000)},
      {"one piece and a byte", RtfSample(16001)},
      {"100 KB of text", RtfSample(100000, 9)},
      {"300 KB of noise", RandomBytes(300000)},
  };
  for (const auto& [what, data] : cases) {
    // Level 0 takes the stored path, the others go through Deflate at its fastest, default and
    // strongest settings.
    for (const int level : {0, 1, 6, 9}) {
      const TBytes zip = Pack(data, level);
      // A memory stream and a plain stream may be filled in different ways, so both must give back
      // the same bytes.
      for (const auto kind : {testing::TDestination::Memory, testing::TDestination::Plain}) {
        SCOPED_TRACE(std::string(what) + ", level " + std::to_string(level) +
                     (kind == testing::TDestination::Plain ? ", plain stream" : ", memory stream"));
        const testing::TUnpacked back = Unpack(zip, "Test.ddd", kind);
        EXPECT_EQ(back.count, 1);
        EXPECT_EQ(back.bytes, data);
      }
    }
  }
}

TEST(ZipperUnpackTest, SelectsByFullNameRegardlessOfCase) {
  const TBytes text = RtfSample(3000);
  // Letter case and the direction of the slash do not matter, but the folder is part of the name:
  // Dir\Test.ddd is not found as Test.ddd. A mere beginning such as Test.dd does not match either.
  const std::vector<std::tuple<const char*, const char*, int>> cases = {
      {"TEST.DDD", "Test.ddd", 1},      {"Test.ddd", "tEST.dDD", 1}, {"Dir\\Test.ddd", "dir/TEST.ddd", 1},
      {"Dir\\Test.ddd", "Test.ddd", 0}, {"Test.ddd", "Test.dd", 0},  {"Test.ddd", "Other.ddd", 0},
  };
  for (const auto& [stored, asked, count] : cases) {
    SCOPED_TRACE(std::string(stored) + " asked as " + asked);
    const testing::TUnpacked back = Unpack(Pack(text, 6, stored), asked);
    // A name that matches nothing is no error; the call returns 0.
    EXPECT_EQ(back.count, count);
    EXPECT_EQ(back.bytes, count == 1 ? text : TBytes{}) << "a missing member leaves the destination empty";
  }
}

TEST(ZipperUnpackTest, EventsReportProgressAndEachMemberThatMatched) {
  const TBytes text = RtfSample(40000);
  for (const bool plain : {false, true}) {
    SCOPED_TRACE(plain ? "plain stream" : "memory stream");
    TZipper zipper;
    zipper.UseArchiveStream(std::make_unique<base::TMemoryStream>(Pack(text)));
    std::vector<int> percents;
    std::vector<std::pair<int, std::string>> ends;
    zipper.OnFilePercentDone = [&](int percent) { percents.push_back(percent); };
    zipper.OnEndUnZip = [&](int index, const std::string& name) { ends.emplace_back(index, name); };
    base::TMemoryStream memory;
    testing::TPlainStream other;
    // The cast gives both arms of the conditional the common type TStream&; the two stream classes
    // do not convert to each other.
    EXPECT_EQ(zipper.UnpackMember(plain ? static_cast<base::TStream&>(other) : memory, "Test.ddd"), 1);
    // Pieces of at most 16000 bytes: each step is at most 40 of 40000's percent.
    ASSERT_FALSE(percents.empty());
    EXPECT_EQ(percents.back(), 100);
    // The percentages must rise strictly, counting from 0, so neither a first report of 0 nor a
    // repeated value passes.
    for (size_t i = 0; i < percents.size(); ++i) {
      const int before = i == 0 ? 0 : percents[i - 1];
      EXPECT_GT(percents[i], before);
      EXPECT_LE(percents[i] - before, 40);
    }
    // Into a memory stream the steps are exact: 16000, 32000 and 40000 of 40000 bytes give 40, 80
    // and 100. For a plain stream just the bounds above are checked.
    if (!plain) {
      EXPECT_EQ(percents, (std::vector<int>{40, 80, 100}));
    }
    // The member is entry 0 of the directory, and the name is empty because the data went to a
    // stream.
    EXPECT_EQ(ends, (std::vector<std::pair<int, std::string>>{{0, ""}}));
  }
}

// Stands for the three exception types a case may expect; the catch clauses below translate back
// to it.
enum class TFailure { Incomplete, BadZip, Fatal };

// A container that must raise an error, with the exact text expected. The container comes from a
// function, so it is built when its case runs.
struct TBrokenCase {
  const char* what;
  std::function<TBytes()> make;
  TFailure failure;
  const char* message;
};

// Cuts the member data to half its length and moves the directory up behind it. With 5000 stored
// bytes the data starts at 38 and the archive is cut to 2538, which becomes the new central
// offset. The entry still claims 5000 bytes, but just 2500 of data and 76 of records follow, so
// reading runs past the end of the archive.
TBytes CutInsideData(int level) {
  // Keep the directory but let it claim more data than the archive holds.
  TBytes zip = Pack(RtfSample(5000), level);
  const testing::TLayout at = LayoutOf(zip);
  const uint32_t compressed = U32(zip, 18);
  // The directory and end record must be copied before the resize below drops them.
  const TBytes tail(zip.begin() + at.central, zip.end());
  zip.resize(at.data + compressed / 2);
  const auto central = static_cast<uint32_t>(zip.size());
  zip.insert(zip.end(), tail.begin(), tail.end());
  // The central offset field stands 6 bytes before the end. Left at its old value it would point
  // past the moved directory.
  Set32(zip, zip.size() - 6, central);
  return zip;
}

TEST(ZipperUnpackTest, BrokenContainersRaiseTheirErrorAndLeaveTheDocumentedState) {
  const std::vector<TBrokenCase> cases = {
      {"last byte cut off",
       [] {
         // From its signature on, the end record now has 21 bytes instead of 22, so it is not
         // accepted as one.
         TBytes zip = Pack(RtfSample(3000));
         zip.pop_back();
         return zip;
       },
       TFailure::Incomplete, "Incomplete Zip File"},
      {"empty", [] { return TBytes{}; }, TFailure::Incomplete, "Incomplete Zip File"},
      {"21 bytes",
       [] {
         // The last 21 bytes lack the first byte of the end record's signature.
         const TBytes zip = Pack(RtfSample(3000));
         return TBytes(zip.end() - 21, zip.end());
       },
       TFailure::Incomplete, "Incomplete Zip File"},
      {"plain text", [] { return RtfSample(3000); }, TFailure::Incomplete, "Incomplete Zip File"},
      {"end record alone",
       [] {
         // The end record is found, but nothing precedes it: neither a central directory nor a
         // local header to rebuild one from. That makes the error a bad file, not an incomplete
         // one.
         TBytes zip = Pack(RtfSample(3000));
         return TBytes(zip.end() - 22, zip.end());
       },
       TFailure::BadZip, "Not a valid zip file!"},
      {"no local header, central offset wrong",
       [] {
         // Both ways to a directory have to be blocked. With the wrong offset alone, the directory
         // would be rebuilt from the local header, as a later test shows.
         TBytes zip = Pack(RtfSample(3000));
         zip[0] = 'Q';
         Set32(zip, zip.size() - 6, 7);
         return zip;
       },
       TFailure::BadZip, "Not a valid zip file!"},
      {"Deflate data cut short", [] { return CutInsideData(6); }, TFailure::Fatal,
       "Premature end of file reached"},
      {"stored data cut short", [] { return CutInsideData(0); }, TFailure::Fatal,
       "Premature end of file reached in stored data"},
  };
  for (const TBrokenCase& c : cases) {
    SCOPED_TRACE(c.what);
    const TBytes archive = c.make();
    // Runs each case four ways, since the error and the state left behind must not depend on the
    // kind of destination or on who holds the archive bytes.
    for (const auto& [plain, borrowed] :
         {std::pair{false, false}, {true, false}, {false, true}, {true, true}}) {
      SCOPED_TRACE(plain ? "plain stream" : "memory stream");
      SCOPED_TRACE(borrowed ? "archive read where it is" : "archive stream");
      TZipper zipper;
      if (borrowed) {
        // The zipper reads these bytes in place; archive is declared outside this loop and so
        // outlives it.
        zipper.UseArchiveBytes(archive);
      } else {
        zipper.UseArchiveStream(std::make_unique<base::TMemoryStream>(archive));
      }
      base::TMemoryStream memory;
      testing::TPlainStream other;
      std::string message;
      // Catching by hand lets the test check the type, the message and the state afterwards. An
      // exception of another type escapes and fails the test.
      try {
        zipper.UnpackMember(plain ? static_cast<base::TStream&>(other) : memory, "Test.ddd");
        ADD_FAILURE() << "no error";
      } catch (const EIncompleteZip& e) {
        EXPECT_EQ(c.failure, TFailure::Incomplete);
        message = e.what();
      } catch (const EBadZipFile& e) {
        EXPECT_EQ(c.failure, TFailure::BadZip);
        message = e.what();
      } catch (const EFatalUnzipError& e) {
        EXPECT_EQ(c.failure, TFailure::Fatal);
        message = e.what();
      }
      EXPECT_EQ(message, c.message);
      // Without a directory the archive is closed and Directory() is empty. A cut member shows up
      // only after the directory has been read, so there both remain.
      EXPECT_EQ(zipper.IsOpen(), c.failure == TFailure::Fatal) << "only a cut member leaves the archive open";
      EXPECT_EQ(zipper.Directory().empty(), c.failure != TFailure::Fatal);
    }
  }
}

// Damage that the CRC-32 or the decoder catches: nothing raised, nothing counted.
TEST(ZipperUnpackTest, DamagedMembersDoNotCountAndRaiseNothing) {
  const TBytes text = RtfSample(5000);
  const TBytes zip = Pack(text);
  const testing::TLayout at = LayoutOf(zip);
  // Stored data has no decoder that could object, so a changed byte in it can be noticed by the
  // CRC-32 alone.
  const TBytes stored = Pack(text, 0);
  const size_t central = LayoutOf(zip).central;
  struct TCase {
    std::string what;
    TBytes container;
    size_t kept;  // bytes left in the destination
  };
  std::vector<TCase> cases;
  // Not the first bit (clearing the final-block flag leaves complete, correct
  // output) nor the last bytes (their damage falls beyond the recorded size).
  for (const size_t offset : {size_t{1}, size_t{100}, size_t{U32(zip, 18) / 2}}) {
    TBytes changed = zip;
    changed[at.data + offset] ^= 0x01;
    // How much output a changed bit leaves depends on the data, so SIZE_MAX skips the exact check
    // and the upper bound at the end has to do.
    cases.push_back({"Deflate byte " + std::to_string(offset) + " changed", changed, SIZE_MAX});
  }
  TBytes stored_changed = stored;
  // Position 38 is the start of the data, so this changes byte 2000 of the text. The length stays
  // right and the whole text is written before the CRC-32 disagrees.
  stored_changed[38 + 2000] ^= 0x01;
  cases.push_back({"one stored byte changed", stored_changed, text.size()});
  TBytes crc_changed = zip;
  // Just the central entry is changed. The local header keeps the right CRC-32, so this also shows
  // that the central value is the one compared.
  Set32(crc_changed, central + 16, U32(zip, central + 16) + 1);
  cases.push_back({"CRC-32 changed", crc_changed, text.size()});
  TBytes smaller = zip;
  // The recorded size bounds the output: writing stops at 1000 bytes, whose CRC-32 is not that of
  // the full text.
  Set32(smaller, central + 24, 1000);
  cases.push_back({"uncompressed size too small", smaller, 1000});
  TBytes method = zip;
  Set16(method, central + 10, 12);
  cases.push_back({"unknown method", method, 0});
  TBytes encrypted = zip;
  // Bit 0 of the flags marks an encrypted member, which is passed over without writing anything.
  Set16(encrypted, central + 8, 1);
  cases.push_back({"encrypted", encrypted, 0});
  TBytes no_local = zip;
  // Offset 5 lies inside the local header, where no signature starts, so the member is skipped
  // before its data is reached.
  Set32(no_local, central + 42, 5);
  cases.push_back({"central entry points to no local header", no_local, 0});
  TBytes no_entries = zip;
  // This is the total entry count. Zero is taken at its word: the directory is empty and is not
  // rebuilt from the local headers, or the member would be counted.
  Set16(no_entries, zip.size() - 12, 0);
  cases.push_back({"end record counts no entries", no_entries, 0});

  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TZipper zipper;
    int reported = 0;
    zipper.OnEndUnZip = [&](int, const std::string&) { ++reported; };
    zipper.UseArchiveStream(std::make_unique<base::TMemoryStream>(c.container));
    base::TMemoryStream destination;
    EXPECT_EQ(zipper.UnpackMember(destination, "Test.ddd"), 0);
    EXPECT_EQ(reported, 0);
    EXPECT_TRUE(zipper.IsOpen());
    if (c.kept != SIZE_MAX) {
      EXPECT_EQ(destination.Size(), static_cast<int64_t>(c.kept));
    }
    // Holds for the damaged Deflate data too: however the decoder goes astray, it writes no more
    // than the recorded size.
    EXPECT_LE(destination.Size(), static_cast<int64_t>(text.size()));
  }
}

TEST(ZipperUnpackTest, CentralDirectoryNotWhereTheEndRecordSaysIsRebuiltFromLocalHeaders) {
  const TBytes text = RtfSample(5000);
  const TBytes good = Pack(text);
  // None of the three offsets leads to a central entry. The last one meets a signature, but that
  // of the end record.
  const std::vector<std::tuple<const char*, uint32_t>> offsets = {
      {"into the data", 100},
      {"beyond the end", 0xFFFFFF00u},
      {"onto the end record", static_cast<uint32_t>(good.size() - 22)}};
  for (const auto& [what, offset] : offsets) {
    SCOPED_TRACE(what);
    TBytes zip = good;
    Set32(zip, zip.size() - 6, offset);
    const testing::TUnpacked back = Unpack(zip);
    EXPECT_EQ(back.count, 1);
    EXPECT_EQ(back.bytes, text);
  }
  // The junk shifts everything by 777 bytes while the end record keeps the old offset, so the
  // central directory is missed and the local headers are used.
  TBytes junk_first(777, 'j');
  junk_first.insert(junk_first.end(), good.begin(), good.end());
  const testing::TUnpacked back = Unpack(junk_first);
  EXPECT_EQ(back.count, 1) << "the first local header is searched for byte by byte";
  EXPECT_EQ(back.bytes, text);
}

TEST(ZipperUnpackTest, EndRecordIsLookedForInTheLast65528Bytes) {
  const TBytes text = RtfSample(3000);
  // The record's own 22 bytes count too: 22 + 65506 is exactly 65528, while a comment of 65507
  // bytes pushes the signature one byte out of the searched range.
  const std::vector<std::tuple<size_t, int>> cases = {{0, 1}, {100, 1}, {65506, 1}, {65507, -1}};
  for (const auto& [comment, count] : cases) {
    SCOPED_TRACE(comment);
    TBytes zip = Pack(text);
    // The length field is written first, because its place is counted from the end and the resize
    // moves the end.
    Set16(zip, zip.size() - 2, static_cast<uint16_t>(comment));
    zip.resize(zip.size() + comment, 'c');
    if (count < 0) {
      EXPECT_THROW(Unpack(zip), EIncompleteZip);
    } else {
      EXPECT_EQ(Unpack(zip).count, count);
    }
  }
}

// Two members of the same name, their central entries in reverse order:
// both are appended in the order of their local headers.
TEST(ZipperUnpackTest, EveryMatchingMemberIsAppendedInLocalHeaderOrder) {
  const TBytes first = RtfSample(3000, 1);
  const TBytes second = RtfSample(4000, 2);
  const TBytes a = Pack(first);
  const TBytes b = Pack(second, 6, "TEST.DDD");
  const testing::TLayout la = LayoutOf(a);
  const testing::TLayout lb = LayoutOf(b);
  // Builds the archive as local part of a, local part of b, central entry of b, central entry of
  // a, and the end record of a.
  TBytes zip(a.begin(), a.begin() + la.central);
  const auto second_local = static_cast<uint32_t>(zip.size());
  zip.insert(zip.end(), b.begin(), b.begin() + lb.central);
  const auto central = static_cast<uint32_t>(zip.size());
  zip.insert(zip.end(), b.begin() + lb.central, b.begin() + lb.end);
  // The entry of b still says its local header is at 0, as in its own archive. The entry of a
  // needs no change because a still comes first.
  Set32(zip, central + 42, second_local);
  zip.insert(zip.end(), a.begin() + la.central, a.begin() + la.end);
  zip.insert(zip.end(), a.begin() + la.end, a.end());
  // Brings the end record up to date: both entry counts, the directory size (two entries of 46 + 8
  // bytes) and the directory offset.
  Set16(zip, zip.size() - 14, 2);
  Set16(zip, zip.size() - 12, 2);
  Set32(zip, zip.size() - 10, 2 * 54);
  Set32(zip, zip.size() - 6, central);

  TZipper zipper;
  std::vector<int> indexes;
  zipper.OnEndUnZip = [&](int index, const std::string&) { indexes.push_back(index); };
  zipper.UseArchiveStream(std::make_unique<base::TMemoryStream>(zip));
  base::TMemoryStream destination;
  EXPECT_EQ(zipper.UnpackMember(destination, "test.ddd"), 2);
  TBytes both = first;
  both.insert(both.end(), second.begin(), second.end());
  EXPECT_EQ(testing::Contents(destination), both);
  // The index is the place in the central directory. Member a is extracted first but listed
  // second, hence 1 before 0.
  EXPECT_EQ(indexes, (std::vector<int>{1, 0}));
  ASSERT_EQ(zipper.Directory().size(), 2u);
  EXPECT_EQ(zipper.Directory()[0].file_name, "TEST.DDD");
}

TEST(ZipperUnpackTest, UseArchiveStreamForgetsTheEarlierArchive) {
  const TBytes one = RtfSample(3000, 1);
  const TBytes two = RtfSample(3000, 2);
  TZipper zipper;
  zipper.UseArchiveStream(std::make_unique<base::TMemoryStream>(Pack(one)));
  base::TMemoryStream first;
  ASSERT_EQ(zipper.UnpackMember(first, "Test.ddd"), 1);
  // There is no CloseArchive in between: taking a new stream must also drop the directory kept
  // from the first one.
  zipper.UseArchiveStream(std::make_unique<base::TMemoryStream>(Pack(two)));
  base::TMemoryStream second;
  ASSERT_EQ(zipper.UnpackMember(second, "Test.ddd"), 1);
  EXPECT_EQ(testing::Contents(second), two);
  zipper.CloseArchive();
  // Unpacking with no archive open is a misuse by the caller, so it raises logic_error and not one
  // of the ZIP errors.
  EXPECT_THROW(zipper.UnpackMember(second, "Test.ddd"), std::logic_error);
}

// The archive can be read where it is: the same text, events and
// directory, and no packing into bytes that are not the zipper's.
TEST(ZipperUnpackTest, AnArchiveReadWhereItIsGivesTheSameAndIsNeverWritten) {
  const TBytes text = RtfSample(40000, 3);
  const TBytes archive = Pack(text);
  TZipper zipper;
  std::vector<int> ends;
  zipper.OnEndUnZip = [&](int index, const std::string&) { ends.push_back(index); };
  // The second round hands over the bytes while the first archive is still open, which must close
  // that one and start afresh.
  for (int round = 0; round < 2; ++round) {
    zipper.UseArchiveBytes(archive);
    EXPECT_TRUE(zipper.IsOpen());
    EXPECT_EQ(zipper.ArchiveStream(), nullptr);
    base::TMemoryStream memory;
    ASSERT_EQ(zipper.UnpackMember(memory, "test.DDD"), 1);
    EXPECT_EQ(testing::Contents(memory), text);
    ASSERT_EQ(zipper.Directory().size(), 1u);
    EXPECT_EQ(zipper.Directory()[0].file_name, "Test.ddd");
  }
  EXPECT_EQ(ends, (std::vector<int>{0, 0}));
  base::TMemoryStream source(text);
  // The zipper is open at this point, yet packing is refused because borrowed bytes come without a
  // stream to write to.
  EXPECT_THROW(zipper.PackMember(source, "Test.ddd"), std::logic_error);
  zipper.CloseArchive();
  EXPECT_FALSE(zipper.IsOpen());
  base::TMemoryStream after;
  EXPECT_THROW(zipper.UnpackMember(after, "Test.ddd"), std::logic_error);
}

// A member's recorded size bounds its output, but a hostile container can
// claim up to 4 GB: the member limit stops it however it is stored, read or
// claimed.
TEST(ZipperUnpackTest, AMemberGrowingBeyondTheMemberLimitRaisesWhateverItsHeadersClaim) {
  constexpr uint64_t kLimit = 100000;
  struct TCase {
    const char* label;
    TBytes data;
    int level;
    uint32_t claimed;  // 0 keeps the true size
    TDestination kind;
  };
  // One byte more than the limit, the smallest member that must be refused.
  const TBytes over(kLimit + 1, 'z');
  const std::vector<TCase> cases = {
      {"deflated, true size", over, 6, 0, TDestination::Memory},
      {"deflated, claims 4 GB", over, 6, UINT32_MAX, TDestination::Memory},
      {"deflated, claims 4 GB, plain destination", over, 6, UINT32_MAX, TDestination::Plain},
      {"stored, true size", over, 0, 0, TDestination::Memory},
      {"stored, true size, plain destination", over, 0, 0, TDestination::Plain},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.label);
    TBytes zip = Pack(c.data, c.level);
    if (c.claimed != 0) {
      // The claim goes into both headers, so neither contradicts the other. LayoutOf uses the
      // compressed size, so the false claim does not move the central entry.
      Set32(zip, 22, c.claimed);
      Set32(zip, LayoutOf(zip).central + 24, c.claimed);
    }
    TZipper zipper;
    // Set before the archive is handed over, so the limit has to survive the closing that
    // UseArchiveStream does first.
    zipper.SetMemberLimit(kLimit);
    zipper.UseArchiveStream(std::make_unique<base::TMemoryStream>(zip));
    base::TMemoryStream memory;
    TPlainStream plain;
    base::TStream& destination = c.kind == TDestination::Memory ? static_cast<base::TStream&>(memory)
                                                                : static_cast<base::TStream&>(plain);
    EXPECT_THROW(zipper.UnpackMember(destination, "Test.ddd"), EMemberTooLarge);
    // The limit also holds for what was written before the exception, not just for the final size.
    EXPECT_LE(destination.Size(), static_cast<int64_t>(kLimit));
  }
  TZipper zipper;
  zipper.SetMemberLimit(kLimit);
  // A member of exactly the limit still unpacks, so the limit itself is allowed.
  zipper.UseArchiveStream(std::make_unique<base::TMemoryStream>(Pack(TBytes(kLimit, 'z'))));
  base::TMemoryStream exact;
  EXPECT_EQ(zipper.UnpackMember(exact, "Test.ddd"), 1);
  EXPECT_EQ(exact.Size(), static_cast<int64_t>(kLimit));
}

}  // namespace
}  // namespace kestrel::content
