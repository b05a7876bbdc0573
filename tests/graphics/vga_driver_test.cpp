/*
 * Checks the plain VGA driver on the simulated PC. It covers the modes the driver accepts, its
 * wait for the retrace, and the module functions that fill and empty the current-driver slot. The
 * fifty-line setting, the clock and that slot are global, so each test restores or clears what it
 * changed.
 */
#include "graphics/vga_driver.h"

#include <gtest/gtest.h>

#include "foundation/debug.h"
#include "platform/pc/bios.h"
#include "platform/pc/pc.h"

namespace dustup {
namespace {

TEST(VgaDriver, OnlyMode13hAndTheTextModes) {
  platform::resetPC();
  tVGADriver d;
  EXPECT_TRUE(d.IsTextMode()) << "a fresh driver counts as text mode";
  EXPECT_FALSE(d.SetMode(320, 240, 8));
  ASSERT_TRUE(d.SetMode(320, 200, 8));
  EXPECT_EQ(platform::videoState().biosMode, 0x13);
  EXPECT_FALSE(d.IsTextMode());
  EXPECT_EQ(d.Description(), "VGA");
  EXPECT_EQ(d.VideoMemorySize(), 262144u);
  const bool fifty = FiftyLineText();
  for (const bool on : {true, false}) {
    SetFiftyLineText(on);
    d.RestoreTextMode();
    EXPECT_EQ(d.Width(), 80);
    EXPECT_EQ(d.Height(), on ? 50 : 25);
    EXPECT_EQ(d.LogicalHeight(), on ? 50 : 25);
    EXPECT_EQ(d.BitsPerPixel(), 8) << "bits per pixel stay as they were";
    EXPECT_EQ(platform::videoState().biosMode, 0x03);
    EXPECT_EQ(platform::videoState().height, on ? 50 : 25);
    EXPECT_TRUE(d.IsTextMode());
  }
  SetFiftyLineText(fifty);
}

double fakeTime = 0;
// Each reading moves time on by 0.1 ms, so a loop that polls the clock comes to an end.
double fakeClock() { return fakeTime += 0.0001; }

TEST(VgaDriver, WaitRetraceReturnsAtTheStartOfARetrace) {
  platform::resetPC();
  platform::setPCClock(fakeClock);
  tVGADriver d;
  for (int i = 0; i < 3; ++i) {
    // 60 Hz with the last twentieth of each period in the retrace: start inside the first one.
    fakeTime = 0.0160 + i;
    d.WaitRetrace();
    // It sat out the retrace under way and returned as the next one began.
    EXPECT_GE(fakeTime, i + 1.95 / 60);
    // The next retrace starts at 1.95 / 60 = 0.0325 s; the margin allows about five clock readings
    // after it.
    EXPECT_LT(fakeTime, i + 1.95 / 60 + 0.0005);
  }
  platform::setPCClock(nullptr);
}

TEST(VgaDriver, CurrentDriverSlot) {
  SetDriver(nullptr);
  initVgaDriverModule();
  ASSERT_NE(GetDriver(), nullptr);
  EXPECT_EQ(GetDriver()->Description(), "VGA");
  tVideoDriver* first = GetDriver();
  initVgaDriverModule();
  // The second call must not replace the driver, or the pointer held here would differ.
  EXPECT_EQ(GetDriver(), first) << "a current driver is kept";
  closeVgaDriverModule();
  EXPECT_EQ(GetDriver(), nullptr);
}

}  // namespace
}  // namespace dustup
