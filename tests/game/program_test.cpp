/*
 * Checks the command line, the per-frame rules and the frame loop without a window or real tanks.
 * The option tests feed argument lists to the parser and compare the resulting fields or the exact
 * error text. The loop tests put a scripted game behind tFrameLoop: the test sets keys and tank
 * counts, runs some frames, then reads the shared state and the calls that the loop made. With a
 * fixed step of 0.05 s, a one-second fade takes twenty frames.
 */
#include "game/program.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "foundation/debug.h"
#include "foundation/timer.h"
#include "game/hud.h"  // kVersionText

namespace dustup {
namespace {

TEST(Options, ParsesEveryDeclaredOption) {
  // Values are given both as the next argument and after an equals sign, since the parser has to
  // take either form.
  const tOptions o = parseOptions({"--log", "x.log", "--seed=42", "--fixed-dt", "0.02", "--frames", "10",
                                   "--headless", "--input", "keys.txt", "--screenshot", "s.png", "--shots", "dir",
                                   "--summary", "sum.txt", "--every", "3", "--scale=2", "--fullscreen", "--uncapped", "--HELP",
                                   "--classic", "--volume", "5", "--mute"});
  EXPECT_EQ(o.logFile, "x.log");
  EXPECT_TRUE(o.seeded);
  EXPECT_EQ(o.seed, 42u);
  EXPECT_FLOAT_EQ(o.fixedDt, 0.02f);
  EXPECT_EQ(o.frames, 10);
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.inputScript, "keys.txt");
  EXPECT_EQ(o.screenshot, "s.png");
  EXPECT_EQ(o.shotsDir, "dir");
  EXPECT_EQ(o.summary, "sum.txt");
  EXPECT_EQ(o.every, 3);
  EXPECT_EQ(o.scale, 2);
  EXPECT_TRUE(o.fullscreen);
  EXPECT_TRUE(o.uncapped);
  EXPECT_TRUE(o.help) << "option names ignore case";
  EXPECT_TRUE(o.classic);
  EXPECT_EQ(o.volume, 5);
  EXPECT_TRUE(o.mute);
  const tOptions defaults = parseOptions({});
  EXPECT_FALSE(defaults.seeded);
  EXPECT_EQ(defaults.frames, -1);
  EXPECT_EQ(defaults.scale, 3);
  EXPECT_EQ(defaults.fixedDt, 0);
  EXPECT_FALSE(defaults.classic);
  EXPECT_EQ(defaults.volume, 8);
  EXPECT_FALSE(defaults.mute);
  // The missing value is forgiven for --log, whereas a bare --seed is an error in the table of bad
  // options below.
  EXPECT_EQ(parseOptions({"--frames", "1", "--log"}).logFile, "") << "a trailing --log is ignored";
  // The ends of every range are taken.
  const tOptions low = parseOptions({"--fixed-dt", "0.001", "--frames", "0", "--every", "1", "--scale", "1", "--seed", "0"});
  EXPECT_FLOAT_EQ(low.fixedDt, 0.001f);
  EXPECT_EQ(low.frames, 0);
  EXPECT_EQ(low.every, 1);
  EXPECT_EQ(low.scale, 1);
  // The seed is 2^64 - 1, the largest value that 64 unsigned bits hold; one more is refused in the
  // next test.
  const tOptions high = parseOptions({"--fixed-dt", "0.1", "--frames", "1000000000", "--every", "1000000000",
                                      "--scale", "16", "--seed", "18446744073709551615"});
  EXPECT_FLOAT_EQ(high.fixedDt, 0.1f);
  EXPECT_EQ(high.frames, 1000000000);
  EXPECT_EQ(high.every, 1000000000);
  EXPECT_EQ(high.scale, 16);
  EXPECT_EQ(high.seed, 18446744073709551615u);
}

TEST(Options, BadOptionsAreUserErrors) {
  struct tCase {
    std::vector<std::string> args;
    const char* message;
  };
  // Several values are chosen to catch a careless conversion: 4294967296 is 2^32 and becomes 0
  // when cut to 32 bits, 9223372036854775808 is one past the signed 64-bit range, 1e-300 becomes 0
  // as a float, and nan compares false with both ends of a range.
  const tCase cases[] = {
      {{"--bogus"}, "Unknown option \"--bogus\"; --help lists the options"},
      {{"game.log"}, "Unknown option \"game.log\"; --help lists the options"},
      {{"--seed"}, "--seed needs N"},
      {{"--seed", "-1"}, "--seed needs a whole number, got \"-1\""},
      {{"--seed", "18446744073709551616"}, "--seed needs a whole number, got \"18446744073709551616\""},
      {{"--fixed-dt", "0"}, "--fixed-dt needs a number of seconds from 0.001 to 0.1, got \"0\""},
      {{"--fixed-dt", "fast"}, "--fixed-dt needs a number of seconds from 0.001 to 0.1, got \"fast\""},
      {{"--fixed-dt", "1e-300"}, "--fixed-dt needs a number of seconds from 0.001 to 0.1, got \"1e-300\""},
      {{"--fixed-dt", "0.5"}, "--fixed-dt needs a number of seconds from 0.001 to 0.1, got \"0.5\""},
      {{"--fixed-dt", "nan"}, "--fixed-dt needs a number of seconds from 0.001 to 0.1, got \"nan\""},
      {{"--frames", "-2"}, "--frames needs a whole number from 0 to 1000000000, got \"-2\""},
      {{"--frames", "9223372036854775808"}, "--frames needs a whole number from 0 to 1000000000, got \"9223372036854775808\""},
      {{"--every", "0"}, "--every needs a whole number from 1 to 1000000000, got \"0\""},
      {{"--every", "4294967296"}, "--every needs a whole number from 1 to 1000000000, got \"4294967296\""},
      {{"--scale", "2x"}, "--scale needs a whole number from 1 to 16, got \"2x\""},
      {{"--scale", "6710887"}, "--scale needs a whole number from 1 to 16, got \"6710887\""},
      {{"--scale", "17"}, "--scale needs a whole number from 1 to 16, got \"17\""},
      {{"--headless=yes"}, "--headless takes no value"},
      {{"--volume", "9"}, "--volume needs a whole number from 0 to 8, got \"9\""},
      {{"--volume", "-1"}, "--volume needs a whole number from 0 to 8, got \"-1\""},
  };
  for (const tCase& c : cases) {
    try {
      parseOptions(c.args);
      // Reached when the parser accepts the arguments; without it a bad option that raised nothing
      // would pass unnoticed.
      ADD_FAILURE() << c.args[0];
    } catch (const tUserError& e) {
      EXPECT_EQ(e.message, c.message);
    }
  }
}

TEST(Options, HelpListsTheWholeTable) {
  const std::string help = optionsHelp();
  for (const char* name : {"--log", "--seed", "--fixed-dt", "--frames", "--headless", "--input", "--screenshot",
                           "--shots", "--summary", "--every", "--scale", "--fullscreen", "--uncapped", "--music", "--classic",
                           "--volume", "--mute", "--record", "--replay", "--version", "--help"})
    EXPECT_NE(help.find(std::string("  ") + name + " "), std::string::npos) << name;
  // The count equals the number of names listed above, so an option added to the table fails here
  // until the list has it too.
  EXPECT_EQ(optionTable().size(), 21u);
}

TEST(Options, VersionAndManualPage) {
  const std::string version = versionText("SDL 9.8.7");
  // Searching backwards from position 0 can match only at the very start, so this asks whether the
  // text begins with the prefix.
  EXPECT_EQ(version.rfind(std::string("Dustup ") + kVersionText + "\nbuilt with ", 0), 0u) << version;
  EXPECT_NE(version.find("\nSDL 9.8.7\n"), std::string::npos) << version;
  // Every option of the help appears in the page as a tagged paragraph, hyphens escaped.
  const std::string page = manPage();
  for (const tOptionSpec& option : optionTable()) {
    std::string name;
    // For example, --fixed-dt becomes \-\-fixed\-dt.
    for (const char* c = option.name; *c; c++) name += *c == '-' ? std::string("\\-") : std::string(1, *c);
    EXPECT_NE(page.find(".TP\n.B " + name), std::string::npos) << option.name;
  }
  EXPECT_EQ(page.rfind(".TH DUSTUP 6 ", 0), 0u);
}

TEST(Options, MusicFile) {
  EXPECT_EQ(musicFile(parseOptions({})), "res\\dance1.a96");
  EXPECT_EQ(musicFile(parseOptions({"--music", "/songs/a.xm"})), "/songs/a.xm");
  // The battles have a track of their own, unless the player chose one for the whole run.
  EXPECT_EQ(battleMusicFile(parseOptions({})), "res\\battle1.a96");
  EXPECT_EQ(battleMusicFile(parseOptions({"--music", "/songs/a.xm"})), "/songs/a.xm");
  // Without a launcher's start folder, a relative name is the working folder's.
  if (std::getenv("DUSTUP_START_DIR") == nullptr) {
    EXPECT_EQ(musicFile(parseOptions({"--music=songs/a.XM"})), "songs/a.XM");
  }
}

TEST(FrameRules, TimeClampFadeAndColour) {
  EXPECT_FLOAT_EQ(clampFrameTime(0), 0.001f) << "the first frame still advances";
  EXPECT_FLOAT_EQ(clampFrameTime(2), 0.1f);
  EXPECT_FLOAT_EQ(clampFrameTime(0.016), 0.016f);
  // An ordinary clamp hands NaN through, because it is neither below the lower bound nor above the
  // upper one; here it has to end at the lower bound.
  EXPECT_FLOAT_EQ(clampFrameTime(std::nan("")), 0.001f);

  struct tFade {
    uint8_t phase;
    float phaseTime, countdown, expected;
  };
  // While running, the factor is 1 - 2 * phaseTime and stops at 0, so 0.25 s gives 0.5. While
  // ending it is 1 - countdown, so 0.75 gives 0.25, and the phase time no longer matters.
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
  // The sum is 260, which would wrap round to 4 in a byte if it were not held at 255.
  EXPECT_EQ(peak.r, 255) << "196 + 64 clamps";
  EXPECT_EQ(peak.g, 128) << "sin(pi) is 0";
}

// A game whose tanks, keys and frame steps the test controls.
class tScriptedGame : public tGameParts {
 public:
  bool key = false, escape = false;
  // Both teams start with a tank alive, so a battle does not end until a test sets these to 0.
  int32_t live[2] = {1, 1};
  int titleSetUps = 0, battleSetUps = 0;
  std::vector<float> fades;
  // One letter for each call in the order made: u for the update, s for the scan lines, f for the
  // flip. The fade leaves no letter; its factor goes into fades instead.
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
    // The loop reads the options as it runs, so tests may still change them after begin.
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
  // Declared last because it is built from the three members above, which must exist first and
  // outlive it.
  tFrameLoop loop{state, game, options};
};

TEST_F(FrameLoop, TitleKeyFadesIntoABattle) {
  EXPECT_EQ(state.mode, gmTitle);
  frames(1);
  EXPECT_EQ(game.titleSetUps, 1);
  EXPECT_EQ(state.phase, gpRunning);
  EXPECT_EQ(game.steps, "usf") << "title frames draw the scan lines";
  // One step of 0.05 s has passed, and 1 - 2 * 0.05 is 0.9.
  EXPECT_FLOAT_EQ(game.fades.back(), 0.9f) << "the update advances the phase time before the fade is drawn";
  frames(4);
  EXPECT_NEAR(state.phaseTime, 0.25f, 1e-6);
  game.key = true;
  frames(1);
  EXPECT_EQ(state.phase, gpEnding);
  EXPECT_EQ(state.nextMode, gmBattle);
  EXPECT_NEAR(state.phaseCountdown, 0.95f, 1e-6) << "the ending counts down in the same frame";
  // The countdown goes from 0.95 to about 0.05 in these eighteen frames, so the title is still on;
  // the nineteenth uses up the rest.
  frames(18);
  EXPECT_EQ(state.mode, gmTitle);
  frames(1);
  EXPECT_EQ(state.phase, gpStarting) << "after one second the next mode's set-up is pending";
  EXPECT_EQ(state.mode, gmBattle);
  game.key = false;
  // The mode has changed already, but the set-up itself runs at the start of this further frame.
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
  // Twenty-five frames in all cover the fade-out and the second title set-up. They are too few for
  // another whole fade, so the key, still held, cannot bring on a battle by then.
  frames(20);
  EXPECT_EQ(game.titleSetUps, 2);
  EXPECT_EQ(game.battleSetUps, 0);
}

TEST_F(FrameLoop, EndOfBattleOnceWhenBothTeamsDie) {
  // Set before the first frame, so that the first set-up is a battle's and the title is skipped.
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
  // If the countdown went from 0.95 to 0.90 in this frame, the fade was drawn with 0.95 and its
  // factor is 0.05.
  EXPECT_NEAR(game.fades.back(), 1 - (state.phaseCountdown + 0.05f), 1e-6) << "drawn before the frame counts down";
  // The tanks live again so that the second battle is not ended as soon as it starts.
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
  // The three further letters are u, s and f, since the title is still the mode during its
  // fade-out.
  EXPECT_EQ(game.steps.size(), before.size() + 3) << "the frame ran to its end";
}

TEST_F(FrameLoop, FrameCountEndsTheRun) {
  options.frames = 7;
  loop.run();
  EXPECT_EQ(loop.framesRun(), 7);
  EXPECT_EQ(state.mode, gmQuit);
  EXPECT_FLOAT_EQ(game.lastDt, 0.05f) << "with a fixed frame time every frame lasts exactly that";
  // The step is a float widened to double, about 0.0500000007, so comparing with 7 * 0.05 would
  // fail at this precision.
  EXPECT_DOUBLE_EQ(loop.clock(), 7 * double(0.05f));
  EXPECT_TRUE(timerExists("main"));
  for (const char* phase : {"update", "updateTerrain", "guiUpdate", "controller", "draw", "drawTerrain", "guiDraw"})
    EXPECT_TRUE(timerExists(phase)) << phase;
}

TEST_F(FrameLoop, MeasuredFrameTimeIsClamped) {
  // A step of 0 makes the loop measure the time itself.
  options.fixedDt = 0;
  frames(1);
  EXPECT_FLOAT_EQ(game.lastDt, 0.001f) << "the first frame has no measured length yet";
}

}  // namespace
}  // namespace dustup
