/*
 * Spaces frames by a due time that moves on one period per call.
 */
#include "platform/pc/pacing.h"

namespace dustup::platform {

double tPacer::delay(double now) {
  if (next_ < 0.0 || now - next_ > period_) next_ = now;
  const double wait = next_ > now ? next_ - now : 0.0;
  next_ += period_;
  return wait;
}

}  // namespace dustup::platform
