/*
 * Turns command line words into a tOptions and keeps what is said about the options in one table.
 * parseOptions finds each word's row in optionTable and runs its apply on a copy of the base
 * options; a value that will not do raises tUserError at once. Whether named files can be read is
 * a separate pass, checkFilesToRead, over the finished options. optionsHelp and manPage walk the
 * same table, so a new row shows up in both. The file name helpers turn what was typed into the
 * paths used.
 */
#include "game/options.h"

#include <cerrno>
#include <cstdlib>

#include "foundation/debug.h"
#include "foundation/stream.h"  // fileExists
#include "foundation/utils.h"
#include "game/hud.h"  // kVersionText
#include "platform/files.h"
#include "game/settings.h"
#include "net/net_message.h"
#include "platform/sysinfo.h"

namespace dustup {

namespace {

// Every numeric option has a range; a value outside it (or past what strtoll holds) is a usage
// error naming the option, never a wrapped or clamped number.
int64_t integerValue(const std::string& name, const std::string& value, int64_t lowest, int64_t highest) {
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success. "12x" leaves end at the x and
  // fails; an empty text would stop at its own end and pass as 0, hence the separate test.
  errno = 0;
  const long long v = std::strtoll(value.c_str(), &end, 10);
  if (value.empty() || *end != 0 || errno == ERANGE || v < lowest || v > highest)
    throw tUserError(format("%s needs a whole number from %d to %d, got \"%s\"", {name, lowest, highest, value}));
  return v;
}

// Below 2147483647, so --every can narrow its value to int32_t without loss; it also bounds
// --frames and --plant-seed.
constexpr int64_t kMostFrames = 1000000000;  // more than six months at 60 frames a second
// The frame clamp's range: a fixed frame time outside it would be clamped anyway, except that
// the title colour's clock takes it as it is.
constexpr double kShortestFrame = 0.001, kLongestFrame = 0.1;

// Compares exactly, so names in the table must be lower case: parseOptions lowers what was typed
// first. The pointer stays good because the table lives as long as the program.
const tOptionSpec* findOption(const std::string& name) {
  for (const tOptionSpec& option : optionTable())
    if (name == option.name) return &option;
  return nullptr;
}

}  // namespace

// Built on first use, like every program-wide object: no work before main.
const std::vector<tOptionSpec>& optionTable() {
  // A row is the name, the argument's name, the help text, the function that applies the value
  // and, for a file the run will read, one that names it. A null argument makes a flag that
  // refuses a value; one starting with '[' may be left out.
  static const std::vector<tOptionSpec> table = {
      {"--log", "FILE", "write the log to FILE (default: dustup.log)",
       [](tOptions& o, const std::string& v) { o.logFile = v; }},
      {"--seed", "N", "seed the random generators: the same input gives the same run",
       [](tOptions& o, const std::string& v) {
         char* end = nullptr;
         errno = 0;
         // integerValue ends at the signed range, while a seed may use all 64 bits. strtoull takes
         // a minus sign and wraps, making "-1" 18446744073709551615, so a leading minus is turned
         // away by hand.
         const unsigned long long n = std::strtoull(v.c_str(), &end, 10);
         if (v.empty() || *end != 0 || v[0] == '-' || errno == ERANGE) throw tUserError("--seed needs a whole number, got \"" + v + "\"");
         o.seeded = true;
         o.seed = n;
       }},
      {"--fixed-dt", "S", "every frame lasts S seconds of game time (0.001 to 0.1)",
       [](tOptions& o, const std::string& v) {
         double s = 0;
         // Written as a negated range so that NaN, which fails both comparisons, is refused too.
         // The test is done in double: 0.1 rounded to float is slightly above 0.1 and would fail
         // after the conversion.
         if (!tryStrToFloat(v, s) || !(s >= kShortestFrame && s <= kLongestFrame))
           throw tUserError("--fixed-dt needs a number of seconds from 0.001 to 0.1, got \"" + v + "\"");
         o.fixedDt = float(s);
       }},
      {"--frames", "N", "stop after N frames (0 to 1000000000)",
       [](tOptions& o, const std::string& v) { o.frames = integerValue("--frames", v, 0, kMostFrames); }},
      {"--headless", nullptr, "no window; no sound device but --sound-out's", [](tOptions& o, const std::string&) { o.headless = true; }},
      {"--input", "FILE", "read timed key and mouse events from FILE (headless)",
       [](tOptions& o, const std::string& v) { o.inputScript = v; }, [](const tOptions& o) { return o.inputScript; }},
      {"--screenshot", "FILE", "write the last frame as a PNG picture to FILE",
       [](tOptions& o, const std::string& v) { o.screenshot = v; }},
      {"--shots", "DIR", "write a PNG picture every K frames into DIR", [](tOptions& o, const std::string& v) { o.shotsDir = v; }},
      {"--sound-out", "FILE", "headless: play the sound to FILE (WAVE), a 60th of a second each frame",
       [](tOptions& o, const std::string& v) { o.soundOut = v; }},
      {"--sound-pulls", "FILE", "with --sound-out: take the sound as FILE's lines \"FRAME COUNT\" say, not a 60th each frame",
       [](tOptions& o, const std::string& v) { o.soundPulls = v; }, [](const tOptions& o) { return o.soundPulls; }},
      {"--summary", "FILE", "write fingerprints of the last picture and of the terrain to FILE",
       [](tOptions& o, const std::string& v) { o.summary = v; }},
      {"--music", "FILE", "play FILE (A96, X96 or XM) instead of the game's music",
       [](tOptions& o, const std::string& v) { o.music = v; },
       [](const tOptions& o) { return o.music.empty() ? o.music : musicFile(o); }},
      {"--every", "K", "the picture interval of --shots (default 1, at most 1000000000)",
       [](tOptions& o, const std::string& v) { o.every = int32_t(integerValue("--every", v, 1, kMostFrames)); }},
      {"--scale", "N", "window scale of the 320x240 picture (default 3, 1 to 16)",
       [](tOptions& o, const std::string& v) { o.scale = int32_t(integerValue("--scale", v, 1, kLargestScale)); }},
      {"--fullscreen", nullptr, "start in fullscreen (Alt+Enter toggles)", [](tOptions& o, const std::string&) { o.fullscreen = true; }},
      {"--uncapped", nullptr, "do not pace frames to the display refresh", [](tOptions& o, const std::string&) { o.uncapped = true; }},
      {"--classic", nullptr, "the original picture: no markers, health bars, score, help or pause",
       [](tOptions& o, const std::string&) { o.classic = true; }},
      {"--volume", "N", "master volume 0..8 (default 8; - and = change it)",
       [](tOptions& o, const std::string& v) { o.volume = int32_t(integerValue("--volume", v, 0, 8)); }},
      {"--mute", nullptr, "start with the sound off (M toggles)", [](tOptions& o, const std::string&) { o.mute = true; }},
      {"--players", "N", "1: you against the computer, 2: two players at one keyboard (the title's 1 and 2)",
       [](tOptions& o, const std::string& v) { o.players = int32_t(integerValue("--players", v, 1, kMostPlayers)); }},
      {"--match", "N", "round wins that take a match (default 3, 1 to 99)",
       [](tOptions& o, const std::string& v) { o.matchLength = int32_t(integerValue("--match", v, 1, kLongestMatch)); }},
      {"--config", "FILE", "read and keep the settings in FILE (default: ~/.config/dustup/dustup.ini)",
       [](tOptions& o, const std::string& v) { o.config = v; }},
      {"--no-config", nullptr, "the default settings: no settings file read or written",
       [](tOptions& o, const std::string&) { o.noConfig = true; }},
      {"--record", "FILE", "record the run's input and frame times to FILE, to play it again with --replay",
       [](tOptions& o, const std::string& v) { o.record = v; }},
      {"--replay", "FILE", "play a recorded run again; stops where it no longer matches the recording",
       [](tOptions& o, const std::string& v) { o.replay = v; }, [](const tOptions& o) { return o.replay; }},
      {"--host", "[PORT]", "wait for a player to join over the network on PORT (default 24642)",
       [](tOptions& o, const std::string& v) {
         o.host = true;
         // Without a value the port stays as it was, and openNetSession takes 0 as the default
         // port; the range starts at 1 so that a typed 0 is an error.
         if (!v.empty()) o.port = uint16_t(integerValue("--host", v, 1, 65535));
       }},
      {"--join", "HOST[:PORT]", "join the player waiting at HOST (port 24642 unless given)",
       [](tOptions& o, const std::string& v) { o.join = v; }},
      {"--name", "NAME", "your name in a network game (1 to 16 letters, digits or signs)",
       [](tOptions& o, const std::string& v) {
         if (!validPlayerName(v)) throw tUserError("--name needs 1 to 16 printable characters, got \"" + v + "\"");
         o.playerName = v;
       }},
      {"--plant-seed", "N", "tests of network play: use seed N instead of the host's",
       [](tOptions& o, const std::string& v) { o.plantedSeed = integerValue("--plant-seed", v, 0, kMostFrames); }},
      {"--version", nullptr, "print the version, the compiler and the SDL version, and exit",
       [](tOptions& o, const std::string&) { o.version = true; }},
      {"--verbose", nullptr, "echo the whole log on the terminal, not only warnings, errors and what was written",
       [](tOptions& o, const std::string&) { o.verbose = true; }},
      {"--help", nullptr, "print this list and exit", [](tOptions& o, const std::string&) { o.help = true; }},
  };
  return table;
}

// Words apply from left to right, so a later one overrides an earlier one and the base. The work
// is on a copy: when a word raises tUserError, the caller's base is unchanged.
tOptions parseOptions(const std::vector<std::string>& arguments, const tOptions& base) {
  tOptions options = base;
  for (size_t i = 0; i < arguments.size(); i++) {
    std::string name = arguments[i], value;
    // "--Seed=5" gives the name "--Seed" and the value "5"; without '=' the whole word is the
    // name. Only the name is lowered for the lookup, so file names keep their case.
    const bool joined = splitAt(arguments[i], '=', name, value);
    if (!joined) name = arguments[i];
    const tOptionSpec* option = findOption(lowerCase(name));
    if (!option) throw tUserError("Unknown option \"" + arguments[i] + "\"; --help lists the options");
    // An argument in brackets may be left out: the next word is taken only when it is no option.
    const bool optional = option->argument && option->argument[0] == '[';
    // "--host --mute" applies an empty value and leaves --mute for the next turn, while "--host
    // 5000" goes on below and takes 5000.
    if (optional && !joined && (i + 1 == arguments.size() || arguments[i + 1].starts_with("-"))) {
      option->apply(options, "");
      continue;
    }
    if (option->argument && !joined) {
      if (i + 1 == arguments.size()) {
        // --log as the last word, without a file, is let through: the log's name stays what it was
        // before.
        if (std::string(option->name) == "--log") break;
        throw tUserError(std::string(option->name) + " needs " + option->argument);
      }
      // Takes the next word whatever it looks like: "--scale --mute" hands "--mute" to --scale,
      // whose number check refuses it. ++i keeps the word from being read as an option as well.
      value = arguments[++i];
    } else if (!option->argument && joined) {
      throw tUserError(std::string(option->name) + " takes no value");
    }
    option->apply(options, value);
  }
  return options;
}

// Stops at the first file that cannot be read, in the order of the table. An option not given
// yields an empty name and is passed over, which leaves the game's own songs out of this check.
void checkFilesToRead(const tOptions& options) {
  for (const tOptionSpec& option : optionTable()) {
    if (!option.fileToRead) continue;
    const std::string file = option.fileToRead(options);
    if (file.empty()) continue;
    const std::string failure = platform::readFailure(file);
    if (!failure.empty()) throw tUserError(format("Cannot read %s (%s): %s", {file, option.name, failure}));
  }
}

// Only these four outputs move; the log and the summary keep their names. Folder and name are
// joined as they are, so the folder has to end with a slash: "/tmp/out/" and "a.png" give
// "/tmp/out/a.png". Empty and absolute names stay.
tOptions placeOutputs(tOptions options) {
  const std::string folder = platform::outputFolder();
  if (folder.empty()) return options;
  for (std::string* name : {&options.screenshot, &options.shotsDir, &options.record, &options.soundOut})
    if (!name->empty() && (*name)[0] != '/') *name = folder + *name;
  return options;
}

// A relative name counts from the folder in DUSTUP_START_DIR: with "/tmp" there, "songs/a.xm"
// becomes "/tmp/songs/a.xm". Without the variable it is left as typed, and an empty name stays
// empty rather than becoming a folder.
std::string userFile(const std::string& name) {
  const std::string from = platform::getEnv("DUSTUP_START_DIR");
  if (from.empty() || name.empty() || name[0] == '/') return name;
  return from + "/" + name;
}

// The .x96 is taken only when it is there and the .a96 is not. With neither, the .a96 name comes
// back, so whoever opens it has to deal with a missing file.
std::string gameSong(const std::string& name) {
  const std::string rendering = "res\\" + name + ".a96", module = "res\\" + name + ".x96";
  return !fileExists(rendering) && fileExists(module) ? module : rendering;
}

std::string musicFile(const tOptions& options) {
  if (options.music.empty()) return gameSong("dance1");
  return userFile(options.music);
}

std::string battleMusicFile(const tOptions& options) {
  return options.music.empty() ? gameSong("battle1") : musicFile(options);
}

std::string optionsHelp() {
  std::string text = "Usage: dustup [options]\n";
  for (const tOptionSpec& option : optionTable()) {
    std::string left = std::string("  ") + option.name + (option.argument ? std::string(" ") + option.argument : "");
    text += padRight(left, ' ', 22) + option.help + "\n";
  }
  return text;
}

namespace {

// Text for a roff page: backslashes doubled, hyphens as minus signs (options are typed that way),
// a line starting with a dot or quote kept from being read as a request.
std::string roff(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') out += "\\e";
    else if (c == '-') out += "\\-";
    else out += c;
  }
  // The escapes above begin with a backslash, so only an original dot or quote can match here.
  // Just the start is looked at, so the text must be one line for this to hold.
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
  return out;
}

}  // namespace

// Text for the man page; a row sets no status itself. The codes the program ends with and these
// rows have to be changed together, as with kOutOfStepExit, which is the 3 here.
const std::vector<tExitStatus>& exitStatusTable() {
  static const std::vector<tExitStatus> table = {
      {"0", "the run ended: Escape, F12, the window closed, --frames reached, --help, --version"},
      {"1", "a picture or the log could not be written; the console names the file and the reason"},
      {"2", "a usage error, told in one line: an unknown option, a value out of range, options that do not go "
            "together, a file named for reading (--music, --input, --replay, --config) that cannot be read or does "
            "not hold what the option takes, a replay that no longer matches"},
      {"3", "a network game's two worlds fell out of step: \"out of step with NAME at frame F\"; each side wrote "
            "its --record file"},
      {"255", "a fault of the game itself: the fatal report with the recent log"},
      {"200, 207, 215, 216", "a runtime fault (division by zero, invalid floating-point operation, arithmetic "
                             "overflow, protection fault), with its report"},
  };
  return table;
}

// An empty player2 means one key for the action, shown alone; otherwise "A" and "B" give "player
// 1: A; player 2: B". The .TP request makes the help text the heading and the keys the paragraph
// under it.
std::string manKeyEntry(const tKeyRow& row) {
  std::string text = row.player2.empty() ? "key: " + row.player1 : "player 1: " + row.player1 + "; player 2: " + row.player2;
  if (!row.pad.empty()) text += "; pad: " + row.pad;
  return ".TP\n.B " + roff(row.help) + "\n" + roff(text) + "\n";
}

std::string manPage() {
  // Text written out here carries its roff escapes already and must not go through roff(), which
  // would make the backslashes print; names and help from the tables are plain and need it.
  std::string page =
      ".TH DUSTUP 6 \"\" \"Dustup " + std::string(kVersionText) + "\" \"Games\"\n"
      ".SH NAME\n"
      "dustup \\- artillery tank battle on a falling\\-sand terrain\n"
      ".SH SYNOPSIS\n"
      ".B dustup\n"
      "[\\fIoptions\\fR]\n"
      ".SH DESCRIPTION\n"
      "Two teams of tanks and a helicopter fight on a terrain of sand, water, lava and rock that "
      "falls, flows and burns. The title runs a demonstration; 1 starts a match against the "
      "computer's tanks, in which you fly the red team's helicopter, and 2 a match of two players "
      "at one keyboard, red against blue; any other key starts the last kind again. A battle is a "
      "round: it ends when one team has no tank left, and the next one starts on a fresh terrain "
      "until one side has won the match's rounds.\n"
      ".SH OPTIONS\n"
      "Options may also be written as \\fB\\-\\-name=value\\fR; names ignore case.\n";
  for (const tOptionSpec& option : optionTable()) {
    page += ".TP\n.B " + roff(option.name);
    if (option.argument) page += std::string(" \\fI") + option.argument + "\\fR";
    page += "\n" + roff(option.help) + "\n";
  }
  page +=
      ".SH KEYS\n"
      "Player 1 has the right half of the keyboard, player 2 the left; the settings file "
      "changes either player's keys.\n";
  // Built from the default key sets, so the page is the same whatever keys this user has set.
  for (const tKeyRow& row : keyRows({defaultKeySet(1), defaultKeySet(2)})) page += manKeyEntry(row);
  page +=
      ".SH GAMEPADS\n"
      "A pad plays as its player's keys, and may be plugged in or out at any time. With one player "
      "every pad drives player 1; with two players a lone pad drives player 2 while player 1 keeps "
      "the keyboard, and of two pads the first plugged in drives player 1. Start held for a second "
      "leaves the match, so a slip of the thumb ends no battle.\n"
      ".SH EXIT STATUS\n";
  for (const tExitStatus& e : exitStatusTable()) page += ".TP\n.B " + roff(e.status) + "\n" + roff(e.when) + "\n";
  page +=
      ".SH FILES\n"
      ".TP\n.I share/dustup/res/\n"
      "the game's pictures, fonts, sounds and music, found beside the executable, in the install "
      "prefix's share/dustup/, or in dustup/ under each folder of \\fBXDG_DATA_DIRS\\fR\n"
      ".TP\n.I dustup.log, screenshots/\n"
      "written in the working directory, or in \\fB$XDG_STATE_HOME\\fR/dustup/ "
      "(~/.local/state/dustup/) when the working directory is not writable\n"
      ".TP\n.I ~/.config/dustup/dustup.ini\n"
      "the settings: both players' keys, scale, fullscreen, volume, mute, the match's length and the "
      "player count (under \\fB$XDG_CONFIG_HOME\\fR when it is set); written back when the volume, the "
      "mute or fullscreen change in play\n"
      ".SH ENVIRONMENT\n"
      ".TP\n.B CPUHZ\nthe time-stamp counter's rate in Hz, instead of measuring it at start\n"
      ".TP\n.B XDG_DATA_DIRS, XDG_STATE_HOME, XDG_CONFIG_HOME\nwhere the data is looked for, the output goes "
      "and the settings are kept\n";
  return page;
}

std::string versionText(const std::string& backend) {
#if defined(__clang__)
  // clang defines __VERSION__ as well, so it is asked for first; every other compiler is reported
  // as g++.
  const std::string compiler = std::string("clang ") + __clang_version__;
#else
  const std::string compiler = std::string("g++ ") + __VERSION__;
#endif
  return std::string("Dustup ") + kVersionText + "\nbuilt with " + compiler + "\n" + backend + "\n";
}

}  // namespace dustup
