#include "game/program.h"

#include "foundation/debug.h"
#include "foundation/info.h"
#include "foundation/timer.h"
#include "foundation/utils.h"
#include "audio/mixer.h"
#include "game/backend_setup.h"
#include "game/fingerprint.h"
#include "game/frame_loop.h"
#include "game/game_frame.h"
#include "game/net_play.h"
#include "game/overlay.h"
#include "game/program_modules.h"
#include "game/replay_setup.h"
#include "game/resources.h"
#include "game/settings.h"
#include "game/video_setup.h"
#include "game/waiting_screen.h"
#include "graphics/vga_driver.h"
#include "gui/gui.h"
#include "input/keyboard.h"
#include "input/mouse.h"
#include "platform/console.h"
#include "platform/pc/backend.h"
#include "platform/pc/pc.h"
#include "platform/process.h"
#include "platform/random.h"

namespace dustup {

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

// The settings file of the run ("" with --no-config) and what it holds now.
struct tKeptSettings {
  std::string file;
  tSettings settings;
  bool failed = false;  // a save failed: said once
};

tKeptSettings& keptSettings() {
  static tKeptSettings kept;
  return kept;
}

void keepSettings() {
  tKeptSettings& kept = keptSettings();
  if (kept.file.empty()) return;
  std::string error;
  if (saveSettings(kept.file, kept.settings, error)) return;
  if (!kept.failed) logWarning(format("Could not save the settings to %s: %s", {kept.file, error}));
  kept.failed = true;
}

// Before the modules start, so that the settings give the options' defaults; the problems are
// logged once the log is up.
tOptions optionsWithSettings(const std::vector<std::string>& arguments, std::vector<std::string>& problems) {
  const tOptions named = parseOptions(arguments);
  tKeptSettings& kept = keptSettings();
  kept = tKeptSettings{};
  if (!named.noConfig) {
    kept.file = named.config.empty() ? defaultSettingsFile() : userFile(named.config);
    kept.settings = loadSettings(kept.file, !named.config.empty(), problems);
  }
  tOptions base;
  base.scale = kept.settings.scale;
  base.fullscreen = kept.settings.fullscreen;
  base.volume = kept.settings.volume;
  base.mute = kept.settings.mute;
  base.players = kept.settings.players;
  base.matchLength = kept.settings.matchLength;
  base.keys = kept.settings.keys;
  return parseOptions(arguments, base);
}

const tOverlaySettings& overlaySettings(const tOptions& o) {
  static tOverlaySettings settings;
  settings.volume = o.volume;
  settings.mute = o.mute;
  settings.players = o.players;
  settings.matchLength = o.matchLength;
  settings.keys = o.keys;
  settings.soundChanged = [](int32_t volume, bool mute) {
    keptSettings().settings.volume = volume;
    keptSettings().settings.mute = mute;
    keepSettings();
  };
  settings.fullscreenChanged = [](bool fullscreen) {
    keptSettings().settings.fullscreen = fullscreen;
    keepSettings();
  };
  return settings;
}

// Music the user named that does not load (not a module, a damaged file) is a usage error naming
// the file, like a file that cannot be opened at all; the game's own music failing is the game's
// fault and goes through the fatal report.
void startMusic(const tOptions& options) {
  if (options.music.empty()) return playMusic(musicFile(options), 256);
  try {
    playMusic(musicFile(options), 256);
  } catch (const tUserError&) {
    throw;
  } catch (const Exception& e) {
    throw tUserError(e.message);
  }
}

tPlayers battlePlayers(const tOptions& o) {
  tPlayers players;
  players.count = o.classic ? 1 : o.players;
  players.keys = o.keys;
  return players;
}

// A network game shows its title until the two sides have met; then the world starts on the
// host's seed. False when the player gave up first.
bool meetOverTheNetwork(tOptions& options, tNetSession& session) {
  {
    tWaitingScreen waiting(session.waiting);
    if (!meetPeer(session, [&waiting] { return waiting.pump(); })) return false;
  }
  options = sessionOptions(options, session);
  platform::seedRandom(options.seed);
  startModules(worldModules());
  return true;
}

// The game from its title to its end. Returns the exit status: 0, or kOutOfStepExit when a
// network game's worlds parted.
int playGame(const tOptions& options, tReplay* replay, tNetSession* session) {
  // The sound options hold in the classic picture too; there the keys that change them are off.
  setMasterVolume(options.mute ? 0.0f : float(options.volume) / float(kVolumeSteps));
  tGameFrameParts parts(options.classic ? nullptr : &overlaySettings(options));
  const tPlayers players = battlePlayers(options);
  parts.setPlayers(players);
  // In a network game the pads here are this side's player's, who plays on player 1's keys.
  if (platform::tBackend* backend = platform::currentBackend())
    backend->setPadPlan(padPlan(session ? 1 : players.count, players.keys));
  parts.setModeMusic(musicFile(options), battleMusicFile(options));
  // The input delay, in the corner below the frame rate.
  if (session) parts.setCornerNote(format("%d", {int64_t(session->peer.settings.delay)}), "delay");
  tGlobalState state;
  tFrameLoop loop(state, parts, options);
  std::unique_ptr<tFrameTap> tap = replayTap(options, replay);
  std::unique_ptr<tNetPlayTap> net;
  if (session) net = std::make_unique<tNetPlayTap>(*session, netKeys(options.keys), tap.get(), worldFingerprint, options.volume,
                                       options.mute);
  loop.setTap(net ? net.get() : tap.get());
  loop.begin();
  loop.run();
  int status = 0;
  if (net) {
    net->finish();
    const tNetPlayTap::tEnd end = net->ended();
    const int64_t parted = net->outOfStepFrame();
    net.reset();
    session->link.reset();
    if (end == tNetPlayTap::teOutOfStep) {
      platform::consoleWriteLine(format("out of step with %s at frame %d", {session->peer.name, parted}));
      status = kOutOfStepExit;
    } else if (end == tNetPlayTap::teLeft) {
      // The game goes on alone, from the title.
      platform::consoleWriteLine(session->peer.name + " left");
      logNote(session->peer.name + " left; back to the title");
      loop.setTap(tap.get());
      loop.begin();
      loop.run();
    }
  }
  if (tap) tap->finish();
  if (!options.summary.empty()) writeSummary(options.summary);
  return status;
}

// The machine's devices and the resources, the game, then the text screen again. Returns the
// exit status: 0, or kOutOfStepExit when a network game's worlds parted.
int programBody(tOptions options, tReplay* replay, tNetSession* session) {
  SetKeyboardChain(false);
  logSystemSummary();
  logMemoryReport();
  reserveHeap();
  platform::consoleSetAttribute(0x1F);
  platform::consoleClear();
  // The text console shows notes from here on as designed only with --verbose: by default the
  // terminal shows warnings and errors (also over the picture), and the log file keeps the rest.
  setScreenLogLevel(options.verbose ? llNote : llWarning);
  guiSwitches().bilinearFiltering = false;
  guiSwitches().cachePages = false;
  InitKeyboard();
  LoadResources();
  ShowWindowIcon("res\\icon.p96");
  SetUpVideo();
  startMusic(options);
  InitMouse();

  const int status = !session || meetOverTheNetwork(options, *session) ? playGame(options, replay, session) : 0;

  // The report is written while the picture is still up, so that the text console shows it once,
  // with the recent log below, and not also as each line is written.
  reportTimers();
  GetDriver()->RestoreTextMode();
  platform::consoleSetAttribute(7);
  FreeResources();
  if (options.verbose) {
    showRecentLog(32);
  } else {
    for (const std::string& line : timerReport()) platform::consoleWriteLine(line);
  }
  return status;
}

// A picture or the log that could not be written fails the run, naming the file and the reason.
int reportUnwrittenFiles() {
  int code = 0;
  // Both are looked at, so one failure does not hide the other.
  for (const std::string& failure : {screenshotFailure(), logFileFailure()}) {
    if (failure.empty()) continue;
    platform::consoleWriteLine("Error: " + failure);
    code = 1;
  }
  return code;
}

}  // namespace

int runProgram(int argc, const char* const* argv) {
  platform::setCommandLine(argc, argv);
  int status = 0;
  try {
    tReplay replay;  // read once, before the modules start, and played by the frame loop
    std::vector<std::string> settingsProblems;
    const tOptions parsed = optionsWithSettings(platform::arguments(), settingsProblems);
    checkFilesToRead(parsed);
    tOptions options = replayOptions(placeOutputs(parsed), replay);
    if (options.help) {
      platform::consoleWrite(optionsHelp());
      return 0;
    }
    if (options.version) {
      platform::consoleWrite(versionText(windowBackendVersion()));
      return 0;
    }
    if (options.noConfig) keptSettings().file.clear();
    // A network game starts its world once the two sides have met, with the host's settings.
    std::unique_ptr<tNetSession> session = openNetSession(options);
    if (options.seeded && !session) platform::seedRandom(options.seed);
    if (options.verbose) setScreenLogLevel(llNote);
    else setTerminalLogLevel(llWarning);
    startModules(session ? modulesBeforeTheWorld() : programModules());
    for (const std::string& problem : settingsProblems) logWarning(problem);
    // The window closes (and the last screenshot is written) on every way out.
    platform::addExitHandler(StopBackend);
    StartBackend(backendOptions(options));
    platform::installBreakSignal();
    status = programBody(options, &replay, session.get());
    FreeVideo();
    stopModules();
  } catch (...) {
    reportUnhandledException(std::current_exception());
  }
  platform::runExitHandlers();
  const int unwritten = reportUnwrittenFiles();
  return unwritten ? unwritten : status;
}

}  // namespace dustup

