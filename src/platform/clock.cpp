/*
 * Reads the host's real-time clock for the calendar and its steady clock for elapsed time, from
 * which the BIOS ticks are scaled.
 */
#include "platform/clock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace dustup::platform {

tCalendar calendarNow() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  // tm counts years from 1900 and months from 0, so June, stored as 5, becomes 6.
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
          local.tm_min,         local.tm_sec,     int32_t(ts.tv_nsec / 10000000)};
}

uint64_t timeStampCounter() {
  return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}

uint32_t biosTicks() {
  static const uint64_t origin = timeStampCounter();
  // Two seconds give 36.413, cut to 36 ticks.
  return uint32_t(double(timeStampCounter() - origin) * 1e-9 * kBiosTickHz);
}

void idle() { std::this_thread::yield(); }

}  // namespace dustup::platform
