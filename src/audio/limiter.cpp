#include "audio/limiter.h"

#include <algorithm>
#include <cmath>

namespace dustup {

namespace {

constexpr float kRate = 44100.0f;

}  // namespace

tLimiter::tLimiter() : releaseStep(1.0f - std::exp(-1.0f / (kRelease * kRate))) {
  wanted.fill(1.0f);
  recent.fill(1.0f);
}

// The gain applied to a frame is the mean of the envelope over the kLookAhead frames after it
// arrived; every one of those envelope values is at most the gain that frame asks for, since each
// is the smallest wish of a window that holds the frame. So no frame leaves above the threshold,
// and the gain moves smoothly, over the look-ahead, into a peak.
void tLimiter::process(float* s, uint32_t frames) {
  const float gain = kMasterGain * volume;
  for (uint32_t i = 0; i < frames; i++) {
    const float left = s[2 * i] * gain, right = s[2 * i + 1] * gain;
    const float peak = std::max(std::fabs(left), std::fabs(right));
    wanted[wantedAt] = peak > kThreshold ? kThreshold / peak : 1.0f;
    wantedAt = wantedAt == kLookAhead ? 0 : wantedAt + 1;
    float least = 1.0f;
    for (float w : wanted) least = std::min(least, w);
    envelope = std::min(least, envelope + (1.0f - envelope) * releaseStep);
    sum += envelope - recent[at];
    recent[at] = envelope;
    const float applied = std::min(sum / float(kLookAhead), 1.0f);
    s[2 * i] = delay[2 * at] * applied;
    s[2 * i + 1] = delay[2 * at + 1] * applied;
    delay[2 * at] = left;
    delay[2 * at + 1] = right;
    at = at + 1 == kLookAhead ? 0 : at + 1;
    if (at == 0) {  // the running sum, made exact again once per round
      sum = 0;
      for (float r : recent) sum += r;
    }
  }
}

}  // namespace dustup
