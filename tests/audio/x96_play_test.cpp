// The X96 player on hand-built songs: the timing with its carry, jumps, breaks and loops, the
// visited-rows end, note periods, key off, envelopes, the effect table, the mixing arithmetic
// (nearest and linear, gain ramps, the declick tail, sample loops and ends).

#include "audio/x96_play.h"

#include <gtest/gtest.h>

#include "audio/xm.h"
#include "testdata.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dustup {
namespace {

constexpr int32_t kRate = 44100;
// A song of these tests ends within seconds; one that does not end fails at a minute rather than hanging.
constexpr uint64_t kSkipLimit = 60ull * kRate;

// A song of `patterns` patterns of `rows` rows each, played in the given order.
std::unique_ptr<tX96Song> makeSong(int32_t channels, std::vector<int32_t> rows, tBytes orders) {
  // The orders are indexes into the pattern list, so {0, 0, 0} plays one pattern three times.
  // Tempo and speed are left at the song's defaults, 125 and 6, on which the 882 and 5,292 frame
  // counts in the tests rest.
  auto song = std::make_unique<tX96Song>();
  song->channelCount = channels;
  for (int32_t r : rows) song->patterns.push_back(std::make_unique<tX96Pattern>(channels, r));
  song->orders = std::move(orders);
  return song;
}

// An instrument of one sample with the given values (looped from loopStart when loopLength > 0).
tX96Instrument& addInstrument(tX96Song& song, const std::vector<int16_t>& values, int32_t loopStart = 0,
                              int32_t loopLength = 0) {
  auto in = std::make_unique<tX96Instrument>();
  auto s = std::make_unique<tX96Sample>();
  s->allocate(int32_t(values.size()));
  std::copy(values.begin(), values.end(), s->data.begin());
  s->loopStart = loopStart;
  s->loopLength = loopLength;
  // The loop type follows from the length alone: a length of 0 plays the sample once and ends the
  // channel, any other length loops forward from loopStart.
  s->loopType = loopLength > 0 ? ltForward : ltNone;
  in->samples.push_back(std::move(s));
  song.instruments.push_back(std::move(in));
  // The reference points at the instrument itself, which is held by its own pointer, so it stays
  // valid when further instruments are added to the song. Cells count instruments from 1, so the
  // first one added is instrument 1.
  return *song.instruments.back();
}

// A looped constant: a steady tone of known level.
tX96Instrument& addConstant(tX96Song& song, int16_t value) {
  // The loop covers all 64 values, so the note neither ends nor changes level, and any change in
  // the output comes from gain, envelope or tail and not from the waveform.
  return addInstrument(song, std::vector<int16_t>(64, value), 0, 64);
}

// A volume of 0 is an empty volume column, not silence: the note then starts at volume 64. Volume
// column settings begin at 0x10, so 0x30 means 32 and 0x12 means 2.
tX96Cell note(uint8_t n, uint8_t instrument = 1, uint8_t volume = 0, uint8_t effect = 0, uint8_t parameter = 0) {
  return tX96Cell{n, instrument, volume, effect, parameter};
}
// Note 0 and instrument 0 leave a sounding note alone, so this cell carries its effect and nothing
// else.
tX96Cell fx(uint8_t effect, uint8_t parameter) { return tX96Cell{0, 0, 0, effect, parameter}; }

std::vector<tStereoFrame> render(tX96Player& p, int32_t frames) {
  std::vector<tStereoFrame> out(static_cast<size_t>(frames));
  p.render(out.data(), frames);
  return out;
}

// ---- timing ----

struct tTimingCase {
  int32_t tempo, speed, rows;
  uint64_t frames;  // until the song ends
};

TEST(X96PlayTiming, FramesPerTickWithTheCarry) {
  const tTimingCase cases[] = {
      {125, 6, 1, 5292},       // 882 frames a tick, 5,292 a row
      {150, 6, 4, 4 * 6 * 735},  // exact: the carry stays 0
      {128, 8, 8, 55125},      // 861.328125 a tick: 64 ticks come to exactly 55,125
      {32, 6, 1, 20671},       // 3,445.3125 a tick, the fraction carried from tick to tick
  };
  for (const tTimingCase& c : cases) {
    SCOPED_TRACE("tempo " + std::to_string(c.tempo));
    auto song = makeSong(1, {c.rows}, {0});
    song->tempo = c.tempo;
    song->speed = c.speed;
    tX96Player p(song.get(), false, kRate);
    EXPECT_EQ(p.skipToEnd(kSkipLimit), c.frames);
    EXPECT_TRUE(p.ended);
  }
  auto song = makeSong(1, {4}, {0});
  song->tempo = 150;
  tX96Player p(song.get(), false, kRate);
  render(p, 1);
  EXPECT_EQ(p.tickFrames, 735);
  render(p, 735 * 7);
  EXPECT_EQ(p.carry, 0.0);
  EXPECT_EQ(p.tickFrames, 735);
}

TEST(X96PlayTiming, SpeedAndTempoEffects) {
  auto song = makeSong(1, {1}, {0});
  song->patterns[0]->cell(0, 0) = fx(15, 0x1F);
  tX96Player speed(song.get(), false, kRate);
  EXPECT_EQ(speed.speed, 31);
  EXPECT_EQ(speed.rowTicks, 31);
  EXPECT_EQ(speed.skipToEnd(kSkipLimit), 31u * 882);

  song->patterns[0]->cell(0, 0) = fx(15, 0x20);
  tX96Player tempo(song.get(), false, kRate);
  EXPECT_EQ(tempo.tempo, 32);
  EXPECT_EQ(tempo.speed, 6);
  EXPECT_EQ(tempo.skipToEnd(kSkipLimit), 20671u);

  song->patterns[0]->cell(0, 0) = fx(15, 0);  // ignored
  tX96Player none(song.get(), false, kRate);
  EXPECT_EQ(none.speed, 6);
  EXPECT_EQ(none.tempo, 125);

  song->patterns[0]->cell(0, 0) = fx(14, 0xE2);  // pattern delay: the row lasts 3 times its speed
  tX96Player delay(song.get(), false, kRate);
  EXPECT_EQ(delay.skipToEnd(kSkipLimit), 18u * 882);
}

TEST(X96PlayTiming, BreakJumpsToTheRowOfTheNextOrder) {
  auto song = makeSong(1, {4, 64}, {0, 1});
  // The break parameter is read as two decimal digits, so 0x12 is row 12 and not 18. Rendering
  // exactly one row is enough to see the jump, as the next row starts with the last frame of the
  // old one.
  song->patterns[0]->cell(0, 0) = fx(13, 0x12);
  tX96Player p(song.get(), false, kRate);
  render(p, 5292);
  EXPECT_EQ(p.order, 1);
  EXPECT_EQ(p.row, 12);
  EXPECT_FALSE(p.ended);

  song->patterns[0]->cell(0, 0) = fx(13, 0x99);  // row 99 of a 64-row pattern: row 0
  tX96Player past(song.get(), false, kRate);
  render(past, 5292);
  EXPECT_EQ(past.order, 1);
  EXPECT_EQ(past.row, 0);

  // A jump on the same row wins over the break's order, the break keeps its row.
  auto three = makeSong(2, {4, 64, 64}, {0, 1, 2});
  three->patterns[0]->cell(0, 0) = fx(11, 2);
  three->patterns[0]->cell(0, 1) = fx(13, 0x05);
  tX96Player both(three.get(), false, kRate);
  render(both, 5292);
  EXPECT_EQ(both.order, 2);
  EXPECT_EQ(both.row, 5);
}

TEST(X96PlayTiming, EndedOnTheFirstRevisit) {
  auto song = makeSong(1, {2, 2}, {0, 1});
  song->patterns[1]->cell(1, 0) = fx(11, 0);  // back to order 0
  tX96Player p(song.get(), false, kRate);
  render(p, 4 * 5292 - 1);
  EXPECT_FALSE(p.ended);
  render(p, 1);
  EXPECT_TRUE(p.ended);
  EXPECT_EQ(p.order, 0);
  EXPECT_EQ(p.row, 0);
  render(p, 5292);  // looping: it plays on
  EXPECT_EQ(p.order, 0);
  EXPECT_EQ(p.row, 1);

  // The same pattern under two orders is two places in the song; the restart position leads
  // back into the song's middle.
  auto twice = makeSong(1, {2}, {0, 0, 0});
  twice->restartPosition = 1;
  tX96Player q(twice.get(), false, kRate);
  EXPECT_EQ(q.skipToEnd(kSkipLimit), 6u * 5292);
  EXPECT_EQ(q.order, 1);

  // A pattern loop plays rows again without ending the song.
  auto loop = makeSong(1, {4}, {0});
  loop->patterns[0]->cell(0, 0) = fx(14, 0x60);
  loop->patterns[0]->cell(3, 0) = fx(14, 0x62);
  tX96Player l(loop.get(), false, kRate);
  EXPECT_EQ(l.skipToEnd(kSkipLimit), 12u * 5292);

  auto empty = makeSong(1, {1}, {});
  tX96Player e(empty.get(), false, kRate);
  EXPECT_TRUE(e.ended);
}

TEST(X96PlayTiming, WithoutLoopingTheEndIsSilent) {
  auto song = makeSong(1, {1}, {0});
  addConstant(*song, 16384);
  song->patterns[0]->cell(0, 0) = note(49);
  tX96Player p(song.get(), false, kRate);
  // Looping may be switched off after the construction, since it matters only when the end is
  // reached. From there the player still fills the caller's buffer, with zeros: framesRendered
  // counts all 6,292 frames, framesMixed the 5,292 that belong to the song.
  p.looping = false;
  auto out = render(p, 5292 + 1000);
  EXPECT_NE(out[5291].left, 0);
  for (int i = 5292; i < 6292; i++) ASSERT_EQ(out[size_t(i)].left, 0) << i;
  EXPECT_EQ(p.framesRendered, 6292u);
  EXPECT_EQ(p.framesMixed, 5292u);
}

// ---- notes and periods ----

TEST(X96PlayNotes, PeriodsAndFrequencies) {
  tX96Sample s;
  EXPECT_EQ(x96NotePeriod(1, s), 7680);
  EXPECT_EQ(x96NotePeriod(49, s), 4608);
  EXPECT_DOUBLE_EQ(x96PeriodFrequency(7680), 8363.0 / 16);  // about 522.7 Hz
  EXPECT_DOUBLE_EQ(x96PeriodFrequency(4608), 8363.0);
  // The finetune term is half the finetune, fractions kept: an odd finetune lands between whole periods.
  s.relativeNote = 12;
  s.finetune = 127;
  EXPECT_EQ(x96NotePeriod(49, s), 4608 - 768 - 63.5);
  s.finetune = -127;
  EXPECT_EQ(x96NotePeriod(49, s), 4608 - 768 + 63.5);
  s.relativeNote = 0;
  s.finetune = -1;
  EXPECT_EQ(x96NotePeriod(49, s), 4608.5);
  s.relativeNote = 100;  // k is held to 118
  s.finetune = 0;
  EXPECT_EQ(x96NotePeriod(96, s), 7680 - 64 * 118);

  // The step is the frequency over the output rate in 32.32.
  auto song = makeSong(1, {1}, {0});
  addConstant(*song, 1000);
  song->patterns[0]->cell(0, 0) = note(49);
  tX96Player p(song.get(), false, kRate);
  render(p, 1);
  const double step = 8363.0 / kRate;
  EXPECT_EQ(p.channels[0].step, int64_t(step * 4294967296.0));
}

TEST(X96PlayNotes, KeyOffWithoutAVolumeEnvelopeSilencesAtOnce) {
  auto song = makeSong(1, {4}, {0});
  addConstant(*song, 16384);
  tX96Instrument& enveloped = addConstant(*song, 16384);
  enveloped.volumeEnvelope.enabled = true;
  enveloped.volumeEnvelope.pointCount = 1;
  enveloped.volumeEnvelope.points[0] = {0, 64};
  enveloped.fadeout = 4096;
  auto& cells = *song->patterns[0];
  cells.cell(0, 0) = note(49);
  cells.cell(1, 0) = note(kX96KeyOff, 0);
  tX96Player p(song.get(), false, kRate);
  auto out = render(p, 2 * 5292);
  EXPECT_NE(out[5291].left, 0);
  // The silence must begin with the very first frame of the key-off row: neither a gain ramp nor a
  // declick tail may sound after it.
  for (int i = 5292; i < 2 * 5292; i++) ASSERT_EQ(out[size_t(i)].left, 0) << i;
  EXPECT_FALSE(p.channels[0].active);

  // With an envelope the note goes on, released, and fades by the instrument's fadeout a tick.
  cells.cell(0, 0) = note(49, 2);
  tX96Player q(song.get(), false, kRate);
  render(q, 5292 + 882 * 3);
  EXPECT_TRUE(q.channels[0].active);
  EXPECT_TRUE(q.channels[0].released);
  // Four ticks of the key-off row have run by now, but the one that releases the note takes
  // nothing off, so three subtractions leave 53,248.
  EXPECT_EQ(q.channels[0].fadeoutVolume, 65536 - 3 * 4096);
}

// A note whose instrument number is past the list, or whose instrument holds no samples, stops the
// channel instead of letting the old note ring on. The valid note on row 2 shows that the channel
// can play again afterwards.
TEST(X96PlayNotes, InstrumentsAndSamplesThatAreNotThere) {
  auto song = makeSong(1, {4}, {0});
  addConstant(*song, 1000);
  song->instruments.push_back(std::make_unique<tX96Instrument>());  // no samples
  auto& cells = *song->patterns[0];
  cells.cell(0, 0) = note(49);
  cells.cell(1, 0) = note(49, 9);  // past the instrument count
  cells.cell(2, 0) = note(49, 1);
  cells.cell(3, 0) = note(49, 2);
  tX96Player p(song.get(), false, kRate);
  EXPECT_TRUE(p.channels[0].active);
  render(p, 5292);
  EXPECT_FALSE(p.channels[0].active);
  EXPECT_EQ(p.channels[0].instrument, nullptr);
  render(p, 5292);
  EXPECT_TRUE(p.channels[0].active);
  render(p, 5292);
  EXPECT_FALSE(p.channels[0].active);
}

// The offset counts in units of 256 samples, so parameter 2 starts at 512, and parameter 0 repeats
// the last offset used. An offset past the sample's end leaves the channel silent.
TEST(X96PlayNotes, SampleOffset) {
  auto song = makeSong(1, {3}, {0});
  addInstrument(*song, std::vector<int16_t>(1000, 100));
  auto& cells = *song->patterns[0];
  cells.cell(0, 0) = note(49, 1, 0, 9, 2);
  cells.cell(1, 0) = note(49, 1, 0, 9, 0);  // the memory: 512 again
  cells.cell(2, 0) = note(49, 1, 0, 9, 4);  // 1024 is past the end
  tX96Player p(song.get(), false, kRate);
  EXPECT_EQ(p.channels[0].position, int64_t(512) << 32);
  render(p, 5292);
  EXPECT_EQ(p.channels[0].position, int64_t(512) << 32);
  // The 488 samples left after the offset last about 2,573 frames, less than half a row, so the
  // first note has run out by now. The channel is active only because row 1 started it again.
  EXPECT_TRUE(p.channels[0].active);
  render(p, 5292);
  EXPECT_FALSE(p.channels[0].active);
}

// ---- envelopes ----

TEST(X96PlayEnvelopes, ValuesBetweenPoints) {
  tX96Envelope e;
  e.enabled = true;
  e.pointCount = 3;
  e.points[0] = {4, 64};
  e.points[1] = {14, 0};
  e.points[2] = {24, 33};
  const std::pair<int32_t, int32_t> cases[] = {{0, 64}, {4, 64}, {9, 32}, {13, 7}, {14, 0}, {19, 16}, {24, 33}, {500, 33}};
  // Before the first point and after the last the end values hold. Between two points the change
  // is truncated towards zero and then added: at tick 13 it is -64 * 9 / 10 = -57.6, cut to -57,
  // which gives 7 and not 6.
  for (auto [pos, value] : cases) EXPECT_EQ(x96EnvelopeValue(e, pos), value) << pos;
}

TEST(X96PlayEnvelopes, SustainHoldsUntilReleaseAndLoopsWrap) {
  auto song = makeSong(1, {8}, {0});
  tX96Instrument& in = addConstant(*song, 8000);
  tX96Envelope& e = in.volumeEnvelope;
  e.enabled = true;
  e.sustain = true;
  e.pointCount = 3;
  e.sustainPoint = 1;
  e.points[0] = {0, 64};
  e.points[1] = {10, 32};
  e.points[2] = {20, 0};
  song->patterns[0]->cell(0, 0) = note(49);
  song->patterns[0]->cell(4, 0) = note(kX96KeyOff, 0);
  tX96Player p(song.get(), false, kRate);
  render(p, 4 * 5292);  // 24 ticks: held at the sustain point's tick
  // Point 1 lies at tick 10, so the position stops there although 24 ticks have been played. It
  // moves on only once the key off has released the note.
  EXPECT_EQ(p.channels[0].volumeEnvelopePos, 10);
  render(p, 5 * 882);  // released at the row's first tick, then 5 ticks on
  EXPECT_EQ(p.channels[0].volumeEnvelopePos, 15);

  // A loop from point 0 to point 1 without a sustain: the position never reaches the loop end.
  e.sustain = false;
  e.loop = true;
  e.loopStart = 0;
  e.loopEnd = 1;
  song->patterns[0]->cell(4, 0) = tX96Cell();
  tX96Player q(song.get(), false, kRate);
  for (int t = 1; t <= 25; t++) {
    render(q, 882);
    // The loop end lies at tick 10 and is replaced by the loop start at tick 0, so the position
    // runs 0 to 9 and t = 10 already reads 0.
    ASSERT_EQ(q.channels[0].volumeEnvelopePos, t % 10) << t;
  }
}

// A sustain point that is also the loop end: the loop runs while the key is held, and after the
// release the envelope goes on through its last points, so the note dies away as the song asks.
TEST(X96PlayEnvelopes, ASustainedLoopEndLoopsOnlyWhileHeld) {
  auto song = makeSong(1, {8}, {0});
  tX96Instrument& in = addConstant(*song, 8000);
  tX96Envelope& e = in.volumeEnvelope;
  e.enabled = e.sustain = e.loop = true;
  e.pointCount = 4;
  e.points[0] = {0, 64};
  e.points[1] = {4, 32};
  e.points[2] = {10, 16};
  e.points[3] = {16, 0};
  e.loopStart = 0;
  e.loopEnd = 1;
  e.sustainPoint = 1;
  song->patterns[0]->cell(0, 0) = note(49);
  song->patterns[0]->cell(3, 0) = note(kX96KeyOff, 0);
  tX96Player p(song.get(), false, kRate);
  // The gain of each tick follows the envelope: master 1/2, centre panning 127/255 on the left.
  auto envelopeOfTick = [&] { return p.channels[0].leftGain / (0.5 * 127 / 255) * 64; };
  std::vector<double> held, released;
  for (int t = 0; t < 18; t++) {
    render(p, 882);
    held.push_back(envelopeOfTick());
  }
  for (int t = 0; t < 18; t++) {
    render(p, 882);
    released.push_back(envelopeOfTick());
  }
  const double loop[4] = {64, 56, 48, 40};  // positions 0..3, again and again
  for (int t = 0; t < 18; t++) EXPECT_NEAR(held[size_t(t)], loop[t % 4], 1e-9) << "held, tick " << t;
  // Released on tick 18 at position 2: on through 3, 4 (32), 10 (16) to 16 (0), and silent after.
  const double after[] = {48, 40, 32, 30, 27, 24};
  for (size_t t = 0; t < std::size(after); t++) EXPECT_NEAR(released[t], after[t], 1e-9) << "released, tick " << t;
  EXPECT_NEAR(released[8], 16, 1e-9);
  for (size_t t = 14; t < released.size(); t++) EXPECT_EQ(released[t], 0) << "released, tick " << t;
  const std::vector<tStereoFrame> tail = render(p, 882);
  for (const tStereoFrame& f : tail) ASSERT_EQ(f.left, 0);

  // With the sustain on another point the loop goes on after the release.
  e.sustainPoint = 0;
  tX96Player q(song.get(), false, kRate);
  render(q, 882 * 40);
  EXPECT_LT(q.channels[0].volumeEnvelopePos, 4);
  EXPECT_GT(q.channels[0].leftGain, 0);
}

// ---- the effect table ----

struct tEffectCase {
  const char* name;
  // The test puts the first cell of row0 on row 0 and the first cell of row1 on row 1, both on
  // channel 0. An empty row1 leaves the second row blank.
  std::vector<tX96Cell> row0, row1;  // channel 0 and, when given, channel 1
  int32_t ticks;                      // run from the song's start
  // Flags and integers are returned as doubles too. Values of this size are exact in a double, so
  // the table can be compared for equality, with 1 and 0 for true and false.
  std::function<double(const tX96Player&)> value;
  double expected;
};

double period(const tX96Player& p) { return p.channels[0].period; }
double volume(const tX96Player& p) { return p.channels[0].volume; }
double panning(const tX96Player& p) { return p.channels[0].panning; }

TEST(X96PlayEffects, TheTable) {
  // At speed 6 a slide acts on the five ticks after a row's first, and fine commands act once.
  // Portamento units are four period units: parameter 2 over one row moves 5 * 8 = 40. A command
  // for tick n shows only after n + 1 ticks, which is why the note cut, key off and note delay
  // cases come in pairs. Cases of 12 ticks run through the second row, where a parameter of 0
  // takes up the remembered value.
  const tEffectCase cases[] = {
      {"portamento up", {note(49, 1, 0, 1, 2)}, {}, 6, period, 4608 - 5 * 8},
      {"portamento down", {note(49, 1, 0, 2, 2)}, {}, 6, period, 4608 + 5 * 8},
      {"portamento up stays at 1", {note(49, 1, 0, 1, 0xFF)}, {fx(1, 0)}, 12, period, 1},
      {"tone portamento", {note(49)}, {note(61, 0, 0, 3, 0x10)}, 12, period, 4608 - 5 * 64},
      {"tone portamento stops at the target", {note(49)}, {note(61, 0, 0, 3, 0xFF)}, 12, period, 3840},
      {"volume-column tone portamento", {note(49)}, {note(61, 0, 0xF1)}, 12, period, 4608 - 5 * 64},
      {"fine portamento up", {note(49, 1, 0, 14, 0x13)}, {}, 6, period, 4608 - 12},
      {"fine portamento down, from memory", {note(49, 1, 0, 14, 0x23)}, {fx(14, 0x20)}, 12, period, 4608 + 24},
      {"extra-fine portamento up", {note(49, 1, 0, 33, 0x13)}, {}, 6, period, 4608 - 3},
      {"extra-fine portamento down", {note(49, 1, 0, 33, 0x23)}, {}, 6, period, 4608 + 3},
      {"volume slide up", {note(49, 1, 0x30, 10, 0x20)}, {}, 6, volume, 32 + 10},
      {"volume slide down", {note(49, 1, 0x30, 10, 0x03)}, {}, 6, volume, 32 - 15},
      {"volume slide from memory", {note(49, 1, 0x30, 10, 0x01)}, {fx(10, 0)}, 12, volume, 32 - 10},
      {"volume slide stops at 0", {note(49, 1, 0x12, 10, 0x0F)}, {}, 6, volume, 0},
      {"tone portamento and volume slide", {note(49)}, {note(61, 0, 0, 5, 0x02)}, 12, volume, 64 - 10},
      {"set volume", {note(49, 1, 0, 12, 0x50)}, {}, 1, volume, 64},
      {"volume column set", {note(49, 1, 0x30)}, {}, 1, volume, 32},
      {"volume column slide down", {note(49, 1, 0x62)}, {}, 6, volume, 64 - 10},
      {"volume column slide up", {note(49, 1, 0x20)}, {tX96Cell{0, 0, 0x72, 0, 0}}, 12, volume, 16 + 10},
      {"volume column fine down", {note(49, 1, 0x85)}, {}, 6, volume, 64 - 5},
      {"volume column fine up", {note(49, 1, 0x20)}, {tX96Cell{0, 0, 0x93, 0, 0}}, 12, volume, 16 + 3},
      {"fine volume up", {note(49, 1, 0x20, 14, 0xA4)}, {}, 6, volume, 16 + 4},
      {"fine volume down", {note(49, 1, 0, 14, 0xB4)}, {}, 6, volume, 60},
      {"note cut at tick 3", {note(49, 1, 0, 14, 0xC3)}, {}, 3, volume, 64},
      {"note cut reached", {note(49, 1, 0, 14, 0xC3)}, {}, 4, volume, 0},
      {"note cut at once", {note(49, 1, 0, 14, 0xC0)}, {}, 1, volume, 0},
      {"set panning", {note(49, 1, 0, 8, 0x40)}, {}, 1, panning, 0x40},
      {"volume column panning", {note(49, 1, 0xC3)}, {}, 1, panning, 3 * 17},
      {"volume column panning slides", {note(49, 1, 0xD2)}, {tX96Cell{0, 0, 0xE3, 0, 0}}, 12, panning,
       128 - 10 + 15},
      {"panning slide", {note(49, 1, 0, 25, 0x20)}, {}, 6, panning, 128 + 10},
      {"panning slide left", {note(49, 1, 0, 25, 0x04)}, {}, 6, panning, 128 - 20},
      {"global volume", {note(49, 1, 0, 16, 0x20)}, {}, 1, [](const tX96Player& p) { return p.globalVolume; }, 32},
      {"global volume slide", {note(49, 1, 0, 17, 0x01)}, {}, 6,
       [](const tX96Player& p) { return p.globalVolume; }, 59},
      {"multi retrigger", {note(49, 1, 0, 27, 0x33)}, {}, 6, volume, 60},
      {"key off at tick 3", {note(49, 1, 0, 20, 3)}, {}, 4, [](const tX96Player& p) { return p.channels[0].released; }, 1},
      {"key off not yet", {note(49, 1, 0, 20, 3)}, {}, 3, [](const tX96Player& p) { return p.channels[0].released; }, 0},
      {"envelope position", {note(49, 1, 0, 21, 7)}, {}, 1,
       [](const tX96Player& p) { return p.channels[0].volumeEnvelopePos; }, 7},
      {"vibrato", {note(49, 1, 0, 4, 0x48)}, {}, 3, [](const tX96Player& p) { return p.channels[0].vibratoPos; }, 8},
      {"volume-column vibrato", {note(49, 1, 0xA4)}, {tX96Cell{0, 0, 0xB2, 0, 0}}, 9,
       [](const tX96Player& p) { return p.channels[0].vibratoPos; }, 8},
      {"tremolo", {note(49, 1, 0, 7, 0x58)}, {}, 3, [](const tX96Player& p) { return p.channels[0].tremoloPos; }, 10},
      {"note delay: not yet", {note(49, 1, 0, 14, 0xD2)}, {}, 2, [](const tX96Player& p) { return p.channels[0].active; }, 0},
      {"note delay: played", {note(49, 1, 0, 14, 0xD2)}, {}, 3, [](const tX96Player& p) { return p.channels[0].active; }, 1},
  };
  for (const tEffectCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto song = makeSong(1, {4}, {0});
    addConstant(*song, 8000);
    song->patterns[0]->cell(0, 0) = c.row0[0];
    if (!c.row1.empty()) song->patterns[0]->cell(1, 0) = c.row1[0];
    tX96Player p(song.get(), false, kRate);
    // One frame short of the full count keeps the player in the last wanted tick. Rendering all of
    // it would already run the next tick and change slides, cuts and delays by one step.
    render(p, c.ticks * 882 - 1);  // into the tick: its effects have run
    EXPECT_EQ(c.value(p), c.expected);
  }
}

// ---- what the effects do to the sound, tick by tick ----

// The vibrato and tremolo wave: round(sin(2 pi i / 64) x 64).
int32_t sine(int32_t i) { return int32_t(std::nearbyint(std::sin(2 * std::acos(-1.0) * (i & 63) / 64) * 64)); }

// The 32.32 step of a period at the test's output rate.
int64_t stepOf(double period) {
  const double step = x96PeriodFrequency(period) / kRate;
  const double whole = std::trunc(step);
  return (int64_t(whole) << 32) + int64_t((step - whole) * 4294967296.0);
}

// One channel's sound over the ticks of a row: the step it mixes with and its left and right
// gains, from the period, channel volume, panning and global volume the effect gives each tick.
struct tTickCase {
  const char* name;
  tX96Cell cell;
  std::function<double(int32_t)> period, volume, panning, global = [](int32_t) { return 64.0; };
  int16_t sampleVolume = 64;
};

// The same over several rows of channel 0: tick t of the functions is tick t mod speed of row
// t / speed.
struct tRowsCase {
  const char* name;
  std::vector<tX96Cell> rows;
  std::function<double(int32_t)> period, volume, panning, global = [](int32_t) { return 64.0; };
  int32_t speed = 6;
};

// A volume for a tick on which the channel is not playing: it is inactive and its frames are silent.
constexpr double kStopped = -1;

// Every tick of the rows, each as the channel has it once the tick has started.
void expectRowTicks(const tRowsCase& c, const std::function<void(tX96Instrument&)>& instrument = nullptr,
                    int16_t sampleVolume = 64) {
  SCOPED_TRACE(c.name);
  auto song = makeSong(1, {int32_t(c.rows.size())}, {0});
  song->speed = c.speed;
  tX96Instrument& in = addConstant(*song, 8000);
  in.samples[0]->volume = uint8_t(sampleVolume);
  if (instrument) instrument(in);
  for (size_t r = 0; r < c.rows.size(); r++) song->patterns[0]->cell(int32_t(r), 0) = c.rows[r];
  tX96Player p(song.get(), false, kRate);
  for (int32_t t = 0; t < c.speed * int32_t(c.rows.size()); t++) {
    std::vector<tStereoFrame> frames = render(p, 1);
    const tX96Channel& ch = p.channels[0];
    if (c.volume(t) == kStopped) {
      EXPECT_FALSE(ch.active) << "tick " << t;
      const std::vector<tStereoFrame> rest = render(p, 881);
      frames.insert(frames.end(), rest.begin(), rest.end());
      for (const tStereoFrame& f : frames) ASSERT_TRUE(f.left == 0 && f.right == 0) << "tick " << t;
      continue;
    }
    EXPECT_TRUE(ch.active) << "tick " << t;
    const double g = 0.5 * c.global(t) / 64 * c.volume(t) / 64;
    const double pan = c.panning(t);
    EXPECT_EQ(ch.step, stepOf(c.period(t))) << "tick " << t;
    EXPECT_DOUBLE_EQ(ch.leftGain, (255 - pan) * g / 255) << "tick " << t;
    EXPECT_DOUBLE_EQ(ch.rightGain, pan * g / 255) << "tick " << t;
    render(p, 881);
  }
}

// The ticks 0..5 of the row.
void expectTicks(const tTickCase& c, const std::function<void(tX96Instrument&)>& instrument = nullptr) {
  expectRowTicks({c.name, {c.cell}, c.period, c.volume, c.panning, c.global}, instrument, c.sampleVolume);
}

auto constantAt(double v) {
  return [v](int32_t) { return v; };
}

TEST(X96PlayEffects, WhatEachEffectDoesToStepAndGainsEachTick) {
  const auto base = constantAt(4608), full = constantAt(64), centre = constantAt(128);
  const tTickCase cases[] = {
      {"no effect", note(49), base, full, centre},
      {"arpeggio", note(49, 1, 0, 0, 0x37), [](int32_t t) { return 4608.0 - (t % 3 == 1 ? 192 : t % 3 == 2 ? 448 : 0); },
       full, centre},
      {"portamento up", note(49, 1, 0, 1, 0x03), [](int32_t t) { return 4608.0 - 12 * t; }, full, centre},
      {"portamento down", note(49, 1, 0, 2, 0x03), [](int32_t t) { return 4608.0 + 12 * t; }, full, centre},
      {"vibrato", note(49, 1, 0, 4, 0x48), [](int32_t t) { return 4608.0 + sine(4 * t) * 8 / 8.0; }, full, centre},
      {"vibrato, deep", note(49, 1, 0, 4, 0x9F), [](int32_t t) { return 4608.0 + sine(9 * t) * 15 / 8.0; }, full, centre},
      {"vibrato and volume slide", note(49, 1, 0x30, 6, 0x20), base, [](int32_t t) { return 32.0 + 2 * t; }, centre},
      {"tremolo", note(49, 1, 0x30, 7, 0x58), base, [](int32_t t) { return double(32 + sine(5 * t) * 8 / 16); }, centre},
      {"tremolo, deep", note(49, 1, 0, 7, 0x3F),
       base, [](int32_t t) { return double(std::clamp(64 + sine(3 * t) * 15 / 16, 0, 64)); }, centre},
      {"set panning", note(49, 1, 0, 8, 0x30), base, full, constantAt(0x30)},
      {"volume slide up", note(49, 1, 0x30, 10, 0x20), base, [](int32_t t) { return 32.0 + 2 * t; }, centre},
      {"volume slide down", note(49, 1, 0x30, 10, 0x03), base, [](int32_t t) { return 32.0 - 3 * t; }, centre},
      {"volume slide down to 0", note(49, 1, 0x18, 10, 0x03), base, [](int32_t t) { return std::max(0.0, 8.0 - 3 * t); },
       centre},
      {"set volume", note(49, 1, 0, 12, 0x21), base, constantAt(0x21), centre},
      {"fine portamento up", note(49, 1, 0, 14, 0x15), constantAt(4608 - 20), full, centre},
      {"fine portamento down", note(49, 1, 0, 14, 0x25), constantAt(4608 + 20), full, centre},
      {"fine volume up", note(49, 1, 0x20, 14, 0xA5), base, constantAt(16 + 5), centre},
      {"fine volume down", note(49, 1, 0x20, 14, 0xB5), base, constantAt(16 - 5), centre},
      {"note cut at tick 2", note(49, 1, 0, 14, 0xC2), base, [](int32_t t) { return t < 2 ? 64.0 : 0.0; }, centre},
      {"global volume", note(49, 1, 0, 16, 0x18), base, full, centre, constantAt(0x18)},
      {"global volume slide down", note(49, 1, 0, 17, 0x04), base, full, centre, [](int32_t t) { return 64.0 - 4 * t; }},
      {"panning slide right", note(49, 1, 0, 25, 0x30), base, full, [](int32_t t) { return 128.0 + 3 * t; }},
      {"panning slide left", note(49, 1, 0, 25, 0x05), base, full, [](int32_t t) { return 128.0 - 5 * t; }},
      {"extra-fine portamento up", note(49, 1, 0, 33, 0x17), constantAt(4608 - 7), full, centre},
      {"extra-fine portamento down", note(49, 1, 0, 33, 0x27), constantAt(4608 + 7), full, centre},
      {"volume column: set", note(49, 1, 0x28), base, constantAt(0x18), centre},
      {"volume column: slide down", note(49, 1, 0x63), base, [](int32_t t) { return 64.0 - 3 * t; }, centre},
      {"volume column: slide up", note(49, 1, 0x74), base, [](int32_t t) { return std::min(64.0, 40.0 + 4 * t); }, centre,
       constantAt(64), 40},
      {"volume column: fine down", note(49, 1, 0x86), base, constantAt(64 - 6), centre},
      {"volume column: fine up", note(49, 1, 0x96), base, constantAt(40 + 6), centre, constantAt(64), 40},
      {"volume column: panning", note(49, 1, 0xC5), base, full, constantAt(5 * 17)},
      {"volume column: panning left", note(49, 1, 0xD6), base, full, [](int32_t t) { return 128.0 - 6 * t; }},
      {"volume column: panning right", note(49, 1, 0xE6), base, full, [](int32_t t) { return 128.0 + 6 * t; }},
  };
  for (const tTickCase& c : cases) expectTicks(c);
}

// The effects that work across rows or wait for a tick of their own, tick by tick over a few
// rows: tone portamento both ways (effect 3, with a volume slide 5, the volume column's), the
// volume column's vibrato, the tremor's gain, key off at a tick, note delay, the global volume
// slide upward.
TEST(X96PlayEffects, WhatTheEffectsOfLaterRowsDoToStepAndGainsEachTick) {
  const auto base = constantAt(4608), full = constantAt(64), centre = constantAt(128);
  const tX96Cell none{};
  // From note 49 toward note 61 (period 3,840) at 128 a tick from row 1's tick 1, on from memory
  // in row 2 and held at the target.
  const auto towardHigher = [](int32_t t) { return t <= 6 ? 4608.0 : std::max(3840.0, 4608.0 - 128 * (t - 6 - (t >= 12))); };
  const auto towardLower = [](int32_t t) { return t <= 6 ? 3840.0 : std::min(4608.0, 3840.0 + 128 * (t - 6 - (t >= 12))); };
  // The volume column's vibrato of depth 8 from row 1, at the speed row 0 gave: the position
  // moves 4 on every tick but the rows' first.
  const auto columnVibrato = [](int32_t t) {
    return t < 6 || t >= 18 ? 4608.0 : 4608.0 + sine(4 * (t - 5 - t / 6)) * 8 / 8.0;
  };
  const tRowsCase cases[] = {
      {"tone portamento to a higher note", {note(49), note(61, 0, 0, 3, 0x20), fx(3, 0)}, towardHigher, full, centre},
      {"tone portamento to a lower note", {note(61), note(49, 0, 0, 3, 0x20), fx(3, 0)}, towardLower, full, centre},
      {"tone portamento, then with a volume slide down", {note(49), note(61, 0, 0, 3, 0x20), fx(5, 0x04)}, towardHigher,
       [](int32_t t) { return t <= 12 ? 64.0 : 64.0 - 4 * (t - 12); }, centre},
      {"tone portamento with a volume slide on the note's row", {note(49, 1, 0, 3, 0x20), note(61, 0, 0, 5, 0x02)},
       towardHigher, [](int32_t t) { return t <= 6 ? 64.0 : 64.0 - 2 * (t - 6); }, centre},
      {"tone portamento down in pitch with a volume slide up", {note(61, 1, 0x20), note(49, 0, 0, 3, 0x10), fx(5, 0x30)},
       [](int32_t t) { return t <= 6 ? 3840.0 : 3840.0 + 64 * (t - 6 - (t >= 12)); },
       [](int32_t t) { return t <= 12 ? 16.0 : 16.0 + 3 * (t - 12); }, centre},
      {"volume-column tone portamento", {note(49), note(61, 0, 0xF2), tX96Cell{0, 0, 0xF0, 0, 0}}, towardHigher, full,
       centre},
      {"volume-column vibrato", {note(49, 1, 0xA4), tX96Cell{0, 0, 0xB8, 0, 0}, tX96Cell{0, 0, 0xB0, 0, 0}, none},
       columnVibrato, full, centre},
      {"tremor on 3 ticks, off 2", {note(49, 1, 0, 29, 0x21)}, base, [](int32_t t) { return t % 5 < 3 ? 64.0 : 0.0; },
       centre, constantAt(64), 12},
      {"tremor on 2 ticks, off 3", {note(49, 1, 0, 29, 0x12)}, base, [](int32_t t) { return t % 5 < 2 ? 64.0 : 0.0; },
       centre, constantAt(64), 12},
      {"key off at tick 3 without a volume envelope", {note(49, 1, 0, 20, 3), none}, base,
       [](int32_t t) { return t < 3 ? 64.0 : kStopped; }, centre},
      {"key off at a tick the row does not reach", {note(49, 1, 0, 20, 6), none}, base, full, centre},
      {"note delay: the old note sounds until tick 2", {note(49), note(61, 1, 0x20, 14, 0xD2)},
       [](int32_t t) { return t < 8 ? 4608.0 : 3840.0; }, [](int32_t t) { return t < 8 ? 64.0 : 16.0; }, centre},
      {"note delay 0: the note at once", {note(49), note(61, 1, 0x20, 14, 0xD0)},
       [](int32_t t) { return t < 6 ? 4608.0 : 3840.0; }, [](int32_t t) { return t < 6 ? 64.0 : 16.0; }, centre},
      {"note delay on a silent channel", {note(49, 1, 0, 14, 0xD3)}, base,
       [](int32_t t) { return t < 3 ? kStopped : 64.0; }, centre},
      {"global volume slide up, from memory, to 64", {note(49, 1, 0, 16, 0x20), fx(17, 0x40), fx(17, 0)}, base, full,
       centre, [](int32_t t) { return t < 6 ? 32.0 : std::min(64.0, 32.0 + 4 * (t - 6 - (t >= 12))); }},
  };
  for (const tRowsCase& c : cases) expectRowTicks(c);

  // Key off at a tick with a volume envelope: the fadeout takes its first share on that tick.
  expectRowTicks({"key off at tick 3 with a fadeout", {note(49, 1, 0, 20, 3), none}, base,
                  [](int32_t t) { return t < 3 ? 64.0 : 64.0 * std::max(0, 65536 - 8192 * (t - 2)) / 65536; }, centre},
                 [](tX96Instrument& in) {
                   in.volumeEnvelope.enabled = true;
                   in.volumeEnvelope.pointCount = 1;
                   in.volumeEnvelope.points[0] = {0, 64};
                   in.fadeout = 8192;
                 });
}

// Where the sample plays from, tick by tick: retriggers (E9x, multi retrigger), a note delay
// and the sample offset restart it, each start at its tick and sample.
struct tStartCase {
  const char* name;
  std::vector<tX96Cell> rows;
  std::vector<std::pair<int32_t, int32_t>> starts;  // (tick, sample), in order
};

TEST(X96PlayEffects, WhereEachTickPlaysTheSampleFrom) {
  constexpr int32_t kLength = 8192;
  const tX96Cell none{};
  const tStartCase cases[] = {
      {"no effect", {note(49), none}, {{0, 0}}},
      {"retrigger every 3 ticks, counted again on each row", {note(49, 1, 0, 14, 0x93), fx(14, 0x93)},
       {{0, 0}, {3, 0}, {9, 0}}},
      {"retrigger every tick", {note(49, 1, 0, 14, 0x91)}, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}},
      {"retrigger 0 does nothing", {note(49, 1, 0, 14, 0x90), none}, {{0, 0}}},
      {"multi retrigger every 2 ticks", {note(49, 1, 0, 27, 0x02)}, {{0, 0}, {2, 0}, {4, 0}}},
      {"note delay", {note(49), note(49, 1, 0, 14, 0xD2)}, {{0, 0}, {8, 0}}},
      {"note delay 0", {note(49), note(49, 1, 0, 14, 0xD0)}, {{0, 0}, {6, 0}}},
      {"sample offset", {note(49, 1, 0, 9, 0x03), none}, {{0, 3 * 256}}},
      {"sample offset from memory", {note(49, 1, 0, 9, 0x05), note(49, 1, 0, 9, 0)}, {{0, 5 * 256}, {6, 5 * 256}}},
      {"sample offset without a note", {note(49), fx(9, 0x03)}, {{0, 0}}},
      {"sample offset above 15 pages", {note(49, 1, 0, 9, 0x13)}, {{0, 0x13 * 256}}},
      {"sample offset of the last page", {note(49, 1, 0, 9, 0x1F)}, {{0, 0x1F * 256}}},
      {"sample offset at the end", {note(49, 1, 0, 9, 0x20)}, {}},
  };
  const int64_t step = stepOf(4608);
  for (const tStartCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto song = makeSong(1, {int32_t(c.rows.size())}, {0});
    addInstrument(*song, std::vector<int16_t>(kLength, 8000));
    for (size_t r = 0; r < c.rows.size(); r++) song->patterns[0]->cell(int32_t(r), 0) = c.rows[r];
    tX96Player p(song.get(), false, kRate);
    for (int32_t t = 0; t < 6 * int32_t(c.rows.size()); t++) {
      render(p, 1);
      const tX96Channel& ch = p.channels[0];
      const auto last = std::find_if(c.starts.rbegin(), c.starts.rend(), [t](auto s) { return s.first <= t; });
      // The tick's first frame has been mixed: one step on from where the tick began.
      const int64_t expected =
          last == c.starts.rend() ? -1 : (int64_t(last->second) << 32) + int64_t((t - last->first) * 882 + 1) * step;
      if (expected < 0 || expected >= int64_t(kLength) << 32) {
        EXPECT_FALSE(ch.active) << "tick " << t;
      } else {
        EXPECT_TRUE(ch.active) << "tick " << t;
        EXPECT_EQ(ch.position, expected) << "tick " << t;
      }
      render(p, 881);
    }
  }
}

// Which rows a pattern loop (E60 marks the row, E6x goes back x times) plays, in order, until
// the song ends; "|" is the next order.
struct tLoopCase {
  const char* name;
  int32_t rows;
  tBytes orders;
  std::vector<std::pair<int32_t, uint8_t>> loops;  // (row, E6x parameter)
  std::string played;
};

TEST(X96PlayTiming, PatternLoopsPlayTheirRowsAgain) {
  const tLoopCase cases[] = {
      {"twice back to row 1", 6, {0}, {{1, 0x60}, {3, 0x62}}, "0 1 2 3 1 2 3 1 2 3 4 5"},
      {"back to the pattern's start without a marked row", 4, {0}, {{2, 0x61}}, "0 1 2 0 1 2 3"},
      {"back to the last marked row", 6, {0}, {{1, 0x60}, {2, 0x60}, {4, 0x61}}, "0 1 2 3 4 2 3 4 5"},
      {"a loop on the last row", 4, {0}, {{2, 0x60}, {3, 0x61}}, "0 1 2 3 2 3"},
      {"the loop again in the next order", 3, {0, 0}, {{1, 0x60}, {2, 0x61}}, "0 1 2 1 2 | 0 1 2 1 2"},
  };
  for (const tLoopCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto song = makeSong(1, {c.rows}, c.orders);
    for (auto [row, parameter] : c.loops) song->patterns[0]->cell(row, 0) = fx(14, parameter);
    tX96Player p(song.get(), false, kRate);
    std::string played = std::to_string(p.row);
    for (int32_t n = 0; n < 40; n++) {
      const int32_t order = p.order;
      render(p, 5292);
      if (p.ended) break;
      played += (p.order != order ? " | " : " ") + std::to_string(p.row);
    }
    EXPECT_EQ(played, c.played);
    EXPECT_TRUE(p.ended);
  }
}

// Multi retrigger (effect 27, parameter: volume change, ticks between): each change code
// from the same volume of 32, retriggering on every tick.
TEST(X96PlayEffects, MultiRetriggerChangesTheVolumeByItsCode) {
  const int32_t after[16] = {32, 31, 30, 28, 24, 16, 21, 16, 32, 33, 34, 36, 40, 48, 48, 64};
  for (int32_t code = 0; code < 16; code++) {
    const int32_t once = after[code];
    std::function<double(int32_t)> volume = [once, code](int32_t t) -> double {
      if (t == 0) return 32;
      // The same change on every tick, from what the last one left.
      int32_t v = 32;
      for (int32_t k = 0; k < t; k++) {
        switch (code) {
          case 6: v = v * 2 / 3; break;
          case 7: v = v / 2; break;
          case 14: v = v * 3 / 2; break;
          case 15: v = v * 2; break;
          default: v += once - 32; break;
        }
        v = std::clamp(v, 0, 64);
      }
      return v;
    };
    const std::string name = "change " + std::to_string(code);
    expectTicks({name.c_str(), note(49, 1, 0x30, 27, uint8_t(code << 4 | 1)), constantAt(4608), volume, constantAt(128)});
  }
}

// The volume envelope, the panning envelope (which swings the panning within the room its
// distance from the edge leaves) and the fadeout after a key off all scale the gains.
TEST(X96PlayEnvelopes, EveryTermOfTheGain) {
  auto volumeEnvelope = [](tX96Instrument& in) {
    in.volumeEnvelope.enabled = true;
    in.volumeEnvelope.pointCount = 2;
    in.volumeEnvelope.points[0] = {0, 64};
    in.volumeEnvelope.points[1] = {8, 0};
  };
  expectTicks({"volume envelope", note(49), constantAt(4608), [](int32_t t) { return 64.0 - 8 * t; }, constantAt(128)},
              volumeEnvelope);
  auto panningEnvelope = [](tX96Instrument& in) {
    in.panningEnvelope.enabled = true;
    in.panningEnvelope.pointCount = 2;
    in.panningEnvelope.points[0] = {0, 32};
    in.panningEnvelope.points[1] = {4, 64};
  };
  // From centre panning the envelope reaches the right edge; from 64 it has 64 to swing by.
  auto swing = [](int32_t from) {
    return [from](int32_t t) {
      const int32_t ep = std::min(32 + 8 * t, 64);
      return double(std::clamp(from + (128 - std::abs(from - 128)) * (ep - 32) / 32, 0, 255));
    };
  };
  expectTicks({"panning envelope", note(49), constantAt(4608), constantAt(64), swing(128)}, panningEnvelope);
  expectTicks({"panning envelope from the left", note(49, 1, 0, 8, 64), constantAt(4608), constantAt(64), swing(64)},
              panningEnvelope);
  auto downward = [](tX96Instrument& in) {
    in.panningEnvelope.enabled = true;
    in.panningEnvelope.pointCount = 2;
    in.panningEnvelope.points[0] = {0, 32};
    in.panningEnvelope.points[1] = {4, 0};
  };
  expectTicks({"panning envelope to the left, from 200", note(49, 1, 0, 8, 200), constantAt(4608), constantAt(64),
               [](int32_t t) { return double(200 + 56 * (std::max(32 - 8 * t, 0) - 32) / 32); }},
              downward);
  // Key off at once (effect 20 with parameter 0): the fadeout takes its share from the first tick.
  auto fading = [&](tX96Instrument& in) {
    volumeEnvelope(in);
    in.volumeEnvelope.points[1] = {8, 64};
    in.fadeout = 8192;
  };
  expectTicks({"fadeout", note(49, 1, 0, 20, 0), constantAt(4608),
               [](int32_t t) { return 64.0 * (65536 - 8192 * (t + 1)) / 65536; }, constantAt(128)},
              fading);
}

// Automatic vibrato of the instrument: each wave type at depth 3, rate 32, reaching full depth
// over a sweep of 4 ticks.
TEST(X96PlayEnvelopes, AutomaticVibratoByWaveType) {
  for (uint8_t type = 0; type < 4; type++) {
    auto wave = [type](int32_t t) {
      const int32_t pos = (32 * (t + 1)) & 255;
      const double sweep = t + 1 < 4 ? (t + 1) / 4.0 : 1.0;
      const double w = type == 0   ? std::sin(2 * std::acos(-1.0) * pos / 256)
                       : type == 1 ? (pos < 128 ? 1.0 : -1.0)
                       : type == 2 ? 1 - pos / 128.0
                                   : pos / 128.0 - 1;
      return 4608 + 4.0 * 3 * w * sweep;
    };
    const std::string name = "type " + std::to_string(type);
    expectTicks({name.c_str(), note(49), wave, constantAt(64), constantAt(128)}, [type](tX96Instrument& in) {
      in.vibratoType = type;
      in.vibratoDepth = 3;
      in.vibratoRate = 32;
      in.vibratoSweep = 4;
    });
  }
}

// Parameter 0x37 cycles through the note, 3 semitones up and 7 up, one per tick. At 64 units a
// semitone these are 192 and 448 off the period. Effect 0 with parameter 0 is an empty effect
// column and must leave the pitch alone.
TEST(X96PlayEffects, ArpeggioOnlyWithAParameter) {
  for (uint8_t parameter : {uint8_t(0), uint8_t(0x37)}) {
    auto song = makeSong(1, {1}, {0});
    addConstant(*song, 8000);
    song->patterns[0]->cell(0, 0) = note(49, 1, 0, 0, parameter);
    tX96Player p(song.get(), false, kRate);
    std::vector<int64_t> steps;
    for (int t = 0; t < 6; t++) {
      // One frame, a look at the channel, then the other 881 frames: this keeps each look inside
      // its own tick for the whole row.
      render(p, 1);
      steps.push_back(p.channels[0].step);
      render(p, 881);
    }
    const int64_t base = int64_t(8363.0 / kRate * 4294967296.0);
    const int64_t up3 = int64_t(x96PeriodFrequency(4608 - 192) / kRate * 4294967296.0);
    const int64_t up7 = int64_t(x96PeriodFrequency(4608 - 448) / kRate * 4294967296.0);
    const std::vector<int64_t> expected =
        parameter ? std::vector<int64_t>{base, up3, up7, base, up3, up7} : std::vector<int64_t>(6, base);
    EXPECT_EQ(steps, expected) << int(parameter);
  }
}

TEST(X96PlayEffects, TremorAndRetrigger) {
  auto song = makeSong(1, {1}, {0});
  addConstant(*song, 8000);
  // A speed of 12 fits three full rounds of each pattern into one row, so no row change disturbs
  // the tick count.
  song->speed = 12;
  song->patterns[0]->cell(0, 0) = note(49, 1, 0, 29, 0x11);  // on for 2 ticks, off for 2
  tX96Player p(song.get(), false, kRate);
  std::string onOff;
  for (int t = 0; t < 12; t++) {
    render(p, 1);
    onOff += p.channels[0].tremorOn ? '1' : '0';
    render(p, 881);
  }
  EXPECT_EQ(onOff, "110011001100");

  song->patterns[0]->cell(0, 0) = note(49, 1, 0, 14, 0x93);  // back to the start every 3 ticks
  tX96Player r(song.get(), false, kRate);
  for (int t = 0; t < 12; t++) {
    render(r, 1);
    // The whole part of the 32.32 position tells a restart from normal play. One frame after a
    // restart it is 0. A tick later 883 frames have moved it about 167 samples, which wraps in the
    // 64-sample loop to 39.
    const int64_t whole = r.channels[0].position >> 32;
    if (t % 3 == 0) {
      EXPECT_EQ(whole, 0) << t;
    } else {
      EXPECT_GT(whole, 0) << t;
    }
    render(r, 881);
  }
}

// ---- mixing ----

// At an output rate of twice 8,363 Hz, note 49 steps half a sample a frame.
TEST(X96PlayMixing, NearestAndLinear) {
  for (bool linear : {false, true}) {
    auto song = makeSong(1, {1}, {0});
    addInstrument(*song, {0, 8192, 16384, 8192, 0, -8192, -16384, -8192});
    song->patterns[0]->cell(0, 0) = note(49);
    tX96Player p(song.get(), false, 2 * 8363);
    p.interpolate = linear;
    auto out = render(p, 24);
    // Centre panning, volume 64, master one half: gains 16,320 and 16,448 at shift 4.
    EXPECT_EQ(p.channels[0].rampTargetLeft, 16320);
    EXPECT_EQ(p.channels[0].rampTargetRight, 16448);
    EXPECT_EQ(p.channels[0].gainShift, 4);
    EXPECT_EQ(out[2].left, 2040);   // sample 1: 8192
    EXPECT_EQ(out[2].right, 2056);
    EXPECT_EQ(out[4].left, 4080);   // sample 2
    EXPECT_EQ(out[3].left, linear ? 3060 : 2040);  // halfway from sample 1 to 2
    // Frame 15 lies half a sample past the last value. The linear path blends -8,192 with 0 beyond
    // the end, which gives -4,096 and an output of -1,020; the nearest path repeats the last
    // value.
    EXPECT_EQ(out[15].left, linear ? -1020 : -2040);
    for (int i = 16; i < 24; i++) EXPECT_EQ(out[size_t(i)].left, 0) << "the sample ended at frame 16";
    EXPECT_FALSE(p.channels[0].active);
  }
}

// At one sample a frame, frames 0 to 99 play the ramp once, and frame 100 is back at sample 50.
// Every 50 frames from there must repeat exactly; a wrap that was one sample off would shift the
// ramp and fail at the first comparison.
TEST(X96PlayMixing, ForwardLoopWrapsInPlace) {
  std::vector<int16_t> ramp(100);
  for (int i = 0; i < 100; i++) ramp[size_t(i)] = int16_t(i * 200);
  auto song = makeSong(1, {1}, {0});
  addInstrument(*song, ramp, 50, 50);
  song->patterns[0]->cell(0, 0) = note(49);
  tX96Player p(song.get(), false, 8363);  // one sample a frame
  auto out = render(p, 260);
  for (int j = 0; j < 50; j++) {
    ASSERT_EQ(out[size_t(100 + j)].left, out[size_t(50 + j)].left) << j;
    ASSERT_EQ(out[size_t(200 + j)].left, out[size_t(50 + j)].left) << j;
  }
  EXPECT_NE(out[99].left, out[100].left);
  EXPECT_TRUE(p.channels[0].active);
}

TEST(X96PlayMixing, VolumeChangesRampOver64FrameSegments) {
  auto song = makeSong(1, {2}, {0});
  addConstant(*song, 16384);
  song->patterns[0]->cell(0, 0) = note(49);
  song->patterns[0]->cell(1, 0) = fx(12, 0);
  tX96Player p(song.get(), false, kRate);
  auto out = render(p, 5292 + 882);
  const int32_t before = out[5291].left;
  // The ramp values are read right after the tick's last frame and are expected to describe that
  // tick still: from the old gain down to 0.
  const int32_t start = p.channels[0].rampStartLeft;
  EXPECT_GT(start, 0);
  EXPECT_EQ(p.channels[0].rampTargetLeft, 0);
  for (int s = 0; s * 64 < 882; s++) {
    // Each segment holds the gain at its middle: start * (1 - (2s + 1) 64 / 1764), truncated.
    const int32_t gain = start + int32_t(int64_t(-start) * std::min((2 * s + 1) * 64, 1764) / 1764);
    const int32_t expected = (((16384 * gain) >> 12) << p.channels[0].gainShift) >> 8;
    for (int i = s * 64; i < std::min(882, s * 64 + 64); i++) {
      ASSERT_EQ(out[size_t(5292 + i)].left, expected) << "segment " << s << " frame " << i;
    }
  }
  EXPECT_LT(out[5292].left, before);
  auto after = render(p, 882);
  EXPECT_EQ(after[0].left, 0);
}

TEST(X96PlayMixing, ARetriggeredNoteFadesTheOldOneOver256Frames) {
  auto song = makeSong(1, {2}, {0});
  addConstant(*song, 16384);
  addConstant(*song, 0);  // the new note is silent: what sounds is the old one's tail
  song->patterns[0]->cell(0, 0) = note(49);
  song->patterns[0]->cell(1, 0) = note(49, 2);
  tX96Player p(song.get(), false, kRate);
  auto out = render(p, 5292 + 300);
  const int32_t steady = out[5291].left;
  const tX96Channel& c = p.channels[0];
  // The first tail frame: decay[0] = round(e^(-1/44) * 65536) = 64,063 of the value 16,384.
  const int32_t t0 = (64063 * 16384) >> 16;
  EXPECT_EQ(out[5292].left, (((c.tailLeft * t0) >> 12) << c.tailShift) >> 8);
  EXPECT_LT(out[5292].left, steady);
  for (int i = 1; i < 256; i++) ASSERT_LE(out[size_t(5292 + i)].left, out[size_t(5291 + i)].left) << i;
  EXPECT_GT(out[5292 + 100].left, 0);
  for (int i = 256; i < 300; i++) ASSERT_EQ(out[size_t(5292 + i)].left, 0) << i;
  EXPECT_FALSE(c.tailOn);
}

TEST(X96PlayMixing, DisabledChannelsAndPanning) {
  auto song = makeSong(2, {1}, {0});
  addConstant(*song, 16384);
  song->patterns[0]->cell(0, 0) = note(49, 1, 0, 8, 0);    // hard left
  song->patterns[0]->cell(0, 1) = note(49, 1, 0, 8, 255);  // hard right
  tX96Player p(song.get(), false, kRate);
  auto out = render(p, 1000);
  EXPECT_EQ(out[500].left, 8192);
  EXPECT_EQ(out[500].right, 8192);
  // Going back to the start makes frame 500 the same place in both renders. Bit 0 of the mask is
  // channel 0, so clearing it leaves only the hard right channel, which must add nothing on the
  // left.
  p.reset();
  p.enableMask = ~1u;
  out = render(p, 1000);
  EXPECT_EQ(out[500].left, 0);
  EXPECT_EQ(out[500].right, 8192);
}

// The vector path mixes four frames at a time; on real songs, with either interpolation, it
// gives exactly what the plain loop gives.
TEST(X96PlayMixing, VectorAndPlainPathsAgree) {
  DUSTUP_NEEDS_TESTDATA("xm");
  const std::filesystem::path dir = testDataDir() / "xm";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".xm") continue;
    SCOPED_TRACE(entry.path().filename().string());
    auto stream = tMemoryStream::fromFile(entry.path().string());
    std::unique_ptr<tX96Song> song = importXM(*stream);
    for (bool linear : {true, false}) {
      std::vector<std::vector<tStereoFrame>> out;
      for (bool vector : {false, true}) {
        tX96Player p(song.get(), false, kRate);
        p.interpolate = linear;
        p.vectorMixing = vector;
        out.push_back(render(p, 20 * kRate + 333));
      }
      ASSERT_EQ(out[0].size(), out[1].size());
      EXPECT_EQ(std::memcmp(out[0].data(), out[1].data(), out[0].size() * sizeof(tStereoFrame)), 0) << linear;
    }
    files++;
  }
  EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace dustup
