#pragma once
// Clocks of the host: the calendar, the processor's time-stamp counter (here a monotonic
// nanosecond counter) and the BIOS tick that advances 18.2065 times a second, derived from it.
#include <cstdint>
#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace dustup::platform {

struct tCalendar {
  int32_t year, month, day;
  int32_t hour, minute, second, hundredths;
};

// Local date and time of day.
tCalendar calendarNow();

// Nanoseconds on a monotonic clock; only differences mean anything.
uint64_t timeStampCounter();

// The host processor's own cycle counter where it has one, read in a few cycles as the PC's
// time-stamp counter is, else timeStampCounter. Only its low bits mean anything: the unseeded
// random bytes are made from them, thousands of times by one explosion.
inline uint64_t cycleCounter() {
#if defined(__x86_64__) || defined(__i386__)
  return __rdtsc();
#else
  return timeStampCounter();
#endif
}

constexpr double kBiosTickHz = 18.2065;
// Whole BIOS ticks since the first call of the process.
uint32_t biosTicks();

// The idle call given once per frame: a short yield of the processor.
void idle();

}  // namespace dustup::platform
