// Containers against an independent ZIP implementation: Python's zipfile
// reads what TZipper writes, `unzip -t` accepts it, and TZipper reads what
// zipfile writes. The tools are found when the build is configured; a
// missing tool fails these tests.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "content/testing/rtf_sample.h"
#include "content/zipper.h"
#include "content/zipper_test_support.h"

namespace kestrel::content {
namespace {

namespace fs = std::filesystem;
using testing::Pack;
using testing::RandomBytes;
using testing::RtfSample;
using testing::TBytes;

// The build has to define both macros as strings, or this does not compile.
constexpr const char* kPython = KESTREL_PYTHON3;
constexpr const char* kUnzip = KESTREL_UNZIP;

// CMake's find_program leaves a value ending in NOTFOUND when the search fails, so the path is
// judged by its text alone. Whether the file can be run shows only in Run.
bool Found(const std::string& tool) { return !tool.empty() && tool.find("NOTFOUND") == std::string::npos; }

// Reads the single member, checks every CRC, prints name, method, sizes,
// flags and time stamp, and writes the member's bytes to argv[2].
constexpr const char* kReadScript = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    assert z.testzip() is None
    infos = z.infolist()
    i = infos[0]
    print(len(infos), i.filename, i.compress_type, i.file_size, i.compress_size, i.flag_bits,
          i.create_system, i.create_version, i.extract_version, i.external_attr, i.comment == b'',
          '%04d-%02d-%02d %02d:%02d:%02d' % i.date_time, end='')
    open(sys.argv[2], 'wb').write(z.read(i))
)";

// Writes argv[3] as member(s) of a new archive argv[1] with method argv[2];
// argv[4], when given, is written first as "Other.txt".
constexpr const char* kWriteScript = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    if len(sys.argv) > 4:
        z.writestr('Other.txt', open(sys.argv[4], 'rb').read(), compress_type=int(sys.argv[2]))
    info = zipfile.ZipInfo('TEST.DDD', date_time=(2021, 3, 4, 5, 6, 8))
    z.writestr(info, open(sys.argv[3], 'rb').read(), compress_type=int(sys.argv[2]))
)";

class ZipperInteropTest : public ::testing::Test {
 protected:
  // A fatal failure here skips the test body, but TearDown still runs; dir_ is then an empty path,
  // for which remove_all does nothing. The process id and the test name in the directory name keep
  // tests that run at the same time from overwriting each other's files.
  void SetUp() override {
    ASSERT_TRUE(Found(kPython)) << "python3 was not found when the build was configured";
    ASSERT_TRUE(Found(kUnzip)) << "unzip was not found when the build was configured";
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() / ("kestrel_zip_" + std::to_string(getpid()) + "_" + test->name());
    fs::create_directories(dir_);
    WriteFile("read.py", kReadScript);
    WriteFile("write.py", kWriteScript);
  }
  // The error_code overload keeps a failed cleanup from throwing and so from failing a test that
  // has passed.
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }
  // Binary mode keeps the bytes unchanged. The stream is a temporary, so it is flushed and closed
  // at the end of the statement, before a tool is started on the file.
  void WriteFile(const std::string& name, const std::string& text) const {
    std::ofstream(PathOf(name), std::ios::binary) << text;
  }
  void WriteFile(const std::string& name, const TBytes& bytes) const {
    std::ofstream(PathOf(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // A file that cannot be opened gives an empty array and no error, so callers check the exit
  // status of the script that writes it first.
  TBytes ReadFile(const std::string& name) const {
    std::ifstream in(PathOf(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Runs a shell command; returns its exit status and what it printed.
  static std::pair<int, std::string> Run(const std::string& command) {
    // Standard error is merged into the pipe, so a Python traceback ends up in the failure
    // message. The output is read to its end before pclose, because a child still writing could
    // otherwise be stopped by a closed pipe. pclose returns the raw wait status: zero means a
    // normal exit with code 0, while exit code 1 arrives as 256 on Linux.
    std::string output;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return {-1, ""};
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    return {pclose(pipe), output};
  }
  // Single quotes protect spaces and the like from the shell; the path itself must not contain a
  // single quote.
  std::string Quoted(const std::string& name) const { return "'" + PathOf(name) + "'"; }

  fs::path dir_;
};

TEST_F(ZipperInteropTest, PythonReadsAndUnzipTestsWhatWePack) {
  // The last column is the start of the line that read.py prints: member count, name, method, size
  // and compressed size. For Deflate members it stops before the compressed size, which depends on
  // the compressor; stored members must show the same size twice. The closing space keeps 50000
  // from also matching a longer number.
  const std::vector<std::tuple<const char*, TBytes, int, std::string>> cases = {
      {"text, level 6", RtfSample(50000), 6, "1 Test.ddd 8 50000 "},
      {"text, level 1", RtfSample(50000), 1, "1 Test.ddd 8 50000 "},
      {"text, level 9", RtfSample(50000), 9, "1 Test.ddd 8 50000 "},
      {"text, level 0", RtfSample(50000), 0, "1 Test.ddd 0 50000 50000 "},
      {"noise, stored fallback", RandomBytes(3000), 6, "1 Test.ddd 0 3000 3000 "},
      {"noise, several blocks", RandomBytes(100000), 6, "1 Test.ddd 8 100000 "},
      {"empty", {}, 6, "1 Test.ddd 0 0 0 "},
  };
  for (const auto& [what, data, level, summary_start] : cases) {
    SCOPED_TRACE(what);
    const TBytes zip = Pack(data, level);
    WriteFile("packed.zip", zip);
    const auto [status, summary] = Run(std::string(kPython) + " " + Quoted("read.py") + " " +
                                       Quoted("packed.zip") + " " + Quoted("member.out"));
    ASSERT_EQ(status, 0) << summary;
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    EXPECT_EQ(summary.rfind(summary_start, 0), 0u) << summary;
    // host MS-DOS, version made by 2.0, needed 2.0, archive attribute, no comment, time stamp
    EXPECT_NE(summary.find(" 0 20 20 32 True 2024-05-17 13:45:32"), std::string::npos) << summary;
    // The script opens member.out for writing with truncation, so nothing from an earlier case can
    // remain in it.
    EXPECT_EQ(ReadFile("member.out"), data);
    const auto [unzip_status, unzip_output] = Run(std::string(kUnzip) + " -t " + Quoted("packed.zip"));
    EXPECT_EQ(unzip_status, 0) << unzip_output;
    EXPECT_NE(unzip_output.find("No errors detected"), std::string::npos) << unzip_output;
  }
}

TEST_F(ZipperInteropTest, WeUnpackWhatPythonWrites) {
  // The third column is the ZIP method number, 8 for Deflate and 0 for stored. The script names
  // the member TEST.DDD while the test asks for Test.ddd, so each case also relies on the
  // comparison ignoring case.
  const std::vector<std::tuple<const char*, TBytes, int, bool>> cases = {
      {"deflated text", RtfSample(60000), 8, false},
      {"stored text", RtfSample(60000), 0, false},
      {"deflated noise", RandomBytes(20000), 8, false},
      {"deflated, second of two members", RtfSample(20000), 8, true},
      {"stored, second of two members", RtfSample(20000), 0, true},
      {"deflated empty", {}, 8, false},
  };
  for (const auto& [what, data, method, two_members] : cases) {
    SCOPED_TRACE(what);
    WriteFile("member.in", data);
    // The other member has different text, so unpacking the wrong one or both would show in the
    // bytes.
    WriteFile("other.in", RtfSample(7000, 4));
    // Mode 'w' in the script replaces written.zip on each pass, so no member of an earlier case
    // survives.
    const auto [status, output] = Run(std::string(kPython) + " " + Quoted("write.py") + " " +
                                      Quoted("written.zip") + " " + std::to_string(method) + " " +
                                      Quoted("member.in") + (two_members ? " " + Quoted("other.in") : ""));
    ASSERT_EQ(status, 0) << output;

    TZipper zipper;
    std::vector<int> indexes;
    zipper.OnEndUnZip = [&](int index, const std::string&) { indexes.push_back(index); };
    zipper.UseArchiveStream(std::make_unique<base::TMemoryStream>(ReadFile("written.zip")));
    base::TMemoryStream destination;
    EXPECT_EQ(zipper.UnpackMember(destination, "Test.ddd"), 1);
    EXPECT_EQ(testing::Contents(destination), data);
    // The event carries the zero-based place in the directory: with Other.txt written first, the
    // wanted member has index 1, otherwise 0.
    EXPECT_EQ(indexes, std::vector<int>{two_members ? 1 : 0});
  }
}

}  // namespace
}  // namespace kestrel::content
