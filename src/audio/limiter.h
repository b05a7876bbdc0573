#pragma once
// The last step of the output stage: a master gain that leaves headroom, and a peak limiter
// that looks a few milliseconds ahead, so that music and effects together never reach full
// scale. The music alone stays below the limiter's threshold and passes at the master gain;
// a loud explosion over it is turned down smoothly before its first peak arrives, instead of
// being clipped. Fixed memory: it runs in the audio callback.

#include <array>
#include <cstdint>

namespace dustup {

class tLimiter {
 public:
  // Frames of look-ahead, about 2.9 ms at 44,100 Hz; the output is delayed by as much.
  static constexpr uint32_t kLookAhead = 128;
  // Master gain: 0.8 (-1.9 dB) keeps the music's loudest peaks (0.89 of full scale) at 0.71.
  static constexpr float kMasterGain = 0.8f;
  // No output sample exceeds this, so rounding never lands on full scale.
  static constexpr float kThreshold = 0.94f * 32767.0f;
  // The gain recovers after a peak with this time constant, in seconds.
  static constexpr float kRelease = 0.08f;

  tLimiter();

  // Volume set by the player, 0..1, on top of the master gain; changes take effect at once.
  void setVolume(float v) { volume = v; }
  float Volume() const { return volume; }

  // Turns `frames` interleaved stereo sample frames (16-bit scale, any size) into the
  // output's, in place: delayed by kLookAhead frames, at the master gain times the volume, and
  // limited to +-kThreshold.
  void process(float* samples, uint32_t frames);

  // The gain the limiter applies now, 0..1 (1 while nothing is loud).
  float Reduction() const { return sum / float(kLookAhead); }

 private:
  float volume = 1;
  float releaseStep;                                  // per frame
  std::array<float, 2 * kLookAhead> delay{};          // the last kLookAhead input frames
  std::array<float, kLookAhead + 1> wanted{};         // gain each of the last frames asks for
  std::array<float, kLookAhead> recent{};             // the envelope's last values
  float envelope = 1;
  float sum = float(kLookAhead);                      // of `recent`
  uint32_t at = 0;                                    // next slot of `delay` and `recent`
  uint32_t wantedAt = 0;                              // next slot of `wanted`
};

}  // namespace dustup
