/*
 * Runs WriteInRuns over small units in memory and records the runs it writes. Write supplies the
 * callbacks, and the `changed` flags left on the units show which ones were reported as written.
 */
#include "engine/access/write_runs.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <vector>

namespace kestrel::engine {
namespace {

struct TUnit {
  int64_t position;
  bool changed = true;
};

struct TRun {
  int64_t position;
  std::vector<uint8_t> bytes;
  // Lets EXPECT_EQ compare whole lists of runs.
  bool operator==(const TRun&) const = default;
};

// Units of 2 bytes at positions 10 apart; each unit's bytes are its position
// / 10 twice. A write of a run starting at `fail_at` throws.
std::vector<TRun> Write(std::vector<TUnit>& units, int64_t fail_at = -1) {
  // The pointers lead into `units`, so the flags cleared below are seen by the caller. The units
  // must already be in ascending order.
  std::vector<TUnit*> sorted;
  for (TUnit& unit : units) sorted.push_back(&unit);
  std::vector<uint8_t> buffer;
  std::vector<TRun> runs;
  WriteInRuns(
      sorted, 10, 2, buffer, [](const TUnit& unit) { return unit.position; },
      [](const TUnit& unit, uint8_t* out) { out[0] = out[1] = static_cast<uint8_t>(unit.position / 10); },
      [&](int64_t position, const uint8_t* bytes, size_t count) {
        // Thrown before the run is recorded, as if none of it had been written.
        if (position == fail_at) throw std::runtime_error("write refused");
        runs.push_back({position, std::vector<uint8_t>(bytes, bytes + 2 * count)});
      },
      [](TUnit& unit) { unit.changed = false; });
  return runs;
}

TEST(WriteInRuns, WritesEachRunOfNeighboursOnce) {
  std::vector<TUnit> units = {{10}, {20}, {30}, {50}, {70}, {80}};
  EXPECT_EQ(Write(units), (std::vector<TRun>{{10, {1, 1, 2, 2, 3, 3}}, {50, {5, 5}}, {70, {7, 7, 8, 8}}}));
  for (const TUnit& unit : units) EXPECT_FALSE(unit.changed);

  std::vector<TUnit> none;
  EXPECT_TRUE(Write(none).empty());
}

TEST(WriteInRuns, AFailingWriteLeavesItsRunAndTheLaterOnesChanged) {
  std::vector<TUnit> units = {{10}, {20}, {40}, {50}, {70}};
  // The runs are 10-20, 40-50 and 70. The second one throws, so 40 and 50 stay changed and 70 is
  // not reached.
  EXPECT_THROW(Write(units, 40), std::runtime_error);
  const std::vector<bool> changed = {units[0].changed, units[1].changed, units[2].changed, units[3].changed,
                                     units[4].changed};
  EXPECT_EQ(changed, (std::vector<bool>{false, false, true, true, true}));
}

}  // namespace
}  // namespace kestrel::engine
