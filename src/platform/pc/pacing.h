#pragma once
// Frame pacing for backends without a vertical-sync present: how long to sleep so that frames
// follow each other at `period` seconds. Time is an argument, so the rule can be checked
// without a clock.

namespace dustup::platform {

class tPacer {
 public:
  explicit tPacer(double period) : period_(period) {}
  // Seconds to wait from `now` until the next frame is due. A frame that is late by more than
  // one period starts a new schedule instead of rushing to catch up.
  double delay(double now);

 private:
  double period_;
  double next_ = -1.0;
};

}  // namespace dustup::platform
