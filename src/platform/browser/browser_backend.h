#pragma once
// The browser backend: the adapter's picture drawn to the page's canvas (the page scales it by
// whole steps, crisp and centred), keys by their physical names as set-1 scan codes, the mouse
// over the canvas, Web Audio pulling the output stage once a key or click has allowed sound,
// and the focus as a window's. Each frame ends by handing the browser its turn: the program's
// loop is suspended there (ASYNCIFY) until the next animation frame, or the next task when
// uncapped, so the game keeps the frame loop it has on every other build.

#include <functional>
#include <memory>
#include <string>

#include "platform/pc/backend.h"
#include "platform/shots/shots.h"

namespace dustup::platform {

struct tBrowserOptions {
  bool uncapped = false;                        // no waiting for the display's next frame
  tShotOptions shots;                           // --screenshot and --shots, into the page's files
  std::function<void(const std::string&)> log;  // what the backend found (sound, sizes)
};

std::unique_ptr<tBackend> createBrowserBackend(const tBrowserOptions& options);

}  // namespace dustup::platform
