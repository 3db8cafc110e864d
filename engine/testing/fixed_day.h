// TFixedDay: the disk as it is, on 1 October 2001, so that what the editor
// dates from the session's clock (the Modified stamp, the dated tables) is
// known to the test.
#pragma once

#include "engine/os/forwarding_services.h"

namespace kestrel::testing {

class TFixedDay : public engine::TForwardingServices {
 public:
  using TForwardingServices::TForwardingServices;
  engine::TOsLocalTime LocalTime() override {
    engine::TOsLocalTime time;
    time.year = 2001;
    time.month = 10;
    time.day = 1;
    return time;
  }
};

// The day as a Date field stores it: days since 30 December 1899.
inline constexpr double kFixedDate = 37165;

}  // namespace kestrel::testing
