#pragma once
// Chooses and starts the backend under the emulated PC: the window (SDL2) unless headless is
// asked for or no window can be opened, else the headless backend with its input script and
// screenshots.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/pc/backend.h"

namespace dustup {

struct tBackendOptions {
  bool headless = false;
  std::string inputScript;   // file of timed input events (headless)
  std::string screenshot;    // the last frame as PNG
  std::string shotsFolder;   // every `every`-th frame as PNG
  uint32_t every = 1;
  std::string soundOut;      // headless: what its sound device played, as WAVE
  std::string soundPulls;    // file of the amounts that device takes, frame by frame
  int32_t scale = 3;         // window size: 320 x 240 times this
  bool fullscreen = false;
  bool uncapped = false;
};

// Raises tUserError for an input script that cannot be read or parsed.
void StartBackend(const tBackendOptions& options);
// Closes the backend (writes the last screenshot); prints where the screenshots went: the
// folder with the number of pictures written into it, and the last frame's file if written.
void StopBackend();
// The first screenshot the run could not write, with the reason; empty when none failed.
const std::string& screenshotFailure();
// Gives the window the picture of the file as its icon; nothing when the file is absent.
void ShowWindowIcon(const std::string& fileName);

// The window backend's library and version, for --version.
std::string windowBackendVersion();

// The window backend of this build: nullptr, with the reason, when there is none.
std::unique_ptr<platform::tBackend> openWindowBackend(const tBackendOptions& options,
                                                      std::string& error);

}  // namespace dustup
