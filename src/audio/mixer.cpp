/*
 * Decodes music ahead of playback into a ring of sample frames and feeds that ring to the sound
 * device. On the main thread, updateMusic first carries out a due switch, then has mixMusicBlock
 * decode blocks of 1024 frames from the current module player or, without one, the current reader.
 * The device's callback, mixerRender, drains the ring through renderOutput. Both sides work on one
 * gState: the ring positions pass between them as atomics, and the current source is swapped under
 * the platform lock while the stage can run. queueMusic only parks the next source, which becomes
 * current once writePos has reached switchPos. initMixer must come first, because state() asserts
 * that gState exists.
 */
#include "audio/mixer.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "audio/xm.h"
#include "foundation/debug.h"
#include "foundation/timer.h"
#include "foundation/utils.h"
#include "platform/pc/audio_out.h"
#include "platform/lock.h"

namespace dustup {

struct tMixerState {
  std::unique_ptr<tTimer> musicTimer;
  tMusicRing ring;
  std::unique_ptr<tSound> musicBuffer;
  std::unique_ptr<tLA96Reader> defaultReader;
  // Borrowed, never owned: it points at defaultReader or ownedReader, so it has to be redirected
  // before ownedReader is destroyed.
  tLA96Reader* currentReader = nullptr;
  std::unique_ptr<tLA96Reader> ownedReader;
  std::unique_ptr<tX96Player> currentPlayer;
  std::unique_ptr<tX96Player> pendingPlayer;
  std::unique_ptr<tLA96Reader> pendingReader;
  std::string pendingName;  // for the log
  // Stays true after the switch has happened; isSwitchDue needs switched to be false as well, so
  // one queued piece is taken over once.
  bool queuePending = false;
  // A ring position in frames, compared with writePos, so it counts decoded frames and not frames
  // heard.
  uint32_t switchPos = 0;
  bool switched = false;
  std::unique_ptr<tSoundMixer> mixer;
  tStageReport report;
  tLimiter limiter;
  bool paused = false;
  bool locked = false;
};

namespace {

std::unique_ptr<tMixerState> gState;

// The fill level the stage reported, or the whole ring while no device plays (none opened, or
// the backend closed it), which leaves the decoder no room to run ahead.
uint32_t outputLevel(const tMixerState& s) {
  // The stage's last stored level stays in the ring after the device closes, so the device is
  // asked first.
  if (!platform::audioDeviceOpen()) return kRingFrames;
  return s.ring.outputLevel.load(std::memory_order_relaxed);
}

tMixerState& state() {
  assertTrue(gState != nullptr, "The mixer is not started");
  return *gState;
}

// Sets musicOn for the stage from the current source slots; the caller holds the lock.
void updateMusicOn(tMixerState& s) {
  // A reader counts only while open, because the default reader keeps its slot filled even when
  // nothing plays.
  s.ring.musicOn = s.currentPlayer != nullptr || (s.currentReader && s.currentReader->isOpen());
}

}  // namespace

tMixerState* mixerState() { return gState.get(); }
tSoundMixer* soundMixer() { return gState ? gState->mixer.get() : nullptr; }
tMusicRing& musicRing() { return state().ring; }
tStageReport& stageReport() { return state().report; }
tLA96Reader* currentMusicReader() { return gState ? gState->currentReader : nullptr; }
tX96Player* currentMusicPlayer() { return gState ? gState->currentPlayer.get() : nullptr; }

// Runs with the platform lock held by the caller. One stereo frame is two 16-bit samples, hence
// the 4 bytes per frame in the silent cases.
void mixerRender(int16_t* out, uint32_t frames, void*) {
  if (gState == nullptr) {
    std::memset(out, 0, size_t(frames) * 4);
    return;
  }
  // Returning before renderOutput leaves readPos, the effect channels and the limiter's delay line
  // where they are, so sound resumes at the same point.
  if (gState->paused) {
    std::memset(out, 0, size_t(frames) * 4);
    return;
  }
  renderOutput(gState->ring, gState->mixer.get(), gState->report, out, frames, &gState->limiter);
}

void setMasterVolume(float volume) {
  platform::tLockGuard guard;
  state().limiter.setVolume(volume);
}

void setSoundPaused(bool paused) {
  platform::tLockGuard guard;
  state().paused = paused;
}

bool isMusicPlaying() {
  tMixerState& s = state();
  if (s.currentPlayer) return true;
  return s.currentReader != nullptr && s.currentReader->isOpen();
}

void mixMusicBlock() {
  tMixerState& s = state();
  if (!isMusicPlaying()) return;
  // Acquire pairs with the stage's release store of readPos, so the slots it has finished with may
  // be overwritten. writePos can be read relaxed because the decoder itself advances it.
  uint32_t readPos = s.ring.readPos.load(std::memory_order_acquire);
  uint32_t writePos = s.ring.writePos.load(std::memory_order_relaxed);
  // Positions wrap after 2^32 frames: only their difference, taken modulo 2^32, has a meaning.
  if (int32_t(writePos - readPos) < 0) {
    logWarning(format("Buffer underflow read:%d write:%d",
                      {int64_t(readPos / 1024), int64_t(writePos / 1024)}));
  }
  // The ring holds exactly 256 blocks, so an aligned block never straddles its end and can be
  // decoded in one piece: writePos 262144 masks to 0, 263168 to 1024.
  assertTrue(writePos % 1024 == 0, "WritePos must be a multiple of frameSize");
  tStereoFrame* dest = s.ring.frames + (writePos & kRingMask);
  if (s.currentPlayer) {
    s.currentPlayer->render(dest, kMusicBlock);
  } else {
    try {
      s.currentReader->readFrame(dest);
    } catch (Exception& e) {
      // Found minutes into a battle: the report must say which file is damaged.
      e.message = s.currentReader->displayName() + ": " + e.message;
      throw;
    }
  }
  // Fades in the first block of a switched piece over 256 frames, about 5.8 ms. The gain is i/256,
  // so a sample of 1000 becomes 0 at i = 0 and 250 at i = 64.
  if (s.switched && writePos == s.switchPos) {
    for (int i = 0; i < 256; i++) {
      dest[i].left = int16_t(dest[i].left * i / 256);
      dest[i].right = int16_t(dest[i].right * i / 256);
    }
  }
  // The release store publishes the block: a stage that sees the new position also sees the
  // finished samples, so it must stay after the decoding and the fade.
  s.ring.writePos.store(writePos + kMusicBlock, std::memory_order_release);
}

tMusicStatus getMusicStatus() {
  tMixerState& s = state();
  tMusicStatus st{};
  uint32_t level = outputLevel(s);
  // Whole blocks left once the stage's share is set aside: a level of 2048 gives (262144 - 2048) /
  // 1024 = 254, and a level of kRingFrames gives 0.
  st.capacityBlocks = int32_t((kRingFrames - level) / 1024);
  const int32_t ahead = int32_t(s.ring.writePos.load(std::memory_order_relaxed) -
                                s.ring.readPos.load(std::memory_order_acquire));
  st.aheadBlocks = ahead / 1024;
  st.roomBlocks = st.capacityBlocks - st.aheadBlocks;
  st.load = float(s.musicTimer->average() * 44100.0);
  return st;
}

bool isSwitchDue() {
  tMixerState& s = state();
  // The signed difference keeps the comparison right when positions wrap past 2^32, as long as the
  // two lie less than 2^31 frames apart.
  return !s.switched && s.queuePending &&
         int32_t(s.ring.writePos.load(std::memory_order_relaxed) - s.switchPos) >= 0;
}

void switchIfDue() {
  tMixerState& s = state();
  if (!isSwitchDue()) return;
  // stopMusic leaves the queue and the ring positions alone, so the pending source survives and
  // the blocks already decoded are still played before the new piece.
  stopMusic();
  if (s.pendingPlayer || s.pendingReader) {
    platform::tLockGuard guard;
    if (s.pendingPlayer) {
      s.currentPlayer = std::move(s.pendingPlayer);
    } else {
      s.ownedReader = std::move(s.pendingReader);
      s.currentReader = s.ownedReader.get();
    }
    s.pendingPlayer.reset();
    s.pendingReader.reset();
    s.switched = true;
    updateMusicOn(s);
  }
  logImportant("Music switched to " + s.pendingName);
}

void updateMusic(int count) {
  tMixerState& s = state();
  switchIfDue();
  if (!isMusicPlaying()) {
    // Lets the reported load sink towards zero while nothing is decoded.
    s.musicTimer->setAverage(s.musicTimer->average() * 0.9);
    return;
  }
  if (count < 0) {
    int32_t ahead = getMusicStatus().aheadBlocks;
    // The emptier the ring, the more blocks per update, so a low ring refills fast and a full one
    // costs little per frame. The steps lie near 1, 2 and 4 seconds of music: 50 blocks ahead,
    // about 1.2 s, asks for 8.
    count = ahead < 44 ? 16 : ahead < 88 ? 8 : ahead < 176 ? 4 : 2;
  }
  // With an output stage playing the ring, the first block too waits for room: decoding one
  // block every frame regardless would overtake the stage and overwrite music not yet played.
  // Without a stage there is never room, and each update decodes exactly one block.
  const bool hasStage = outputLevel(s) < kRingFrames;
  if (hasStage && getMusicStatus().roomBlocks <= 0) return;
  s.musicTimer->start();
  int decoded = 0;
  mixMusicBlock();
  decoded++;
  // Stops as soon as a switch falls due, so that the old source does not decode past switchPos.
  // With switchPos 10240, the block written at 9216 is the last of this update, and the next one
  // switches before it decodes.
  while (decoded < count && getMusicStatus().roomBlocks > 0 && !isSwitchDue()) {
    mixMusicBlock();
    decoded++;
  }
  s.musicTimer->stop(decoded * kMusicBlock);
}

// Detaches the source under the lock but destroys it after release, so the audio callback does not
// wait for the teardown. Frames already in the ring play out; with musicOn cleared, running dry
// then is no underflow.
void stopMusic() {
  tMixerState& s = state();
  std::unique_ptr<tX96Player> player;
  std::unique_ptr<tLA96Reader> reader;
  {
    platform::tLockGuard guard;
    player = std::move(s.currentPlayer);
    reader = std::move(s.ownedReader);
    // Falls back to the default reader before the owned one is destroyed, so currentReader never
    // dangles.
    if (reader && reader.get() == s.currentReader) s.currentReader = s.defaultReader.get();
    s.ring.musicOn = false;
  }
  player.reset();
  reader.reset();
  if (s.currentReader && s.currentReader->isOpen()) s.currentReader->close();
}

void clearMusicQueue() {
  tMixerState& s = state();
  s.pendingPlayer.reset();
  s.pendingReader.reset();
  platform::tLockGuard guard;
  s.queuePending = false;
  s.switched = false;
}

// Drops the queue and the reader a switch brought in, but leaves a current player or an open
// default reader playing, so musicOn is worked out anew instead of cleared.
void releaseOwnedReader() {
  tMixerState& s = state();
  clearMusicQueue();
  std::unique_ptr<tLA96Reader> reader;
  {
    platform::tLockGuard guard;
    reader = std::move(s.ownedReader);
    if (reader && reader.get() == s.currentReader) s.currentReader = s.defaultReader.get();
    updateMusicOn(s);
  }
}

void queueMusic(const std::string& fileName, uint32_t atPos) {
  tMixerState& s = state();
  assertTrue(atPos % 1024 == 0, "The switch position must be a multiple of frameSize");
  // Loading comes before clearMusicQueue, so if the file fails to load, the exception leaves the
  // earlier queue entry in place.
  std::unique_ptr<tX96Player> player = loadModule(fileName);
  std::unique_ptr<tLA96Reader> reader;
  if (!player) {
    reader = std::make_unique<tLA96Reader>();
    reader->loop = true;
    reader->open(fileName);
  }
  clearMusicQueue();
  s.pendingPlayer = std::move(player);
  s.pendingReader = std::move(reader);
  s.pendingName = fileName;
  platform::tLockGuard guard;
  s.switchPos = atPos;
  s.queuePending = true;
}

std::unique_ptr<tX96Player> loadModule(const std::string& fileName) {
  const size_t dot = fileName.find_last_of('.');
  const size_t slash = fileName.find_last_of("\\/");
  // A dot before the last slash belongs to a directory: "a.b/tune" has no extension and gives
  // null, while "music/tune.XM" goes on as "xm".
  if (dot == std::string::npos || (slash != std::string::npos && slash > dot)) return nullptr;
  const std::string extension = lowerCase(fileName.substr(dot + 1));
  if (extension != "x96" && extension != "xm") return nullptr;
  std::unique_ptr<tX96Song> song;
  std::unique_ptr<tMemoryStream> stream = tMemoryStream::fromFile(fileName);
  try {
    song = isXM(*stream) ? importXM(*stream) : loadX96(*stream);
  } catch (Exception& e) {
    // As a resource loader does: the message names the file (opening it names it already).
    e.message = fileName + ": " + e.message;
    throw;
  }
  stream.reset();
  return std::make_unique<tX96Player>(song.release(), true, 44100);
}

void playMusic(const std::string& fileName, int prefillBlocks) {
  tMixerState& s = state();
  logImportant("Music play called on " + fileName);
  // Loaded before anything is stopped, so a damaged module throws while the current music is still
  // intact.
  std::unique_ptr<tX96Player> player = loadModule(fileName);
  releaseOwnedReader();
  if (s.currentReader->isOpen()) s.currentReader->close();
  {
    platform::tLockGuard guard;
    s.currentPlayer = std::move(player);
    s.ring.musicOn = false;
  }
  if (!s.currentPlayer) s.currentReader->open(fileName);
  {
    platform::tLockGuard guard;
    // Positions restart at 0 under the lock, so the stage can't run between the clearing and the
    // two stores and play leftovers of the old piece.
    std::memset(s.ring.frames, 0, sizeof(tStereoFrame) * kRingFrames);
    s.ring.readPos.store(0);
    s.ring.writePos.store(0);
    updateMusicOn(s);
  }
  updateMusic(prefillBlocks);
}

void lockMixer() {
  tMixerState& s = state();
  // The lock does not nest: a second call only warns, and a single unlockMixer clears the flag.
  if (s.locked) {
    logWarning("Tried to lock mixer, but mixer is already locked");
    return;
  }
  // Nothing here is ever paged out behind the stage's back: pinning is the flag alone.
  s.locked = true;
}

void unlockMixer() {
  tMixerState& s = state();
  if (!s.locked) {
    logWarning("Tried to unlock mixer, but mixer is not locked");
    return;
  }
  s.locked = false;
}

bool mixerLocked() { return gState != nullptr && gState->locked; }

void initMixer() {
  if (gState != nullptr) return;
  auto s = std::make_unique<tMixerState>();
  s->musicTimer = std::make_unique<tTimer>("music");
  s->mixer = std::make_unique<tSoundMixer>();
  s->musicBuffer = std::make_unique<tSound>(sf16Stereo, "music", int32_t(kRingFrames));
  // The ring borrows the sound's memory, so musicBuffer must outlive each use of ring.frames.
  s->ring.frames = reinterpret_cast<tStereoFrame*>(s->musicBuffer->data);
  s->defaultReader = std::make_unique<tLA96Reader>();
  s->defaultReader->loop = true;
  s->currentReader = s->defaultReader.get();
  gState = std::move(s);
  logNote("[init] Mixer");
  lockMixer();
  // Registered last, when the state is complete, because the callback may run from here on.
  platform::setAudioRender(mixerRender, nullptr);
}

void closeMixer() {
  if (gState == nullptr) return;
  tMixerState& s = *gState;
  logNote("[close] Mixer");
  bool active;
  {
    platform::tLockGuard guard;
    // Any activity means the stage has run at least once. The wait below happens outside the lock,
    // since the callback needs it to keep playing.
    active = s.report.activity > 0;
  }
  // Let a playing device drain what it already holds.
  if (active) std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // From here on the stage must not run: the state it reads is about to go.
  platform::setAudioRender(nullptr, nullptr);
  if (s.report.warnings > 0) {
    logWarning(format(" - %d warnings occured, the last of which was: %s",
                      {int64_t(s.report.warnings), std::string(s.report.lastWarning)}));
  }
  if (s.report.errors > 0) {
    logWarning(format(" - %d errors occured, the last of which was: %s",
                      {int64_t(s.report.errors), std::string(s.report.lastError)}));
  }
  if (s.report.lastNote[0] != 0) logNote(std::string(" - last note:") + s.report.lastNote);
  if (s.report.debugReport) {
    for (int i = 0; i < 4; i++) {
      logNote(" - DR" + std::to_string(i + 1) + ":" + std::to_string(s.report.dr[i]));
    }
  }
  releaseOwnedReader();
  s.musicTimer.reset();
  s.currentPlayer.reset();
  s.currentReader = nullptr;
  s.defaultReader.reset();
  s.ring.frames = nullptr;
  s.musicBuffer.reset();
  s.mixer.reset();
  // Must come before gState goes, because unlockMixer reaches the flag through state(), which
  // asserts on a null state.
  unlockMixer();
  gState.reset();
}

}  // namespace dustup
