#pragma once
// System information: the processor clock that turns the time-stamp counter into seconds, the
// vector-unit flag the drawing and audio code choose their fast paths by, and memory figures.
#include <cstdint>

namespace dustup {

struct tSystemInfo {
  float mhz = 0;
  uint64_t totalMemory = 0;  // bytes
  bool hasMMX = false;
  double secondsPerTick = 0;
};

const tSystemInfo& systemInfo();

// Hz from "CPUHZ" when set, else counted over one BIOS tick.
double measureClock();
bool hasMMXSupport();
// "System is %.1fMHZ with %.1fMB ram %s".
void logSystemSummary();
void logMemoryReport();

bool lockCode(const void* start, const void* end);
bool unlockCode(const void* start, const void* end);
bool lockData(const void* start, const void* end);
bool unlockData(const void* start, const void* end);

// Module start: fills the record, starts the seconds clock, logs the memory report.
void initInfo();
void closeInfo();

}  // namespace dustup
