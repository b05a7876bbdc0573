// What a new player meets, from the program's pictures, console and log: the debug pictures, the
// console's messages and pictures taken with a window.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/run_program.h"

namespace dustup::e2e {
namespace {

const std::string kSeeded = kHeadless + " --seed 3 " + kFixedFrames;
// A key on frame 20 at the title; the battle is set up on frame 80 and has faded in by 110.
const std::string kStartBattle = "20 tap Enter\n";

int32_t countColour(const tPicture& p, uint32_t rgb) {
  int32_t n = 0;
  for (uint32_t px : p.pixels) n += (px & 0xFFFFFF) == rgb;
  return n;
}

int32_t occurrences(const std::string& text, const std::string& what) {
  int32_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

// F5 held in a battle shows every tank's hit mask in magenta in the same frame's picture.
TEST(DebugPictures, HitMasksShowWhileF5IsHeld) {
  const std::string args = kSeeded + " --frames 131 --shots shots --every 10";
  const tRun run = runGame("f5", args, kStartBattle + "115 down F5\n125 up F5\n");
  ASSERT_EQ(run.exitCode, 0) << run.console;
  EXPECT_EQ(countColour(run.shot(110), 0xFF00FF), 0);
  // Six tanks of roughly 11 x 8 pixels each.
  EXPECT_GT(countColour(run.shot(120), 0xFF00FF), 6 * 40);
  EXPECT_EQ(countColour(run.shot(130), 0xFF00FF), 0) << "gone when F5 is let go";
}

TEST(Console, NamesTheGameAndShowsTheTimerReportOnce) {
  const tRun run = runGame("console", kSeeded + " --frames 30");
  ASSERT_EQ(run.exitCode, 0) << run.console;
  ASSERT_GE(run.log.size(), 2u);
  EXPECT_EQ(run.log[1], "Dustup 0.4a (16/03/1996)") << "the log's first lines say what wrote it";
  EXPECT_EQ(run.count("Loaded 256 sprites from res\\sprites.p96"), 1);
  EXPECT_EQ(occurrences(run.console, "\nmain "), 1) << run.console;
  EXPECT_EQ(occurrences(run.console, "\nupdateTerrain "), 1);
}

TEST(Console, NoSoundDeviceIsSaidOnTheTerminal) {
  const tRun run = runGame("silent", "--seed 3 " + kFixedFrames + " --uncapped --frames 10", "",
                           "ASAN_OPTIONS=detect_leaks=0 SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=no_such_driver");
  ASSERT_EQ(run.exitCode, 0) << run.console;
  if (run.count("Video driver: offscreen") == 0) GTEST_SKIP() << "no window opened: " << run.console;
  EXPECT_NE(run.console.find("running silent"), std::string::npos) << run.console;
  EXPECT_EQ(run.count("No audio driver found"), 1);
}

// Pixels other than black in the screen's left strip around (x, y), where the game draws nothing
// below the frame-rate label: only the pointer could be there.
int32_t litPixelsNear(const tPicture& p, int32_t x, int32_t y) {
  int32_t n = 0;
  for (int32_t j = y; j < y + 16; j++)
    for (int32_t i = x; i < std::min(x + 12, 32); i++) n += (p.at(i, j) & 0xFFFFFF) != 0;
  return n;
}

const std::string kWindow = "ASAN_OPTIONS=detect_leaks=0 SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy";

// --shots and --screenshot write the same pictures with a window as without, and neither shows
// the mouse pointer: it is the adapter's overlay, not part of video memory.
TEST(Pictures, ShotsAndScreenshotWorkWithEitherBackendAndLeaveThePointerOut) {
  const std::string pictures = " --frames 21 --shots shots --every 10 --screenshot last.png";
  const std::string script = "0 mouse 12 100\n";
  const tRun headless = runGame("shots_headless", kSeeded + pictures, script);
  const tRun window = runGame("shots_window", "--seed 3 " + kFixedFrames + " --uncapped" + pictures, script, kWindow);
  ASSERT_EQ(headless.exitCode, 0) << headless.console;
  ASSERT_EQ(window.exitCode, 0) << window.console;
  if (window.count("Video driver: offscreen") == 0) GTEST_SKIP() << "no window opened: " << window.console;
  for (const tRun* run : {&headless, &window}) {
    SCOPED_TRACE(run->dir.string());
    for (int32_t frame : {0, 10, 20}) EXPECT_EQ(litPixelsNear(run->shot(frame), 12, 100), 0) << frame;
    tPicture last;
    ASSERT_TRUE(readPicture(run->dir / "last.png", last));
    EXPECT_EQ(litPixelsNear(last, 12, 100), 0);
    EXPECT_NE(run->console.find("Screenshots: shots/"), std::string::npos) << run->console;
  }
  EXPECT_TRUE(readText(headless.dir / "last.png") == readText(window.dir / "last.png")) << "the same picture";
}

}  // namespace
}  // namespace dustup::e2e
