#pragma once
// The program's start-up without its frame loop, for tests that run it through its own frame
// loop and game parts: every module in order, the headless backend, the keyboard, the
// resources, the video mode and the mouse, from the build folder (which holds res/). Set the user
// interface's switches first; the stop puts them back.
#include <filesystem>

#include "foundation/modules.h"
#include "game/backend_setup.h"
#include "game/frame_loop.h"
#include "game/program_modules.h"
#include "game/resources.h"
#include "game/video_setup.h"
#include "gui/gui.h"
#include "input/keyboard.h"
#include "input/mouse.h"
#include "platform/random.h"

namespace dustup {

// The devices and the resources, on modules started already.
inline void StartHeadlessDevices() {
  tBackendOptions backend;
  backend.headless = true;
  StartBackend(backend);
  SetKeyboardChain(false);
  InitKeyboard();
  LoadResources();
  SetUpVideo();
  InitMouse();
}

inline void StartHeadlessGame() {
  std::filesystem::current_path(DUSTUP_BINARY_DIR);
  platform::seedRandom(1);
  startModules(programModules());
  StartHeadlessDevices();
}

// The program's frame loop over `parts` at the game's fixed step, headless, begun: the title
// first. `runTo` goes on until `frames` frames have run in all.
struct tHeadlessLoop {
  tOptions options;
  tGlobalState state;
  tFrameLoop loop;
  explicit tHeadlessLoop(tGameParts& parts) : options(fixedStep()), loop(state, parts, options) { loop.begin(); }
  void runTo(int64_t frames) {
    options.frames = frames;
    loop.run();
  }

 private:
  static tOptions fixedStep() {
    tOptions o;
    o.fixedDt = 0.0166667f;
    o.headless = true;
    return o;
  }
};

inline void StopHeadlessGame() {
  FreeResources();
  FreeVideo();
  stopModules();
  StopBackend();
  guiSwitches() = tGuiSwitches{};
}

}  // namespace dustup
