// The topic table's dates as a Date field stores them (days since 30
// December 1899, no time of day) and as the shell and the exports write them
// ("YYYY-MM-DD").
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrel::engine {
class TFileSession;
}  // namespace kestrel::engine

namespace kestrel::schema {

// Today, from the engine session's clock: the day its OS seam gives as local
// time, the same day the dated tables are named by.
double TodaysDate(engine::TFileSession& session);

// "YYYY-MM-DD" of a date-time; nullopt for a day outside the years 1..9999.
std::optional<std::string> DateText(double date_time);
// The date-time of "YYYY-MM-DD"; nullopt for any other text or no such day.
std::optional<double> DateFromText(std::string_view text);

}  // namespace kestrel::schema
