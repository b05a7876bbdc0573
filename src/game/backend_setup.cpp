/*
 * Picks the platform's backend at start-up and, at the end of the run, reports and saves what it
 * produced. StartBackend tries a window first unless headless is asked for, and startHeadless is
 * both the direct path and the fallback. The headless sound callback appends to a list shared by
 * the whole file, which writeSound saves after StopBackend has taken the backend away. The first
 * picture failure is copied out of the writer too, so it can still be asked for afterwards.
 */
#include "game/backend_setup.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "audio/wave.h"

#include "foundation/debug.h"
#include "foundation/stream.h"
#include "graphics/graph32.h"
#include "platform/headless/headless.h"
#include "platform/pc/audio_out.h"
#include "platform/shots/shots.h"

namespace dustup {

namespace {

std::string shotFailure;

// The headless sound device's samples, written at the end of the run.
std::string soundFile;
std::vector<int16_t> soundSamples;

// Both globals are emptied before any writing, so a second call finds no file name and returns,
// even when the first one failed. A failure is printed and logged but not passed on, which lets
// the shutdown finish.
void writeSound() {
  if (soundFile.empty()) return;
  const std::string file = std::exchange(soundFile, std::string());
  const std::vector<int16_t> samples = std::exchange(soundSamples, {});
  try {
    tFileStream out(file, 1);
    // The header comes first and holds the data size, so the size is worked out up front: 200
    // samples of 2 bytes give 400.
    const uint32_t bytes = uint32_t(samples.size() * sizeof(int16_t));
    writeWaveHeader(sf16Stereo, bytes, out);
    out.writeBlock(samples.data(), bytes);
  } catch (Exception& e) {
    std::printf("Could not write the sound to %s: %s\n", file.c_str(), e.message.c_str());
    logError("Could not write the sound to " + file + ": " + e.message);
  }
}

// The options have tried the file already (checkFilesToRead), a folder included.
std::string readScript(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw tUserError(format("Could not read the input script %s", {fileName}));
  std::ostringstream text;
  // An empty file sets the fail bit of the string stream, but str() still returns an empty text,
  // which then goes to the parser.
  text << in.rdbuf();
  return text.str();
}

// Lines "FRAME COUNT", frames not decreasing; the counts 0 to 65536 sample frames (an empty
// pull reports a device with nothing buffered).
std::vector<std::pair<uint32_t, uint32_t>> readSoundPulls(const std::string& fileName) {
  std::ifstream in(fileName);
  if (!in) throw tUserError(format("Could not read the sound pulls %s", {fileName}));
  std::vector<std::pair<uint32_t, uint32_t>> pulls;
  std::string line;
  // The counter also advances over skipped blank lines, so an error names the line as an editor
  // shows it.
  for (int number = 1; std::getline(in, line); number++) {
    std::istringstream fields(line);
    int64_t frame = 0, count = 0;
    std::string rest;
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    // Reading into rest must fail: "10 735" passes, "10 735 x" does not. The 64-bit fields let the
    // range checks see a negative or oversized number before it is narrowed, and the frame is
    // compared with the previous one only after passing them. Equal frames are accepted.
    if (!(fields >> frame >> count) || (fields >> rest) || frame < 0 || frame > INT32_MAX || count < 0 || count > 65536 ||
        (!pulls.empty() && uint32_t(frame) < pulls.back().first))
      throw tUserError(format("%s, line %d: wanted FRAME COUNT, frames in order, counts 0 to 65536", {fileName, number}));
    pulls.emplace_back(uint32_t(frame), uint32_t(count));
  }
  return pulls;
}

// The files are read and parsed before setBackend, so a bad one throws while the backend in place
// is still untouched.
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
  if (!o.soundOut.empty()) {
    // Without a sound file the pulls are ignored and their file is not even opened.
    if (!o.soundPulls.empty()) h.soundPulls = readSoundPulls(o.soundPulls);
    soundFile = o.soundOut;
    soundSamples.clear();
    // The callback outlives this function, so it captures nothing and works on the file-level
    // list. A frame holds one sample per channel, hence the multiplication.
    h.sound = [](const int16_t* samples, uint32_t frames) {
      soundSamples.insert(soundSamples.end(), samples, samples + size_t(frames) * platform::kAudioChannels);
    };
  }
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
  // The picture is freed on return, so this pointer is good only during the call.
  backend->setIcon(icon->width, icon->height, reinterpret_cast<const uint32_t*>(icon->pixels));
}

void StopBackend() {
  // The pictures are finished first (closing the writer twice is harmless), so the lines below
  // name what was written, not what was asked for.
  platform::tBackend* backend = platform::currentBackend();
  // The writer is reached through the backend, so everything needed from it is taken before
  // setBackend(nullptr) below.
  if (platform::tShotWriter* shots = backend ? backend->shotWriter() : nullptr) {
    shots->close();
    const std::vector<std::string>& written = shots->written();
    const platform::tShotOptions& o = shots->options();
    if (shotFailure.empty()) shotFailure = shots->failure();
    // The last frame's picture counts only as the final entry: with four names written and the
    // fourth equal to the screenshot, three belong to the folder.
    const bool last = !o.screenshot.empty() && !written.empty() && written.back() == o.screenshot;
    const size_t inFolder = written.size() - (last ? 1 : 0);
    if (inFolder > 0) std::printf("Screenshots: %s/ (%zu picture%s)\n", o.shotsFolder.c_str(), inFolder, inFolder == 1 ? "" : "s");
    if (last) std::printf("Screenshots: %s\n", o.screenshot.c_str());
  }
  platform::setBackend(nullptr);
  // Comes after the backend is removed, so samples delivered up to then are in the file.
  writeSound();
}

const std::string& screenshotFailure() { return shotFailure; }

}  // namespace dustup
