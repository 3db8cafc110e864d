/*
 * Gathers the system facts from sysinfo, uname, sysconf and two /proc files. Read makes the calls
 * and hands their text and numbers to small functions that depend on their arguments alone, which
 * is why they can be tried on any input. Input that gives no result is reported by value, such as
 * -1, an empty string or kNoCode, and Read picks the fallback. Facts whose source fails keep their
 * defaults, except the processor count, which becomes 1.
 */
#include "about/system_data.h"

#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace kestrel::about {
namespace {

// /proc files report a size of 0, so they are read to their end.
QString ReadProcFile(const QString& path) {
  QFile file(path);
  // A file that cannot be opened looks like an empty one, so the parsers simply find no field in
  // it.
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  return QString::fromUtf8(file.readAll());
}

// The value after the colon of the first line whose key is `key`; keys differ
// in letter case ("processor" counts, "Processor" names the processor).
QString FieldValue(const QString& text, const QString& key) {
  for (const QString& line : text.split(u'\n')) {
    // Only the first colon splits the line, so a value may itself contain colons. The first line
    // with the key wins, which for /proc/cpuinfo means the first processor listed.
    const qsizetype colon = line.indexOf(u':');
    if (colon < 0) continue;
    if (line.left(colon).trimmed() == key) return line.mid(colon + 1).trimmed();
  }
  return {};
}

int LeadingNumber(const QString& text) {
  // Nine digits always fit an int, since 999,999,999 is below 2,147,483,647; a longer run is cut
  // to its first nine.
  static const QRegularExpression kDigits(QStringLiteral("^\\d{1,9}"));
  const QRegularExpressionMatch match = kDigits.match(text);
  return match.hasMatch() ? match.captured().toInt() : 0;
}

}  // namespace

std::int64_t MemAvailableBytes(const QString& meminfo) {
  const QString value = FieldValue(meminfo, QStringLiteral("MemAvailable"));
  // The number must be followed by kB and nothing else. Fifteen digits times 1024 stay near
  // 1.02e18, within a signed 64-bit integer; a longer number does not match and gives -1.
  static const QRegularExpression kKilobytes(QStringLiteral("^(\\d{1,15})\\s*kB$"));
  const QRegularExpressionMatch match = kKilobytes.match(value);
  if (!match.hasMatch()) return -1;
  return match.captured(1).toLongLong() * 1024;
}

QString CpuModelName(const QString& cpuinfo) {
  // The order is the order of preference, and an empty value moves on to the next key. Keys are
  // compared whole, so "cpu" does not pick up a line such as "cpu MHz".
  for (const char* key : {"model name", "Processor", "cpu model", "cpu"}) {
    const QString value = FieldValue(cpuinfo, QString::fromLatin1(key));
    if (!value.isEmpty()) return value;
  }
  return {};
}

TKernelVersion KernelVersion(const QString& release) {
  const QStringList parts = release.split(u'.');
  TKernelVersion version;
  version.major = parts.empty() ? 0 : LeadingNumber(parts[0]);
  // Only leading digits count: "4.19-rc1" splits into "4" and "19-rc1" and gives 4 and 19.
  version.minor = parts.size() < 2 ? 0 : LeadingNumber(parts[1]);
  return version;
}

int ArchitectureCode(const QString& machine) {
  static const QRegularExpression kIntel32(QStringLiteral("^i[3-6]86$"));
  if (kIntel32.match(machine).hasMatch()) return 0;
  if (machine.startsWith(QStringLiteral("mips"))) return 1;
  if (machine.startsWith(QStringLiteral("alpha"))) return 2;
  // These are compared whole, unlike the prefixes above, so "ppc64" gets no code and is left to
  // ArchitectureName.
  if (machine == QStringLiteral("ppc") || machine == QStringLiteral("powerpc")) return 3;
  return kNoCode;
}

QString ArchitectureName(const QString& machine) {
  if (machine == QStringLiteral("x86_64") || machine == QStringLiteral("amd64"))
    return QStringLiteral("x86-64");
  if (machine == QStringLiteral("aarch64") || machine == QStringLiteral("arm64"))
    return QStringLiteral("ARM64");
  if (machine.startsWith(QStringLiteral("ppc64"))) return QStringLiteral("Power PC 64");
  return machine;
}

int MemoryLoadPercent(std::uint64_t total_bytes, std::uint64_t available_bytes) {
  if (total_bytes == 0) return 0;
  // Capping available at the total keeps the unsigned subtraction from wrapping round to a huge
  // number.
  const std::uint64_t used = total_bytes - std::min(available_bytes, total_bytes);
  return static_cast<int>(std::lround(100.0 * static_cast<double>(used) / static_cast<double>(total_bytes)));
}

TSystemFacts TLinuxSystemData::Read() const {
  // The processor type and platform code are not set below; they stay kNoCode, so their rows show
  // the names instead.
  TSystemFacts facts;
  struct sysinfo memory {};
  if (sysinfo(&memory) == 0) {
    // sysinfo counts memory in blocks of mem_unit bytes. A unit of 0 is read as 1, or every
    // product would be 0.
    const std::uint64_t unit = memory.mem_unit == 0 ? 1 : memory.mem_unit;
    facts.total_memory_bytes = static_cast<std::uint64_t>(memory.totalram) * unit;
    std::int64_t available = MemAvailableBytes(ReadProcFile(QStringLiteral("/proc/meminfo")));
    // Kernels before 3.14 have no MemAvailable; free plus buffers comes close.
    if (available < 0) available = static_cast<std::int64_t>((memory.freeram + memory.bufferram) * unit);
    facts.memory_load_percent =
        MemoryLoadPercent(facts.total_memory_bytes, static_cast<std::uint64_t>(available));
  }
  struct utsname names {};
  if (uname(&names) == 0) {
    const QString machine = QString::fromLocal8Bit(names.machine);
    facts.architecture_code = ArchitectureCode(machine);
    facts.architecture_name = ArchitectureName(machine);
    facts.platform_name = QString::fromLocal8Bit(names.sysname);
    const TKernelVersion version = KernelVersion(QString::fromLocal8Bit(names.release));
    facts.major_version = version.major;
    facts.minor_version = version.minor;
    // Holds only until /proc/cpuinfo yields a model name, which replaces it further down.
    facts.processor_name = machine;
  }
  const QString model = CpuModelName(ReadProcFile(QStringLiteral("/proc/cpuinfo")));
  if (!model.isEmpty()) facts.processor_name = model;
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf returns -1 on failure, so the count is never below 1.
  facts.processor_count = online > 0 ? static_cast<int>(online) : 1;
  return facts;
}

}  // namespace kestrel::about
