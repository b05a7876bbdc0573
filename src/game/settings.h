#pragma once
// The settings kept between runs: both players' keys, the window's scale and fullscreen, the
// volume and the mute, the match's length and the player count, in an INI file
// ($XDG_CONFIG_HOME/dustup/dustup.ini, or ~/.config/dustup/dustup.ini). A damaged or unknown
// entry is reported with its line and leaves the default in place: the game always starts.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "game/bindings.h"
#include "game/match.h"

namespace dustup {

constexpr int32_t kDefaultScale = 3;
constexpr int32_t kLargestScale = 16;  // a 5120 x 3840 window
constexpr int32_t kMostVolume = 8;

struct tSettings {
  std::array<tKeySet, kMostPlayers> keys{defaultKeySet(1), defaultKeySet(2)};
  int32_t scale = kDefaultScale;
  bool fullscreen = false;
  int32_t volume = kMostVolume;
  bool mute = false;
  int32_t matchLength = kDefaultMatchLength;
  int32_t players = 1;
};

// Where the settings are kept: $XDG_CONFIG_HOME/dustup/dustup.ini, or ~/.config/dustup/dustup.ini;
// empty when neither variable names an absolute folder.
std::string defaultSettingsFile();

// The settings of an INI text over the defaults; each entry that cannot be used adds a problem
// naming its line ("line 4: unknown key \"colour\"").
tSettings parseSettings(const std::string& text, std::vector<std::string>& problems);
// The text parseSettings reads back to the same settings.
std::string settingsText(const tSettings& settings);

// Reads the file over the defaults, adding each problem, with the file's name, to `problems`; a
// file that does not exist gives the defaults without a word. A file that exists but cannot be
// read is a problem too, or, when the user named it, raises tUserError.
tSettings loadSettings(const std::string& fileName, bool named, std::vector<std::string>& problems);
// Writes the settings through the atomic writer, making the folder when it is missing; false with
// the reason when they could not be written.
bool saveSettings(const std::string& fileName, const tSettings& settings, std::string& error);

}  // namespace dustup
