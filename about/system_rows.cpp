/*
 * Turns the system facts into the eight label texts. SystemRows formats the numbers directly,
 * while platform, architecture and processor type first go through a table of codes and then
 * through CodedText, which settles on the listed text, the reported name or "0". Nothing is kept
 * between calls, so equal facts give equal rows.
 */
#include "about/system_rows.h"

#include <algorithm>
#include <array>
#include <utility>

namespace kestrel::about {
namespace {

// An unlisted code gives nullopt, and this is what lets CodedText move on to the name.
std::optional<QString> Lookup(const auto& table, int code) {
  const auto found =
      std::find_if(table.begin(), table.end(), [code](const auto& row) { return row.first == code; });
  if (found == table.end()) return std::nullopt;
  return QString::fromLatin1(found->second);
}

// The table's text for the code, else the platform's own name, else "0".
QString CodedText(const std::optional<QString>& listed, const QString& own_name) {
  if (listed) return *listed;
  return own_name.isEmpty() ? QString::fromLatin1(kUnknownValue) : own_name;
}

}  // namespace

QString PhysicalMemoryText(std::uint64_t bytes) {
  // Rounding uses the remainder, because adding 512 to bytes first could wrap near the 64-bit
  // maximum. 1536 bytes leave 512 and give 2; 1535 leave 511 and give 1.
  const std::uint64_t kilobytes = bytes / 1024 + (bytes % 1024 >= 512 ? 1 : 0);
  QString digits = QString::number(kilobytes);
  // Working from the right keeps the positions still to come unshifted. For "16777216" at is 5 and
  // then 2, giving "16777,216" and then "16,777,216"; "999" starts at 0 and gets no comma.
  for (qsizetype at = digits.size() - 3; at > 0; at -= 3) digits.insert(at, u',');
  return digits + QStringLiteral(" KB");
}

QString MemoryLoadText(int percent) { return QString::number(percent) + QStringLiteral(" %"); }

std::optional<QString> ArchitectureText(int code) {
  static constexpr std::array<std::pair<int, const char*>, 4> kTable{
      {{0, "Intel"}, {1, "MIPS"}, {2, "Alpha"}, {3, "Power PC"}}};
  return Lookup(kTable, code);
}

std::optional<QString> ProcessorTypeText(int code) {
  static constexpr std::array<std::pair<int, const char*>, 5> kTable{{{386, "Intel 386"},
                                                                      {486, "Intel 486"},
                                                                      {586, "Intel Pentium"},
                                                                      {4000, "MIPS R4000"},
                                                                      {21064, "Alpha 21064"}}};
  return Lookup(kTable, code);
}

std::optional<QString> PlatformText(int code) {
  static constexpr std::array<std::pair<int, const char*>, 3> kTable{
      {{0, "Win32s on Windows 3.1"}, {1, "Windows95"}, {2, "Windows NT"}}};
  return Lookup(kTable, code);
}

TSystemRows SystemRows(const TSystemFacts& facts) {
  TSystemRows rows;
  rows.platform = CodedText(PlatformText(facts.platform_code), facts.platform_name);
  rows.major = QString::number(facts.major_version);
  rows.minor = QString::number(facts.minor_version);
  rows.memory = PhysicalMemoryText(facts.total_memory_bytes);
  rows.memory_load = MemoryLoadText(facts.memory_load_percent);
  // A listed code hides the name: code 0 with the name "i686" shows "Intel", while kNoCode with
  // "x86-64" shows "x86-64".
  rows.architecture = CodedText(ArchitectureText(facts.architecture_code), facts.architecture_name);
  rows.type = CodedText(ProcessorTypeText(facts.processor_type), facts.processor_name);
  rows.count = QString::number(facts.processor_count);
  return rows;
}

}  // namespace kestrel::about
