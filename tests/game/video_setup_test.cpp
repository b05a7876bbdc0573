/*
 * Checks how video set-up answers simulated display adapters: which it refuses and with what
 * message, which colour depth it picks, and what a flip writes to video memory. Each test resets
 * the simulated PC with an adapter profile, calls SetUpVideo, and reads the result through global
 * accessors. The reset has to come first, since set-up takes the adapter as it finds it.
 */
#include "game/video_setup.h"

#include <gtest/gtest.h>

#include "foundation/debug.h"
#include "graphics/vesa_driver.h"
#include "platform/pc/bios.h"
#include "platform/pc/pc.h"

namespace dustup {
namespace {

class VideoSetupTest : public ::testing::Test {
 protected:
  // The screen, frame buffer and driver are global, so they are released after each test, even one
  // whose set-up threw halfway.
  void TearDown() override {
    FreeVideo();
    ReleaseFrameBuffer();
    SetDriver(nullptr);
  }
  // An adapter that is wrongly accepted yields the last string, which matches no expected message.
  static std::string setUpError(const platform::tAdapterProfile& p) {
    platform::resetPC(p);
    try {
      SetUpVideo();
    } catch (const Exception& e) {
      return e.message;
    }
    return "(no error)";
  }
};

TEST_F(VideoSetupTest, AdaptersThatDoNotQualify) {
  platform::tAdapterProfile noVbe = platform::defaultAdapterProfile();
  noVbe.hasVbe = false;
  platform::tAdapterProfile vbe12 = platform::defaultAdapterProfile();
  vbe12.vbeVersion = 0x0102;
  platform::tAdapterProfile small = platform::defaultAdapterProfile();
  small.videoMemory = 960 * 1024;
  platform::tAdapterProfile no320x240 = platform::defaultAdapterProfile();
  // Version and memory keep their defaults, so the refusal can only come from the mode search.
  std::erase_if(no320x240.modes, [](const platform::tAdapterMode& m) { return m.height == 240; });
  const std::pair<platform::tAdapterProfile, std::string> cases[] = {
      {noVbe, "Requires VESA 2.0 or greater."},
      {vbe12, "Requires VESA 2.0 or greater."},
      {small, "Requires 1MB video card."},
      {no320x240, "Could not set true color video mode (320x240) [maxBPP=32]"},
  };
  for (const auto& [profile, message] : cases) {
    EXPECT_EQ(setUpError(profile), message);
    EXPECT_EQ(GetScreen(), nullptr);
  }
}

TEST_F(VideoSetupTest, DefaultAdapterRuns32BitsWithABackground) {
  platform::resetPC();
  SetUpVideo();
  ASSERT_NE(GetScreen(), nullptr);
  EXPECT_EQ(GetDriver()->BitsPerPixel(), 32);
  EXPECT_EQ(platform::videoState().vbeMode, 0x154);
  EXPECT_EQ(GetScreen()->CanvasBounds(), Rect(0, 0, 320, 240));
  EXPECT_EQ(GetScreen()->background, GetScreenBackground());
  EXPECT_EQ(GetScreenBackground()->width, 320);
  EXPECT_EQ(GetScreenBackground()->height, 240);
  EXPECT_EQ(GetScreen()->presentationMode, 1);
  EXPECT_EQ(GetScreen()->depthCode, 3);
}

TEST_F(VideoSetupTest, TwentyFourBitsWinWhenOffered) {
  platform::tAdapterProfile p = platform::defaultAdapterProfile();
  p.modes.push_back({0x160, 320, 240, 24, p.lfbAddress});
  platform::resetPC(p);
  SetUpVideo();
  EXPECT_EQ(GetDriver()->BitsPerPixel(), 24);
  EXPECT_EQ(GetScreen()->depthCode, 2);
  // The game still draws 32-bit pages; the screen converts on the way out.
  GetScreen()->canvas->Fill(RGBA(10, 20, 30));
  GetScreen()->Flip();
  // Last pixel of the frame: (239 * 320 + 319) * 3 = byte 230397, stored blue, green, red.
  const uint8_t* px = platform::videoMemory() + (239 * 320 + 319) * 3;
  EXPECT_EQ(px[0], 30);
  EXPECT_EQ(px[1], 20);
  EXPECT_EQ(px[2], 10);
}

}  // namespace
}  // namespace dustup
