// The cursor against a std::set model: seeded random finds, moves and
// ordinals over a few thousand keys, without and with a filter.
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "engine/cursor/cursor.h"
#include "engine/errors/error_codes.h"
#include "engine/testing/record_table.h"
#include "engine/testing/temp_dir.h"

namespace kestrel::engine {
namespace {

using testing::GetInt;
using testing::kTopicId;

class CursorModelTest : public ::testing::TestWithParam<bool> {};

TEST_P(CursorModelTest, AgreesWithASetModel) {
  const bool filtered = GetParam();
  testing::TTempDir dir;
  TFileSession session;
  const std::string base = dir.Path() + "/TOPICS";
  testing::CreateTopicTable(session, base, false, true);
  TDataFile file(session);
  file.SetFileName(base);
  file.SetExclusive(true);
  file.Open();
  // The seed is fixed and std::mt19937 gives the same sequence on each run, so a failing step
  // number can be reproduced. Keys and steps draw from this one generator, so an added draw shifts
  // the values after it.
  std::mt19937 random(23);
  std::set<int32_t> ids;
  while (ids.size() < 3000) {
    const int32_t id = static_cast<int32_t>(random() % 100000);
    // A repeated id is dropped before it reaches the table, so the loop ends with exactly 3000
    // records under distinct keys, inserted in random order.
    if (!ids.insert(id).second) continue;
    std::vector<uint8_t> record = testing::TopicRecord(file, id, 0, 0);
    file.InsertRecord(record.data());
  }
  // One predicate hides multiples of three from both the model and the cursor's filter, so the two
  // cannot differ on what is visible.
  auto visible = [&](int32_t id) { return !filtered || id % 3 != 0; };
  std::vector<int32_t> all(ids.begin(), ids.end());
  std::vector<int32_t> shown;
  for (int32_t id : all) {
    if (visible(id)) shown.push_back(id);
  }

  {
    TCursor cursor(file);
    if (filtered) {
      cursor.SetFilter([&](const uint8_t* record) { return visible(GetInt(file, kTopicId, record)); });
    }
    ASSERT_EQ(cursor.RecordCount(), shown.size());
    // The model's place: an index into `shown`, -1 at BOF, shown.size() at EOF.
    int64_t at = -1;
    auto id_at = [&] { return GetInt(file, kTopicId, cursor.Record()); };
    // Position counts hidden keys too, so the rank is taken in `all`, from 1: with all = {3, 4,
    // 6}, id 4 gives 2 although the filter hides 3.
    auto ordinal_of = [&](int32_t id) {
      return static_cast<uint32_t>(std::distance(all.begin(), std::lower_bound(all.begin(), all.end(), id)) +
                                   1);
    };
    auto check = [&](int step) {
      if (at < 0) {
        ASSERT_TRUE(cursor.Bof()) << step;
      } else if (at >= static_cast<int64_t>(shown.size())) {
        ASSERT_TRUE(cursor.Eof()) << step;
      } else {
        ASSERT_TRUE(cursor.OnRecord()) << step;
        ASSERT_EQ(id_at(), shown[at]) << step;
        ASSERT_EQ(cursor.Position(), ordinal_of(shown[at])) << step;
      }
    };
    for (int step = 0; step < 3000; ++step) {
      const int32_t id = static_cast<int32_t>(random() % 100000);
      std::vector<uint8_t> key(cursor.KeyLength());
      file.IndexFile().BuildKey(kPrimarySlot, testing::TopicRecord(file, id, 0, 0).data(), key.data());
      switch (random() % 4) {
        case 0: {  // nearest: the first visible id >= id
          const bool found = cursor.FindKey(key.data(), 1, 0, true);
          // With no id left, `at` becomes shown.size(), the model's EOF; the size test below
          // therefore has to come before shown[at].
          at = std::lower_bound(shown.begin(), shown.end(), id) - shown.begin();
          ASSERT_EQ(found, at < static_cast<int64_t>(shown.size()) && shown[at] == id) << step;
          break;
        }
        case 1: {  // exact: the equal one, else the last visible one below
          const bool found = cursor.FindKey(key.data(), 1, 0, false);
          // With shown = {4, 5, 7} and id 6, upper_bound gives 2 and `at` becomes 1, the 5; id 3
          // gives -1, which is BOF.
          at = std::upper_bound(shown.begin(), shown.end(), id) - shown.begin() - 1;
          ASSERT_EQ(found, at >= 0 && shown[at] == id) << step;
          break;
        }
        case 2: {
          const int64_t n = static_cast<int64_t>(random() % 21) - 10;
          const int code = cursor.MoveBy(n);
          // A move by zero leaves `at` alone and its return code unchecked; check() still tests
          // that the place is unchanged.
          if (n == 0) break;
          const bool on = at >= 0 && at < static_cast<int64_t>(shown.size());
          const int64_t size = static_cast<int64_t>(shown.size());
          // A crack lies one step outside the records: from BOF n = 3 gives index 2, from EOF n =
          // -1 gives size - 1.
          int64_t target = on ? at + n : (at < 0 ? n - 1 : size + n);
          if ((at < 0 && n < 0) || (at >= size && n > 0)) target = at;
          at = std::clamp<int64_t>(target, -1, size);
          ASSERT_EQ(code, at < 0 ? kErrBeginningOfFile : at >= size ? kErrEndOfFile : 0) << step;
          break;
        }
        case 3: {  // the n-th key of the index, or the next visible one
          // Draws 0 to all.size() + 1, so the ordinal before the first key and the one past the
          // last can both come up.
          const uint32_t n = static_cast<uint32_t>(random() % (all.size() + 2));
          cursor.GoToOrdinal(n);
          if (n == 0) {
            at = -1;
          } else if (n > all.size()) {
            at = static_cast<int64_t>(shown.size());
          } else {
            at = std::lower_bound(shown.begin(), shown.end(), all[n - 1]) - shown.begin();
          }
          break;
        }
      }
      check(step);
    }
  }
  // The cursor's block has ended, so the cursor is gone before its file closes.
  file.Close();
}

INSTANTIATE_TEST_SUITE_P(Filters, CursorModelTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Filtered" : "All"; });

}  // namespace
}  // namespace kestrel::engine
