/*
 * Checks the label texts and the text-reading half of the Linux system data on fixed input, so no
 * result depends on the machine that runs the tests. The SystemRows cases each start from default
 * facts, apply one change and compare one row, which ties a fact to the label it feeds. The Linux
 * cases pass literal /proc lines, kernel releases and machine names to the parsers, including
 * missing and malformed ones, to pin down the fallback values that TLinuxSystemData::Read relies
 * on.
 */
#include "about/system_rows.h"

#include <gtest/gtest.h>

#include <functional>

#include "about/system_data.h"

namespace kestrel::about {
namespace {

// The 64-bit type carries into the products below: 16 * 1024 * kMegabyte is 17,179,869,184, more
// than a 32-bit int holds.
constexpr std::uint64_t kMegabyte = 1024 * 1024;

TEST(PhysicalMemoryText, KilobytesWithThousandsSeparators) {
  // The cases sit on both sides of each decision: 999 KB has no comma and 1,000 KB has one, and a
  // remainder of 511 bytes rounds down while 512 rounds up.
  const struct {
    std::uint64_t bytes;
    const char* shown;
  } kCases[] = {
      {128 * kMegabyte, "131,072 KB"},
      {16 * 1024 * kMegabyte, "16,777,216 KB"},
      {1000 * 1024, "1,000 KB"},
      {999 * 1024, "999 KB"},
      {1024, "1 KB"},
      {1536, "2 KB"},  // rounded, not cut
      {1535, "1 KB"},
      {0, "0 KB"},
  };
  for (const auto& c : kCases) EXPECT_EQ(PhysicalMemoryText(c.bytes).toStdString(), c.shown) << c.bytes;
}

TEST(MemoryLoadText, PercentAfterABlank) {
  EXPECT_EQ(MemoryLoadText(37).toStdString(), "37 %");
  EXPECT_EQ(MemoryLoadText(5).toStdString(), "5 %");
  // 0 and 100 are the ends of the range that MemoryLoadPercent returns.
  EXPECT_EQ(MemoryLoadText(0).toStdString(), "0 %");
  EXPECT_EQ(MemoryLoadText(100).toStdString(), "100 %");
}

// Each case changes one fact of a machine that reports no codes and no names.
TEST(SystemRows, CodedRowsFromTheTablesThenThePlatformsNameThenZero) {
  // The member pointer row lets one loop read a different label for each case, so a new case needs
  // only a line in this table.
  const struct {
    const char* what;
    std::function<void(TSystemFacts&)> change;
    QString TSystemRows::*row;
    const char* shown;
  } kCases[] = {
      {"architecture 0", [](TSystemFacts& f) { f.architecture_code = 0; }, &TSystemRows::architecture,
       "Intel"},
      {"architecture 1", [](TSystemFacts& f) { f.architecture_code = 1; }, &TSystemRows::architecture,
       "MIPS"},
      {"architecture 2", [](TSystemFacts& f) { f.architecture_code = 2; }, &TSystemRows::architecture,
       "Alpha"},
      {"architecture 3", [](TSystemFacts& f) { f.architecture_code = 3; }, &TSystemRows::architecture,
       "Power PC"},
      {"architecture 9", [](TSystemFacts& f) { f.architecture_code = 9; }, &TSystemRows::architecture, "0"},
      {"architecture named", [](TSystemFacts& f) { f.architecture_name = "x86-64"; },
       &TSystemRows::architecture, "x86-64"},
      {"listed code before name",
       [](TSystemFacts& f) {
         // With both a listed code and a name set, the table has to win, so "i686" must not
         // appear.
         f.architecture_code = 0;
         f.architecture_name = "i686";
       },
       &TSystemRows::architecture, "Intel"},
      {"type 386", [](TSystemFacts& f) { f.processor_type = 386; }, &TSystemRows::type, "Intel 386"},
      {"type 486", [](TSystemFacts& f) { f.processor_type = 486; }, &TSystemRows::type, "Intel 486"},
      {"type 586", [](TSystemFacts& f) { f.processor_type = 586; }, &TSystemRows::type, "Intel Pentium"},
      {"type 4000", [](TSystemFacts& f) { f.processor_type = 4000; }, &TSystemRows::type, "MIPS R4000"},
      {"type 21064", [](TSystemFacts& f) { f.processor_type = 21064; }, &TSystemRows::type, "Alpha 21064"},
      {"type 8664", [](TSystemFacts& f) { f.processor_type = 8664; }, &TSystemRows::type, "0"},
      {"type 8664 named",
       [](TSystemFacts& f) {
         // The code is not in the processor table, so the name is shown; the case before it has
         // the same code without a name and ends at "0".
         f.processor_type = 8664;
         f.processor_name = "AMD EPYC";
       },
       &TSystemRows::type, "AMD EPYC"},
      {"platform 0", [](TSystemFacts& f) { f.platform_code = 0; }, &TSystemRows::platform,
       "Win32s on Windows 3.1"},
      {"platform 1", [](TSystemFacts& f) { f.platform_code = 1; }, &TSystemRows::platform, "Windows95"},
      {"platform 2", [](TSystemFacts& f) { f.platform_code = 2; }, &TSystemRows::platform, "Windows NT"},
      {"platform 3", [](TSystemFacts& f) { f.platform_code = 3; }, &TSystemRows::platform, "0"},
      {"platform named", [](TSystemFacts& f) { f.platform_name = "Linux"; }, &TSystemRows::platform, "Linux"},
      {"major", [](TSystemFacts& f) { f.major_version = 6; }, &TSystemRows::major, "6"},
      {"minor", [](TSystemFacts& f) { f.minor_version = 12; }, &TSystemRows::minor, "12"},
      {"count", [](TSystemFacts& f) { f.processor_count = 16; }, &TSystemRows::count, "16"},
      {"memory", [](TSystemFacts& f) { f.total_memory_bytes = 128 * kMegabyte; }, &TSystemRows::memory,
       "131,072 KB"},
      {"load", [](TSystemFacts& f) { f.memory_load_percent = 5; }, &TSystemRows::memory_load, "5 %"},
  };
  for (const auto& c : kCases) {
    // Fresh facts for each case keep one change from leaking into the next: codes are kNoCode,
    // names empty and numbers 0.
    TSystemFacts facts;
    c.change(facts);
    // The parentheses round the member access are needed, since the call to toStdString would
    // otherwise bind before the .* operator.
    EXPECT_EQ((SystemRows(facts).*c.row).toStdString(), c.shown) << c.what;
  }
}

TEST(LinuxSystemText, MemAvailable) {
  // The wanted line comes last, so the other memory lines have to be skipped by key. The padding
  // is trimmed before matching, and 1024 kB become 1,048,576 bytes.
  EXPECT_EQ(MemAvailableBytes("MemTotal:  2048 kB\nMemFree: 100 kB\nMemAvailable:    1024 kB\n"),
            1024 * 1024);
  // -1 keeps a missing figure apart from 0 bytes available; on -1, Read uses free plus buffer
  // memory instead.
  EXPECT_EQ(MemAvailableBytes("MemTotal:  2048 kB\nMemFree: 100 kB\n"), -1);
  // A line that is there but holds no number counts as missing.
  EXPECT_EQ(MemAvailableBytes("MemAvailable: lots\n"), -1);
  EXPECT_EQ(MemAvailableBytes(""), -1);
}

TEST(LinuxSystemText, CpuModelName) {
  // The first line has the key "processor" with an index as its value. Keys are compared with
  // regard to case, so it is not mistaken for "Processor".
  EXPECT_EQ(
      CpuModelName("processor\t: 0\nvendor_id\t: AuthenticAMD\nmodel name\t: AMD EPYC 7B13\n").toStdString(),
      "AMD EPYC 7B13");
  // Arm kernels name the processor differently.
  EXPECT_EQ(CpuModelName("Processor\t: ARMv7 Processor rev 4 (v7l)\n").toStdString(),
            "ARMv7 Processor rev 4 (v7l)");
  // The key "cpu" is tried last, after the three others have found nothing.
  EXPECT_EQ(CpuModelName("cpu\t\t: POWER9 (raw)\n").toStdString(), "POWER9 (raw)");
  // Neither key is one that is looked for, so the result is empty, and Read then keeps the machine
  // name from uname.
  EXPECT_EQ(CpuModelName("processor\t: 0\nBogoMIPS\t: 50.00\n").toStdString(), "");
}

TEST(LinuxSystemText, KernelVersion) {
  // Only the first two parts are read, so "6.18.44-fc-v5701" gives 6 and 18. "3" has no second
  // part and gets minor 0, and text without leading digits gives 0 for both.
  const struct {
    const char* release;
    int major;
    int minor;
  } kCases[] = {
      {"6.1.0-18-amd64", 6, 1},
      {"5.15.0", 5, 15},
      {"6.18.44-fc-v5701", 6, 18},
      {"4.19-rc1", 4, 19},
      {"3", 3, 0},
      {"weird", 0, 0},
      {"", 0, 0},
  };
  for (const auto& c : kCases) {
    const TKernelVersion version = KernelVersion(c.release);
    EXPECT_EQ(version.major, c.major) << c.release;
    EXPECT_EQ(version.minor, c.minor) << c.release;
  }
}

TEST(LinuxSystemText, MachineNames) {
  // Both names fit the i386 to i686 pattern. The next case, "mips64", gets its code because "mips"
  // is matched as a prefix.
  EXPECT_EQ(ArchitectureCode("i686"), 0);
  EXPECT_EQ(ArchitectureCode("i386"), 0);
  EXPECT_EQ(ArchitectureCode("mips64"), 1);
  EXPECT_EQ(ArchitectureCode("alpha"), 2);
  EXPECT_EQ(ArchitectureCode("ppc"), 3);
  // 64-bit x86 and Arm machines have no code in the table, so their architecture row depends on
  // the names checked below.
  EXPECT_EQ(ArchitectureCode("x86_64"), kNoCode);
  EXPECT_EQ(ArchitectureCode("aarch64"), kNoCode);
  EXPECT_EQ(ArchitectureName("x86_64").toStdString(), "x86-64");
  EXPECT_EQ(ArchitectureName("aarch64").toStdString(), "ARM64");
  // A machine name without a special form comes back unchanged.
  EXPECT_EQ(ArchitectureName("riscv64").toStdString(), "riscv64");
}

TEST(LinuxSystemText, MemoryLoadPercent) {
  // 1000 - 630 leaves 370 in use, which is 37 percent.
  EXPECT_EQ(MemoryLoadPercent(1000, 630), 37);
  EXPECT_EQ(MemoryLoadPercent(1000, 1000), 0);
  EXPECT_EQ(MemoryLoadPercent(1000, 0), 100);
  EXPECT_EQ(MemoryLoadPercent(1000, 5000), 0);  // available above total is read as all free
  // A total of 0 is answered before the division, so it gives 0 percent.
  EXPECT_EQ(MemoryLoadPercent(0, 0), 0);
  // Half of 2^62 is in use. Multiplying 2^61 by 100 would overflow 64 bits, so the result of 50
  // relies on the calculation being done in double.
  EXPECT_EQ(MemoryLoadPercent(std::uint64_t{1} << 62, std::uint64_t{1} << 61), 50);
}

}  // namespace
}  // namespace kestrel::about
