#include "game/backend_setup.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "foundation/debug.h"
#include "foundation/stream.h"
#include "graphics/graph32.h"
#include "platform/headless/headless.h"

namespace dustup {

namespace {

std::vector<std::string> shotPlaces;

std::string readScript(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw tUserError(format("Could not read the input script %s", {fileName}));
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void noteShotPlaces(const tBackendOptions& o) {
  shotPlaces.clear();
  if (!o.shotsFolder.empty()) shotPlaces.push_back(o.shotsFolder + "/");
  if (!o.screenshot.empty()) shotPlaces.push_back(o.screenshot);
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
  noteShotPlaces(o);
  logNote("Backend: headless");
  platform::setBackend(std::make_unique<platform::tHeadlessBackend>(std::move(h)));
}

}  // namespace

void StartBackend(const tBackendOptions& options) {
  if (!options.headless) {
    std::string error;
    if (auto window = openWindowBackend(options, error)) {
      noteShotPlaces(options);
      platform::setBackend(std::move(window));
      return;
    }
    std::printf("No display available (%s): running headless\n", error.c_str());
    logNote("No display available (" + error + "): running headless");
  }
  startHeadless(options);
}

bool WindowHasFocus() {
  const platform::tBackend* backend = platform::currentBackend();
  return !backend || backend->focused();
}

void ShowWindowIcon(const std::string& fileName) {
  platform::tBackend* backend = platform::currentBackend();
  if (!backend || !fileExists(fileName)) return;
  const std::unique_ptr<tPage> icon = LoadImage(fileName);
  backend->setIcon(icon->width, icon->height, reinterpret_cast<const uint32_t*>(icon->pixels));
}

void StopBackend() {
  platform::setBackend(nullptr);
  for (const std::string& place : shotPlaces) std::printf("Screenshots: %s\n", place.c_str());
  shotPlaces.clear();
}

}  // namespace dustup
