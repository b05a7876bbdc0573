/*
 * Applies the rules to one tGlobalState: a held key or a beaten team starts the ending, whose
 * countdown leads into nextMode, and the fade is computed from the same timers.
 */
#include "game/game_mode.h"

#include <cmath>

namespace dustup {

void startPhase(tGlobalState& state) {
  state.phaseTime = 0;
  state.phaseCountdown = 1.0f;
}

void titleKeyTest(tGlobalState& state, bool anyKeyHeld) {
  if (state.mode == gmTitle && state.phase == gpRunning && anyKeyHeld) {
    state.phase = gpEnding;
    state.nextMode = gmBattle;
  }
}

void endOfBattleTest(tGlobalState& state, int32_t team0Live, int32_t team1Live) {
  // Leaves nextMode as it stands, so its present value decides what follows the battle.
  if (state.phase == gpRunning && (team0Live == 0 || team1Live == 0)) state.phase = gpEnding;
}

void advanceEnding(tGlobalState& state, float dt) {
  if (state.phase != gpEnding) return;
  state.phaseCountdown -= dt;
  if (state.phaseCountdown <= 0) {
    state.phase = gpStarting;
    state.mode = state.nextMode;
  }
}

void escapeTest(tGlobalState& state, bool escapeHeld) {
  if (escapeHeld) state.mode = gmQuit;
}

float fadeFactor(const tGlobalState& state) {
  float f = 0;
  if (state.phaseTime < 0.5f) f = 1 - 2 * state.phaseTime;
  // Overrides the fade-in: a countdown of 0.25 gives 0.75, even while phaseTime is still below
  // 0.5.
  if (state.phase == gpEnding && state.phaseCountdown > 0) f = 1 - state.phaseCountdown;
  if (f < 0) f = 0;
  if (f > 1) f = 1;
  return f;
}

tColor titleColour(double t) {
  return RGBA(int32_t(std::lrint(196 + 64 * std::sin(t))), int32_t(std::lrint(128 + 32 * std::sin(2 * t))), 20, 255);
}

}  // namespace dustup
