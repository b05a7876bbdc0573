#pragma once
// Deterministic test signals at 44,100 Hz for codec measurements: speech-like, music-like,
// transient-rich and noise. Shared by the codec tests, the benchmarks and the A96 table tool.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "audio/sound.h"

namespace dustup::test {

class tLcg {
 public:
  explicit tLcg(uint32_t seed) : state(seed) {}
  // Uniform in [-1, 1).
  double next() {
    state = state * 1664525u + 1013904223u;
    return double(state >> 8) / double(1u << 23) - 1.0;
  }

 private:
  uint32_t state;
};

inline int16_t clip16(double v) { return int16_t(std::clamp(std::lrint(v), -32768L, 32767L)); }

// A voice-like mono signal: a 110..150 Hz pulse train through three formant resonators, in
// syllables of about a fifth of a second with pauses between words.
inline std::unique_ptr<tSound> speechSignal(int32_t frames) {
  auto s = std::make_unique<tSound>(sf16Mono, "speech", frames);
  auto* out = reinterpret_cast<int16_t*>(s->data);
  const double pi = 3.141592653589793;
  struct Resonator { double f, bw, y1 = 0, y2 = 0; } formants[3] = {{700, 130}, {1220, 70}, {2600, 160}};
  tLcg noise(7);
  double phase = 0;
  for (int32_t i = 0; i < frames; i++) {
    double t = i / 44100.0;
    double pitch = 130 + 20 * std::sin(2 * pi * 1.3 * t);
    phase += pitch / 44100.0;
    double excitation = 0;
    if (phase >= 1) {
      phase -= 1;
      excitation = 1;
    }
    excitation += 0.02 * noise.next();
    double syllable = std::max(0.0, std::sin(2 * pi * 2.7 * t));
    double word = std::fmod(t, 1.1) < 0.8 ? 1.0 : 0.0;
    double v = 0;
    for (auto& r : formants) {
      // Formants drift like vowels changing.
      double f = r.f * (1 + 0.15 * std::sin(2 * pi * 0.9 * t + r.f));
      double rad = std::exp(-pi * r.bw / 44100.0);
      double y = excitation + 2 * rad * std::cos(2 * pi * f / 44100.0) * r.y1 - rad * rad * r.y2;
      r.y2 = r.y1;
      r.y1 = y;
      v += y;
    }
    out[i] = clip16(v * 900 * syllable * word);
  }
  return s;
}

// A music-like stereo signal: plucked notes of a chord progression, each with decaying
// harmonics, panned apart, over a soft bass.
inline std::unique_ptr<tSound> musicSignal(int32_t frames) {
  auto s = std::make_unique<tSound>(sf16Stereo, "music", frames);
  auto* out = reinterpret_cast<int16_t*>(s->data);
  const double pi = 3.141592653589793;
  const double chords[4][3] = {{261.6, 329.6, 392.0}, {220.0, 261.6, 329.6},
                               {174.6, 220.0, 261.6}, {196.0, 246.9, 293.7}};
  const double noteLength = 0.25;
  for (int32_t i = 0; i < frames; i++) {
    double t = i / 44100.0;
    int note = int(t / noteLength);
    double since = t - note * noteLength;
    const double* chord = chords[(note / 4) % 4];
    double l = 0, r = 0;
    for (int v = 0; v < 3; v++) {
      double f = chord[v] * ((note + v) % 3 == 0 ? 2 : 1);
      double env = std::exp(-since * (3 + v));
      double tone = 0;
      for (int h = 1; h <= 5; h++) tone += std::sin(2 * pi * f * h * t) * std::exp(-0.6 * h) / h;
      double pan = 0.2 + 0.3 * v;
      l += tone * env * (1 - pan);
      r += tone * env * pan;
    }
    double bass = 0.5 * std::sin(2 * pi * chord[0] / 2 * t);
    out[2 * i] = clip16((l + bass) * 9000);
    out[2 * i + 1] = clip16((r + bass) * 9000);
  }
  return s;
}

// A transient-rich stereo signal: percussive hits (a sharp click of decaying noise over a falling
// low tone) at uneven intervals, panned, over near-silence with a faint held tone. Sudden attacks
// after quiet are where long transforms smear noise ahead of the hit.
inline std::unique_ptr<tSound> transientSignal(int32_t frames) {
  auto s = std::make_unique<tSound>(sf16Stereo, "transients", frames);
  auto* out = reinterpret_cast<int16_t*>(s->data);
  const double pi = 3.141592653589793;
  const double gaps[5] = {0.31, 0.23, 0.42, 0.17, 0.37};
  tLcg noise(99);
  double nextHit = 0.05, hitStart = -10, pan = 0.5;
  int hit = 0;
  for (int32_t i = 0; i < frames; i++) {
    double t = i / 44100.0;
    if (t >= nextHit) {
      hitStart = t;
      pan = 0.2 + 0.15 * (hit % 5);
      nextHit = t + gaps[hit % 5];
      hit++;
    }
    double since = t - hitStart;
    double click = noise.next() * std::exp(-since / 0.004);
    double tone = std::sin(2 * pi * (60 * since + 120 * 0.05 * (1 - std::exp(-since / 0.05)))) * std::exp(-since / 0.08);
    double v = 14000 * (0.7 * click + 0.5 * tone);
    double bed = 150 * std::sin(2 * pi * 440 * t);
    out[2 * i] = clip16(v * (1 - pan) + bed);
    out[2 * i + 1] = clip16(v * pan + bed);
  }
  return s;
}

// Independent white noise on both channels at a quarter of full scale.
inline std::unique_ptr<tSound> noiseSignal(int32_t frames) {
  auto s = std::make_unique<tSound>(sf16Stereo, "noise", frames);
  auto* out = reinterpret_cast<int16_t*>(s->data);
  tLcg g(12345);
  for (int32_t i = 0; i < 2 * frames; i++) out[i] = clip16(g.next() * 8192);
  return s;
}

}  // namespace dustup::test
