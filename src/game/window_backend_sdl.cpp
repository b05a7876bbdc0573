// The window backend of builds with SDL2.
#include <cstdio>

#include "foundation/debug.h"
#include "game/backend_setup.h"
#include "platform/sdl/sdl_backend.h"

namespace dustup {

std::string windowBackendVersion() { return platform::sdlVersionText(); }

// The game's options are copied field by field into the platform layer's own struct, and the
// result of createSdlBackend goes back to the caller unchanged, with error passed through.
std::unique_ptr<platform::tBackend> openWindowBackend(const tBackendOptions& options,
                                                      std::string& error) {
  platform::tSdlOptions o;
  o.scale = options.scale;
  o.fullscreen = options.fullscreen;
  o.uncapped = options.uncapped;
  o.shots = platform::tShotOptions{options.screenshot, options.shotsFolder, options.every};
  o.log = [](const std::string& line) { logNote(line); };
  // Notices reach standard output as well as the log; plain log lines go to the log only.
  o.notice = [](const std::string& line) {
    std::printf("%s\n", line.c_str());
    logNote(line);
  };
  return platform::createSdlBackend(o, error);
}

}  // namespace dustup
