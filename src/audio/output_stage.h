#pragma once
// The output stage: what the sound device's callback runs. It plays the music ring from ReadPos,
// mixes the 16 effect channels on top and saturates the sum to interleaved stereo 16-bit at
// 44,100 Hz. It runs with the platform lock held (the "interrupts disabled" of the mixer), so
// every channel field it reads or writes is changed elsewhere only under the same lock.

#include <atomic>
#include <cstdint>

#include "audio/a96.h"
#include "audio/limiter.h"
#include "audio/sound_channel.h"

namespace dustup {

constexpr uint32_t kRingFrames = 262144;
constexpr uint32_t kRingMask = kRingFrames - 1;
constexpr int kMusicBlock = 1024;

// The music ring and its two positions, shared by the decoder (main thread) and the stage.
struct tMusicRing {
  tStereoFrame* frames = nullptr;  // kRingFrames sample frames
  // WritePos is advanced by the main thread after a block is complete; ReadPos by the stage.
  std::atomic<uint32_t> readPos{0};
  std::atomic<uint32_t> writePos{0};
  // Sample frames the stage holds beyond ReadPos (its device buffer); kRingFrames while there is
  // no stage, which leaves the decoder no room to run ahead.
  std::atomic<uint32_t> outputLevel{kRingFrames};
  // Set while a music source plays, so that a ring running dry counts as an underflow.
  bool musicOn = false;
};

// What the stage leaves for the mixer's close report. Fixed-size texts: the stage never
// allocates.
struct tStageReport {
  uint32_t warnings = 0;
  char lastWarning[256] = {};
  uint32_t errors = 0;
  char lastError[256] = {};
  char lastNote[256] = {};
  int64_t dr[4] = {};
  bool debugReport = false;
  uint32_t activity = 0;
};

// Fills `frames` interleaved stereo sample frames at `out`. The caller holds the platform lock.
// `mixer` may be null (no effects); with a `limiter` the sum passes through it before it is
// rounded to 16 bits, without one it is only saturated.
void renderOutput(tMusicRing& ring, tSoundMixer* mixer, tStageReport& report, int16_t* out,
                  uint32_t frames, tLimiter* limiter = nullptr);

}  // namespace dustup
