/*
 * Composes and renders the looping track as interleaved stereo samples. A loop over the bars asks
 * sectionOf and chordOf what to play and has the voice functions add their notes to separate buses
 * for drums, bass, synths and lead. The buses stay apart until the end because the kick ducks only
 * bass and synths, and only lead and synths get an echo. The buses are then summed, soft-clipped
 * and scaled to a fixed peak. Positions wrap at the loop length throughout, so tails carry over
 * the seam.
 */
#include "music.h"

#include <algorithm>
#include <cmath>

#include "synth.h"

namespace dustup::mkres {

namespace {

constexpr size_t kFrames = size_t(kMusicFrames);

// Note 69 is 440 Hz and 12 notes make an octave, so 57 gives 220 Hz. Fractions are allowed, which
// the voices use for detuning and vibrato.
float midiHz(float note) { return 440.0f * std::pow(2.0f, (note - 69.0f) / 12.0f); }

// A stereo bus over the whole loop. Writes wrap around, so a note that rings past the end
// sounds at the beginning, as it will when the track loops.
struct tBus {
  tWave left = tWave(kFrames, 0.0f), right = tWave(kFrames, 0.0f);
  // The two sides add up to v: pan 0.6 puts 0.2 of it on the left and 0.8 on the right, and the
  // centre puts half on each.
  void add(size_t i, float v, float pan) {  // pan -1 (left) .. 1 (right)
    size_t k = i % kFrames;
    left[k] += v * (1.0f - pan) * 0.5f;
    right[k] += v * (1.0f + pan) * 0.5f;
  }
};

// Steps are sixteenths of a bar; the result is a position in frames, not in interleaved samples.
size_t stepAt(int bar, int step) { return size_t(bar * kStepsPerBar + step) * kStepSamples; }

// Song structure.
enum tSection { sIntro, sGroove, sLead, sBreak, sDrop };
// buildMusic also uses these borders as plain bar numbers, for its crashes, fills, snare roll,
// riser and first melody bar, so moving a section means changing those too.
tSection sectionOf(int bar) {
  if (bar < 4) return sIntro;
  if (bar < 12) return sGroove;
  if (bar < 20) return sLead;
  if (bar < 24) return sBreak;
  return sDrop;
}

// A minor: Am, F, C, G, two bars each.
const int kRoots[4] = {45, 41, 48, 43};
// Notes as MIDI numbers, in the same order as kRoots. The C chord has its G at the bottom, which
// keeps it close in pitch to its neighbours.
const int kChords[4][3] = {{57, 60, 64}, {53, 57, 60}, {55, 60, 64}, {55, 59, 62}};
// Bars 0 and 1 give chord 0, bars 6 and 7 chord 3, and bar 8 starts over.
int chordOf(int bar) { return (bar / 2) % 4; }

// --- Drums ---

void kick(tBus& b, size_t at) {
  float ph = 0;
  for (size_t i = 0; i < size_t(0.45f * kRate); ++i) {
    float t = float(i) / kRate;
    float f = 46.0f + 140.0f * std::exp(-t / 0.035f);
    ph += f / kRate;
    ph -= std::floor(ph);
    // The first 60 samples get an extra push that falls from 0.3 to zero, the click of the beater.
    float v = sineAt(ph) * decay(t, 0.16f) + (i < 60 ? 0.3f * (1.0f - float(i) / 60) : 0.0f);
    b.add(at + i, softClip(1.5f * v) * 0.95f, 0.0f);
  }
}

void clap(tBus& b, size_t at, tNoise& n, float level) {
  tSvf f;
  for (size_t i = 0; i < size_t(0.25f * kRate); ++i) {
    float t = float(i) / kRate;
    // Three quick slaps and a tail.
    float env = decay(t, 0.07f);
    // The slaps start at 0, 11 and 22 ms. The maximum lets each one lift the tail back to 1, from
    // about 0.85 at the second and 0.73 at the third.
    for (float o : {0.0f, 0.011f, 0.022f})
      if (t >= o && t < o + 0.01f) env = std::max(env, 1.0f - (t - o) / 0.01f);
    auto o = f.run(n.white(), 1500.0f, 0.7f);
    float tone = sineAt(std::fmod(t * 190.0f, 1.0f)) * decay(t, 0.03f) * 0.4f;
    b.add(at + i, (o.band * 1.6f * env + tone) * level, 0.1f);
  }
}

void hat(tBus& b, size_t at, tNoise& n, float tau, float level, float pan) {
  tOnePole hp, hp2;
  // Six time constants bring the fade down to about 0.25 percent, so the cut at the end is not
  // heard. A longer tau therefore also costs more samples.
  for (size_t i = 0; i < size_t(tau * 6.0f * kRate); ++i) {
    float t = float(i) / kRate;
    // Two filters in series cut the lows more steeply than one.
    float v = hp2.high(hp.high(n.white(), 7000.0f), 7000.0f);
    b.add(at + i, v * decay(t, tau) * level, pan);
  }
}

void crash(tBus& b, size_t at, tNoise& n) {
  tOnePole hp;
  for (size_t i = 0; i < size_t(2.0f * kRate); ++i) {
    float t = float(i) / kRate;
    float v = hp.high(n.white(), 4000.0f) * decay(t, 0.5f) * 0.35f;
    // Even samples lean left and odd ones right, so the sides carry different noise and the crash
    // sounds wide.
    b.add(at + i, v, (i & 1) ? 0.4f : -0.4f);
  }
}

// Rising filtered noise over a bar or two: the lift into a new section.
void riser(tBus& b, size_t at, size_t length, tNoise& n) {
  tSvf f;
  for (size_t i = 0; i < length; ++i) {
    float u = float(i) / float(length);
    // Squaring u keeps the lift low at first: halfway through, the filter is at 2,050 Hz and the
    // level at a quarter of its final value.
    auto o = f.run(n.white(), 300.0f + 7000.0f * u * u, 0.3f);
    b.add(at + i, o.band * 0.35f * u * u, std::sin(u * 20.0f) * 0.5f);
  }
}

// --- Tonal voices ---

void bassNote(tBus& b, size_t at, float note, float seconds, float cutoff) {
  tSvf f;
  float ph = 0, ph2 = 0;
  float hz = midiHz(note);
  for (size_t i = 0; i < size_t((seconds + 0.05f) * kRate); ++i) {
    float t = float(i) / kRate;
    ph += hz / kRate;
    ph -= std::floor(ph);
    // The second saw runs 0.6 percent sharp, which makes a slow beat against the first: about 0.66
    // Hz for a 110 Hz note.
    ph2 += hz * 1.006f / kRate;
    ph2 -= std::floor(ph2);
    float raw = sawAt(ph, hz / kRate) + sawAt(ph2, hz * 1.006f / kRate);
    // The filter snaps from 1.65 times cutoff down towards 0.35 times: for 1,900 Hz, from 3,135 to
    // 665 Hz.
    auto o = f.run(raw, cutoff * (0.35f + 1.3f * decay(t, 0.06f)), 0.35f);
    // After the note's length a 10 ms fade runs for the extra 50 ms rendered by the loop, leaving
    // under one percent when the note stops.
    float env = std::min(1.0f, t / 0.003f) * (t < seconds ? 1.0f : decay(t - seconds, 0.01f));
    b.add(at + i, o.low * 0.55f * env, 0.0f);
  }
}

void pluckNote(tBus& b, size_t at, float note, float level, float pan) {
  tSvf f;
  float ph = 0;
  float hz = midiHz(note);
  for (size_t i = 0; i < size_t(0.3f * kRate); ++i) {
    float t = float(i) / kRate;
    ph += hz / kRate;
    ph -= std::floor(ph);
    auto o = f.run(squareAt(ph, hz / kRate), 600.0f + 4000.0f * decay(t, 0.04f), 0.5f);
    b.add(at + i, o.low * pluck(t, 0.002f, 0.07f) * level, pan);
  }
}

void leadNote(tBus& b, size_t at, float note, float seconds, float level, float bright) {
  static const float detune[3] = {-0.11f, 0.0f, 0.12f};
  static const float pans[3] = {-0.5f, 0.0f, 0.5f};
  // Different starting phases keep the three saws from beginning in step, which would give a hard
  // spike at the start of the note.
  float ph[3] = {0.0f, 0.33f, 0.67f};
  tSvf f[3];
  for (size_t i = 0; i < size_t((seconds + 0.25f) * kRate); ++i) {
    float t = float(i) / kRate;
    // The vibrato reaches 0.08 of a semitone and grows over the first 0.3 s, so short notes stay
    // almost straight.
    float vib = 0.08f * sineAt(t * 5.5f) * std::min(1.0f, t / 0.3f);
    float env = std::min(1.0f, t / 0.006f) * (0.75f + 0.25f * decay(t, 0.1f)) *
                (t < seconds ? 1.0f : decay(t - seconds, 0.06f));
    for (int k = 0; k < 3; ++k) {
      float hz = midiHz(note + detune[k] + vib);
      ph[k] += hz / kRate;
      ph[k] -= std::floor(ph[k]);
      auto o = f[k].run(sawAt(ph[k], hz / kRate), bright * (0.6f + 0.6f * decay(t, 0.15f)), 0.45f);
      b.add(at + i, o.low * env * level, pans[k]);
    }
  }
}

// Reads three notes from the pointer and plays them an octave up. Each becomes two saws, one
// slightly flat on the left and one slightly sharp on the right.
void padChord(tBus& b, size_t at, const int* notes, float seconds, float level) {
  for (int n = 0; n < 3; ++n)
    for (int k = 0; k < 2; ++k) {
      float hz = midiHz(float(notes[n] + 12) + (k ? 0.09f : -0.09f));
      // Spreads the six starting phases from 0 to 5/7, so no two saws start together.
      float ph = float(n * 2 + k) / 7.0f;
      tOnePole lp, lp2;
      for (size_t i = 0; i < size_t((seconds + 0.6f) * kRate); ++i) {
        float t = float(i) / kRate;
        ph += hz / kRate;
        ph -= std::floor(ph);
        float env = std::min(1.0f, t / 0.4f) * (t < seconds ? 1.0f : decay(t - seconds, 0.25f));
        float v = lp2.low(lp.low(sawAt(ph, hz / kRate), 1400.0f), 1400.0f);
        b.add(at + i, v * env * level, k ? 0.6f : -0.6f);
      }
    }
}

struct tMelodyNote {
  // step and length count sixteenths, with step measured from the start of an eight-bar pass: step
  // 64 is the first step of its fifth bar.
  int step, length, note;
};
// Eight bars: two per chord of the progression.
const tMelodyNote kMelody[] = {
    {0, 2, 76},   {2, 1, 74},   {3, 3, 72},   {6, 2, 74},   {8, 2, 76},   {10, 2, 79},  {12, 4, 76},
    {16, 2, 72},  {18, 2, 74},  {20, 4, 76},  {24, 2, 74},  {26, 2, 72},  {28, 4, 69},  {32, 2, 77},
    {34, 1, 76},  {35, 3, 72},  {38, 2, 76},  {40, 2, 77},  {42, 2, 81},  {44, 4, 79},  {48, 2, 77},
    {50, 2, 76},  {52, 4, 72},  {56, 4, 74},  {60, 4, 76},  {64, 2, 79},  {66, 1, 76},  {67, 3, 72},
    {70, 2, 76},  {72, 2, 79},  {74, 2, 84},  {76, 4, 83},  {80, 2, 79},  {82, 2, 76},  {84, 4, 72},
    {88, 2, 74},  {90, 2, 76},  {92, 4, 79},  {96, 2, 74},  {98, 1, 76},  {99, 3, 79},  {102, 2, 76},
    {104, 2, 74}, {106, 2, 71}, {108, 4, 74}, {112, 4, 79}, {116, 2, 76}, {118, 2, 74}, {120, 4, 71},
    {124, 4, 69},
};

// Echo of a bus: taps three sixteenths apart, alternating sides, folded around the loop.
void echo(const tBus& dry, tBus& out, float feedback, int taps) {
  const size_t delay = size_t(3 * kStepSamples);
  float g = 1.0f;
  for (int k = 1; k <= taps; ++k) {
    // The taps get quieter by the same factor: with 0.35 they are at 0.35, 0.12, 0.043 and 0.015.
    g *= feedback;
    float pan = (k & 1) ? 0.8f : -0.8f;
    size_t shift = (delay * size_t(k)) % kFrames;
    for (size_t i = 0; i < kFrames; ++i) {
      // kFrames is added before subtracting because size_t cannot go negative. The source is read
      // at full length for every tap, so dry and out must be different buses.
      size_t src = (i + kFrames - shift) % kFrames;
      float mono = (dry.left[src] + dry.right[src]) * 0.5f;
      out.add(i, mono * g, pan);
    }
  }
}

}  // namespace

std::vector<int16_t> buildMusic() {
  tBus drums, bass, synths, lead;
  // Drums and riser share this one stream, so adding or moving a hit changes the noise of the
  // sounds rendered after it.
  tNoise n(2024);

  for (int bar = 0; bar < kMusicBars; ++bar) {
    tSection s = sectionOf(bar);
    int c = chordOf(bar);
    // Drums.
    for (int step = 0; step < kStepsPerBar; ++step) {
      size_t at = stepAt(bar, step);
      bool beat = step % 4 == 0;
      if (beat && s != sBreak) kick(drums, at);
      if ((step == 4 || step == 12) && s != sIntro && s != sBreak) clap(drums, at, n, 0.8f);
      // Steps 2, 6, 10 and 14 get the louder offbeat hat, which rings longer in the lead and the
      // drop. The else branch fills the other steps with quiet ticks.
      if (step % 4 == 2) hat(drums, at, n, (s == sLead || s == sDrop) ? 0.09f : 0.03f, 0.35f, 0.25f);
      else if (s != sIntro && s != sBreak) hat(drums, at, n, 0.015f, 0.12f, -0.3f);
      // The break builds up with a snare roll in its last bar.
      if (s == sBreak && bar == 23) clap(drums, at, n, 0.25f + 0.05f * float(step));
      if (s == sBreak && bar < 23 && beat && step == 0) clap(drums, at, n, 0.3f);
    }
    if (bar == 4 || bar == 12 || bar == 24) crash(drums, stepAt(bar, 0), n);
    // A short clap fill closes the bar before each new section.
    if (bar == 11 || bar == 19)
      for (int step = 12; step < kStepsPerBar; ++step) clap(drums, stepAt(bar, step), n, 0.3f + 0.1f * float(step - 12));

    // Offbeat bass, muted in the break.
    if (s != sBreak) {
      // The filter opens bar by bar in the intro, at 500, 850, 1,200 and 1,550 Hz, and the groove
      // continues the climb at 1,900.
      float cutoff = s == sIntro ? 500.0f + 350.0f * float(bar) : 1900.0f;
      // Pairs of step and semitones above the root; the octave notes also last a little longer.
      static const int pattern[][2] = {{0, 0}, {2, 12}, {3, 0}, {6, 12}, {7, 0}, {10, 12}, {11, 0}, {14, 12}};
      for (auto& p : pattern)
        bassNote(bass, stepAt(bar, p[0]), float(kRoots[c] + p[1]), p[1] ? 0.09f : 0.06f, cutoff);
    }

    // Arpeggio over the chord, two octaves up and back.
    if (s != sIntro) {
      static const int order[8] = {0, 1, 2, 3, 4, 5, 4, 3};
      for (int step = 0; step < kStepsPerBar; ++step) {
        int idx = order[step % 8];
        // idx counts chord notes upwards across octaves: for A minor, idx 4 is the second note,
        // 60, plus one octave for the wrap and one fixed octave, 84.
        int note = kChords[c][idx % 3] + 12 * (idx / 3) + 12;
        float level = (s == sBreak) ? 0.22f : 0.16f;
        pluckNote(synths, stepAt(bar, step), float(note), level, (step & 1) ? 0.35f : -0.35f);
      }
    }
    // Pad in the break and under the drop.
    if ((s == sBreak || s == sDrop) && bar % 2 == 0)
      padChord(synths, stepAt(bar, 0), kChords[c], float(2 * kStepsPerBar * kStepSamples) / kRate - 0.1f,
               s == sBreak ? 0.14f : 0.08f);
  }

  // Starts at bar 22 and lasts two bars, so it peaks just as the drop enters at bar 24.
  riser(synths, stepAt(22, 0), size_t(2 * kStepsPerBar * kStepSamples), n);

  // The lead: the melody over the lead section, softly in the break, an octave up in the drop.
  for (int cycle = 0; cycle < 4; ++cycle) {
    // The passes start at bars 12, 20, 28 and so on. The second one crosses from the break into
    // the drop, which is why section, octave and level are chosen for each note and not for each
    // pass.
    int firstBar = 12 + cycle * 8;
    if (firstBar >= kMusicBars) break;
    for (const tMelodyNote& m : kMelody) {
      int bar = firstBar + m.step / kStepsPerBar;
      if (bar >= kMusicBars) continue;
      tSection s = sectionOf(bar);
      // Sounding for nine tenths of the length leaves a small gap before the release, so repeated
      // notes stay separate.
      float seconds = float(m.length * kStepSamples) / kRate * 0.9f;
      float shift = s == sDrop ? 12.0f : 0.0f;
      float bright = s == sBreak ? 1200.0f : 3800.0f;
      float level = s == sBreak ? 0.12f : 0.15f;
      leadNote(lead, stepAt(bar, m.step % kStepsPerBar), float(m.note) + shift, seconds, level, bright);
    }
  }

  // Side-chain: the bass and synths duck under every kick.
  tWave duck(kFrames, 1.0f);
  for (int bar = 0; bar < kMusicBars; ++bar) {
    // The break has no kick, so nothing ducks there; this test has to match the condition for kick
    // above.
    if (sectionOf(bar) == sBreak) continue;
    for (int beat = 0; beat < 4; ++beat) {
      size_t at = stepAt(bar, beat * 4);
      for (size_t i = 0; i < size_t(0.3f * kRate); ++i) {
        size_t k = (at + i) % kFrames;
        // The gain falls to 0.3 on the kick and is back at about 0.74 after 90 ms. The minimum
        // keeps the deeper dip where two overlap.
        duck[k] = std::min(duck[k], 1.0f - 0.7f * decay(float(i) / kRate, 0.09f));
      }
    }
  }

  tBus mix;
  // The echoes go into mix first. The loop below reads them at i before storing the finished
  // sample in the same place, so they must be complete by then.
  echo(lead, mix, 0.35f, 4);
  echo(synths, mix, 0.25f, 2);
  for (size_t i = 0; i < kFrames; ++i) {
    float l = drums.left[i] + (bass.left[i] + synths.left[i]) * duck[i] + lead.left[i] + mix.left[i];
    float r = drums.right[i] + (bass.right[i] + synths.right[i]) * duck[i] + lead.right[i] + mix.right[i];
    mix.left[i] = softClip(l * 0.9f);
    mix.right[i] = softClip(r * 0.9f);
  }
  float peak = 0;
  for (size_t i = 0; i < kFrames; ++i) peak = std::max({peak, std::fabs(mix.left[i]), std::fabs(mix.right[i])});
  // Brings the loudest sample to 0.89 of full scale, about 1 dB below the limit; a silent track
  // keeps a gain of 1 instead of dividing by zero.
  float gain = peak > 0 ? 0.89f / peak : 1.0f;
  std::vector<int16_t> out(kFrames * 2);
  for (size_t i = 0; i < kFrames; ++i) {
    // Left goes to even positions and right to odd ones. The clamp keeps the rounded value within
    // the range of int16_t.
    out[2 * i] = int16_t(std::lround(std::clamp(mix.left[i] * gain, -1.0f, 1.0f) * 32767.0f));
    out[2 * i + 1] = int16_t(std::lround(std::clamp(mix.right[i] * gain, -1.0f, 1.0f) * 32767.0f));
  }
  return out;
}

}  // namespace dustup::mkres
