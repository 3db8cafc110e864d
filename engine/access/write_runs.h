// WriteInRuns: write-back of cached units (records, blocks, pages) with one
// write per run of units that lie one after the other in their file.
//
// A unit counts as written only once the write of its run returned, so a
// write that fails leaves its run and every later one marked as changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestrel::engine {

// `units` are in ascending order of `position(unit)`; a unit follows the one
// before it in the same run when its position is `step` higher. Each unit is
// `size` bytes: `encode(unit, out)` writes them into the run buffer
// `buffer` (grown when a run needs more, never shrunk), `write(position,
// bytes, count)` writes a run of `count` units that starts at the first
// unit's position, and `written(unit)` is told of each unit of a written run.
template <typename TUnit, typename TPosition, typename TEncode, typename TWrite, typename TWritten>
void WriteInRuns(const std::vector<TUnit*>& units, int64_t step, size_t size, std::vector<uint8_t>& buffer,
                 TPosition position, TEncode encode, TWrite write, TWritten written) {
  for (size_t first = 0; first < units.size();) {
    size_t last = first + 1;
    while (last < units.size() && position(*units[last]) == position(*units[last - 1]) + step) ++last;
    const size_t bytes = (last - first) * size;
    if (buffer.size() < bytes) buffer.resize(bytes);
    for (size_t i = first; i < last; ++i) encode(*units[i], buffer.data() + (i - first) * size);
    write(position(*units[first]), static_cast<const uint8_t*>(buffer.data()), last - first);
    for (size_t i = first; i < last; ++i) written(*units[i]);
    first = last;
  }
}

}  // namespace kestrel::engine
