/*
 * Turns INI text into settings and back, and reads and writes the file that holds it. loadSettings
 * hands the file's text to parseSettings, which starts from the defaults and passes each key=value
 * line through applyEntry; an entry changes a field only after its value has been checked, and
 * otherwise yields a reason that is collected as a problem. saveSettings writes what settingsText
 * produces, so the names written there and those accepted by applyEntry must stay in step.
 */
#include "game/settings.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/debug.h"
#include "foundation/ini.h"
#include "foundation/utils.h"
#include "platform/files.h"
#include "platform/pc/scan_codes.h"
#include "platform/sysinfo.h"

namespace dustup {

namespace {

// Accepts digits alone, so signs, blanks and fractions fail, while "007" reads as 7. Nine digits
// at most (999999999) fit an int32_t, so the narrowing below loses nothing. On failure `value` is
// untouched, which is what keeps the default in place.
bool wholeNumber(const std::string& text, int32_t lowest, int32_t highest, int32_t& value) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  const int64_t v = strToInt(text);
  if (v < lowest || v > highest) return false;
  value = int32_t(v);
  return true;
}

bool yesOrNo(const std::string& text, bool& value) {
  const std::string t = lowerCase(text);
  if (t == "1" || t == "yes" || t == "true" || t == "on") value = true;
  else if (t == "0" || t == "no" || t == "false" || t == "off") value = false;
  else return false;
  return true;
}

// The player's action of that name in the settings file, or -1.
int32_t actionNamed(const std::string& name) {
  // Both player sections use the action names of player 1's bindings. `name` must already be in
  // lower case, as parseSettings passes it.
  for (const tBinding& b : bindingTable())
    if (b.player == 1 && lowerCase(b.name) == name) return b.action;
  return -1;
}

// One key=value entry of a section; the reason it cannot be used, or empty.
std::string applyEntry(tSettings& s, const std::string& section, const std::string& key, const std::string& value) {
  const std::string bad = "\"" + value + "\" is not a value of " + key;
  if (section == "game") {
    if (key == "players") return wholeNumber(value, 1, kMostPlayers, s.players) ? "" : bad + " (1 or 2)";
    if (key == "match") return wholeNumber(value, 1, kLongestMatch, s.matchLength) ? "" : bad + " (1 to 99 rounds)";
  } else if (section == "window") {
    if (key == "scale") return wholeNumber(value, 1, kLargestScale, s.scale) ? "" : bad + " (1 to 16)";
    if (key == "fullscreen") return yesOrNo(value, s.fullscreen) ? "" : bad + " (yes or no)";
  } else if (section == "sound") {
    if (key == "volume") return wholeNumber(value, 0, kMostVolume, s.volume) ? "" : bad + " (0 to 8)";
    if (key == "mute") return yesOrNo(value, s.mute) ? "" : bad + " (yes or no)";
  } else if (section == "player1" || section == "player2") {
    const int32_t action = actionNamed(key);
    if (action >= 0) {
      // The name is looked up into a local, so an unknown key name leaves the binding as it was.
      uint16_t code = 0;
      if (!platform::scanCodeByName(value, code)) return "\"" + value + "\" is not a key name";
      s.keys[section == "player1" ? 0 : 1].keys[size_t(action)] = code;
      return "";
    }
  } else {
    return "unknown section [" + section + "]";
  }
  // Reached when the section is known but the key is not, including a player section whose key
  // names no action.
  return "unknown key \"" + key + "\" in [" + section + "]";
}

}  // namespace

// A relative path in either variable is ignored rather than resolved against the working folder.
// With XDG_CONFIG_HOME "conf" and HOME "/home/me" the result is
// /home/me/.config/dustup/dustup.ini.
std::string defaultSettingsFile() {
  const std::string config = platform::getEnv("XDG_CONFIG_HOME");
  const std::string home = platform::getEnv("HOME");
  std::string base;
  if (!config.empty() && config[0] == '/') base = config;
  else if (!home.empty() && home[0] == '/') base = home + "/.config";
  else return "";
  return base + "/dustup/dustup.ini";
}

tSettings parseSettings(const std::string& text, std::vector<std::string>& problems) {
  tSettings s;
  tIniReader reader = tIniReader::fromText(text);
  for (;;) {
    const std::string line = reader.nextKeyLine();
    if (line.empty()) break;
    const std::string where = format("line %d: ", {reader.lineIndex});
    std::string key, value;
    if (!splitAt(line, '=', key, value)) {
      problems.push_back(where + "\"" + line + "\" is not key=value");
      continue;
    }
    // Section and key are matched without regard to case, but the value keeps its case for the
    // messages. When a key occurs twice with usable values, the later one wins.
    const std::string reason = applyEntry(s, lowerCase(trim(reader.section)), lowerCase(trim(key)), trim(value));
    if (!reason.empty()) problems.push_back(where + reason);
  }
  return s;
}

std::string settingsText(const tSettings& s) {
  std::string text =
      "# Dustup's settings. The game writes this file back when the volume, the mute or fullscreen\n"
      "# change in play; keys are named as in the input scripts (Space, Left, LeftCtrl, A, [).\n";
  text += format("[game]\nplayers=%d\nmatch=%d\n", {s.players, s.matchLength});
  text += format("[window]\nscale=%d\nfullscreen=%s\n", {s.scale, std::string(s.fullscreen ? "yes" : "no")});
  text += format("[sound]\nvolume=%d\nmute=%s\n", {s.volume, std::string(s.mute ? "yes" : "no")});
  for (int32_t p = 0; p < kMostPlayers; p++) {
    text += format("[player%d]\n", {p + 1});
    // Player 1's rows supply the names for both sections, because actionNamed searches just those
    // rows; the key codes come from player p's own set.
    for (const tBinding& b : bindingTable())
      if (b.player == 1) text += std::string(b.name) + "=" + keyName(s.keys[size_t(p)].keys[b.action]) + "\n";
  }
  return text;
}

tSettings loadSettings(const std::string& fileName, bool named, std::vector<std::string>& problems) {
  std::error_code ec;
  // The error_code overload does not throw: a path that cannot be examined counts as absent and
  // gives the defaults.
  if (fileName.empty() || !std::filesystem::exists(fileName, ec)) return tSettings{};
  std::ifstream in(fileName, std::ios::binary);
  std::ostringstream text;
  if (in) text << in.rdbuf();
  // A directory can open as a stream on some platforms, so it is tested separately. An empty file
  // is no error: inserting nothing sets the fail bit of `text`, not of `in`, and the defaults
  // result.
  if (!in || std::filesystem::is_directory(fileName, ec)) {
    const std::string why = format("The settings file %s cannot be read", {fileName});
    if (named) throw tUserError(why);
    problems.push_back(why + "; the defaults are used");
    return tSettings{};
  }
  std::vector<std::string> found;
  tSettings s = parseSettings(text.str(), found);
  for (const std::string& p : found) problems.push_back(format("Settings %s, %s; the default stays", {fileName, p}));
  return s;
}

bool saveSettings(const std::string& fileName, const tSettings& settings, std::string& error) {
  const std::filesystem::path folder = std::filesystem::path(fileName).parent_path();
  std::error_code ec;
  // A failure to make the folder is not reported here; the write that follows then fails and
  // supplies the reason. A bare file name has no parent folder to create.
  if (!folder.empty()) std::filesystem::create_directories(folder, ec);
  const std::string text = settingsText(settings);
  return platform::writeWholeFile(fileName, text.data(), text.size(), error);
}

}  // namespace dustup
