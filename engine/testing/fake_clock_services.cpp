/*
 * Moves a 32-bit tick, which may wrap; the slept total is 64-bit.
 */
#include "engine/testing/fake_clock_services.h"

namespace kestrel::testing {

void TFakeClockServices::Sleep(uint32_t milliseconds) {
  now_ += milliseconds;
  slept_ += milliseconds;
  ++sleeps_;
}

}  // namespace kestrel::testing
