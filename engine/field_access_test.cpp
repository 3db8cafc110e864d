#include "engine/field_access.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/data/data_file.h"
#include "engine/format/field_value.h"
#include "engine/access/file_session.h"
#include "engine/testing/topic_table_fixture.h"
#include "engine/types/value.h"

namespace kestrel::engine {
namespace {

TEST(FieldTextTest, StringsAreStoredInWindows1252WhenTheyFitElseUtf8) {
  struct TCase {
    std::string api;
    std::string stored;
  };
  const TCase cases[] = {
      {"plain", "plain"},
      {"Gr\xC3\xBC\xC3\x9F"
       "e \xE2\x82\xAC",
       "Gr\xFC\xDF"
       "e \x80"},                        // ü ß € fit the code page
      {"\xE6\x97\xA5", "\xE6\x97\xA5"},  // 日 does not: UTF-8
      // "Ã©" in Windows-1252 would be the UTF-8 of "é" and read back as it: UTF-8 instead.
      {"\xC3\x83\xC2\xA9", "\xC3\x83\xC2\xA9"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(StoredText(c.api, 250), c.stored) << c.api;
    EXPECT_EQ(ApiText(c.stored), c.api) << c.api;
  }
  EXPECT_EQ(ApiText("\x81"), "\xC2\x81") << "a byte without a character reads as its C1 control";
}

TEST(FieldTextTest, CuttingToTheSizeNeverSplitsACharacter) {
  EXPECT_EQ(StoredText("abc\xE6\x97\xA5", 5), "abc");
  EXPECT_EQ(StoredText("\xC3\xBC\xC3\xBC\xC3\xBC", 2), "\xFC\xFC");
}

// Every stored day number reads as a date-time, the extreme ones too: the
// distance to day 0 is taken in floating point, where it cannot overflow.
TEST(FieldValueReadTest, ExtremeStoredDaysReadAsTheirDistanceToTheZeroDay) {
  TFileSession session;
  TDataFile file(session);
  const TFieldDef date = testing::TopicFields()[9];
  std::vector<uint8_t> record(306, 0);
  for (const int32_t day : {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), 1}) {
    SCOPED_TRACE(day);
    PutDate(date, record.data(), day);
    EXPECT_EQ(ReadFieldValue(file, date, record.data()),
              TValue::DateTime(static_cast<double>(day) - kDateTimeZeroDay));
  }
}

}  // namespace
}  // namespace kestrel::engine
