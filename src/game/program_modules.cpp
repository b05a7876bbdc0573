/*
 * Keeps one ordered table of modules, each a name with a start and a stop function, where nullptr
 * marks a phase the module has no function for. The table is also cut in two at the entry named
 * "game", so a caller can start the machine, drivers and gui first and the world later. Both parts
 * are copied from the same table, so joined together they give its full order again.
 */
#include "game/program_modules.h"

#include <algorithm>
#include <string_view>

#include "foundation/debug.h"
#include "foundation/info.h"
#include "foundation/resource.h"
#include "foundation/timer.h"
#include "foundation/utils.h"
#include "audio/a96.h"
#include "audio/mixer.h"
#include "audio/wave.h"
#include "compression/vlc.h"
#include "formats/bmp.h"
#include "formats/p96.h"
#include "game/game.h"
#include "game/hud.h"  // kVersionText
#include "game/tank.h"
#include "graphics/font.h"
#include "graphics/poly.h"
#include "graphics/vesa_driver.h"
#include "graphics/vga_driver.h"
#include "gui/gui.h"
#include "input/input.h"
#include "input/keyboard.h"
#include "input/mouse.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/pc/pc.h"

namespace dustup {

namespace {

// The log's first lines say what wrote it.
void logProgramName() {
  const std::string version = std::string("Dustup ") + kVersionText;
  logNote(version);
  // The terminal names what runs even when it does not echo the log.
  if (screenLogLevel() > llNote) platform::consoleWriteLine(version);
  const std::string folder = platform::outputFolder();
  if (!folder.empty()) {
    const std::string line = "The working directory is not writable: the log and pictures go to " + folder;
    // Goes to the console whatever the log level, unlike the version line above.
    platform::consoleWriteLine(line);
    logNote(line);
  }
}

}  // namespace

// The table is built on the first call and the same vector is returned from then on, so iterators
// taken through separate calls can be paired into one range.
const std::vector<tModule>& programModules() {
  static const std::vector<tModule> modules = {
      // The machine first: every module below may talk to it.
      {"pc", platform::powerOnPC, nullptr},
      {"info", initInfo, closeInfo},
      {"vga", initVgaDriverModule, closeVgaDriverModule},
      {"timers", initTimers, closeTimers},
      {"utils", initUtils, nullptr},
      {"debug", initDebug, nullptr},
      {"name", logProgramName, nullptr},
      {"resources", nullptr, closeResources},
      {"keyboard", initKeyboardModule, closeKeyboardModule},
      {"graphics", nullptr, closeFont},
      {"vesa", nullptr, closeVesaDriverModule},
      {"vlc", initVlc, nullptr},
      {"p96", initP96, nullptr},
      {"bmp", initBmp, nullptr},
      {"mouse", initMouseModule, closeMouseModule},
      {"input", initInputModule, closeInputModule},
      {"a96", initA96, nullptr},
      {"mixer", initMixer, closeMixer},
      {"wave", initWave, nullptr},
      {"polygons", initPoly, closePoly},
      {"gui", initGui, closeGui},
      {"game", initGame, closeGame},
      {"tanks", initTanks, nullptr},
  };
  return modules;
}

namespace {

// Finds the cut by name, so entries can be added on either side without adjusting an index.
// Without a "game" entry this is end(): the first part would be the whole table and the world part
// empty.
std::vector<tModule>::const_iterator firstWorldModule() {
  const std::vector<tModule>& all = programModules();
  return std::find_if(all.begin(), all.end(), [](const tModule& m) { return std::string_view(m.name) == "game"; });
}

}  // namespace

// The range stops short of "game": "pc" to "gui" fall here, "game" and "tanks" in worldModules.
std::vector<tModule> modulesBeforeTheWorld() { return {programModules().begin(), firstWorldModule()}; }
std::vector<tModule> worldModules() { return {firstWorldModule(), programModules().end()}; }

}  // namespace dustup
