// The title a network game shows until the two sides have met: it draws nothing from the random
// generators, so a guest whose world starts on the host's seed after it plays the world the
// whole program would have played on that seed; it leaves the canvas (and the fingerprints read
// from it) alone; Escape gives up, and no key reaches the game while it is up.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "foundation/modules.h"
#include "foundation/utils.h"
#include "game/backend_setup.h"
#include "game/fingerprint.h"
#include "game/headless_game_fixture.h"
#include "game/program_modules.h"
#include "game/resources.h"
#include "game/video_setup.h"
#include "game/waiting_screen.h"
#include "gui/gui.h"
#include "input/keyboard.h"
#include "input/mouse.h"
#include "platform/pc/display.h"
#include "platform/pc/keyboard_controller.h"
#include "platform/random.h"

namespace dustup {
namespace {

// The devices and the resources, with the modules before the world's, as a network game has
// them while it waits.
void startBeforeTheWorld() {
  std::filesystem::current_path(DUSTUP_BINARY_DIR);
  startModules(modulesBeforeTheWorld());
  StartHeadlessDevices();
}

void stopAll() {
  FreeResources();
  FreeVideo();
  stopModules();
  StopBackend();
  guiSwitches() = tGuiSwitches{};
}

// What the world draws first, from both generators.
std::vector<int32_t> firstDraws() {
  std::vector<int32_t> draws;
  for (int i = 0; i < 8; i++) draws.push_back(random(1000));
  for (int i = 0; i < 8; i++) draws.push_back(randomByte());
  return draws;
}

TEST(WaitingScreen, TheWorldStartedOnTheSeedAfterTheWaitDrawsAsTheWholeProgramStartedOnIt) {
  ASSERT_FALSE(modulesBeforeTheWorld().empty());
  ASSERT_FALSE(worldModules().empty());
  EXPECT_STREQ(worldModules().front().name, "game");

  // As a guest: the wait on an unseeded machine, then the host's seed and the world.
  startBeforeTheWorld();
  {
    tWaitingScreen waiting("Joining somewhere on port 1");
    for (int i = 0; i < 3; i++) EXPECT_TRUE(waiting.pump());
  }
  platform::seedRandom(77);
  startModules(worldModules());
  const std::vector<int32_t> guest = firstDraws();
  stopAll();

  // The program without a network game: seeded, then everything.
  platform::seedRandom(77);
  resetRandomByte();
  startModules(programModules());
  const std::vector<int32_t> alone = firstDraws();
  stopModules();
  EXPECT_EQ(guest, alone);
}

TEST(WaitingScreen, ItGoesToTheAdapterOnlyAndKeepsEveryKeyButEscapeFromTheGame) {
  startBeforeTheWorld();
  startModules(worldModules());
  const uint64_t canvas = pictureFingerprint();
  platform::tFrame before, shown;
  platform::captureDisplay(before, false);
  {
    tWaitingScreen waiting("Waiting for a player on port 1");
    platform::captureDisplay(shown, false);
    EXPECT_NE(shown.pixels, before.pixels) << "the screen is in video memory";
    EXPECT_EQ(pictureFingerprint(), canvas) << "the canvas is the game's";
    platform::keyEvent(kScanSpace, true);
    EXPECT_TRUE(waiting.pump());
    EXPECT_FALSE(KeyHeld(kScanSpace));
    platform::keyEvent(kScanSpace, false);
    platform::keyEvent(kScanEscape, true);
    EXPECT_FALSE(waiting.pump());
    EXPECT_FALSE(KeyHeld(kScanEscape));
    platform::keyEvent(kScanEscape, false);
  }
  // Gone with the screen: keys reach the game again.
  platform::keyEvent(kScanSpace, true);
  EXPECT_TRUE(KeyHeld(kScanSpace));
  platform::keyEvent(kScanSpace, false);
  stopAll();
}

}  // namespace
}  // namespace dustup
