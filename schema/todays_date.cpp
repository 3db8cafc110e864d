/*
 * Reads the local day once through the session's disk object, so a session given another disk
 * dates by that one.
 */
#include "schema/todays_date.h"

#include "engine/access/file_session.h"
#include "engine/format/field_value.h"
#include "engine/types/value.h"

namespace kestrel::schema {

double TodaysDate(engine::TFileSession& session) {
  const engine::TOsLocalTime today = session.Disk().LocalTime();
  return engine::DateTimeFromParts(engine::DayNumber(today.year, today.month, today.day), 0);
}

}  // namespace kestrel::schema
