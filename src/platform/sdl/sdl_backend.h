#pragma once
// The SDL2 backend: a resizable window showing the adapter's picture sharp at the largest
// integer scale that fits, centred between black bars; host keys translated to set-1 scan codes,
// and gamepads played as keys; the pointer mapped into the picture; an audio device playing the
// mixer's output. This header does not include SDL: nothing outside this folder sees it.

#include <functional>
#include <memory>
#include <string>

#include "platform/pc/backend.h"
#include "platform/shots/shots.h"

namespace dustup::platform {

struct tSdlOptions {
  int scale = 3;            // starting window size: picture size times this
  bool fullscreen = false;  // start in desktop fullscreen
  bool uncapped = false;    // no pacing to the display refresh
  // Seconds on a steady clock, for the pacing and the pointer's rest; empty: SDL's performance
  // counter. Tests pass their own to step time without waiting.
  std::function<double()> clock;
  std::function<void(const std::string&)> log;  // start-up lines (versions, drivers)
  tShotOptions shots;       // --screenshot and --shots
  // What the player should read on the terminal too (no sound); falls back to `log`.
  std::function<void(const std::string&)> notice;
};

// nullptr, with the reason in `error`, when no window can be opened (no display).
std::unique_ptr<tBackend> createSdlBackend(const tSdlOptions& options, std::string& error);

// "SDL 2.26.5": the version of the library this program runs with (and, when it differs, the one
// it was built against).
std::string sdlVersionText();

}  // namespace dustup::platform
