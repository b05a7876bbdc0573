#pragma once
// The frame loop that ties the engine's parts together: input, music, the mode's set-up, the
// world's update and drawing, the flip, and the taps a recording or a replay puts at its edges.
#include <cstdint>
#include <string>

#include "game/game_mode.h"
#include "game/options.h"
#include "platform/pc/scan_codes.h"

namespace dustup {

// The previous frame's length clamped to 0.001 .. 0.1 s.
float clampFrameTime(double seconds);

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

// Between the frame loop and a replay: the frame time going in, the frame's end coming out.
class tFrameTap {
 public:
  virtual ~tFrameTap() = default;
  // Before the frame moves the world: its time, the rate shown and the title's clock (a replay
  // puts the recorded ones in their place).
  virtual void frameTime(int64_t frame, float& dt, double& average, double& clock) = 0;
  // After the frame's idle call; true ends the run.
  virtual bool frameEnded(int64_t frame) = 0;
  // The run ended.
  virtual void finish() = 0;
};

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

}  // namespace dustup
