/*
 * Generates, filters and finishes float samples before they become 16-bit PCM. The oscillators and
 * envelopes depend only on their arguments, so the caller advances phase and time itself. The
 * filters carry state from sample to sample: give each signal its own object and feed it in order.
 */
#include "synth.h"

#include <algorithm>
#include <cmath>

namespace dustup::mkres {

namespace {
constexpr float kTwoPi = 6.28318530717958647692f;

// Smooths an upward step at phase 0 over one sample on either side, with t and dt in cycles. The
// correction nears 1 just before the wrap and starts at -1 just after it, so sawAt, which
// subtracts it, meets at 0 from both sides instead of leaping from 1 to -1.
float polyBlep(float t, float dt) {
  if (dt <= 0) return 0;
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0f;
  }
  if (t > 1.0f - dt) {
    t = (t - 1.0f) / dt;
    return t * t + t + t + 1.0f;
  }
  return 0;
}
}  // namespace

float tOnePole::low(float x, float cutoff) {
  float a = 1.0f - std::exp(-kTwoPi * std::clamp(cutoff, 1.0f, kRate * 0.45f) / kRate);
  y_ += a * (x - y_);
  return y_;
}

tSvf::tOut tSvf::run(float x, float cutoff, float q) {
  // Two passes per sample keep the filter stable up to high cutoffs.
  float f = 2.0f * std::sin(float(M_PI) * std::clamp(cutoff, 20.0f, kRate * 0.22f) / (2.0f * kRate));
  float high = 0;
  for (int pass = 0; pass < 2; ++pass) {
    high = x - low_ - q * band_;
    band_ += f * high;
    low_ += f * band_;
  }
  return {low_, band_, high};
}

float sineAt(float phase) { return std::sin(kTwoPi * phase); }

float sawAt(float phase, float dphase) { return 2.0f * phase - 1.0f - polyBlep(phase, dphase); }

float squareAt(float phase, float dphase) {
  float v = phase < 0.5f ? 1.0f : -1.0f;
  v += polyBlep(phase, dphase);
  // The falling edge lies half a cycle on, so shifting the phase brings it to 0, where the same
  // correction applies with the opposite sign.
  float shifted = phase + 0.5f;
  if (shifted >= 1.0f) shifted -= 1.0f;
  v -= polyBlep(shifted, dphase);
  return v;
}

float triangleAt(float phase) { return phase < 0.5f ? 4.0f * phase - 1.0f : 3.0f - 4.0f * phase; }

float decay(float t, float tau) { return t < 0 ? 0 : std::exp(-t / tau); }

float pluck(float t, float attack, float tau) {
  if (t < 0) return 0;
  if (t < attack) return t / attack;
  return std::exp(-(t - attack) / tau);
}

float softClip(float x) { return std::tanh(x); }

void normalise(tWave& w, float peak) {
  float m = 0;
  for (float v : w) m = std::max(m, std::fabs(v));
  // A silent or empty wave stays as it is; scaling it would divide by zero.
  if (m <= 0) return;
  float k = peak / m;
  for (float& v : w) v *= k;
}

void fadeEdges(tWave& w, int fadeIn, int fadeOut) {
  int n = int(w.size());
  for (int i = 0; i < fadeIn && i < n; ++i) w[size_t(i)] *= float(i) / float(fadeIn);
  for (int i = 0; i < fadeOut && i < n; ++i) w[size_t(n - 1 - i)] *= float(i) / float(fadeOut);
}

std::vector<int16_t> toPcm(const tWave& w) {
  std::vector<int16_t> out(w.size());
  for (size_t i = 0; i < w.size(); ++i)
    out[i] = int16_t(std::clamp(std::lround(w[i] * 32767.0f), -32767L, 32767L));
  return out;
}

}  // namespace dustup::mkres
