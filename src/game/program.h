#pragma once
// The program body: command-line options, the global state of modes and phases, and the frame
// loop that ties the engine's parts together.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/modules.h"
#include "graphics/color.h"
#include "input/keyboard.h"  // kScanEscape

namespace dustup {

// ---- command line ----

struct tOptions {
  std::string logFile;     // --log: read by the diagnostics module itself
  bool seeded = false;     // --seed
  uint64_t seed = 0;
  float fixedDt = 0;       // --fixed-dt: seconds per frame; 0 measures each frame
  int64_t frames = -1;     // --frames: stop after this many frames; -1 runs until Escape
  bool headless = false;   // --headless
  std::string inputScript; // --input
  std::string screenshot;  // --screenshot: one picture at the end
  std::string shotsDir;    // --shots: pictures every `every` frames
  std::string summary;     // --summary: fingerprints of the last frame's canvas and terrain
  std::string music;       // --music: played instead of res\dance1.a96
  int32_t every = 1;       // --every
  int32_t scale = 3;       // --scale
  bool fullscreen = false; // --fullscreen
  bool uncapped = false;   // --uncapped
  bool classic = false;    // --classic: the design's picture, without the port's drawings and keys
  int32_t volume = 8;      // --volume: master volume step 0..8
  bool mute = false;       // --mute
  bool help = false;       // --help
  bool version = false;    // --version
  std::string record;      // --record: the run's input and frame times go to this file
  std::string replay;      // --replay: the run is played again from this file
};

struct tOptionSpec {
  const char* name;      // "--seed"
  const char* argument;  // shown in the help; null for a switch
  const char* help;
  void (*apply)(tOptions& options, const std::string& value);
};

const std::vector<tOptionSpec>& optionTable();
// Options as "--name VALUE" or "--name=VALUE"; names ignore case. A bad option or value raises
// tUserError. A "--log" at the very end, without its name, is ignored.
tOptions parseOptions(const std::vector<std::string>& arguments);
// The option table as help text.
std::string optionsHelp();
// The manual page (roff, section 6), its options made from the same table as the help.
std::string manPage();
// What --version prints: the version label's text, the compiler, and the window backend's
// library and version.
std::string versionText(const std::string& backend);
// The music the program plays: res\dance1.a96, or the --music file. A relative --music name is
// taken from the folder the user started in: DUSTUP_START_DIR when a launcher that changes the
// working folder (./play) says where that was, else the working folder.
std::string musicFile(const tOptions& options);
// The music of the battles: res\battle1.a96, or the same --music file, which then plays for
// the whole run.
std::string battleMusicFile(const tOptions& options);

// ---- modes and phases ----

enum tGameMode : uint8_t { gmTitle = 1, gmBattle = 2, gmQuit = 3 };
enum tGamePhase : uint8_t { gpStarting = 0, gpRunning = 1, gpEnding = 2 };

class tGlobalState {
 public:
  uint8_t mode = 0;  // set to gmTitle when the loop begins
  uint8_t nextMode = gmTitle;
  uint8_t phase = gpStarting;
  float phaseTime = 0;
  float phaseCountdown = 0;
  // The port's pause: while set, nothing moves and no phase advances; the picture is still drawn.
  bool paused = false;
};

// The previous frame's length clamped to 0.001 .. 0.1 s.
float clampFrameTime(double seconds);
// Set-up of the current mode: phase timers restart.
void startPhase(tGlobalState& state);
// In the title mode a held key ends the demonstration and leads into a battle, once running.
void titleKeyTest(tGlobalState& state, bool anyKeyHeld);
// A running battle ends when either team has no live tank.
void endOfBattleTest(tGlobalState& state, int32_t team0Live, int32_t team1Live);
// During the ending phase: counts down; at zero the next mode starts.
void advanceEnding(tGlobalState& state, float dt);
void escapeTest(tGlobalState& state, bool escapeHeld);
// 0 (clear) .. 1 (black): fade-in over 0.5 s after set-up, fade-out over the ending.
float fadeFactor(const tGlobalState& state);
// The title text's colour at clock time t seconds.
tColor titleColour(double t);

// What the frame loop drives. The game's parts override every step; the defaults do nothing, so
// a test of the loop's order overrides only the steps it watches.
class tGameParts {
 public:
  virtual ~tGameParts() = default;
  virtual void updateInput() {}
  virtual void fillMusic() {}
  virtual bool anyKeyHeld() { return false; }
  virtual bool keyHeld(uint8_t /*scanCode*/) { return false; }
  // Escape held, as designed; the port asks before it leaves a battle.
  virtual bool quitAsked() { return keyHeld(kScanEscape); }
  virtual void showFrameRate(const std::string& /*text*/) {}
  virtual void setUpTitle() {}
  virtual void setUpBattle() {}
  virtual void setTitleColour(tColor /*colour*/) {}
  virtual void debugKeys(float /*dt*/) {}
  virtual void clearScreen() {}
  virtual void updateWorld(float /*dt*/) {}
  virtual void updateTerrain(float /*dt*/) {}
  virtual void updateGui(float /*dt*/) {}
  virtual void updateControllers(float /*dt*/) {}
  virtual void drawWorld() {}
  virtual void drawTerrain() {}
  virtual void drawScanLines() {}
  virtual void drawGui() {}
  virtual void drawFade(float /*factor*/) {}
  // The port's own keys, before the game moves (may set the state's pause), and its drawings
  // after the game's picture.
  virtual void portKeys(tGlobalState& /*state*/, float /*dt*/) {}
  virtual void drawOverlay(const tGlobalState& /*state*/) {}
  virtual void flip() {}
  virtual void frameDone(int64_t /*frame*/) {}
  // Live tanks of a team; the stand-in keeps every battle running.
  virtual int32_t liveTanks(int32_t /*team*/) { return 1; }
  // The platform's break (Ctrl-C, a closed window, F12) ends the loop as Escape does.
  virtual bool stopRequested() { return false; }
  virtual void idle();
};

class tFrameTap;

class tFrameLoop {
 public:
  tFrameLoop(tGlobalState& state, tGameParts& parts, const tOptions& options);
  // Mode title, next mode title, phase starting.
  void begin();
  void frame();
  // Frames until the mode is quit (or the --frames count is reached).
  void run();
  int64_t framesRun() const { return frames; }
  // Game time for the title colour: the clock, or frames times the fixed frame time.
  double clock() const;
  // A recording or a replay at the frame's edges; null: none.
  void setTap(tFrameTap* t) { tap = t; }

 private:
  tGlobalState& state;
  tGameParts& parts;
  const tOptions& options;
  tFrameTap* tap = nullptr;
  int64_t frames = 0;

  void setUpMode();
  void update(float dt);
  void draw();
};

// The ordered module list of the program.
const std::vector<tModule>& programModules();

// Start-up, the frame loop and shutdown of the game; returns the exit code.
int runProgram(int argc, const char* const* argv);

}  // namespace dustup
