/*
 * Checks the frame rules as plain functions, then steps the frame loop one frame at a time against
 * a scripted game. The tests set keys and live tanks in the script, run a number of 0.05 s frames,
 * and read the result from the shared global state and from what the script recorded. Timers must
 * exist before the loop begins, so the fixture sets them up first and closes them last.
 */
#include "game/frame_loop.h"

#include <gtest/gtest.h>

#include <cmath>

#include "foundation/timer.h"
#include "platform/pc/scan_codes.h"

namespace dustup {
namespace {

TEST(FrameRules, TimeClampFadeAndColour) {
  EXPECT_FLOAT_EQ(clampFrameTime(0), 0.001f) << "the first frame still advances";
  EXPECT_FLOAT_EQ(clampFrameTime(2), 0.1f);
  EXPECT_FLOAT_EQ(clampFrameTime(0.016), 0.016f);
  // NaN compares false with both bounds, so the clamp must send it to the lower one explicitly or
  // by its order of comparison.
  EXPECT_FLOAT_EQ(clampFrameTime(std::nan("")), 0.001f);

  struct tFade {
    uint8_t phase;
    float phaseTime, countdown, expected;
  };
  // A running phase fades in over half a second as 1 - 2 * phaseTime, so 0.25 gives 0.5 and
  // anything from 0.5 on gives 0. An ending ignores phaseTime and gives 1 - countdown, so 0.75
  // gives 0.25, but a countdown of exactly 0 gives 0.
  const tFade fades[] = {
      {gpRunning, 0, 1, 1},       {gpRunning, 0.25f, 1, 0.5f}, {gpRunning, 0.5f, 1, 0},
      {gpRunning, 3, 1, 0},       {gpEnding, 3, 0.75f, 0.25f}, {gpEnding, 3, 0, 0},
      {gpEnding, 0.1f, 0.9f, 0.1f},
  };
  for (const tFade& f : fades) {
    tGlobalState s;
    s.phase = f.phase;
    s.phaseTime = f.phaseTime;
    s.phaseCountdown = f.countdown;
    EXPECT_NEAR(fadeFactor(s), f.expected, 1e-6) << int(f.phase) << " " << f.phaseTime << " " << f.countdown;
  }
  const tColor at0 = titleColour(0);
  EXPECT_EQ(at0, RGBA(196, 128, 20, 255));
  const tColor peak = titleColour(3.14159265358979 / 2);
  EXPECT_EQ(peak.r, 255) << "196 + 64 clamps";
  EXPECT_EQ(peak.g, 128) << "sin(pi) is 0";
}

// A game whose tanks, keys and frame steps the test controls.
class tScriptedGame : public tGameParts {
 public:
  bool key = false, escape = false;
  int32_t live[2] = {1, 1};
  int titleSetUps = 0, battleSetUps = 0;
  std::vector<float> fades;
  // One letter per call, in call order: u for the update, s for the scan lines, f for the flip.
  // Fades are kept apart in their own list.
  std::string steps;
  float lastDt = 0;

  bool anyKeyHeld() override { return key; }
  bool keyHeld(uint8_t scan) override { return scan == kScanEscape && escape; }
  void setUpTitle() override { titleSetUps++; }
  void setUpBattle() override { battleSetUps++; }
  void updateWorld(float dt) override {
    lastDt = dt;
    steps += "u";
  }
  void drawScanLines() override { steps += "s"; }
  void drawFade(float f) override { fades.push_back(f); }
  void flip() override { steps += "f"; }
  int32_t liveTanks(int32_t team) override { return live[team]; }
  void idle() override {}
};

class FrameLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    initTimers();
    options.fixedDt = 0.05f;
    loop.begin();
  }
  void TearDown() override { closeTimers(); }
  void frames(int n) {
    for (int i = 0; i < n; i++) loop.frame();
  }
  tOptions options;
  tGlobalState state;
  tScriptedGame game;
  // Declared last because members are built in order and the loop is bound to the three above.
  // Tests change options after this point and expect the loop to follow.
  tFrameLoop loop{state, game, options};
};

TEST_F(FrameLoop, TitleKeyFadesIntoABattle) {
  EXPECT_EQ(state.mode, gmTitle);
  frames(1);
  EXPECT_EQ(game.titleSetUps, 1);
  EXPECT_EQ(state.phase, gpRunning);
  EXPECT_EQ(game.steps, "usf") << "title frames draw the scan lines";
  EXPECT_FLOAT_EQ(game.fades.back(), 0.9f) << "the update advances the phase time before the fade is drawn";
  frames(4);
  EXPECT_NEAR(state.phaseTime, 0.25f, 1e-6);
  game.key = true;
  frames(1);
  EXPECT_EQ(state.phase, gpEnding);
  EXPECT_EQ(state.nextMode, gmBattle);
  EXPECT_NEAR(state.phaseCountdown, 0.95f, 1e-6) << "the ending counts down in the same frame";
  // The countdown goes from 0.95 down by 18 * 0.05 to 0.05, so the title has one frame left.
  frames(18);
  EXPECT_EQ(state.mode, gmTitle);
  frames(1);
  EXPECT_EQ(state.phase, gpStarting) << "after one second the next mode's set-up is pending";
  EXPECT_EQ(state.mode, gmBattle);
  game.key = false;
  frames(1);
  EXPECT_EQ(game.battleSetUps, 1);
  EXPECT_EQ(state.phase, gpRunning);
  EXPECT_EQ(game.steps.substr(game.steps.size() - 2), "uf") << "no scan lines in a battle";
}

TEST_F(FrameLoop, KeyDuringTheFadeOutChangesNothing) {
  frames(2);
  state.phase = gpEnding;
  state.nextMode = gmTitle;  // a finished demonstration restarts the demonstration
  game.key = true;
  frames(5);
  EXPECT_EQ(state.nextMode, gmTitle);
  // Enough for the one-second fade and the new set-up. The key is still held, so a much longer run
  // would go on to a battle.
  frames(20);
  EXPECT_EQ(game.titleSetUps, 2);
  EXPECT_EQ(game.battleSetUps, 0);
}

TEST_F(FrameLoop, EndOfBattleOnceWhenBothTeamsDie) {
  state.mode = gmBattle;
  state.nextMode = gmBattle;
  frames(3);
  game.live[0] = 0;
  game.live[1] = 0;
  frames(1);
  EXPECT_EQ(state.phase, gpEnding);
  const float countdown = state.phaseCountdown;
  frames(1);
  EXPECT_NEAR(state.phaseCountdown, countdown - 0.05f, 1e-6) << "the ending is not restarted";
  EXPECT_NEAR(game.fades.back(), 1 - (state.phaseCountdown + 0.05f), 1e-6) << "drawn before the frame counts down";
  // Live teams keep the second battle from ending as soon as it starts.
  game.live[0] = game.live[1] = 1;
  frames(30);
  EXPECT_EQ(game.battleSetUps, 2) << "a finished battle starts another battle";
}

TEST_F(FrameLoop, EscapeQuitsAfterTheCurrentFrameEvenDuringAFade) {
  frames(2);
  game.key = true;
  frames(1);
  ASSERT_EQ(state.phase, gpEnding);
  game.escape = true;
  const std::string before = game.steps;
  frames(1);
  EXPECT_EQ(state.mode, gmQuit);
  EXPECT_EQ(game.steps.size(), before.size() + 3) << "the frame ran to its end";
}

TEST_F(FrameLoop, FrameCountEndsTheRun) {
  options.frames = 7;
  loop.run();
  EXPECT_EQ(loop.framesRun(), 7);
  EXPECT_EQ(state.mode, gmQuit);
  EXPECT_FLOAT_EQ(game.lastDt, 0.05f) << "with a fixed frame time every frame lasts exactly that";
  // The clock adds the float step widened to double, which is not the double 0.05, so the expected
  // value must be widened the same way.
  EXPECT_DOUBLE_EQ(loop.clock(), 7 * double(0.05f));
  EXPECT_TRUE(timerExists("main"));
  for (const char* phase : {"update", "updateTerrain", "guiUpdate", "controller", "draw", "drawTerrain", "guiDraw"})
    EXPECT_TRUE(timerExists(phase)) << phase;
}

TEST_F(FrameLoop, MeasuredFrameTimeIsClamped) {
  // A fixed step of 0 makes the loop measure the frame time itself.
  options.fixedDt = 0;
  frames(1);
  EXPECT_FLOAT_EQ(game.lastDt, 0.001f) << "the first frame has no measured length yet";
}

}  // namespace
}  // namespace dustup
