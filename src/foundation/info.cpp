/*
 * Fills one file-local record with the clock rate, memory size and vector-unit flag, and hands it
 * out by const reference. initInfo does the filling: the rate from measureClock gives both the MHz
 * figure and the seconds per tick, and the latter starts the seconds clock. Until initInfo has run
 * the record holds zeros, so readers must come after it. The lock functions do not touch the
 * record.
 */
#include "foundation/info.h"

#include "foundation/debug.h"
#include "foundation/timer.h"
#include "platform/clock.h"
#include "platform/sysinfo.h"

namespace dustup {

namespace {
tSystemInfo info;
}

const tSystemInfo& systemInfo() { return info; }

double measureClock() {
  const std::string text = platform::getEnv("CPUHZ");
  if (!text.empty()) {
    double hz = 0;
    if (!tryStrToFloat(text, hz) || hz <= 0) raiseError("CPUHZ is set but is not a positive number: \"" + text + "\"");
    // Past these a number is no processor clock (1e300 would print as "infMHZ"): a usage error.
    if (hz < 1e6 || hz > 1e11)
      throw tUserError("CPUHZ needs a clock rate in Hz from 1000000 to 100000000000, got \"" + text + "\"");
    logNoteFmt("clock: %.1f MHz from CPUHZ", {hz / 1000000});
    return hz;
  }
  // The first wait runs to a tick edge so that the second spans one whole tick. Starting in
  // mid-tick would count only part of it and give too low a rate.
  const uint32_t t = platform::biosTicks();
  while (platform::biosTicks() == t) platform::idle();
  const uint32_t t1 = platform::biosTicks();
  const uint64_t c1 = platform::timeStampCounter();
  while (platform::biosTicks() == t1) platform::idle();
  const uint64_t c2 = platform::timeStampCounter();
  // A counter that did not move would give 0 Hz, and initInfo divides by the rate.
  if (c2 == c1) {
    logWarning(format("RDTSC seems to not be working, assuming default of %fMHZ", {166.0}));
    return 166000000.0;
  }
  // Counts per tick times ticks per second: 10000000 counts at 18.2 ticks a second would be 182
  // MHz.
  const double hz = double(c2 - c1) * platform::kBiosTickHz;
  logNoteFmt("clock: %.1f MHz measured over one tick (set CPUHZ to skip this)", {hz / 1000000});
  return hz;
}

bool hasMMXSupport() { return platform::hasVectorUnit(); }

void logSystemSummary() {
  logImportant(format("System is %.1fMHZ with %.1fMB ram %s",
                      {info.mhz, double(info.totalMemory) / 1024 / 1024, info.hasMMX ? "(MMX)" : ""}));
}

// The host has no DOS memory host: its own description takes the version line's place, and
// the 16-bit, real-mode and virtual-memory flags do not apply.
void logMemoryReport() {
  const platform::tMemoryFigures m = platform::memoryFigures();
  logMessage("Host: " + platform::hostDescription(), llNote);
  logNote(" - Page size " + intToStrGrouped(int64_t(m.pageSize)) + " bytes");
  logNoteFmt(" - Memory (used:%,K free:%,K, total:%,K)",
             {int64_t(m.heapUsed / 1024), int64_t(m.freePhysical / 1024), int64_t(m.totalPhysical / 1024)});
}

namespace {
// Only success or failure arrives here, so the logged code is a fixed -1; the result passes
// through unchanged.
bool lockResult(bool ok) {
  if (!ok) logWarning(" - failed: error " + intToStr(-1));
  return ok;
}
}  // namespace

bool lockCode(const void* start, const void* end) { return lockResult(platform::lockRange(start, end)); }
bool unlockCode(const void* start, const void* end) { return lockResult(platform::unlockRange(start, end)); }
bool lockData(const void* start, const void* end) { return lockResult(platform::lockRange(start, end)); }
bool unlockData(const void* start, const void* end) { return lockResult(platform::unlockRange(start, end)); }

void initInfo() {
  const double hz = measureClock();
  info.mhz = float(hz / 1000000);
  info.secondsPerTick = 1 / hz;
  info.hasMMX = hasMMXSupport();
  info.totalMemory = platform::memoryFigures().totalPhysical;
  startClock(info.secondsPerTick);
  logMemoryReport();
}

void closeInfo() { stopClock(); }

}  // namespace dustup
