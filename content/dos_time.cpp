/*
 * Packs a broken-down local time into the two words of a ZIP time stamp, multiplying where the
 * format shifts.
 */
#include "content/dos_time.h"

namespace kestrel::content {

TDosTimeStamp DosTimeStamp(const std::tm& local) {
  const int year = local.tm_year + 1900;
  if (year < 1980 || year > 2099) return {};
  TDosTimeStamp stamp;
  // 13:45:31 gives 26624 + 1440 + 15 = 28079; the odd second is lost.
  stamp.time = static_cast<uint16_t>(local.tm_hour * 2048 + local.tm_min * 32 + local.tm_sec / 2);
  stamp.date = static_cast<uint16_t>((year - 1980) * 512 + (local.tm_mon + 1) * 32 + local.tm_mday);
  return stamp;
}

}  // namespace kestrel::content
