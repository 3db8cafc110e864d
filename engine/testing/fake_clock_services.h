// TFakeClockServices: a seam whose tick count moves only when told to.
//
// TickCount starts at the given value and advances by Sleep (which returns at
// once) or by Advance, so retry loops that wait on the clock run in no time
// and always see the same sequence of ticks. Every other call goes to the
// target.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/os/forwarding_services.h"

namespace kestrel::testing {

class TFakeClockServices : public engine::TForwardingServices {
 public:
  explicit TFakeClockServices(engine::TOsServices& target, uint32_t start = 0)
      : engine::TForwardingServices(target), now_(start) {}

  uint32_t TickCount() override { return now_; }
  void Sleep(uint32_t milliseconds) override;

  void Advance(uint32_t milliseconds) { now_ += milliseconds; }
  // The total of all Sleep calls and how many there were.
  uint64_t SleptMilliseconds() const { return slept_; }
  int Sleeps() const { return sleeps_; }

 private:
  std::atomic<uint32_t> now_;
  std::atomic<uint64_t> slept_ = 0;
  std::atomic<int> sleeps_ = 0;
};

}  // namespace kestrel::testing
