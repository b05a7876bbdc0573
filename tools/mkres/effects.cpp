#include "effects.h"

#include <algorithm>
#include <cmath>

#include "synth.h"

namespace dustup::mkres {

namespace {

// The length is cut to whole samples and the wave starts out silent.
tWave make(float seconds) { return tWave(size_t(seconds * kRate), 0.0f); }
float timeOf(size_t i) { return float(i) / kRate; }
// Full level until holdTime, then an exponential fade with tau.
float hold(float t, float holdTime, float tau) { return t < holdTime ? 1.0f : decay(t - holdTime, tau); }

// Dirt gun: a hollow mortar "thoomp" with a little grit.
tWave launch1() {
  tWave w = make(0.45f);
  tNoise n(11);
  tOnePole lp;
  float ph = 0;
  for (size_t i = 0; i < w.size(); ++i) {
    float t = timeOf(i);
    // The pitch drops from 230 Hz at the start towards 60 Hz; after 0.05 s it is about 123 Hz.
    float f = 60.0f + 170.0f * std::exp(-t / 0.05f);
    // The phase is summed step by step because f changes with each sample; computing it as t * f
    // would give a different pitch. Dropping the whole turns keeps it in 0..1, where a float stays
    // precise.
    ph += f / kRate;
    ph -= std::floor(ph);
    float body = sineAt(ph) * decay(t, 0.12f);
    float grit = lp.low(n.white(), 1800.0f) * decay(t, 0.06f);
    w[i] = body + 0.6f * grit;
  }
  return w;
}

// Cannon: a sharp crack over a deep, short boom.
tWave launch2() {
  tWave w = make(0.7f);
  tNoise n(23);
  tOnePole lp, lp2;
  float ph = 0;
  for (size_t i = 0; i < w.size(); ++i) {
    float t = timeOf(i);
    // The filter closes from 9,400 Hz towards 400 Hz, so the noise starts as a crack and turns
    // dull within a few hundredths of a second.
    float crack = lp.low(n.white(), 9000.0f * std::exp(-t / 0.03f) + 400.0f) * decay(t, 0.08f);
    float f = 48.0f + 120.0f * std::exp(-t / 0.03f);
    ph += f / kRate;
    ph -= std::floor(ph);
    float boom = sineAt(ph) * decay(t, 0.18f);
    float rumble = lp2.low(n.white(), 300.0f) * decay(t, 0.25f) * 2.5f;
    w[i] = softClip(1.6f * (crack + boom + rumble));
  }
  return w;
}

// Rocket: ignition pop and a roaring, rising exhaust that trails off.
tWave launch3() {
  tWave w = make(1.1f);
  tNoise n(37);
  tSvf f;
  for (size_t i = 0; i < w.size(); ++i) {
    float t = timeOf(i);
    // Climbs from 500 Hz towards 3,100 Hz and is at about 2,140 Hz after a quarter of a second.
    float sweep = 500.0f + 2600.0f * (1.0f - std::exp(-t / 0.25f));
    auto o = f.run(n.white(), sweep, 0.6f);
    float env = std::min(1.0f, t / 0.03f) * hold(t, 0.15f, 0.45f);
    // The pop draws noise only during the first 20 ms. The draws share one stream, so adding,
    // removing or reordering one changes the noise that follows.
    float pop = (t < 0.02f) ? n.white() * (1.0f - t / 0.02f) : 0.0f;
    float crackle = (n.uniform() < 0.004f) ? n.white() * 0.8f : 0.0f;
    w[i] = (o.band * 1.4f + o.low * 0.5f) * env + pop + crackle * env;
  }
  return w;
}

// Tracer: a quick bright "pew".
tWave launch4() {
  tWave w = make(0.18f);
  float ph = 0;
  tNoise n(41);
  for (size_t i = 0; i < w.size(); ++i) {
    float t = timeOf(i);
    float f = 380.0f + 1500.0f * std::exp(-t / 0.03f);
    ph += f / kRate;
    ph -= std::floor(ph);
    w[i] = (0.7f * squareAt(ph, f / kRate) + 0.3f * n.white() * decay(t, 0.01f)) * decay(t, 0.05f);
  }
  return w;
}

// Plasma ball leaving the gun: a rising FM warble.
tWave plasma1() {
  tWave w = make(0.45f);
  float ph = 0, mph = 0;
  for (size_t i = 0; i < w.size(); ++i) {
    float t = timeOf(i);
    // Rises in a straight line from 220 Hz to 1,120 Hz at the end of the wave.
    float f = 220.0f + 900.0f * t / 0.45f;
    mph += (f * 1.5f) / kRate;
    mph -= std::floor(mph);
    // The modulator swings the pitch by up to 2.2 times f at first, so the step can be negative.
    // Subtracting the floor handles that as well: a phase of -0.01 becomes 0.99.
    ph += (f + f * 2.2f * sineAt(mph) * decay(t, 0.2f)) / kRate;
    ph -= std::floor(ph);
    w[i] = sineAt(ph) * pluck(t, 0.01f, 0.16f);
  }
  return w;
}

// Beam charge: an electric hum with a buzzing edge.
tWave plasma2() {
  tWave w = make(0.7f);
  float ph = 0, ph2 = 0;
  tNoise n(53);
  tOnePole lp;
  for (size_t i = 0; i < w.size(); ++i) {
    float t = timeOf(i);
    float f = 110.0f + 20.0f * sineAt(t * 7.0f);
    ph += f / kRate;
    ph -= std::floor(ph);
    // Slightly more than an octave above the first oscillator, so the two drift against each
    // other: at 110 Hz the gap to a true octave is 1.1 Hz.
    ph2 += f * 2.01f / kRate;
    ph2 -= std::floor(ph2);
    float buzz = lp.low(sawAt(ph, f / kRate) + 0.6f * squareAt(ph2, f * 2.01f / kRate), 2400.0f);
    float env = std::min(1.0f, t / 0.04f) * hold(t, 0.3f, 0.15f);
    w[i] = (buzz + 0.15f * n.white()) * env;
  }
  return w;
}

// Plasma impact: a sizzling crackle that fizzles out.
tWave plasma3() {
  tWave w = make(0.6f);
  tNoise n(67);
  tSvf f;
  float spark = 0;
  for (size_t i = 0; i < w.size(); ++i) {
    float t = timeOf(i);
    // A new spark resets the level to 1 instead of adding to it. The factor 0.985 then halves it
    // in about 46 samples, roughly a millisecond.
    if (n.uniform() < 0.02f * decay(t, 0.25f) + 0.002f) spark = 1.0f;
    spark *= 0.985f;
    auto o = f.run(n.white(), 3500.0f - 2000.0f * t, 0.4f);
    // The pitch heard is the slope of the phase, 900 - 1600 * t: at 0.1 s it is 740 Hz, not 820.
    // The slope would reach zero near 0.56 s, long after the 0.05 s fade has silenced the zap.
    float zap = sineAt(std::fmod(t * (900.0f - 800.0f * t), 1.0f)) * decay(t, 0.05f);
    w[i] = (o.band * (0.4f + spark) + 0.6f * zap) * decay(t, 0.22f);
  }
  return w;
}

// Pulse laser: a fast-gated high tone with a falling pitch.
tWave laser() {
  tWave w = make(0.8f);
  float ph = 0, ph2 = 0;
  for (size_t i = 0; i < w.size(); ++i) {
    float t = timeOf(i);
    float f = 1500.0f - 700.0f * t;
    ph += f / kRate;
    ph -= std::floor(ph);
    ph2 += f * 1.498f / kRate;
    ph2 -= std::floor(ph2);
    // Opens and closes 28 times a second between about 0.1 and 1.0, so the tone dips without
    // stopping.
    float gate = 0.55f + 0.45f * squareAt(std::fmod(t * 28.0f, 1.0f), 28.0f / kRate);
    float tone = 0.6f * squareAt(ph, f / kRate) + 0.4f * sawAt(ph2, f * 1.498f / kRate);
    w[i] = tone * gate * std::min(1.0f, t / 0.01f) * hold(t, 0.5f, 0.1f);
  }
  return w;
}

// Explosion: a deep boom, a roar of debris and a crackling tail.
tWave explode() {
  tWave w = make(1.7f);
  tNoise n(79);
  tOnePole lp1, lp2, hp;
  float ph = 0, crack = 0;
  for (size_t i = 0; i < w.size(); ++i) {
    float t = timeOf(i);
    float f = 35.0f + 80.0f * std::exp(-t / 0.08f);
    ph += f / kRate;
    ph -= std::floor(ph);
    float boom = sineAt(ph) * decay(t, 0.35f) * 1.2f;
    float roar = lp1.low(n.white(), 200.0f + 5000.0f * std::exp(-t / 0.12f)) * decay(t, 0.45f) * 2.2f;
    float rumble = lp2.low(n.white(), 120.0f) * decay(t, 0.7f) * 4.0f;
    if (n.uniform() < 0.006f * decay(t, 0.6f)) crack = 1.0f;
    // Bursts of debris are very short: 0.96 per sample halves the level in about 17 samples.
    crack *= 0.96f;
    float debris = hp.high(n.white(), 1500.0f) * crack * 0.5f;
    // The 4 ms ramp starts the wave at zero, which avoids a click in front of the boom.
    float attack = std::min(1.0f, t / 0.004f);
    w[i] = softClip(1.8f * attack * (boom + roar + rumble + debris));
  }
  return w;
}

// Shell on armour: a short metallic knock. A Tracer stream lands about eight of these a second,
// so the ring must die away well inside an eighth of a second: a longer one carries over into
// the next hit, and the partials of a stream of them are heard as one held tone.
tWave hit1() {
  tWave w = make(0.25f);
  tNoise n(83);
  static const float partial[] = {523.0f, 1287.0f, 2011.0f, 3190.0f};
  static const float level[] = {1.0f, 0.6f, 0.45f, 0.3f};
  static const float tau[] = {0.03f, 0.022f, 0.016f, 0.011f};
  for (size_t i = 0; i < w.size(); ++i) {
    float t = timeOf(i);
    float v = 0;
    for (int k = 0; k < 4; ++k) v += level[k] * sineAt(std::fmod(t * partial[k], 1.0f)) * decay(t, tau[k]);
    float knock = n.white() * decay(t, 0.008f);
    float thud = sineAt(std::fmod(t * 90.0f, 1.0f)) * decay(t, 0.04f);
    w[i] = 0.5f * v + 0.8f * knock + 0.8f * thud;
  }
  return w;
}

// Dirt landing: a shower of sand grains with a soft thud.
tWave dirt() {
  tWave w = make(0.8f);
  tNoise n(97);
  tOnePole lp, lp2;
  float grain = 0;
  for (size_t i = 0; i < w.size(); ++i) {
    float t = timeOf(i);
    float density = 0.05f * decay(t, 0.3f);
    // A grain starts at a random level from 0.3 up and replaces the one still fading; new grains
    // get rarer as density falls.
    if (n.uniform() < density) grain = 0.3f + 0.7f * n.uniform();
    grain *= 0.93f;
    float shower = lp.low(n.white(), 3000.0f) * grain;
    float thud = lp2.low(n.white(), 250.0f) * decay(t, 0.08f) * 4.0f;
    w[i] = shower + thud;
  }
  return w;
}

// Interface clicks: a tiny pitched tick, lower when pressed than when released.
tWave click(float pitch, uint32_t seed) {
  tWave w = make(0.05f);
  tNoise n(seed);
  for (size_t i = 0; i < w.size(); ++i) {
    float t = timeOf(i);
    // The noise passes through both fades, 2 ms and 8 ms, which together act like a single fade of
    // 1.6 ms.
    w[i] = (0.8f * sineAt(std::fmod(t * pitch, 1.0f)) + 0.4f * n.white() * decay(t, 0.002f)) * decay(t, 0.008f);
  }
  return w;
}

}  // namespace

std::vector<tEffect> buildEffects() {
  struct tRecipe {
    const char* name;
    tWave (*make)();
    float peak;
  };
  static const tRecipe recipes[] = {
      {"launch1", &launch1, 0.85f}, {"launch2", &launch2, 0.9f},  {"launch3", &launch3, 0.8f},
      {"launch4", &launch4, 0.6f},  {"plasma1", &plasma1, 0.75f}, {"plasma2", &plasma2, 0.7f},
      {"plasma3", &plasma3, 0.75f}, {"laser", &laser, 0.6f},      {"explode", &explode, 0.95f},
      {"hit1", &hit1, 0.55f},       {"dirt", &dirt, 0.8f},
      {"clickdown", [] { return click(1800.0f, 5); }, 0.5f},
      {"clickup", [] { return click(2600.0f, 6); }, 0.45f},
  };
  std::vector<tEffect> out;
  for (const tRecipe& r : recipes) {
    tWave w = r.make();
    normalise(w, r.peak);
    fadeEdges(w, 32, 256);
    out.push_back({r.name, toPcm(w)});
  }
  return out;
}

}  // namespace dustup::mkres
