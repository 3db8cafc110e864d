// TFixedDay: the disk as it is, on a chosen day (1 October 2001 unless told),
// so that what is dated from the session's clock (the Modified stamp, the
// dated tables and their names) is known to the test.
#pragma once

#include "engine/os/forwarding_services.h"

namespace kestrel::testing {

class TFixedDay : public engine::TForwardingServices {
 public:
  explicit TFixedDay(engine::TOsServices& target, int year = 2001, int month = 10, int day = 1)
      : TForwardingServices(target), year_(year), month_(month), day_(day) {}

  engine::TOsLocalTime LocalTime() override {
    engine::TOsLocalTime time;
    time.year = year_;
    time.month = month_;
    time.day = day_;
    return time;
  }

 private:
  int year_, month_, day_;
};

// 1 October 2001 as a Date field stores it: days since 30 December 1899.
inline constexpr double kFixedDate = 37165;

}  // namespace kestrel::testing
