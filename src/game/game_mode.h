#pragma once
// The modes and phases of the program (the title, the battles, quitting) and the rules that move
// between them.
#include <cstdint>

#include "graphics/color.h"

namespace dustup {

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

}  // namespace dustup
