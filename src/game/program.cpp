#include "game/program.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>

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
#include "game/backend_setup.h"
#include "game/game.h"
#include "game/game_frame.h"
#include "game/hud.h"
#include "game/overlay.h"
#include "game/replay.h"
#include "game/resources.h"
#include "game/tank.h"
#include "game/video_setup.h"
#include "graphics/font.h"
#include "graphics/poly.h"
#include "graphics/screen.h"
#include "graphics/vesa_driver.h"
#include "gui/gui.h"
#include "graphics/vga_driver.h"
#include "input/input.h"
#include "input/keyboard.h"
#include "input/mouse.h"
#include "platform/pc/backend.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/pc/pc.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/random.h"
#include "platform/sysinfo.h"

namespace dustup {

// ---- command line ----

namespace {

// Every numeric option has a range; a value outside it (or past what strtoll holds) is a usage
// error naming the option, never a wrapped or clamped number.
int64_t integerValue(const std::string& name, const std::string& value, int64_t lowest, int64_t highest) {
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(value.c_str(), &end, 10);
  if (value.empty() || *end != 0 || errno == ERANGE || v < lowest || v > highest)
    throw tUserError(format("%s needs a whole number from %d to %d, got \"%s\"", {name, lowest, highest, value}));
  return v;
}

constexpr int64_t kMostFrames = 1000000000;  // more than six months at 60 frames a second
constexpr int32_t kLargestScale = 16;         // a 5120 x 3840 window
// The frame clamp's range: a fixed frame time outside it would be clamped anyway, except that
// the title colour's clock takes it as it is.
constexpr double kShortestFrame = 0.001, kLongestFrame = 0.1;

const tOptionSpec* findOption(const std::string& name) {
  for (const tOptionSpec& option : optionTable())
    if (name == option.name) return &option;
  return nullptr;
}

}  // namespace

// Built on first use, like every program-wide object: no work before main.
const std::vector<tOptionSpec>& optionTable() {
  static const std::vector<tOptionSpec> table = {
      {"--log", "FILE", "write the log to FILE (default: dustup.log)",
       [](tOptions& o, const std::string& v) { o.logFile = v; }},
      {"--seed", "N", "seed the random generators: the same input gives the same run",
       [](tOptions& o, const std::string& v) {
         char* end = nullptr;
         errno = 0;
         const unsigned long long n = std::strtoull(v.c_str(), &end, 10);
         if (v.empty() || *end != 0 || v[0] == '-' || errno == ERANGE) throw tUserError("--seed needs a whole number, got \"" + v + "\"");
         o.seeded = true;
         o.seed = n;
       }},
      {"--fixed-dt", "S", "every frame lasts S seconds of game time (0.001 to 0.1)",
       [](tOptions& o, const std::string& v) {
         double s = 0;
         if (!tryStrToFloat(v, s) || !(s >= kShortestFrame && s <= kLongestFrame))
           throw tUserError("--fixed-dt needs a number of seconds from 0.001 to 0.1, got \"" + v + "\"");
         o.fixedDt = float(s);
       }},
      {"--frames", "N", "stop after N frames (0 to 1000000000)",
       [](tOptions& o, const std::string& v) { o.frames = integerValue("--frames", v, 0, kMostFrames); }},
      {"--headless", nullptr, "no window and no sound device", [](tOptions& o, const std::string&) { o.headless = true; }},
      {"--input", "FILE", "read timed key and mouse events from FILE (headless)",
       [](tOptions& o, const std::string& v) { o.inputScript = v; }},
      {"--screenshot", "FILE", "write the last frame as a PNG picture to FILE",
       [](tOptions& o, const std::string& v) { o.screenshot = v; }},
      {"--shots", "DIR", "write a PNG picture every K frames into DIR", [](tOptions& o, const std::string& v) { o.shotsDir = v; }},
      {"--summary", "FILE", "write fingerprints of the last picture and of the terrain to FILE",
       [](tOptions& o, const std::string& v) { o.summary = v; }},
      {"--music", "FILE", "play FILE (A96, X96 or XM) instead of the game's music",
       [](tOptions& o, const std::string& v) { o.music = v; }},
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
      {"--record", "FILE", "record the run's input and frame times to FILE, to play it again with --replay",
       [](tOptions& o, const std::string& v) { o.record = v; }},
      {"--replay", "FILE", "play a recorded run again; stops where it no longer matches the recording",
       [](tOptions& o, const std::string& v) { o.replay = v; }},
      {"--version", nullptr, "print the version, the compiler and the SDL version, and exit",
       [](tOptions& o, const std::string&) { o.version = true; }},
      {"--help", nullptr, "print this list and exit", [](tOptions& o, const std::string&) { o.help = true; }},
  };
  return table;
}

tOptions parseOptions(const std::vector<std::string>& arguments) {
  tOptions options;
  for (size_t i = 0; i < arguments.size(); i++) {
    std::string name = arguments[i], value;
    const bool joined = splitAt(arguments[i], '=', name, value);
    if (!joined) name = arguments[i];
    const tOptionSpec* option = findOption(lowerCase(name));
    if (!option) throw tUserError("Unknown option \"" + arguments[i] + "\"; --help lists the options");
    if (option->argument && !joined) {
      if (i + 1 == arguments.size()) {
        if (std::string(option->name) == "--log") break;
        throw tUserError(std::string(option->name) + " needs " + option->argument);
      }
      value = arguments[++i];
    } else if (!option->argument && joined) {
      throw tUserError(std::string(option->name) + " takes no value");
    }
    option->apply(options, value);
  }
  return options;
}

std::string musicFile(const tOptions& options) {
  if (options.music.empty()) return "res\\dance1.a96";
  const std::string from = platform::getEnv("DUSTUP_START_DIR");
  if (from.empty() || options.music[0] == '/') return options.music;
  return from + "/" + options.music;
}

std::string battleMusicFile(const tOptions& options) {
  return options.music.empty() ? "res\\battle1.a96" : musicFile(options);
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
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
  return out;
}

}  // namespace

std::string manPage() {
  std::string page =
      ".TH DUSTUP 6 \"\" \"Dustup " + std::string(kVersionText) + "\" \"Games\"\n"
      ".SH NAME\n"
      "dustup \\- artillery tank battle on a falling\\-sand terrain\n"
      ".SH SYNOPSIS\n"
      ".B dustup\n"
      "[\\fIoptions\\fR]\n"
      ".SH DESCRIPTION\n"
      "Two teams of tanks and a helicopter fight on a terrain of sand, water, lava and rock that "
      "falls, flows and burns. The title runs a demonstration; any key starts a battle, in which "
      "you fly the helicopter against the computer's tanks. A battle ends when one team has no "
      "tank left, and the next one starts on a fresh terrain.\n"
      ".SH OPTIONS\n"
      "Options may also be written as \\fB\\-\\-name=value\\fR; names ignore case.\n";
  for (const tOptionSpec& option : optionTable()) {
    page += ".TP\n.B " + roff(option.name);
    if (option.argument) page += std::string(" \\fI") + option.argument + "\\fR";
    page += "\n" + roff(option.help) + "\n";
  }
  page +=
      ".SH KEYS\n"
      ".TP\n.B arrows\nfly the helicopter; a ground tank turns its barrel (Left, Right) and sets its power (Up, Down)\n"
      ".TP\n.B Space\nfire\n"
      ".TP\n.B [ ]\nnext and previous weapon\n"
      ".TP\n.B N\nswitch to your team's next tank\n"
      ".TP\n.B F1\nthe key table over the picture\n"
      ".TP\n.B P, M, \\- and =\npause, mute, master volume\n"
      ".TP\n.B Alt+Enter, F11\ntoggle fullscreen\n"
      ".TP\n.B PrintScreen\na PNG picture into screenshots/\n"
      ".TP\n.B Escape, F12\nquit\n"
      ".SH FILES\n"
      ".TP\n.I share/dustup/res/\n"
      "the game's pictures, fonts, sounds and music, found beside the executable, in the install "
      "prefix's share/dustup/, or in dustup/ under each folder of \\fBXDG_DATA_DIRS\\fR\n"
      ".TP\n.I dustup.log, screenshots/\n"
      "written in the working directory, or in \\fB$XDG_STATE_HOME\\fR/dustup/ "
      "(~/.local/state/dustup/) when the working directory is not writable\n"
      ".SH ENVIRONMENT\n"
      ".TP\n.B CPUHZ\nthe time-stamp counter's rate in Hz, instead of measuring it at start\n"
      ".TP\n.B XDG_DATA_DIRS, XDG_STATE_HOME\nwhere the data is looked for and the output goes\n";
  return page;
}

std::string versionText(const std::string& backend) {
#if defined(__clang__)
  const std::string compiler = std::string("clang ") + __clang_version__;
#else
  const std::string compiler = std::string("g++ ") + __VERSION__;
#endif
  return std::string("Dustup ") + kVersionText + "\nbuilt with " + compiler + "\n" + backend + "\n";
}

// ---- modes and phases ----

float clampFrameTime(double seconds) {
  if (!(seconds >= 0.001)) return 0.001f;
  if (seconds > 0.1) return 0.1f;
  return float(seconds);
}

void startPhase(tGlobalState& state) {
  state.phaseTime = 0;
  state.phaseCountdown = 1.0f;
}

void titleKeyTest(tGlobalState& state, bool anyKeyHeld) {
  if (state.mode == gmTitle && state.phase == gpRunning && anyKeyHeld) {
    state.phase = gpEnding;
    state.nextMode = gmBattle;
  }
}

void endOfBattleTest(tGlobalState& state, int32_t team0Live, int32_t team1Live) {
  if (state.phase == gpRunning && (team0Live == 0 || team1Live == 0)) state.phase = gpEnding;
}

void advanceEnding(tGlobalState& state, float dt) {
  if (state.phase != gpEnding) return;
  state.phaseCountdown -= dt;
  if (state.phaseCountdown <= 0) {
    state.phase = gpStarting;
    state.mode = state.nextMode;
  }
}

void escapeTest(tGlobalState& state, bool escapeHeld) {
  if (escapeHeld) state.mode = gmQuit;
}

float fadeFactor(const tGlobalState& state) {
  float f = 0;
  if (state.phaseTime < 0.5f) f = 1 - 2 * state.phaseTime;
  if (state.phase == gpEnding && state.phaseCountdown > 0) f = 1 - state.phaseCountdown;
  if (f < 0) f = 0;
  if (f > 1) f = 1;
  return f;
}

tColor titleColour(double t) {
  return RGBA(int32_t(std::lrint(196 + 64 * std::sin(t))), int32_t(std::lrint(128 + 32 * std::sin(2 * t))), 20, 255);
}

// INT 28h: the backend presents the frame and takes new input, then the processor gets a yield.
void tGameParts::idle() {
  platform::idleCall();
  platform::idle();
}

// ---- the frame loop ----

tFrameLoop::tFrameLoop(tGlobalState& s, tGameParts& p, const tOptions& o) : state(s), parts(p), options(o) {}

void tFrameLoop::begin() {
  state.mode = gmTitle;
  state.nextMode = gmTitle;
  state.phase = gpStarting;
}

double tFrameLoop::clock() const { return options.fixedDt > 0 ? double(frames) * options.fixedDt : getSec(); }

void tFrameLoop::setUpMode() {
  startPhase(state);
  if (state.mode == gmTitle) parts.setUpTitle();
  else if (state.mode == gmBattle) parts.setUpBattle();
  state.phase = gpRunning;
}

void tFrameLoop::update(float dt) {
  {
    tTimed t("update");
    parts.updateWorld(dt);
  }
  {
    tTimed t("updateTerrain");
    parts.updateTerrain(dt);
  }
  {
    tTimed t("guiUpdate");
    parts.updateGui(dt);
  }
  {
    tTimed t("controller");
    parts.updateControllers(dt);
  }
  state.phaseTime += dt;
}

void tFrameLoop::draw() {
  {
    tTimed t("draw");
    parts.drawWorld();
  }
  {
    tTimed t("drawTerrain");
    parts.drawTerrain();
  }
  if (state.mode == gmTitle) parts.drawScanLines();
  {
    tTimed t("guiDraw");
    parts.drawGui();
  }
  parts.drawFade(fadeFactor(state));
}

void tFrameLoop::frame() {
  parts.updateInput();
  tTimer* mainTimer = startTimer("main");
  parts.fillMusic();
  float dt = clampFrameTime(options.fixedDt > 0 ? double(options.fixedDt) : mainTimer->last);
  // Before the first frame has ended there is no average to show. With a fixed frame time the
  // label shows that rate, so a seeded run draws the same pictures every time.
  double average = options.fixedDt > 0 ? double(options.fixedDt) : mainTimer->average();
  double now = clock();
  if (tap) tap->frameTime(frames, dt, average, now);
  parts.showFrameRate(average > 0 ? format("%f", {1 / average}) : std::string("-"));
  if (state.phase == gpStarting) setUpMode();
  parts.portKeys(state, dt);
  if (state.paused) {
    // Nothing moves: the same picture again, with the overlay's word over it.
    parts.clearScreen();
    draw();
    parts.drawOverlay(state);
    parts.flip();
  } else {
    if (state.mode == gmTitle) {
      titleKeyTest(state, parts.anyKeyHeld());
      parts.setTitleColour(titleColour(now));
    } else if (state.mode == gmBattle) {
      parts.debugKeys(dt);
    }
    parts.clearScreen();
    update(dt);
    draw();
    parts.drawOverlay(state);
    parts.flip();
    endOfBattleTest(state, parts.liveTanks(0), parts.liveTanks(1));
    advanceEnding(state, dt);
  }
  escapeTest(state, parts.quitAsked() || parts.stopRequested());
  parts.idle();
  if (tap && tap->frameEnded(frames)) state.mode = gmQuit;
  stopTimer("main", 1);
  parts.frameDone(frames);
  frames++;
  if (options.frames >= 0 && frames >= options.frames) state.mode = gmQuit;
}

void tFrameLoop::run() {
  if (options.frames == 0) state.mode = gmQuit;
  while (state.mode != gmQuit) frame();
}

// ---- start-up and shutdown ----

namespace {

// The log's first lines say what wrote it.
void logProgramName() {
  logNote(std::string("Dustup ") + kVersionText);
  const std::string folder = platform::outputFolder();
  if (!folder.empty()) {
    const std::string line = "The working directory is not writable: the log and pictures go to " + folder;
    platform::consoleWriteLine(line);
    logNote(line);
  }
}

}  // namespace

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

tBackendOptions backendOptions(const tOptions& o) {
  tBackendOptions b;
  b.headless = o.headless;
  b.inputScript = o.inputScript;
  b.screenshot = o.screenshot;
  b.shotsFolder = o.shotsDir;
  b.every = uint32_t(o.every);
  b.scale = o.scale;
  b.fullscreen = o.fullscreen;
  b.uncapped = o.uncapped;
  return b;
}

// FNV-1a over bytes: a short fingerprint that changes with any one of them.
uint64_t fingerprint(const void* data, size_t size, uint64_t hash = 14695981039346656037ull) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; i++) hash = (hash ^ p[i]) * 1099511628211ull;
  return hash;
}

// The last frame's picture as the screen presents it (the canvas, or the title's layer over it;
// before the pointer is laid over it).
uint64_t pictureFingerprint() {
  const tPage& canvas = GetScreen()->presented ? *GetScreen()->presented : *GetScreen()->canvas;
  uint64_t hash = fingerprint(nullptr, 0);
  for (int32_t y = 0; y < GetScreen()->CanvasHeight(); y++)
    hash = fingerprint(canvas.PixelAddr(0, y), size_t(GetScreen()->CanvasWidth()) * sizeof(tColor), hash);
  return hash;
}

uint64_t terrainFingerprint() {
  uint64_t hash = fingerprint(nullptr, 0);
  for (int32_t y = 0; y < kTerrainSize; y++)
    for (int32_t x = 0; x < kTerrainSize; x++) {
      const tCell c = Terrain().CellAt(x, y);
      const uint8_t bytes[2] = {uint8_t(c), uint8_t(c >> 8)};
      hash = fingerprint(bytes, 2, hash);
    }
  return hash;
}

// The picture and the terrain's cells, for comparing seeded runs with stored results.
void writeSummary(const std::string& fileName) {
  const std::string text =
      format("canvas %s\nterrain %s\n", {intToHex(pictureFingerprint(), 16), intToHex(terrainFingerprint(), 16)});
  std::string error;
  if (!platform::writeWholeFile(platform::hostPath(fileName), text.data(), text.size(), error)) {
    throw tIOError(format("Could not write the summary %s: %s", {fileName, error}));
  }
}

// What a replay compares: the terrain and the picture, which shows every object of the world.
uint64_t worldFingerprint() {
  const uint64_t parts[2] = {pictureFingerprint(), terrainFingerprint()};
  return fingerprint(parts, sizeof parts);
}

const tOverlaySettings& overlaySettings(const tOptions& o) {
  static tOverlaySettings settings;
  settings.volume = o.volume;
  settings.mute = o.mute;
  return settings;
}

// The recorder or the player of --record and --replay; null without them.
std::unique_ptr<tFrameTap> replayTap(const tOptions& options, tReplay* replay) {
  tReplay header;
  header.seed = options.seed;
  header.fixedDt = options.fixedDt;
  header.classic = options.classic;
  if (!options.record.empty()) return std::make_unique<tReplayRecorder>(options.record, header, worldFingerprint);
  if (options.replay.empty()) return nullptr;
  auto player = std::make_unique<tReplayPlayer>(options.replay, std::move(*replay), worldFingerprint);
  SetRecordedFocus(player->focusedFlag());
  return player;
}

void programBody(const tOptions& options, tReplay* replay) {
  SetKeyboardChain(false);
  tGlobalState state;
  logSystemSummary();
  logMemoryReport();
  reserveHeap();
  platform::consoleSetAttribute(0x1F);
  platform::consoleClear();
  setScreenLogLevel(llNote);
  guiSwitches().bilinearFiltering = false;
  guiSwitches().cachePages = false;
  InitKeyboard();
  LoadResources();
  ShowWindowIcon("res\\icon.p96");
  SetUpVideo();
  playMusic(musicFile(options), 256);
  InitMouse();

  // The sound options hold in the classic picture too; there the keys that change them are off.
  setMasterVolume(options.mute ? 0.0f : float(options.volume) / float(kVolumeSteps));
  tGameFrameParts parts(options.classic ? nullptr : &overlaySettings(options));
  parts.setModeMusic(musicFile(options), battleMusicFile(options));
  tFrameLoop loop(state, parts, options);
  std::unique_ptr<tFrameTap> tap = replayTap(options, replay);
  loop.setTap(tap.get());
  loop.begin();
  loop.run();
  if (tap) tap->finish();
  if (!options.summary.empty()) writeSummary(options.summary);

  // The report is written while the picture is still up, so that the text console shows it once,
  // with the recent log below, and not also as each line is written.
  reportTimers();
  GetDriver()->RestoreTextMode();
  platform::consoleSetAttribute(7);
  FreeResources();
  showRecentLog(32);
}

// A picture or the log that could not be written fails the run, naming the file and the reason.
int reportUnwrittenFiles() {
  int code = 0;
  for (const std::string& failure : {screenshotFailure(), logFileFailure()}) {
    if (failure.empty()) continue;
    platform::consoleWriteLine("Error: " + failure);
    code = 1;
  }
  return code;
}

// A recording needs a seed (one from the clock when none is given); a replay brings its own
// seed, frame time and picture kind, and its own input.
tOptions replayOptions(tOptions o, tReplay& replay) {
  if (!o.record.empty() && !o.replay.empty()) throw tUserError("--record and --replay do not go together");
  if (!o.record.empty() && !o.seeded) {
    o.seeded = true;
    o.seed = uint64_t(std::chrono::system_clock::now().time_since_epoch().count());
  }
  if (o.replay.empty()) return o;
  if (!o.inputScript.empty()) throw tUserError("--replay plays the recorded input; it takes no --input");
  replay = loadReplay(o.replay);
  if (o.seeded && o.seed != replay.seed)
    throw tUserError(format("The replay %s was recorded with --seed %d", {o.replay, replay.seed}));
  if (o.fixedDt > 0 && o.fixedDt != replay.fixedDt)
    throw tUserError(replay.fixedDt > 0 ? format("The replay %s was recorded with --fixed-dt %7f", {o.replay, double(replay.fixedDt)})
                                        : format("The replay %s was recorded with measured frame times", {o.replay}));
  o.seeded = true;
  o.seed = replay.seed;
  o.fixedDt = replay.fixedDt;
  o.classic = replay.classic;
  o.frames = -1;
  return o;
}

}  // namespace

int runProgram(int argc, const char* const* argv) {
  platform::setCommandLine(argc, argv);
  try {
    tReplay replay;  // read once, before the modules start, and played by the frame loop
    const tOptions options = replayOptions(parseOptions(platform::arguments()), replay);
    if (options.help) {
      platform::consoleWrite(optionsHelp());
      return 0;
    }
    if (options.version) {
      platform::consoleWrite(versionText(windowBackendVersion()));
      return 0;
    }
    if (options.seeded) platform::seedRandom(options.seed);
    startModules(programModules());
    // The window closes (and the last screenshot is written) on every way out.
    platform::addExitHandler(StopBackend);
    StartBackend(backendOptions(options));
    platform::installBreakSignal();
    programBody(options, &replay);
    FreeVideo();
    stopModules();
  } catch (...) {
    reportUnhandledException(std::current_exception());
  }
  platform::runExitHandlers();
  return reportUnwrittenFiles();
}

}  // namespace dustup
