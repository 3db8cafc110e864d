// Today as a Date field stores it (days since 30 December 1899, no time of
// day), from the engine session's clock: the day its OS seam gives as local
// time, the same day the dated tables are named by.
#pragma once

namespace kestrel::engine {
class TFileSession;
}  // namespace kestrel::engine

namespace kestrel::schema {

double TodaysDate(engine::TFileSession& session);

}  // namespace kestrel::schema
