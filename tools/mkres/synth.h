#pragma once
// Small sound-synthesis kit: oscillators, noise, envelopes and filters on float samples at
// the game's 44,100 Hz. Everything is deterministic: noise comes from a seeded generator.
#include <cstdint>
#include <vector>

namespace dustup::mkres {

constexpr int kRate = 44100;
using tWave = std::vector<float>;

// xorshift32: the same sequence for the same seed on every run.
class tNoise {
 public:
  explicit tNoise(uint32_t seed) : state_(seed ? seed : 0x9E3779B9u) {}
  uint32_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  float white() { return float(next() >> 8) / float(1 << 23) - 1.0f; }  // -1..1
  float uniform() { return float(next() >> 8) / float(1 << 24); }       // 0..1

 private:
  uint32_t state_;
};

// One-pole low-pass; cutoff in Hz may change per sample.
class tOnePole {
 public:
  float low(float x, float cutoff);
  float high(float x, float cutoff) { return x - low(x, cutoff); }

 private:
  float y_ = 0;
};

// Chamberlin state-variable filter with resonance q (0.5 = soft, 0.05 = screaming).
class tSvf {
 public:
  struct tOut {
    float low, band, high;
  };
  tOut run(float x, float cutoff, float q);

 private:
  float low_ = 0, band_ = 0;
};

// Band-limited-enough oscillators on a phase in cycles (0..1).
float sineAt(float phase);
float sawAt(float phase, float dphase);     // PolyBLEP-smoothed saw
float squareAt(float phase, float dphase);  // PolyBLEP-smoothed square
float triangleAt(float phase);

// Exponential decay: 1 at t = 0, 1/e after tau seconds.
float decay(float t, float tau);
// Linear attack over a seconds, then exponential decay with tau.
float pluck(float t, float attack, float tau);

float softClip(float x);

// Scales the wave so that its largest magnitude is peak.
void normalise(tWave& w, float peak);
// Short fades at both ends so a sound starts and stops without a click.
void fadeEdges(tWave& w, int fadeIn, int fadeOut);
std::vector<int16_t> toPcm(const tWave& w);

}  // namespace dustup::mkres
