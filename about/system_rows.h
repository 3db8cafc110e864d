// The texts of the "System" page's eight value labels, made from the system
// facts. A value that cannot be shown keeps the label's resting text "0".
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "about/system_data.h"

namespace kestrel::about {

inline constexpr char kUnknownValue[] = "0";

struct TSystemRows {
  QString platform;      // txtPlatform
  QString major;         // txtMajor
  QString minor;         // txtMinor
  QString memory;        // PhysMem
  QString memory_load;   // FreeRes
  QString architecture;  // txtArch
  QString type;          // txtType
  QString count;         // txtNum
};

TSystemRows SystemRows(const TSystemFacts& facts);

// Kilobytes (bytes / 1024, rounded) with "," between thousands and " KB".
QString PhysicalMemoryText(std::uint64_t bytes);
// "37 %".
QString MemoryLoadText(int percent);
// The tables of the codes; nullopt for a code not listed.
std::optional<QString> ArchitectureText(int code);
std::optional<QString> ProcessorTypeText(int code);
std::optional<QString> PlatformText(int code);

}  // namespace kestrel::about
