/*
 * Moves and clicks the emulated mouse and checks the state the mouse module reports, the hardware
 * cursor it shows and the frame-by-frame copy in tInput. Each test calls start itself, which lets
 * it alter the adapter profile first. The 320 x 240 mode is set there before InitMouse runs, and
 * the start position and clamping limits checked here follow from that size. Driver events change
 * the mouse state at once, while tInput takes it over in Update.
 */
#include "input/mouse.h"

#include <gtest/gtest.h>

#include "foundation/debug.h"
#include "graphics/vesa_driver.h"
#include "input/input.h"
#include "platform/pc/display.h"
#include "platform/pc/mouse_driver.h"
#include "platform/pc/pc.h"
#include "platform/pc/vga_ports.h"

namespace dustup {
namespace {

class MouseTest : public ::testing::Test {
 protected:
  void start(const platform::tAdapterProfile& p = platform::defaultAdapterProfile()) {
    platform::resetPC(p);
    SetDriver(std::make_unique<tVesaDriver>());
    ASSERT_TRUE(GetDriver()->SetMode(320, 240, 32));
    initMouseModule();
    initInputModule();
  }
  void TearDown() override {
    // Undoes start in reverse order; the frame buffer is released while the driver is still set.
    closeInputModule();
    closeMouseModule();
    ReleaseFrameBuffer();
    SetDriver(nullptr);
  }
};

TEST_F(MouseTest, NoDriverStopsWithCodeZero) {
  platform::tAdapterProfile p = platform::defaultAdapterProfile();
  p.hasMouse = false;
  start(p);
  try {
    InitMouse();
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.message, "Microsoft compatible mouse not found code:0");
  }
}

TEST_F(MouseTest, PositionIsClampedToTheModeAndMovesTheCursor) {
  start();
  InitMouse();
  // The centre of the mode: 320 / 2 and 240 / 2. Cursor level 0 means shown; closing takes it back
  // to -1.
  EXPECT_EQ(platform::mouseDriverState().x, 160);
  EXPECT_EQ(platform::mouseDriverState().y, 120);
  EXPECT_EQ(platform::mouseDriverState().cursorLevel, 0);
  platform::mouseMovedTo(1000, -50);
  EXPECT_EQ(GetMouse().X(), 319);
  EXPECT_EQ(GetMouse().Y(), 0);
  platform::mouseMovedTo(12, 500);
  EXPECT_EQ(GetMouse().X(), 12);
  EXPECT_EQ(GetMouse().Y(), 239);
  const platform::tHardwareCursor c = platform::hardwareCursor();
  EXPECT_TRUE(c.enabled);
  EXPECT_EQ(c.x, 12);
  EXPECT_EQ(c.y, 239);
  // 1966080 is 0x780 * 1024, the byte offset of the pattern in video memory.
  EXPECT_EQ(c.patternOffset, 1966080u);
  EXPECT_EQ(c.foreground, 0xFFFFFFu);
  EXPECT_EQ(c.background, 0x000000u);
  // Bit 0 is the left button and bit 1 the right, so 3 presses both.
  platform::mouseButtonsChanged(3);
  EXPECT_TRUE(GetMouse().LeftButton());
  EXPECT_TRUE(GetMouse().RightButton());
}

TEST_F(MouseTest, TwoButtonsWhenTheDriverSays0xFFFF) {
  platform::tAdapterProfile p = platform::defaultAdapterProfile();
  p.mouseButtons = 0xFFFF;
  start(p);
  EXPECT_NO_THROW(InitMouse());
  // The note " -detected 2 button mouse" goes to the log.
  bool found = false;
  for (const tLogEntry& e : logHistory()) found = found || e.message == " -detected 2 button mouse";
  EXPECT_TRUE(found);
}

TEST_F(MouseTest, ArrowPatternShowsOverThePicture) {
  start();
  InitMouse();
  platform::mouseMovedTo(100, 50);
  platform::tFrame f;
  platform::captureDisplay(f);
  // Offsets count from the cursor position (100, 50): at(4, 11) reads the pixel at (104, 61).
  auto at = [&](int x, int y) { return f.pixels[size_t(50 + y) * 320 + 100 + x]; };
  EXPECT_EQ(at(0, 0), 0xFF000000u) << "outline";
  EXPECT_EQ(at(1, 0), 0xFF000000u) << "transparent over a black picture";
  EXPECT_EQ(at(1, 2), 0xFFFFFFFFu) << "the white inside";
  EXPECT_EQ(at(4, 11), 0xFF000000u);
  EXPECT_EQ(at(3, 11), 0xFFFFFFFFu);
  // Over a bright picture the transparent parts show it.
  for (size_t i = 0; i < 320 * 240; ++i) reinterpret_cast<uint32_t*>(platform::videoMemory())[i] = 0x00808080;
  platform::captureDisplay(f);
  EXPECT_EQ(at(15, 0), 0xFF808080u);
  EXPECT_EQ(at(20, 20), 0xFF808080u) << "outside the 16 x 16 arrow: transparent";
  // Black over grey proves that the outline is drawn here; on the black picture a transparent
  // pixel would have looked the same.
  EXPECT_EQ(at(0, 15), 0xFF000000u);
}

TEST_F(MouseTest, CloseRemovesTheHandler) {
  start();
  InitMouse();
  platform::mouseMovedTo(5, 6);
  CloseMouse();
  EXPECT_EQ(platform::mouseDriverState().eventMask, 0);
  EXPECT_EQ(platform::mouseDriverState().cursorLevel, -1);
  platform::mouseMovedTo(50, 60);
  EXPECT_EQ(GetMouse().X(), 5) << "no events after close";
  EXPECT_EQ(GetMouse().Y(), 6);
}

TEST_F(MouseTest, InputKeepsThisAndThePreviousFrame) {
  start();
  InitMouse();
  tInput& in = GetInput();
  // No Update has run yet, so the record is still zero although the driver already stands at the
  // centre. That is why previousX is 0 after the first Update.
  EXPECT_EQ(in.x, 0);
  EXPECT_EQ(in.y, 0);
  EXPECT_FALSE(in.left);
  platform::mouseMovedTo(30, 40);
  platform::mouseButtonsChanged(1);
  in.Update();
  EXPECT_EQ(in.x, 30);
  EXPECT_EQ(in.previousX, 0);
  EXPECT_TRUE(in.ButtonWentDown());
  // With no new event, this call only moves the current values into the previous ones.
  in.Update();
  EXPECT_FALSE(in.ButtonWentDown()) << "held, not fresh";
  EXPECT_EQ(in.previousY, 40);
  platform::mouseButtonsChanged(0);
  // Records the release, so that a click would count as fresh again if Update saw it.
  in.Update();
  platform::mouseButtonsChanged(1);  // a click between two updates is not seen
  platform::mouseButtonsChanged(0);
  in.Update();
  EXPECT_FALSE(in.ButtonWentDown());
  platform::mouseButtonsChanged(2);
  in.Update();
  EXPECT_TRUE(in.right);
  EXPECT_FALSE(in.previousRight);
}

}  // namespace
}  // namespace dustup
