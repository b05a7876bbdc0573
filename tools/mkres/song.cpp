#include "song.h"

#include <algorithm>
#include <cmath>

#include "audio/x96.h"
#include "audio/x96_play.h"
#include "synth.h"

namespace dustup::mkres {

namespace {

constexpr float kPi = 3.14159265f;

// Instruments, 1-based as cells name them: the title's, then the battle's.
enum : uint8_t { iKick = 1, iSnare, iClap, iClosedHat, iOpenHat, iBass, iLead, iPad, iPluck };
enum : uint8_t { jKick = 1, jSnare, jClosedHat, jOpenHat, jRide, jTom, jGrowl, jPulse, jStab };

// Places between the speakers (0 left, 128 centre, 255 right).
constexpr uint8_t kCentre = 128;

// Tunes a sample whose content sounds at f0 Hz when played at 44,100 Hz so that each note
// sounds at its equal-tempered pitch (note 49 is middle C). f0 0: the sample plays at its own
// rate on note 49.
void tune(tX96Sample& s, float f0) {
  double semis = 12.0 * std::log2(44100.0 / 8363.0);
  if (f0 > 0) semis = 12.0 * std::log2(440.0 * 44100.0 / (8363.0 * double(f0))) - 9.0;
  int rel = int(std::lround(semis));
  s.relativeNote = int8_t(rel);
  s.finetune = int8_t(std::clamp(int(std::lround((semis - rel) * 128.0)), -128, 127));
}

std::unique_ptr<tX96Sample> makeSample(const tWave& w, float f0, int32_t loopStart = -1) {
  auto s = std::make_unique<tX96Sample>();
  s->allocate(int32_t(w.size()));
  for (size_t i = 0; i < w.size(); ++i)
    s->data[i] = int16_t(std::lround(std::clamp(w[i], -1.0f, 1.0f) * 32767.0f));
  if (loopStart >= 0) {
    s->loopType = ltForward;
    s->loopStart = loopStart;
    s->loopLength = int32_t(w.size()) - loopStart;
  }
  tune(*s, f0);
  return s;
}

tX96Envelope envelope(std::initializer_list<tX96EnvelopePoint> points, int sustainPoint = -1) {
  tX96Envelope e;
  e.enabled = true;
  for (const auto& p : points) e.points[e.pointCount++] = p;
  if (sustainPoint >= 0) {
    e.sustain = true;
    e.sustainPoint = uint8_t(sustainPoint);
  }
  return e;
}

void addInstrument(tX96Song& song, const char* name, uint8_t panning, std::unique_ptr<tX96Sample> sample,
                   tX96Envelope volume = {}, uint16_t fadeout = 0) {
  auto ins = std::make_unique<tX96Instrument>();
  ins->name = name;
  sample->name = name;
  sample->panning = panning;
  ins->samples.push_back(std::move(sample));
  ins->volumeEnvelope = volume;
  ins->fadeout = fadeout;
  song.instruments.push_back(std::move(ins));
}

// --- Samples ---

tWave kickWave() {
  tWave w(size_t(0.4f * kRate));
  float ph = 0;
  for (size_t i = 0; i < w.size(); ++i) {
    float t = float(i) / kRate;
    ph += (46.0f + 140.0f * std::exp(-t / 0.035f)) / kRate;
    ph -= std::floor(ph);
    float v = sineAt(ph) * decay(t, 0.14f) + (i < 60 ? 0.3f * (1.0f - float(i) / 60) : 0.0f);
    w[i] = softClip(1.5f * v) * 0.95f;
  }
  fadeEdges(w, 0, 400);
  return w;
}

tWave snareWave(tNoise& n) {
  tWave w(size_t(0.25f * kRate));
  tSvf f;
  for (size_t i = 0; i < w.size(); ++i) {
    float t = float(i) / kRate;
    float tone = sineAt(std::fmod(t * 185.0f, 1.0f)) * decay(t, 0.05f) * 0.6f;
    w[i] = tone + f.run(n.white(), 4500.0f, 0.6f).band * decay(t, 0.06f) * 1.4f;
  }
  normalise(w, 0.9f);
  fadeEdges(w, 0, 300);
  return w;
}

tWave clapWave(tNoise& n) {
  tWave w(size_t(0.25f * kRate));
  tSvf f;
  for (size_t i = 0; i < w.size(); ++i) {
    float t = float(i) / kRate;
    float env = decay(t, 0.07f);
    for (float o : {0.0f, 0.011f, 0.022f})
      if (t >= o && t < o + 0.01f) env = std::max(env, 1.0f - (t - o) / 0.01f);
    w[i] = f.run(n.white(), 1500.0f, 0.7f).band * 1.6f * env;
  }
  normalise(w, 0.9f);
  fadeEdges(w, 0, 300);
  return w;
}

tWave hatWave(tNoise& n, float tau) {
  tWave w(size_t(tau * 6.0f * kRate));
  tOnePole hp, hp2;
  for (size_t i = 0; i < w.size(); ++i)
    w[i] = hp2.high(hp.high(n.white(), 7000.0f), 7000.0f) * decay(float(i) / kRate, tau);
  normalise(w, 0.8f);
  fadeEdges(w, 0, 200);
  return w;
}

// Periodic tones made of harmonics, so that their loops join exactly: `cycles` periods of
// `period` samples, after an attack of whole periods. amp(k) gives harmonic k's level.
template <class F>
tWave additive(int period, int attackCycles, int cycles, int harmonics, F amp) {
  tWave w(size_t(period * (attackCycles + cycles)));
  for (size_t i = 0; i < w.size(); ++i) {
    float x = 0;
    for (int k = 1; k <= harmonics; ++k) x += amp(k, float(i) / float(w.size())) * std::sin(2 * kPi * float(k) * float(i % size_t(period)) / float(period));
    w[i] = x;
  }
  normalise(w, 0.9f);
  return w;
}

// The songs' samples all sit on one period: 168 samples, 262.5 Hz, about middle C.
constexpr int kPeriod = 168;
constexpr float kPeriodHz = 44100.0f / kPeriod;

void addTitleInstruments(tX96Song& song) {
  tNoise n(2024);
  addInstrument(song, "kick", kCentre, makeSample(kickWave(), 0));
  addInstrument(song, "snare", 120, makeSample(snareWave(n), 0));
  addInstrument(song, "clap", 144, makeSample(clapWave(n), 0));
  addInstrument(song, "closed hat", 84, makeSample(hatWave(n, 0.015f), 0));
  addInstrument(song, "open hat", 176, makeSample(hatWave(n, 0.05f), 0));
  // Bass: a saw whose upper harmonics fall away over the attack, then a steady loop.
  {
    tWave w = additive(kPeriod, 40, 8, 24, [](int k, float u) {
      float bright = 0.35f + 0.65f * std::exp(-u * 6.0f);
      return std::pow(bright, float(k - 1)) / float(k);
    });
    addInstrument(song, "bass", kCentre, makeSample(w, kPeriodHz, kPeriod * 40),
                  envelope({{0, 64}, {6, 48}, {20, 40}, {24, 0}}), 0);
  }
  // Lead: saw and square mixed, bright; held on a sustain point, released with a fade.
  {
    tWave w = additive(kPeriod, 0, 16, 20, [](int k, float) {
      return (1.0f / float(k)) * ((k & 1) ? 1.0f : 0.55f) * std::exp(-float(k) / 9.0f);
    });
    auto s = makeSample(w, kPeriodHz, 0);
    addInstrument(song, "lead", 156, std::move(s), envelope({{0, 0}, {2, 64}, {10, 48}, {30, 0}}, 2), 1200);
    tX96Instrument& lead = *song.instruments.back();
    lead.vibratoType = 0;
    lead.vibratoSweep = 24;
    lead.vibratoDepth = 3;
    lead.vibratoRate = 12;
  }
  // Pad: soft, odd-heavy harmonics; swells in slowly and dies away after release. Its three
  // voices are spread by the patterns.
  {
    tWave w = additive(kPeriod, 0, 16, 12, [](int k, float) { return (k & 1 ? 1.0f : 0.3f) / float(k * k); });
    addInstrument(song, "pad", kCentre, makeSample(w, kPeriodHz, 0), envelope({{0, 0}, {40, 64}, {60, 56}}, 2), 300);
  }
  // Pluck: a short bright blip for the arpeggios (the patterns swing it from side to side).
  {
    tWave w = additive(kPeriod, 0, 16, 16, [](int k, float) { return (k & 1) ? 1.0f / float(k) : 0.0f; });
    addInstrument(song, "pluck", kCentre, makeSample(w, kPeriodHz, 0), envelope({{0, 64}, {4, 30}, {12, 8}, {18, 0}}), 0);
  }
}

// Ride: inharmonic partials over bright noise, a long shimmer.
tWave rideWave(tNoise& n) {
  tWave w(size_t(0.9f * kRate));
  tOnePole hp;
  static const float partial[] = {3120.0f, 4410.0f, 5230.0f, 6870.0f};
  for (size_t i = 0; i < w.size(); ++i) {
    const float t = float(i) / kRate;
    float v = 0;
    for (float f : partial) v += 0.25f * sineAt(std::fmod(t * f, 1.0f));
    w[i] = (0.6f * v + 0.4f * hp.high(n.white(), 6000.0f)) * (0.25f * decay(t, 0.01f) + 0.75f * decay(t, 0.3f));
  }
  normalise(w, 0.7f);
  fadeEdges(w, 0, 400);
  return w;
}

// Tom: a sine that falls a little in pitch, with a skin slap.
tWave tomWave(tNoise& n) {
  tWave w(size_t(0.45f * kRate));
  float ph = 0;
  for (size_t i = 0; i < w.size(); ++i) {
    const float t = float(i) / kRate;
    ph += (130.0f + 60.0f * std::exp(-t / 0.06f)) / kRate;
    ph -= std::floor(ph);
    w[i] = sineAt(ph) * decay(t, 0.16f) + 0.15f * n.white() * decay(t, 0.01f);
  }
  normalise(w, 0.9f);
  fadeEdges(w, 0, 400);
  return w;
}

void addBattleInstruments(tX96Song& song) {
  tNoise n(1996);
  addInstrument(song, "kick", kCentre, makeSample(kickWave(), 0));
  addInstrument(song, "snare", 150, makeSample(snareWave(n), 0));
  addInstrument(song, "closed hat", 212, makeSample(hatWave(n, 0.012f), 0));
  addInstrument(song, "open hat", 48, makeSample(hatWave(n, 0.06f), 0));
  addInstrument(song, "ride", 220, makeSample(rideWave(n), 0));
  addInstrument(song, "tom", kCentre, makeSample(tomWave(n), 0));  // the toms are spread by pitch
  // Growl: odd harmonics strong and even ones half as strong, bright, with a short bite.
  {
    tWave w = additive(kPeriod, 24, 8, 20, [](int k, float u) {
      const float bite = 0.5f + 0.5f * std::exp(-u * 8.0f);
      return ((k & 1) ? 1.0f : 0.5f) / float(k) * std::pow(bite, float(k - 1) / 6.0f) * std::exp(-float(k) / 12.0f);
    });
    addInstrument(song, "growl", kCentre, makeSample(w, kPeriodHz, kPeriod * 24),
                  envelope({{0, 64}, {4, 52}, {10, 44}, {14, 0}}), 0);
  }
  // Pulse: a narrow pulse (a quarter of the period high), hollow and nasal.
  {
    tWave w = additive(kPeriod, 0, 16, 16, [](int k, float) {
      return std::abs(std::sin(kPi * float(k) * 0.25f)) / float(k);
    });
    addInstrument(song, "pulse", 60, makeSample(w, kPeriodHz, 0), envelope({{0, 0}, {1, 64}, {8, 50}, {24, 0}}, 2), 900);
    tX96Instrument& lead = *song.instruments.back();
    lead.vibratoType = 0;
    lead.vibratoSweep = 8;
    lead.vibratoDepth = 4;
    lead.vibratoRate = 20;
  }
  // Stab: a saw chord voice, struck and gone.
  {
    tWave w = additive(kPeriod, 0, 16, 20, [](int k, float) { return std::exp(-float(k) / 8.0f) / float(k); });
    addInstrument(song, "stab", kCentre, makeSample(w, kPeriodHz, 0), envelope({{0, 64}, {3, 36}, {8, 10}, {12, 0}}), 0);
  }
}

// --- Composition ---

// The title's channels.
enum { cKick, cSnare, cHat, cOpenHat, cBass, cLead, cPadLow, cPadMid, cPadHigh, cPluck, kChannels };

struct tHarmony {
  int roots[4];          // bass note per bar (tracker notes: 49 is middle C)
  int chord[4][3];       // pad notes per bar
  int arpeggio[4];       // arpeggio parameter per bar (0x37 minor, 0x47 major)
  int melody[2][16][2];  // two phrases of (row in the bar pair, note), 0 ends
};

// A minor, Am F C G.
const tHarmony kTitleHarmony = {
    {34, 30, 37, 32},
    {{46, 49, 53}, {42, 46, 49}, {44, 49, 53}, {44, 48, 51}},
    {0x37, 0x47, 0x47, 0x47},
    {{{0, 65}, {4, 63}, {6, 61}, {12, 63}, {16, 65}, {20, 68}, {24, 65}, {0, 0}},
     {{0, 61}, {4, 63}, {8, 65}, {12, 63}, {16, 61}, {20, 58}, {0, 0}}}};

enum tSection { sGroove, sArp, sLead, sLead2, sBreak, sBuild, sDrop, sDrop2, sIntro };

void put(tX96Pattern& p, int row, int ch, uint8_t note, uint8_t ins, uint8_t vol = 0, uint8_t fx = 0,
         uint8_t param = 0) {
  tX96Cell& c = p.cell(row, ch);
  if (note) c.note = note;
  if (ins) c.instrument = ins;
  if (vol) c.volume = vol;
  if (fx || param) {
    c.effect = fx;
    c.parameter = param;
  }
}
uint8_t vol(int v) { return uint8_t(kX96VolumeSet + v); }

std::unique_ptr<tX96Pattern> makePattern(tSection s, const tHarmony& h) {
  auto pat = std::make_unique<tX96Pattern>(kChannels, 64);
  tX96Pattern& p = *pat;
  const bool drums = s != sBreak && s != sBuild;
  const bool bass = s != sIntro && s != sBreak;
  const bool lead = s == sLead || s == sLead2 || s == sDrop || s == sDrop2;
  const bool pads = s == sIntro || s == sBreak || s == sBuild || s == sDrop || s == sDrop2;
  for (int bar = 0; bar < 4; ++bar) {
    const int r0 = bar * 16;
    for (int step = 0; step < 16; ++step) {
      const int r = r0 + step;
      if (drums && step % 4 == 0) put(p, r, cKick, 49, iKick, vol(64));
      if (drums && s != sIntro && (step == 4 || step == 12)) put(p, r, cSnare, 49, iClap, vol(48));
      if (step % 4 == 2) put(p, r, cOpenHat, 49, iOpenHat, vol(s == sIntro ? 16 : 24));
      else if (drums) put(p, r, cHat, 49, iClosedHat, vol(step % 2 ? 14 : 22));
    }
    if (bass) {
      // Octave-jumping offbeat bass.
      for (int step = 0; step < 16; ++step) {
        bool on = step % 4 == 2 || step % 4 == 3;
        if (on) put(p, r0 + step, cBass, uint8_t(h.roots[bar] + (step % 2 ? 12 : 0)), iBass, vol(step % 2 ? 44 : 54));
      }
    }
    if (s == sArp || s == sLead2 || s == sBreak || s == sBuild || s == sDrop || s == sDrop2) {
      // A pluck on every other sixteenth, the chord spun by the arpeggio effect.
      for (int step = 0; step < 16; step += 2)
        put(p, r0 + step, cPluck, uint8_t(h.chord[bar][0] + 12), iPluck, vol(s == sBreak ? 30 : 26), fxArpeggio,
            uint8_t(h.arpeggio[bar]));
      put(p, r0, cPluck, 0, 0, 0, fxPanning, bar % 2 ? 0x50 : 0xB0);
    }
    if (pads && bar % 2 == 0) {
      // Pads enter quiet and swell with a volume slide; they hold for two bars, the low voice on
      // the left, the high one on the right.
      const int ch[3] = {cPadLow, cPadMid, cPadHigh};
      const uint8_t place[3] = {72, kCentre, 184};
      for (int k = 0; k < 3; ++k) {
        const bool drop = s == sDrop || s == sDrop2;
        put(p, r0, ch[k], uint8_t(h.chord[bar][k]), iPad, vol(drop ? 14 : 6), fxPanning, place[k]);
        for (int step = 1; step < (drop ? 7 : 6); ++step) put(p, r0 + step, ch[k], 0, 0, 0, fxVolumeSlide, 0x10);
        put(p, r0 + 30, ch[k], kX96KeyOff, 0);
      }
    }
  }
  if (lead) {
    // The melody: slides into some notes with tone portamento, vibrato on the long ones.
    const int octave = (s == sDrop || s == sDrop2) ? 12 : 0;
    const int phrase = (s == sLead2 || s == sDrop2) ? 1 : 0;
    for (int half = 0; half < 2; ++half)
      for (int i = 0; i < 16 && h.melody[phrase][i][1]; ++i) {
        const int row = half * 32 + h.melody[phrase][i][0];
        const int next = (i + 1 < 16 && h.melody[phrase][i + 1][1]) ? half * 32 + h.melody[phrase][i + 1][0] : half * 32 + 30;
        const uint8_t note = uint8_t(h.melody[phrase][i][1] + octave);
        if (i % 3 == 2) put(p, row, cLead, note, 0, vol(48), fxTonePorta, 0x30);
        else put(p, row, cLead, note, iLead, vol(48));
        for (int r = row + 2; r < next - 1; ++r) put(p, r, cLead, 0, 0, 0, fxVibrato, 0x54);
        if (next - row > 3) put(p, next - 1, cLead, kX96KeyOff, 0);
      }
  }
  if (s == sBuild) {
    // A snare roll that rises in volume and a bass pitch rising into the drop.
    for (int r = 32; r < 64; r += (r < 48 ? 2 : 1)) put(p, r, cSnare, 49, iSnare, vol(16 + (r - 32)));
    put(p, 48, cBass, uint8_t(h.roots[3]), iBass, vol(40));
    for (int r = 49; r < 64; ++r) put(p, r, cBass, 0, 0, 0, fxPortaUp, 0x08);
    put(p, 63, cBass, kX96KeyOff, 0);
  }
  if (s == sIntro) {
    // A rising open hat swell, then the pattern breaks off into the groove half way.
    const int introRows = songForm(tkTitle).introRows;
    for (int r = 16; r < introRows; ++r) put(p, r, cOpenHat, 0, 0, 0, fxVolumeSlide, 0x10);
    put(p, introRows - 1, cKick, 0, 0, 0, fxPatternBreak, 0x00);
  }
  return pat;
}

// --- The battle ---

// The battle's channels.
enum { bKick, bSnare, bHat, bOpenHat, bRide, bTom, bBass, bLead, bStabLow, bStabMid, bStabHigh, kBattleChannels };

// E minor, Em C D B, a bar each and twice round a pattern.
const int kBattleRoots[4] = {29, 25, 27, 24};
const int kBattleChords[4][3] = {{53, 56, 60}, {49, 53, 56}, {51, 55, 58}, {48, 52, 55}};
// Two phrases of (row in the pattern's half, note), 0 ends.
const int kBattleMelody[2][12][2] = {
    {{0, 65}, {3, 67}, {6, 68}, {8, 70}, {12, 68}, {14, 67}, {16, 65}, {22, 63}, {24, 65}, {0, 0}},
    {{0, 72}, {4, 70}, {6, 68}, {8, 67}, {12, 65}, {16, 64}, {20, 67}, {24, 65}, {0, 0}}};

enum tBattleSection { bsIntro, bsPulse, bsRiff, bsLead, bsLead2, bsHalf, bsToms, bsRise, bsDrop, bsDrop2, bsRide, bsTurn };

std::unique_ptr<tX96Pattern> makeBattlePattern(tBattleSection s) {
  auto pat = std::make_unique<tX96Pattern>(kBattleChannels, 64);
  tX96Pattern& p = *pat;
  const bool half = s == bsHalf;
  const bool drums = s != bsToms && s != bsRise && s != bsIntro;
  const bool bass = s != bsToms && s != bsIntro;
  const bool stabs = s == bsRiff || s == bsLead2 || s == bsDrop || s == bsDrop2 || s == bsRide || s == bsToms;
  const bool lead = s == bsLead || s == bsLead2 || s == bsDrop || s == bsDrop2 || s == bsRide;
  const bool ride = s == bsDrop || s == bsDrop2 || s == bsRide;
  for (int bar = 0; bar < 4; ++bar) {
    const int r0 = bar * 16;
    const int chord = bar % 4;
    for (int step = 0; step < 16; ++step) {
      const int r = r0 + step;
      if (drums) {
        // Four on the floor; in the half-time section only on the one, with the snare on three.
        if (half ? step == 0 || step == 10 : step % 4 == 0) put(p, r, bKick, 49, jKick, vol(64));
        if (half ? step == 8 : step == 4 || step == 12) put(p, r, bSnare, 49, jSnare, vol(50));
        if (!half && (step == 11 || step == 15) && bar % 2) put(p, r, bSnare, 49, jSnare, vol(18));
        put(p, r, bHat, 49, jClosedHat, vol(step % 2 ? 8 : 18));
        if (step % 8 == 6) put(p, r, bOpenHat, 49, jOpenHat, vol(16));
      }
      if (ride && step % 4 == 2) put(p, r, bRide, 49, jRide, vol(14));
    }
    if (bass) {
      // A driving line of sixteenths with the root an octave up on every third one, the high
      // notes off to the left.
      for (int step = 0; step < 16; ++step) {
        if (half && step % 4) continue;
        const bool up = step % 3 == 2;
        put(p, r0 + step, bBass, uint8_t(kBattleRoots[chord] + (up ? 12 : 0)), jGrowl, vol(up ? 40 : 52), fxPanning,
            up ? 80 : kCentre);
      }
    }
    if (stabs) {
      // Chord stabs on the offbeats: the 'and' of two and the 'e' of four, on the right, facing
      // the lead on the left.
      const int ch[3] = {bStabLow, bStabMid, bStabHigh};
      const uint8_t place[3] = {176, 216, 248};
      for (int at : {6, 13})
        for (int k = 0; k < 3; ++k)
          put(p, r0 + at, ch[k], uint8_t(kBattleChords[chord][k]), jStab, vol(s == bsToms ? 34 : 26), fxPanning, place[k]);
    }
    if (s == bsToms || s == bsTurn || (s == bsHalf && bar == 3)) {
      // Toms falling from high on the right to low on the left.
      const int from = s == bsToms ? 0 : 8;
      for (int step = from; step < 16; step += 2) {
        const int k = (step - from) / 2;
        put(p, r0 + step, bTom, uint8_t(61 - 3 * k), jTom, vol(44), fxPanning, uint8_t(200 - 18 * k));
      }
    }
  }
  if (lead) {
    const int octave = (s == bsDrop || s == bsDrop2) ? 12 : 0;
    const int phrase = (s == bsLead2 || s == bsDrop2) ? 1 : 0;
    for (int halfOf = 0; halfOf < 2; ++halfOf)
      for (int i = 0; i < 12 && kBattleMelody[phrase][i][1]; ++i) {
        const int row = halfOf * 32 + kBattleMelody[phrase][i][0];
        const bool last = i + 1 >= 12 || !kBattleMelody[phrase][i + 1][1];
        const int next = last ? halfOf * 32 + 30 : halfOf * 32 + kBattleMelody[phrase][i + 1][0];
        put(p, row, bLead, uint8_t(kBattleMelody[phrase][i][1] + octave), jPulse, vol(44));
        for (int r = row + 1; r < next - 1; ++r) put(p, r, bLead, 0, 0, 0, fxVibrato, 0x63);
        if (next - row > 2) put(p, next - 1, bLead, kX96KeyOff, 0);
      }
  }
  if (s == bsRise) {
    // A snare roll doubling its pace, and the bass sliding up into the drop.
    for (int r = 0; r < 64; r += (r < 32 ? 4 : r < 48 ? 2 : 1)) put(p, r, bSnare, 49, jSnare, vol(12 + r * 3 / 4));
    for (int r = 0; r < 64; r += 8) put(p, r, bKick, 49, jKick, vol(56));
    put(p, 32, bBass, uint8_t(kBattleRoots[3]), jGrowl, vol(44));
    for (int r = 33; r < 64; ++r) put(p, r, bBass, 0, 0, 0, fxPortaUp, 0x06);
    put(p, 63, bBass, kX96KeyOff, 0);
  }
  if (s == bsIntro) {
    // Toms and a swelling open hat, then the pattern breaks off into the body.
    const int introRows = songForm(tkBattle).introRows;
    for (int r = 0; r < introRows; r += 2) put(p, r, bTom, uint8_t(49 - (r / 2) % 4 * 3), jTom, vol(40), fxPanning, uint8_t(r % 4 ? 80 : 176));
    put(p, 0, bOpenHat, 49, jOpenHat, vol(8));
    for (int r = 1; r < introRows; ++r) put(p, r, bOpenHat, 0, 0, 0, fxVolumeSlide, 0x20);
    put(p, introRows - 1, bKick, 0, 0, 0, fxPatternBreak, 0x00);
  }
  return pat;
}

}  // namespace

const tSongForm& songForm(tTrack track) {
  // 125: 882 frames a tick, 512 rows of six ticks are 2,646 blocks; 147: 750 frames a tick, 768
  // rows are 3,375 blocks.
  static const tSongForm title{125, 6, 32, 8 * 64, 17, 25};
  static const tSongForm battle{147, 6, 16, 12 * 64, 21, 29};
  return track == tkBattle ? battle : title;
}

std::unique_ptr<tX96Song> buildSong(tTrack track) {
  const tSongForm& form = songForm(track);
  auto song = std::make_unique<tX96Song>();
  song->speed = uint8_t(form.speed);
  song->tempo = uint8_t(form.tempo);
  song->restartPosition = 1;  // the intro plays once
  if (track == tkBattle) {
    song->name = "dustup battle";
    song->channelCount = kBattleChannels;
    addBattleInstruments(*song);
    const tBattleSection body[12] = {bsPulse, bsRiff, bsLead, bsLead2, bsHalf, bsToms,
                                     bsRise,  bsDrop, bsDrop2, bsRide, bsLead2, bsTurn};
    song->patterns.push_back(makeBattlePattern(bsIntro));
    for (tBattleSection s : body) song->patterns.push_back(makeBattlePattern(s));
  } else {
    song->name = "dustup title";
    song->channelCount = kChannels;
    addTitleInstruments(*song);
    const tSection body[8] = {sGroove, sArp, sLead, sLead2, sBreak, sBuild, sDrop, sDrop2};
    song->patterns.push_back(makePattern(sIntro, kTitleHarmony));
    for (tSection s : body) song->patterns.push_back(makePattern(s, kTitleHarmony));
  }
  for (size_t i = 0; i < song->patterns.size(); ++i) song->orders.push_back(uint8_t(i));
  return song;
}

std::vector<int16_t> renderSongLoop(tX96Song& song, const tSongForm& form) {
  tX96Player player(&song, false, 44100);
  player.masterVolume = kSongMasterVolume;
  std::vector<tStereoFrame> buffer(tX96Player::kMaxFrames);
  auto skip = [&](size_t frames) {
    while (frames > 0) {
      int32_t n = int32_t(std::min(frames, buffer.size()));
      player.render(buffer.data(), n);
      frames -= size_t(n);
    }
  };
  const size_t loop = size_t(form.loopFrames());
  skip(size_t(form.introFrames()) + loop);
  std::vector<int16_t> out(loop * 2);
  for (size_t at = 0; at < loop;) {
    int32_t n = int32_t(std::min(loop - at, buffer.size()));
    player.render(buffer.data(), n);
    for (int32_t i = 0; i < n; ++i) {
      out[2 * (at + size_t(i))] = buffer[size_t(i)].left;
      out[2 * (at + size_t(i)) + 1] = buffer[size_t(i)].right;
    }
    at += size_t(n);
  }
  return out;
}

}  // namespace dustup::mkres
