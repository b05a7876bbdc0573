#include "game/frame_loop.h"

#include "foundation/timer.h"
#include "foundation/utils.h"
#include "input/keyboard.h"
#include "platform/pc/backend.h"
#include "platform/clock.h"

namespace dustup {

float clampFrameTime(double seconds) {
  if (!(seconds >= 0.001)) return 0.001f;
  if (seconds > 0.1) return 0.1f;
  return float(seconds);
}

// INT 28h: the backend presents the frame and takes new input, then the processor gets a yield.
void tGameParts::idle() {
  platform::idleCall();
  platform::idle();
}

// ---- the frame loop ----

tFrameLoop::tFrameLoop(tGlobalState& s, tGameParts& p, const tOptions& o) : state(s), parts(p), options(o) {}

void tFrameLoop::begin() {
  state.mode = gmTitle;
  state.nextMode = gmTitle;
  state.phase = gpStarting;
}

double tFrameLoop::clock() const { return options.fixedDt > 0 ? double(frames) * options.fixedDt : getSec(); }

void tFrameLoop::setUpMode() {
  startPhase(state);
  if (state.mode == gmTitle) parts.setUpTitle();
  else if (state.mode == gmBattle) parts.setUpBattle();
  state.phase = gpRunning;
}

void tFrameLoop::update(float dt) {
  {
    tTimed t("update");
    parts.updateWorld(dt);
  }
  {
    tTimed t("updateTerrain");
    parts.updateTerrain(dt);
  }
  {
    tTimed t("guiUpdate");
    parts.updateGui(dt);
  }
  {
    tTimed t("controller");
    parts.updateControllers(dt);
  }
  state.phaseTime += dt;
}

void tFrameLoop::draw() {
  {
    tTimed t("draw");
    parts.drawWorld();
  }
  {
    tTimed t("drawTerrain");
    parts.drawTerrain();
  }
  if (state.mode == gmTitle) parts.drawScanLines();
  {
    tTimed t("guiDraw");
    parts.drawGui();
  }
  parts.drawFade(fadeFactor(state));
}

void tFrameLoop::frame() {
  parts.updateInput();
  tTimer* mainTimer = startTimer("main");
  parts.fillMusic();
  float dt = clampFrameTime(options.fixedDt > 0 ? double(options.fixedDt) : mainTimer->last);
  // Before the first frame has ended there is no average to show. With a fixed frame time the
  // label shows that rate, so a seeded run draws the same pictures every time.
  double average = options.fixedDt > 0 ? double(options.fixedDt) : mainTimer->average();
  double now = clock();
  if (tap) tap->frameTime(frames, dt, average, now);
  parts.showFrameRate(average > 0 ? format("%f", {1 / average}) : std::string("-"));
  if (state.phase == gpStarting) setUpMode();
  parts.portKeys(state, dt);
  if (state.paused) {
    // Nothing moves: the same picture again, with the overlay's word over it.
    parts.clearScreen();
    draw();
    parts.drawOverlay(state);
    parts.flip();
  } else {
    if (state.mode == gmTitle) {
      titleKeyTest(state, parts.anyKeyHeld());
      parts.setTitleColour(titleColour(now));
    } else if (state.mode == gmBattle) {
      parts.debugKeys(dt);
    }
    parts.clearScreen();
    update(dt);
    draw();
    parts.drawOverlay(state);
    parts.flip();
    endOfBattleTest(state, parts.liveTanks(0), parts.liveTanks(1));
    advanceEnding(state, dt);
  }
  escapeTest(state, parts.quitAsked() || parts.stopRequested());
  parts.idle();
  if (tap && tap->frameEnded(frames)) state.mode = gmQuit;
  stopTimer("main", 1);
  parts.frameDone(frames);
  frames++;
  if (options.frames >= 0 && frames >= options.frames) state.mode = gmQuit;
}

void tFrameLoop::run() {
  if (options.frames == 0) state.mode = gmQuit;
  while (state.mode != gmQuit) frame();
}

}  // namespace dustup
