// The MS-DOS time stamp of a ZIP entry: two 16-bit words.
//   time: hour << 11 | minute << 5 | second / 2
//   date: (year - 1980) << 9 | month << 5 | day
// Years the format cannot hold (before 1980, and after 2099 by this system's
// choice) give 0 for both words.
#pragma once

#include <cstdint>
#include <ctime>

namespace kestrel::content {

struct TDosTimeStamp {
  uint16_t time = 0;
  uint16_t date = 0;
};

// `local` is a broken-down local time as std::localtime fills it.
TDosTimeStamp DosTimeStamp(const std::tm& local);

}  // namespace kestrel::content
