#include "audio/sound_channel.h"

#include <cmath>

#include "foundation/debug.h"
#include "platform/lock.h"

namespace dustup {

tSoundChannel::tSoundChannel(uint16_t id_) : id(id_) { reset(); }

void tSoundChannel::reset() {
  // Game code may free a channel while the stage mixes it; the stage itself resets with the
  // lock already held (it is recursive).
  platform::tLockGuard guard;
  sound = nullptr;
  volume = 0.0f;
  rate = 1.0f;
  position = 0.0f;
  baseVolume = 1.0f;
  baseRate = 1.0f;
  startPosition = 0.0f;
  durationFrames = 0;
  framesPlayed = 0;
  looping = false;
}

void tSoundChannel::start(tSound* sound_, bool looping_, bool restart, int64_t durationFrames_,
                          float rate_, float volume_) {
  platform::tLockGuard guard;
  sound = sound_;
  baseVolume = volume_;
  volume = volume_;
  baseRate = rate_;
  rate = rate_;
  if (restart) startPosition = 0.0f;
  position = startPosition;
  durationFrames = durationFrames_;
  framesPlayed = 0;
  looping = looping_;
}

tSoundMixer::tSoundMixer() {
  for (int i = 0; i < kChannelCount; i++) channels[size_t(i)] = std::make_unique<tSoundChannel>(uint16_t(i + 1));
}

tSoundMixer::~tSoundMixer() = default;

void tSoundMixer::stopAll() {
  platform::tLockGuard guard;
  for (auto& channel : channels) channel->reset();
}

tSoundChannel* tSoundMixer::selectChannel(const tSound* sound, tChannelSelection strategy) {
  // Selection reads fields the output stage changes (framesPlayed, and sound when an effect
  // ends), so it looks at them under the same lock.
  platform::tLockGuard guard;
  switch (strategy) {
    case selSameSound:
      for (auto& c : channels) {
        if (c->sound == sound && !c->reserved) return c.get();
      }
      return selectChannel(sound, selFreeOrOldest);
    case selFree:
      for (auto& c : channels) {
        if (!c->isPlaying() && !c->reserved) return c.get();
      }
      return nullptr;
    case selFreeOrOldest: {
      tSoundChannel* oldest = nullptr;
      for (auto& c : channels) {
        if (c->reserved) continue;
        if (!c->isPlaying()) return c.get();
        if (oldest == nullptr || c->framesPlayed > oldest->framesPlayed) oldest = c.get();
      }
      return oldest;
    }
    case selChannel1:
    case selChannel2:
    case selChannel3:
    case selChannel4:
    case selChannel5:
      return channels[size_t(strategy - selChannel1)].get();
  }
  raiseError("Invalid sound channel selection strategoy");
}

tSoundChannel* tSoundMixer::playSound(tSound* sound, tChannelSelection strategy, float volume,
                                      float rate, float durationSeconds) {
  if (sound == nullptr) raiseError("Tried to play invalid sound file");
  // Held from selection to start, so the stage cannot free the chosen channel in between.
  platform::tLockGuard guard;
  tSoundChannel* c = selectChannel(sound, strategy);
  if (c == nullptr) return nullptr;
  double frames = std::nearbyint(double(durationSeconds) * kEffectRate);
  if (!(frames >= -2147483648.0 && frames <= 2147483647.0)) {
    throw tValueError("Sound duration is out of range");
  }
  c->start(sound, false, true, int64_t(frames), rate, volume);
  return c;
}

}  // namespace dustup
