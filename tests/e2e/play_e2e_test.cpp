// What a new player meets, from the program's pictures, console and log: the debug pictures, the
// console's messages, pictures taken with a window, and the port's drawings over the game
// picture (read against texts drawn with the game's own font).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/picture_text.h"
#include "e2e/run_program.h"
#include "formats/p96.h"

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

// The terminal is not the log: by default it names the game, the files written and the timers;
// --verbose echoes the log as well, as the design's text console did.
TEST(Console, TheTerminalShowsWhatAPlayerNeedsAndVerboseTheWholeLog) {
  const tRun quiet = runGame("quiet", kSeeded + " --frames 30 --screenshot last.png");
  ASSERT_EQ(quiet.exitCode, 0) << quiet.console;
  EXPECT_TRUE(quiet.console.starts_with("Dustup 0.4a (16/03/1996)\n")) << quiet.console;
  EXPECT_NE(quiet.console.find("Screenshots: last.png\n"), std::string::npos) << quiet.console;
  EXPECT_EQ(occurrences(quiet.console, "\nmain "), 1) << quiet.console;
  for (const char* logOnly : {"[init] ", "Loading resources", "Setting mode", "[close] "})
    EXPECT_EQ(quiet.console.find(logOnly), std::string::npos) << logOnly << " in\n" << quiet.console;
  EXPECT_EQ(quiet.count("Loading resources"), 1) << "the log keeps it";

  const tRun verbose = runGame("verbose", kSeeded + " --frames 30 --verbose");
  ASSERT_EQ(verbose.exitCode, 0) << verbose.console;
  for (const char* logLine : {"[init] Logging", "Loading resources", "Setting mode", "[close] Mixer"})
    EXPECT_NE(verbose.console.find(logLine), std::string::npos) << logLine << " not in\n" << verbose.console;
  EXPECT_EQ(occurrences(verbose.console, "\nmain "), 1) << "once, in the recent log";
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

// ---- the port's drawings over the game picture ----

class Overlay : public GameFontTest {
 protected:
  // A text drawn three times as large (each pixel a 3 x 3 block, its shadow 3 down and right),
  // found in the picture made of every third pixel: whatever the blocks' alignment, that holds
  // one pixel of each block.
  static int32_t largeTexts(const tPicture& shot, const tRect& area, const std::string& text, uint32_t colour) {
    tPicture small;
    small.width = shot.width / 3;
    small.height = shot.height / 3;
    for (int32_t y = 0; y < small.height; y++)
      for (int32_t x = 0; x < small.width; x++) small.pixels.push_back(shot.at(3 * x, 3 * y));
    return texts(small, tRect{area.x / 3, area.y / 3, area.w / 3, area.h / 3}, text, colour);
  }
};

constexpr uint32_t kMarker = 0xFFFF80, kRed = 0xFF6048, kBlue = 0x60B0FF, kWhite = 0xFFFFFF, kQuiet = 0xC8C8D2;
constexpr tRect kPlayerPanel{160, 0, 160, 40}, kComputerPanel{32, 0, 128, 40}, kWinnerArea{0, 72, 320, 72},
    kScoreArea{120, 224, 200, 16};

// The arrow over a driven tank: rows of 5, 3 and 1 pixels of its player's colour (red for player
// 1) under the panels. Its top-left corners.
std::vector<tPoint> markers(const tPicture& p, uint32_t colour = kRed) {
  std::vector<tPoint> found;
  auto is = [&](int32_t x, int32_t y) { return (p.at(x, y) & 0xFFFFFF) == colour; };
  for (int32_t y = 40; y + 3 < p.height; y++)
    for (int32_t x = kWorldX; x + 4 < p.width; x++)
      if (is(x, y) && is(x + 4, y) && is(x + 1, y + 1) && is(x + 3, y + 1) && is(x + 2, y + 2) && !is(x + 2, y + 3))
        found.push_back({x, y});
  return found;
}

// Pixels of the health bars' three colours in the area.
int32_t barPixels(const tPicture& p, const tRect& r) {
  int32_t n = 0;
  for (int32_t y = std::max(r.y, 0); y < std::min(r.y + r.h, p.height); y++)
    for (int32_t x = std::max(r.x, 0); x < std::min(r.x + r.w, p.width); x++) {
      const uint32_t c = p.at(x, y) & 0xFFFFFF;
      n += c == 0x40DC40 || c == 0xF0C830 || c == 0xF04030;
    }
  return n;
}

TEST_F(Overlay, MarksTheDrivenTankAndNamesItsTeamInThePanel) {
  const std::string args = " --frames 181 --shots shots --every 10";
  const tRun run = runGame("overlay_marker", kSeeded + args, kStartBattle + "150 tap N\n");
  const tRun classic = runGame("overlay_classic", kSeeded + " --classic" + args, kStartBattle + "150 tap N\n");
  ASSERT_EQ(run.exitCode, 0) << run.console;
  ASSERT_EQ(classic.exitCode, 0) << classic.console;
  const tPicture heli = run.shot(130), ground = run.shot(180);
  EXPECT_EQ(texts(heli, kPlayerPanel, "Player 1 Red", kRed), 1) << "the player and the team, in its colour";
  EXPECT_EQ(texts(heli, kComputerPanel, "Computer Blue", kBlue), 1) << "the computer's panel names it and its team";
  EXPECT_EQ(texts(heli, kPlayerPanel, "Health 700", kWhite), 1) << "the helicopter is unhurt";
  const std::vector<tPoint> atHeli = markers(heli), atGround = markers(ground);
  ASSERT_EQ(atHeli.size(), 1u);
  ASSERT_EQ(atGround.size(), 1u);
  EXPECT_GT(std::abs(atHeli[0].x - atGround[0].x) + std::abs(atHeli[0].y - atGround[0].y), 4) << "N moved it";
  // Under the arrow, the driven tank's health bar; every tank has one (six tanks, 24 pixels each).
  EXPECT_EQ(barPixels(heli, tRect{atHeli[0].x - 4, atHeli[0].y + 5, 13, 4}), 24);
  EXPECT_EQ(barPixels(heli, tRect{kWorldX, 0, kWorldSize, kScreenH}), 6 * 24);
  // A ground tank shows its aim in the panel.
  EXPECT_EQ(texts(ground, kPlayerPanel, "Power 10", kWhite), 1);
  EXPECT_EQ(texts(ground, kPlayerPanel, "Angle 0", kWhite), 1);
  for (int32_t frame : {130, 180}) {
    const tPicture c = classic.shot(frame);
    EXPECT_TRUE(markers(c).empty());
    EXPECT_EQ(barPixels(c, tRect{kWorldX, 0, kWorldSize, kScreenH}), 0);
    EXPECT_EQ(texts(c, kPlayerPanel, "Player 1 Red", kRed), 0);
  }
}

// The player switches to tank 6, a ground tank at world (175, 195), and lava burns it: control
// passes to the team's next live tank at once, and the marker with it.
TEST_F(Overlay, ControlPassesOnWhenTheDrivenTankIsDestroyed) {
  const tRun run = runGame("overlay_handover", kSeeded + " --frames 701 --shots shots --every 50",
                           kStartBattle + "150 tap N\n155 mouse 207 193\n156 down 3\n450 up 3\n");
  ASSERT_EQ(run.exitCode, 0) << run.console;
  const std::vector<tPoint> before = markers(run.shot(200)), after = markers(run.shot(700));
  ASSERT_EQ(before.size(), 1u);
  EXPECT_LT(std::abs(before[0].x - (kWorldX + 175 - 2)), 4) << "over tank 6";
  ASSERT_EQ(after.size(), 1u) << "still one driven tank";
  EXPECT_GT(std::abs(after[0].x - before[0].x), 8) << "another tank now";
  EXPECT_EQ(texts(run.shot(700), kPlayerPanel, "Player 1 Red", kRed), 1);
}

// Lava poured on the left team's three tanks, one after another, from frame 110: they burn, their
// bars shrink, the right team (the player's, Red) wins, and the score stays after the next battle
// has begun.
const std::string kLavaOnBlue =
    "110 mouse 88 200\n111 down 3\n200 up 3\n201 mouse 131 201\n202 down 3\n290 up 3\n"
    "291 mouse 49 199\n292 down 3\n380 up 3\n";

TEST_F(Overlay, HealthBarsShrinkTheWinnerShowsAndTheScoreStays) {
  const tRun run = runGame("overlay_battle", kSeeded + " --frames 1001 --shots shots --every 10", kStartBattle + kLavaOnBlue);
  ASSERT_EQ(run.exitCode, 0) << run.console;
  // Tank 0 stands at world (56, 204): its bar is over it.
  const tRect firstBar{kWorldX + 56 - 12, 204 - 24, 24, 24};
  EXPECT_EQ(barPixels(run.shot(110), firstBar), 24);
  const int32_t after = barPixels(run.shot(190), firstBar);
  EXPECT_LT(after, 24) << "burning shrinks the bar";
  int32_t banners = 0, lastBanner = -1;
  for (int32_t frame = 200; frame <= 1000; frame += 10) {
    const tPicture p = run.shot(frame);
    if (largeTexts(p, kWinnerArea, "Player 1 wins", kRed) == 1) banners++, lastBanner = frame;
  }
  EXPECT_GE(banners, 17) << "large, for the round's three seconds: two in play and the fade";
  ASSERT_GT(lastBanner, 0);
  EXPECT_EQ(texts(run.shot(lastBanner), kScoreArea, "Player 1 1 : 0 Computer", 0xE6E6E6), 1);
  const tPicture later = run.shot(1000);
  EXPECT_EQ(largeTexts(later, kWinnerArea, "Player 1 wins", kRed), 0) << "gone when the next round starts";
  EXPECT_EQ(texts(later, kScoreArea, "Player 1 1 : 0 Computer", 0xE6E6E6), 1) << "for the whole match";
}

TEST_F(Overlay, F1ShowsTheKeysUntilAKeyIsPressedAndTheTitleSaysSo) {
  const tRun run = runGame("overlay_help", kSeeded + " --frames 231 --shots shots --every 10",
                           "30 tap F1\n70 tap F1\n100 tap Enter\n200 tap F1\n215 tap Space\n");
  ASSERT_EQ(run.exitCode, 0) << run.console;
  const tRect whole{0, 0, kScreenW, kScreenH};
  EXPECT_EQ(texts(run.shot(20), tRect{0, 200, 320, 20}, "1  one player    2  two players    F1  keys", kQuiet), 1)
      << "over the title's text";
  EXPECT_EQ(texts(run.shot(40), whole, "Keys", kMarker), 1);
  EXPECT_EQ(texts(run.shot(40), whole, "Debug (battle, at the mouse):", kWhite), 1) << "the debug keys, marked";
  EXPECT_EQ(texts(run.shot(40), whole, "Start held", kWhite), 1) << "the gamepad's buttons";
  EXPECT_EQ(texts(run.shot(40), whole, "Any key to go back", kWhite), 1) << "the last line inside the screen";
  EXPECT_EQ(texts(run.shot(80), whole, "Keys", kMarker), 0) << "F1 again closes it";
  EXPECT_EQ(run.count("Initializing tank at position"), 12) << "F1 at the title started no battle; Enter did";
  EXPECT_EQ(texts(run.shot(210), whole, "Keys", kMarker), 1);
  EXPECT_EQ(texts(run.shot(220), whole, "Keys", kMarker), 0) << "any key closes it";
}

// The number in the top left corner is the frame rate, and the picture says so under it; the
// classic picture keeps the bare number.
TEST_F(Overlay, TheFrameRateIsLabelled) {
  const std::string args = kSeeded + " --frames 21 --shots shots --every 20";
  const tRun run = runGame("overlay_fps", args);
  const tRun classic = runGame("overlay_fps_classic", args + " --classic");
  ASSERT_EQ(run.exitCode, 0) << run.console;
  ASSERT_EQ(classic.exitCode, 0) << classic.console;
  const tRect corner{0, 0, kWorldX, 32};
  EXPECT_EQ(texts(run.shot(20), corner, "fps", 0xAAAAB4), 1);
  EXPECT_EQ(texts(classic.shot(20), corner, "fps", 0xAAAAB4), 0);
  EXPECT_EQ(texts(run.shot(20), corner, "60.0", 0), 1) << "the number above it";
  EXPECT_EQ(texts(classic.shot(20), corner, "60.0", 0), 1);
}

TEST_F(Overlay, PauseStopsTheWorldAndSaysSo) {
  const tRun run = runGame("overlay_pause", kSeeded + " --frames 221 --shots shots --every 10",
                           kStartBattle + "125 tap P\n175 tap P\n");
  ASSERT_EQ(run.exitCode, 0) << run.console;
  const tPicture a = run.shot(130), b = run.shot(170), c = run.shot(220);
  EXPECT_EQ(texts(a, tRect{100, 100, 120, 40}, "Paused", kWhite), 1);
  EXPECT_TRUE(a.pixels == b.pixels) << "nothing moved for forty frames";
  EXPECT_EQ(texts(c, tRect{100, 100, 120, 40}, "Paused", kWhite), 0);
  EXPECT_FALSE(b.pixels == c.pixels);
}

}  // namespace
}  // namespace dustup::e2e
