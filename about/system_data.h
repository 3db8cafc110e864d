// The system data the about box shows on its "System" page, and the seam it
// is read through: TLinuxSystemData asks the running kernel (sysinfo, uname,
// /proc), TFixedSystemData hands back values chosen by its creator.
#pragma once

#include <QString>
#include <cstdint>
#include <utility>

namespace kestrel::about {

// A code the platform does not have (Linux has no platform code, and most
// machines no architecture or processor-type code of the tables).
inline constexpr int kNoCode = -1;

// What the platform reports. A coded row is shown from its table when the
// code is listed there, else from the platform's own name when it gave one.
struct TSystemFacts {
  std::uint64_t total_memory_bytes = 0;
  int memory_load_percent = 0;  // memory in use, 0..100
  int architecture_code = kNoCode;
  QString architecture_name;
  int processor_type = kNoCode;
  QString processor_name;
  int processor_count = 0;
  int platform_code = kNoCode;
  QString platform_name;
  int major_version = 0;
  int minor_version = 0;
};

class TSystemData {
 public:
  virtual ~TSystemData() = default;
  // Reads the facts now; never fails (what cannot be read stays at its default).
  virtual TSystemFacts Read() const = 0;
};

class TLinuxSystemData : public TSystemData {
 public:
  TSystemFacts Read() const override;
};

class TFixedSystemData : public TSystemData {
 public:
  explicit TFixedSystemData(TSystemFacts facts) : facts_(std::move(facts)) {}
  TSystemFacts Read() const override { return facts_; }

 private:
  TSystemFacts facts_;
};

// The parts of TLinuxSystemData that read text, apart so they can be tried on
// any text.

// "MemAvailable:" of /proc/meminfo in bytes; -1 when the line is missing.
std::int64_t MemAvailableBytes(const QString& meminfo);
// The processor's name from /proc/cpuinfo ("model name", or on machines that
// have none "Processor", "cpu model", "cpu"); empty when none is found.
QString CpuModelName(const QString& cpuinfo);
// Major and minor version from a kernel release such as "6.1.0-18-amd64";
// a part that is not a number gives 0.
struct TKernelVersion {
  int major = 0;
  int minor = 0;
};
TKernelVersion KernelVersion(const QString& release);
// The architecture code of the tables for a uname machine name, or kNoCode.
int ArchitectureCode(const QString& machine);
// The name a person knows a uname machine name by ("x86_64" is "x86-64").
QString ArchitectureName(const QString& machine);
// Percent of memory in use, rounded, 0..100; 0 when the total is 0.
int MemoryLoadPercent(std::uint64_t total_bytes, std::uint64_t available_bytes);

}  // namespace kestrel::about
