/*
 * Checks the clock, single timers, the registry of named timers and the scope guard with a
 * hand-driven counter, so times are exact and no test has to wait. A test moves the counter with
 * advance between start and stop and then looks at the figures the timer kept. The clock, its
 * counter and the registry are shared state, which the fixture sets up and takes down around each
 * test.
 */
#include "foundation/timer.h"

#include <gtest/gtest.h>

#include "foundation/debug.h"

namespace dustup {
namespace {

// A clock the test moves by hand: one tick is one microsecond.
uint64_t fakeTicks = 0;
uint64_t fakeCounter() { return fakeTicks; }

class Timers : public ::testing::Test {
 protected:
  void SetUp() override {
    fakeTicks = 1000000;
    // The counter is installed before startClock, so the clock starts from the fake value.
    // Beginning at 1000000 and not 0 shows that getSec measures from the start.
    setClockCounter(fakeCounter);
    startClock(1e-6);
    initTimers();
  }
  void TearDown() override {
    closeTimers();
    stopClock();
    setClockCounter(nullptr);
  }
  // Adding 0.5 rounds to the nearest tick; plain truncation could lose one when the product falls
  // just below a whole number.
  static void advance(double seconds) { fakeTicks += uint64_t(seconds * 1e6 + 0.5); }
};

TEST_F(Timers, ClockReadsSecondsSinceStart) {
  EXPECT_DOUBLE_EQ(getSec(), 0);
  advance(1.5);
  EXPECT_DOUBLE_EQ(getSec(), 1.5);
  stopClock();
  EXPECT_DOUBLE_EQ(getSec(), 0) << "without a measured rate the clock reads 0";
}

TEST_F(Timers, FirstStopSetsTheAverageLaterStopsBlend) {
  tTimer t("phase");
  advance(0.2);  // 0.2 s since creation: the smoothing weight
  t.start();
  advance(0.004);
  t.stop(1);
  EXPECT_NEAR(t.last, 0.004, 1e-12);
  EXPECT_NEAR(t.average(), 0.004, 1e-12);
  EXPECT_NEAR(t.peak, 0.004, 1e-12);
  EXPECT_EQ(t.units, 1);

  advance(0.096);  // 0.1 s between the stops: f = 0.1
  t.start();
  advance(0.002);
  t.stop(1);
  // The stops lie 0.096 + 0.002 = 0.098 s apart, and that gap is the weight. The average becomes
  // 0.004 * 0.902 + 0.002 * 0.098 = 0.003804.
  const double f = double(float(0.098));
  EXPECT_NEAR(t.last, 0.002, 1e-12);
  EXPECT_NEAR(t.average(), 0.004 * (1 - f) + f * 0.002, 1e-9);
  EXPECT_NEAR(t.peak, 0.004 * (1 - f), 1e-9) << "the peak decays";
  EXPECT_NEAR(t.total, 0.006, 1e-12);

  // Weights are clamped to 1 % .. 50 %; a stop over several units divides.
  advance(5);
  t.start();
  advance(0.03);
  // The gap of 5.03 s is clamped to a weight of 0.5. Three units in 0.03 s give 0.01 each, while
  // the total grows by the full 0.03.
  t.stop(3);
  EXPECT_NEAR(t.last, 0.01, 1e-12);
  const double before = (0.004 * (1 - f) + f * 0.002);
  EXPECT_NEAR(t.average(), before * 0.5 + 0.5 * 0.01, 1e-7);
  EXPECT_EQ(t.units, 5);
  EXPECT_NEAR(t.total, 0.036, 1e-12);
}

TEST_F(Timers, StopWithCountZeroOnlyMovesLastStop) {
  tTimer t("x");
  t.start();
  advance(0.5);
  t.stop(0);
  EXPECT_EQ(t.units, 0);
  EXPECT_EQ(t.average(), 0);
  EXPECT_DOUBLE_EQ(t.lastStop, 0.5);
}

TEST_F(Timers, SummaryLineSwitchesToSecondsAtATenth) {
  tTimer t("update");
  t.setAverage(0.00342);
  t.peak = 0.0071;
  t.total = 12.8;
  EXPECT_EQ(t.toString(), "update               3.42ms (7.1ms) [total:12.80s]");
  t.setAverage(0.1);
  t.peak = 0.25;
  EXPECT_EQ(t.toString(), "update               0.100s (0.2s) [total:12.80s]");
  // The average picks the unit for both figures, so the peak of 0.25 is now printed as 250.0ms.
  t.setAverage(0.0999);
  EXPECT_EQ(t.toString().substr(21), "99.90ms (250.0ms) [total:12.80s]");
}

TEST_F(Timers, NamedTimersAndReport) {
  EXPECT_FALSE(timerExists("main"));
  // An unknown name yields a placeholder with zero figures, so callers can read it without a null
  // check.
  const tTimer* none = findTimer("main");
  EXPECT_EQ(none->name, "NULL");
  EXPECT_EQ(none->last, 0);
  EXPECT_EQ(none->average(), 0);
  startTimer("main");
  advance(0.01);
  stopTimer("main");
  startTimer("draw");
  stopTimer("draw");
  EXPECT_TRUE(timerExists("main"));
  EXPECT_NEAR(findTimer("main")->last, 0.01, 1e-12);
  EXPECT_EQ(findTimer("main"), startTimer("main")) << "one timer per name";
  try {
    // Names are case-sensitive, and stopping an unknown timer raises where startTimer would create
    // one.
    stopTimer("Main");
    FAIL();
  } catch (const tGeneralError& e) {
    EXPECT_EQ(e.message, "No timer called Main");
  }
  const size_t before = logHistory().size();
  reportTimers();
  ASSERT_EQ(logHistory().size(), before + 2);
  EXPECT_TRUE(logHistory()[before].message.starts_with("main                 10.00ms"));
  EXPECT_TRUE(logHistory()[before + 1].message.starts_with("draw "));
  closeTimers();
  initTimers();
  EXPECT_FALSE(timerExists("main")) << "closing the module drops the registry";
}

TEST_F(Timers, ScopeGuardTimesItsBlock) {
  {
    tTimed t("block");
    advance(0.003);
  }
  EXPECT_NEAR(findTimer("block")->last, 0.003, 1e-12);
}

}  // namespace
}  // namespace dustup
