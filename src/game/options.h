#pragma once
// The command line: the option table, its parser, the help text and manual page made from it,
// the version text, and the music files the options choose.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "game/bindings.h"
#include "game/match.h"

namespace dustup {

struct tOptions {
  std::string logFile;     // --log: read by the diagnostics module itself
  bool seeded = false;     // --seed
  uint64_t seed = 0;
  float fixedDt = 0;       // --fixed-dt: seconds per frame; 0 measures each frame
  int64_t frames = -1;     // --frames: stop after this many frames; -1 runs until Escape
  bool headless = false;   // --headless
  std::string inputScript; // --input
  std::string screenshot;  // --screenshot: one picture at the end
  std::string shotsDir;    // --shots: pictures every `every` frames
  std::string summary;     // --summary: fingerprints of the last frame's canvas and terrain
  std::string soundOut;    // --sound-out: what the headless sound device played, as WAVE
  std::string soundPulls;  // --sound-pulls: the amounts that device takes, frame by frame
  std::string music;       // --music: played instead of res\dance1.a96
  int32_t every = 1;       // --every
  int32_t scale = 3;       // --scale
  bool fullscreen = false; // --fullscreen
  bool uncapped = false;   // --uncapped
  bool classic = false;    // --classic: the design's picture, without the port's drawings and keys
  int32_t volume = 8;      // --volume: master volume step 0..8
  bool mute = false;       // --mute
  bool verbose = false;    // --verbose: the terminal echoes the whole log
  bool help = false;       // --help
  bool version = false;    // --version
  std::string record;      // --record: the run's input and frame times go to this file
  std::string replay;      // --replay: the run is played again from this file
  int32_t players = 1;     // --players: the title's choice until a key makes another
  int32_t matchLength = kDefaultMatchLength;  // --match: round wins that take a match
  std::string config;      // --config: the settings file instead of the usual one
  bool noConfig = false;   // --no-config: the defaults, nothing read or written
  // The players' keys: the settings file's, not an option.
  std::array<tKeySet, kMostPlayers> keys{defaultKeySet(1), defaultKeySet(2)};
  bool host = false;       // --host: wait for a player to join over the network
  uint16_t port = 0;       // --host PORT; 0: the default port
  std::string join;        // --join: HOST or HOST:PORT of the player to join
  std::string playerName;  // --name: this side's player in a network game
  int64_t plantedSeed = -1;  // --plant-seed: tests only, a seed other than the host's
};

struct tOptionSpec {
  const char* name;      // "--seed"
  const char* argument;  // shown in the help; null for a switch
  const char* help;
  void (*apply)(tOptions& options, const std::string& value);
  // For an option naming a file the program reads: that file's name as it will be opened ("" when
  // the option is not given). checkFilesToRead tries each before anything starts.
  std::string (*fileToRead)(const tOptions& options) = nullptr;
};

const std::vector<tOptionSpec>& optionTable();
// Options as "--name VALUE" or "--name=VALUE"; names ignore case. A bad option or value raises
// tUserError. A "--log" at the very end, without its name, is ignored.
// Options left out keep their value in `base` (the settings file's).
tOptions parseOptions(const std::vector<std::string>& arguments, const tOptions& base = {});
// Every file the options name for reading, tried in the table's order: the first that cannot be
// read raises tUserError naming the file, the option and the system's reason.
void checkFilesToRead(const tOptions& options);
// Relative names of the files the run writes (--screenshot, --shots, --record) placed where the
// log goes: the working directory, or the state folder when that is not writable.
tOptions placeOutputs(tOptions options);
// The option table as help text.
std::string optionsHelp();
// The manual page (roff, section 6), its options made from the same table as the help.
std::string manPage();
// The program's exit statuses and when each is given, for the manual page.
struct tExitStatus {
  const char* status;  // "2", or several: "200, 207, 215, 216"
  const char* when;
};
const std::vector<tExitStatus>& exitStatusTable();
// One key of the page's key list: the action, then the players' keys and the pad's button.
std::string manKeyEntry(const tKeyRow& row);
// What --version prints: the version label's text, the compiler, and the window backend's
// library and version.
std::string versionText(const std::string& backend);
// One of the game's songs by name ("dance1"): its rendering, res\NAME.a96, or, when res/ lacks the
// rendering but has the tracker module it was rendered from, res\NAME.x96 (a smaller set of
// files, such as the browser's page, carries only the modules).
std::string gameSong(const std::string& name);
// The music the program plays: gameSong("dance1"), or the --music file. A relative --music name is
// taken from the folder the user started in: DUSTUP_START_DIR when a launcher that changes the
// working folder (./play) says where that was, else the working folder.
std::string musicFile(const tOptions& options);
// A file named on the command line: relative names are taken from the folder the user started in
// (DUSTUP_START_DIR, see musicFile).
std::string userFile(const std::string& name);
// The music of the battles: gameSong("battle1"), or the same --music file, which then plays for
// the whole run.
std::string battleMusicFile(const tOptions& options);

}  // namespace dustup
