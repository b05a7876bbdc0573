#pragma once
// Effect channels: which sound plays on each of the 16 channels, from where, how loud, how fast
// and for how long, and the strategies that pick a channel for a new effect. The output stage
// (audio/output_stage.h) reads these fields while it mixes.

#include <array>
#include <cstdint>
#include <memory>

#include "audio/sound.h"

namespace dustup {

constexpr int kChannelCount = 16;
constexpr int kEffectRate = 44100;

class tSoundChannel {
 public:
  explicit tSoundChannel(uint16_t id);

  void reset();
  bool isPlaying() const { return sound != nullptr; }
  // Starts `sound` with the platform lock held, so the output stage never sees a half-started
  // channel.
  void start(tSound* sound, bool looping, bool restart, int64_t durationFrames, float rate,
             float volume);

  uint16_t id;
  tSound* sound = nullptr;
  float volume = 0.0f;
  float rate = 1.0f;
  float position = 0.0f;
  float baseVolume = 1.0f;
  float baseRate = 1.0f;
  float startPosition = 0.0f;
  int64_t durationFrames = 0;
  int32_t framesPlayed = 0;
  bool looping = false;
  bool reserved = false;
};

enum tChannelSelection : uint8_t {
  selSameSound = 0,
  selFree = 1,
  selFreeOrOldest = 2,
  selChannel1 = 3,
  selChannel2 = 4,
  selChannel3 = 5,
  selChannel4 = 6,
  selChannel5 = 7,
};

class tSoundMixer {
 public:
  tSoundMixer();
  ~tSoundMixer();
  tSoundMixer(const tSoundMixer&) = delete;
  tSoundMixer& operator=(const tSoundMixer&) = delete;

  // Channel 1..16.
  tSoundChannel& channel(int index) { return *channels[size_t(index - 1)]; }

  // Silences every channel; the owner of sounds calls it before freeing them, so the output
  // stage never mixes a freed sound.
  void stopAll();

  tSoundChannel* selectChannel(const tSound* sound, tChannelSelection strategy);
  tSoundChannel* playSound(tSound* sound, tChannelSelection strategy, float volume = 1.0f,
                           float rate = 1.0f, float durationSeconds = 0.0f);

  std::array<std::unique_ptr<tSoundChannel>, kChannelCount> channels;
  bool flagA = false;
  bool flagB = false;
};

}  // namespace dustup
