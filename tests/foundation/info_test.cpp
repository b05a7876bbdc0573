/*
 * Checks how the clock rate is obtained, from the CPUHZ variable or by measuring, and how it ends
 * up in the system record and the summary line. The results are read back from the newest history
 * entry, so each check has to follow its call before anything else is logged. The module tests use
 * small start and stop functions that append to a string, which makes their order visible.
 */
#include "foundation/info.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "foundation/debug.h"
#include "foundation/modules.h"
#include "foundation/timer.h"

namespace dustup {
namespace {

class ClockRate : public ::testing::Test {
 protected:
  // The environment belongs to the whole process, so a value left behind would decide the clock
  // rate in later tests.
  void TearDown() override { unsetenv("CPUHZ"); }
};

TEST_F(ClockRate, FromCPUHZWithoutMeasuring) {
  setenv("CPUHZ", "233000000", 1);
  EXPECT_EQ(measureClock(), 233000000.0);
  EXPECT_EQ(logHistory().back().message, "clock: 233.0 MHz from CPUHZ");
}

TEST_F(ClockRate, BadCPUHZIsAnError) {
  // The whole text has to be a number greater than zero, so "12MHz" fails on its unit although it
  // begins with digits.
  for (const char* bad : {"0", "-5", "fast", "12MHz"}) {
    setenv("CPUHZ", bad, 1);
    try {
      measureClock();
      ADD_FAILURE() << bad;
    } catch (const tGeneralError& e) {
      EXPECT_EQ(e.message, std::string("CPUHZ is set but is not a positive number: \"") + bad + "\"");
    }
  }
}

// A number that is no clock rate at all (an overflow to infinity, a picohertz) is a usage error.
TEST_F(ClockRate, CPUHZOutsideItsRangeIsAUsageError) {
  // Both limits are tested one step outside: 999999 is just below the lowest rate and 100000000001
  // just above the highest.
  for (const char* bad : {"1e300", "999999", "100000000001"}) {
    setenv("CPUHZ", bad, 1);
    try {
      measureClock();
      ADD_FAILURE() << bad;
    } catch (const tUserError& e) {
      EXPECT_EQ(e.message, std::string("CPUHZ needs a clock rate in Hz from 1000000 to 100000000000, got \"") + bad + "\"");
    }
  }
  // The upper limit itself is accepted.
  setenv("CPUHZ", "100000000000", 1);
  EXPECT_EQ(measureClock(), 1e11);
}

TEST_F(ClockRate, MeasuredOverOneTick) {
  unsetenv("CPUHZ");
  const double hz = measureClock();
  // The counter is a nanosecond clock: about 1 GHz, whatever the machine's load.
  EXPECT_GT(hz, 0.5e9);
  EXPECT_LT(hz, 2e9);
  EXPECT_TRUE(logHistory().back().message.ends_with(" MHz measured over one tick (set CPUHZ to skip this)"));
}

TEST_F(ClockRate, ModuleStartFillsTheRecordAndStartsTheClock) {
  setenv("CPUHZ", "1000000000", 1);
  // With CPUHZ at 1000000000 nothing needs measuring and the record is exact: 1000 MHz and
  // 1/1000000000 = 1e-9 seconds per tick.
  initInfo();
  EXPECT_FLOAT_EQ(systemInfo().mhz, 1000);
  EXPECT_DOUBLE_EQ(systemInfo().secondsPerTick, 1e-9);
  EXPECT_GT(systemInfo().totalMemory, 0u);
  EXPECT_TRUE(systemInfo().hasMMX) << "x86-64 always has the vector unit";
  EXPECT_TRUE(logHistory().back().message.starts_with(" - Memory (used:"));
  const double t0 = getSec();
  // Two calls may fall on the same tick, so equal times are allowed; only going backwards is
  // wrong.
  EXPECT_GE(getSec(), t0);
  logSystemSummary();
  const std::string& line = logHistory().back().message;
  EXPECT_TRUE(line.starts_with("System is 1000.0MHZ with ")) << line;
  EXPECT_TRUE(line.ends_with("MB ram (MMX)")) << line;
  EXPECT_EQ(logHistory().back().level, llImportant);
  closeInfo();
}

TEST(Modules, StartInOrderStopInReverse) {
  // Static so that the captureless functions below can reach it, and cleared because a static
  // keeps its text when the test is repeated in one process.
  static std::string trace;
  trace.clear();
  const std::vector<tModule> modules = {
      {"a", [] { trace += "+a"; }, [] { trace += "-a"; }},
      {"b", nullptr, [] { trace += "-b"; }},
      {"c", [] { trace += "+c"; }, nullptr},
  };
  for (int round = 0; round < 2; round++) {
    trace.clear();
    startModules(modules);
    // "b" has no start function but still counts as started, so its stop function runs. "c" has no
    // stop function and is skipped on the way back, which gives "+a+c-b-a".
    EXPECT_EQ(startedModules(), std::vector<std::string>({"a", "b", "c"}));
    stopModules();
    EXPECT_EQ(trace, "+a+c-b-a") << "and the same again after a restart";
    EXPECT_TRUE(startedModules().empty());
  }
}

TEST(Modules, AFailedStartStopsTheStartedOnes) {
  static std::string trace;
  trace.clear();
  const std::vector<tModule> modules = {
      {"a", [] { trace += "+a"; }, [] { trace += "-a"; }},
      {"bad", [] { raiseError("cannot start"); }, [] { trace += "-bad"; }},
      {"c", [] { trace += "+c"; }, [] { trace += "-c"; }},
  };
  EXPECT_THROW(startModules(modules), tGeneralError);
  // "bad" fails in its start, so its own stop is not called and "c" is never reached; only "a" is
  // undone.
  EXPECT_EQ(trace, "+a-a");
  EXPECT_TRUE(startedModules().empty());
}

}  // namespace
}  // namespace dustup
