// The window backend of the WebAssembly build: the page's canvas.
#include "foundation/debug.h"
#include "game/backend_setup.h"
#include "platform/browser/browser_backend.h"

namespace dustup {

std::string windowBackendVersion() { return "browser (emscripten " __VERSION__ ")"; }

std::unique_ptr<platform::tBackend> openWindowBackend(const tBackendOptions& options, std::string&) {
  platform::tBrowserOptions o;
  o.uncapped = options.uncapped;
  o.shots = platform::tShotOptions{options.screenshot, options.shotsFolder, options.every};
  o.log = [](const std::string& line) { logNote(line); };
  return platform::createBrowserBackend(o);
}

}  // namespace dustup
