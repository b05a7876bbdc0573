#include "game/backend_setup.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "foundation/debug.h"
#include "foundation/stream.h"
#include "graphics/graph32.h"
#include "platform/headless/headless.h"
#include "platform/shots/shots.h"

namespace dustup {

namespace {

std::string shotFailure;

// The options have tried the file already (checkFilesToRead), a folder included.
std::string readScript(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw tUserError(format("Could not read the input script %s", {fileName}));
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void startHeadless(const tBackendOptions& o) {
  platform::tHeadlessOptions h;
  if (!o.inputScript.empty()) {
    std::string error;
    if (!platform::parseInputScript(readScript(o.inputScript), h.events, error)) {
      throw tUserError(format("%s: %s", {o.inputScript, error}));
    }
  }
  h.screenshot = o.screenshot;
  h.shotsFolder = o.shotsFolder;
  h.every = o.every;
  logNote("Backend: headless");
  platform::setBackend(std::make_unique<platform::tHeadlessBackend>(std::move(h)));
}

}  // namespace

void StartBackend(const tBackendOptions& options) {
  if (!options.headless) {
    std::string error;
    if (auto window = openWindowBackend(options, error)) {
      platform::setBackend(std::move(window));
      return;
    }
    std::printf("No display available (%s): running headless\n", error.c_str());
    logNote("No display available (" + error + "): running headless");
  }
  startHeadless(options);
}

void ShowWindowIcon(const std::string& fileName) {
  platform::tBackend* backend = platform::currentBackend();
  if (!backend || !fileExists(fileName)) return;
  const std::unique_ptr<tPage> icon = LoadImage(fileName);
  backend->setIcon(icon->width, icon->height, reinterpret_cast<const uint32_t*>(icon->pixels));
}

void StopBackend() {
  // The pictures are finished first (closing the writer twice is harmless), so the lines below
  // name what was written, not what was asked for.
  platform::tBackend* backend = platform::currentBackend();
  if (platform::tShotWriter* shots = backend ? backend->shotWriter() : nullptr) {
    shots->close();
    const std::vector<std::string>& written = shots->written();
    const platform::tShotOptions& o = shots->options();
    if (shotFailure.empty()) shotFailure = shots->failure();
    const bool last = !o.screenshot.empty() && !written.empty() && written.back() == o.screenshot;
    const size_t inFolder = written.size() - (last ? 1 : 0);
    if (inFolder > 0) std::printf("Screenshots: %s/ (%zu picture%s)\n", o.shotsFolder.c_str(), inFolder, inFolder == 1 ? "" : "s");
    if (last) std::printf("Screenshots: %s\n", o.screenshot.c_str());
  }
  platform::setBackend(nullptr);
}

const std::string& screenshotFailure() { return shotFailure; }

}  // namespace dustup
