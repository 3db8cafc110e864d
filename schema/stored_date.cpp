/*
 * Converts between dates stored as a count of days from 30 December 1899 and text such as
 * 2001-01-05, which is day 36896 in both directions. The text drops the fraction that holds the
 * time of day, and a value or text that gives no date in the years 1 to 9999 yields an empty
 * result.
 */
#include "schema/stored_date.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "engine/access/file_session.h"
#include "engine/format/field_value.h"
#include "engine/types/value.h"

namespace kestrel::schema {
namespace {

using namespace std::chrono;

constexpr sys_days kDateZero = sys_days{year{1899} / December / 30};

}  // namespace

double TodaysDate(engine::TFileSession& session) {
  const engine::TOsLocalTime today = session.Disk().LocalTime();
  return engine::DateTimeFromParts(engine::DayNumber(today.year, today.month, today.day), 0);
}

std::optional<std::string> DateText(double date_time) {
  if (!std::isfinite(date_time)) return std::nullopt;
  const double day_count = std::floor(date_time);
  // Keeps the cast to int below in range; year 9999 ends before day 3 million, so no date that can
  // be shown is lost.
  if (std::abs(day_count) > 4e6) return std::nullopt;
  const year_month_day day{kDateZero + days{static_cast<int>(day_count)}};
  const int y = static_cast<int>(day.year());
  if (y < 1 || y > 9999) return std::nullopt;
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", y, static_cast<unsigned>(day.month()),
                static_cast<unsigned>(day.day()));
  return text;
}

std::optional<double> DateFromText(std::string_view text) {
  int y = 0, m = 0, d = 0;
  char tail = 0;
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  if (std::sscanf(std::string(text).c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3) return std::nullopt;
  // sscanf also accepts blanks and signs, as in 2001- 1-+5, so every digit position is checked as
  // well.
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  }
  if (y < 1 || !engine::IsValidDate(y, m, d)) return std::nullopt;
  const sys_days day{year{y} / month{static_cast<unsigned>(m)} / static_cast<unsigned>(d)};
  return static_cast<double>((day - kDateZero).count());
}

}  // namespace kestrel::schema
