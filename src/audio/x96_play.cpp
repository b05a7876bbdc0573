// The X96 player's sequencer: orders, rows and ticks, and each channel's state for a tick
// (envelopes, fadeout, gains, pitch) from which the mixing works.
#include "audio/x96_play.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/x96_mix.h"

namespace dustup {

namespace {

// A point index the envelope may use, or -1.
int32_t pointIndex(const tX96Envelope& e, bool flag, uint8_t point) {
  return flag && point < e.pointCount && point < kX96MaxEnvelopePoints ? point : -1;
}

// A sustain point that is also the loop end makes the loop a sustain loop: it loops while the key
// is held, and after the release the envelope runs on through the points after it.
void advanceEnvelope(const tX96Envelope& e, int32_t& pos, bool released) {
  const int32_t sustain = pointIndex(e, e.sustain, e.sustainPoint);
  const int32_t loopEnd = pointIndex(e, e.loop, e.loopEnd);
  const int32_t loopStart = pointIndex(e, e.loop, e.loopStart);
  const bool sustainLoop = sustain >= 0 && sustain == loopEnd && loopStart >= 0;
  // Holds only when the position is exactly on the sustain tick. An Lxx that sets it beyond that
  // point is therefore not held there.
  if (sustain >= 0 && !sustainLoop && !released && pos == e.points[size_t(sustain)].tick) return;
  pos++;
  // The wrap happens on reaching the end tick, so a loop from tick 10 to 20 plays positions 10 to
  // 19. A sustain loop is left as soon as the key is released.
  if (loopEnd >= 0 && loopStart >= 0 && !(sustainLoop && released) && pos >= e.points[size_t(loopEnd)].tick) {
    pos = e.points[size_t(loopStart)].tick;
  }
}

bool envelopeOn(const tX96Envelope& e) { return e.enabled && e.pointCount > 0; }
}  // namespace

// Notes count from 1, and a higher note has a smaller period, 64 units per semitone. Note 49 with
// no relative note or finetune gives 4,608, which x96PeriodFrequency turns into 8,363 Hz.
double x96NotePeriod(int32_t note, const tX96Sample& sample) {
  const int32_t k = std::clamp(note + sample.relativeNote - 1, 0, 118);
  return 7680.0 - 64.0 * k - sample.finetune / 2.0;
}

double x96PeriodFrequency(double period) { return 8363.0 * std::pow(2.0, (4608.0 - period) / 768.0); }

// Linear between points, and flat before the first and after the last. With points (0, 64) and
// (10, 32), position 5 gives 48.
int32_t x96EnvelopeValue(const tX96Envelope& e, int32_t position) {
  const int32_t count = std::min<int32_t>(e.pointCount, kX96MaxEnvelopePoints);
  if (count <= 0) return 0;
  for (int32_t i = 0; i < count; i++) {
    const tX96EnvelopePoint& b = e.points[size_t(i)];
    if (position >= b.tick) continue;
    if (i == 0) return b.value;
    // The first point beyond the position: the one before it is at or below it.
    const tX96EnvelopePoint& a = e.points[size_t(i - 1)];
    // The divisor is at least 1 even if points share a tick, because a's tick is at or below the
    // position and b's is above it.
    return a.value + (int32_t(b.value) - a.value) * (position - a.tick) / (b.tick - a.tick);
  }
  return e.points[size_t(count - 1)].value;
}

uint64_t x96SongFrames(tX96Song& song, int32_t outputRate, uint64_t limit) {
  // The temporary player doesn't own the song, so the song outlives it. Its constructor does
  // prepare the song, though.
  tX96Player player(&song, false, outputRate);
  return player.skipToEnd(limit);
}

tX96Player::tX96Player(tX96Song* s, bool owns, int32_t rate)
    : song(s), ownsSong(owns), outputRate(rate), accumulator(2 * kMaxFrames), vectorMixing(x96VectorMixing()) {
  x96Tables();
  // Must come before reset, which applies the first row and so may already trigger samples.
  prepare(*song);
  reset();
}

tX96Player::~tX96Player() {
  if (ownsSong) delete song;
}

int32_t tX96Player::orderCount() const {
  // The visited-rows map has room for 256 orders; the loaders allow no more.
  return int32_t(std::min<size_t>(song->orders.size(), kX96MaxOrders));
}

// Null for an order outside the song or one naming a pattern that isn't there. Such an order plays
// as a single empty row: rowsAt reports 1 and processRow fills in blank cells.
const tX96Pattern* tX96Player::patternAt(int32_t orderIndex) const {
  if (orderIndex < 0 || orderIndex >= orderCount()) return nullptr;
  const size_t p = song->orders[size_t(orderIndex)];
  return p < song->patterns.size() ? song->patterns[p].get() : nullptr;
}

int32_t tX96Player::rowsAt(int32_t orderIndex) const {
  const tX96Pattern* p = patternAt(orderIndex);
  return p ? p->rowCount : 1;
}

void tX96Player::reset() {
  for (int32_t i = 0; i < kX96MaxChannels; i++) {
    channels[size_t(i)] = tX96Channel();
    channels[size_t(i)].index = i;
  }
  speed = song->speed <= 0 ? 6 : song->speed;
  tempo = song->tempo < 32 ? 125 : song->tempo;
  globalVolume = 64;
  order = 0;
  row = 0;
  tick = 0;
  rowTicks = speed;
  jumpOrder = -1;
  breakRow = -1;
  loopBack = false;
  framesLeft = 0;
  tickFrames = 1;
  tickFramesDone = 0;
  carry = 0;
  ended = orderCount() == 0;
  framesRendered = 0;
  framesMixed = 0;
  visited.reset();
  visited.set(0);
  // The first row's cells are applied here, so the first startTick finds them done. From then on
  // advance calls processRow for each new row.
  if (!ended) processRow();
}

void tX96Player::mix(int32_t* acc, int32_t count) {
  framesRendered += uint64_t(count);
  int32_t done = 0;
  while (done < count) {
    // Leaves the rest of the accumulator untouched. The frames still count in framesRendered, but
    // not in framesMixed.
    if (ended && !looping) return;
    if (framesLeft == 0) startTick();
    const int32_t n = std::min(framesLeft, count - done);
    for (int32_t c = 0; c < song->channelCount && c < kX96MaxChannels; c++) {
      mixChannel(channels[size_t(c)], acc + 2 * done, n);
    }
    done += n;
    framesLeft -= n;
    tickFramesDone += n;
    framesMixed += uint64_t(n);
    if (framesLeft == 0) advance();
  }
}

// Plays through the ticks without mixing, so sample positions don't move. The limit is checked
// between ticks, and the result may pass it by part of a tick.
uint64_t tX96Player::skipToEnd(uint64_t limit) {
  uint64_t frames = 0;
  while (!ended && frames < limit) {
    if (framesLeft == 0) startTick();
    frames += uint64_t(framesLeft);
    framesLeft = 0;
    advance();
  }
  return frames;
}

void tX96Player::startTick() {
  const int32_t n = std::min(song->channelCount, kX96MaxChannels);
  // At tick 0 the row's own effects have already been applied by processRow.
  if (tick > 0) {
    for (int32_t c = 0; c < n; c++) tickEffects(channels[size_t(c)]);
  }
  // The fraction is carried to the next tick so that the tempo doesn't drift. At 48,000 Hz and
  // tempo 130 a tick is 923.08 frames, so about every 13th tick gets one frame more.
  const double frames = double(outputRate) * 2.5 / double(tempo) + carry;
  const int32_t whole = int32_t(frames);
  carry = frames - double(whole);
  tickFrames = std::max(whole, 1);
  framesLeft = tickFrames;
  tickFramesDone = 0;
  // A second loop, after all channels' effects, because a global volume slide in a later channel
  // must also reach the earlier ones in the same tick.
  for (int32_t c = 0; c < n; c++) {
    tX96Channel& ch = channels[size_t(c)];
    if (ch.active && ch.sample) updateChannel(ch);
  }
}

void tX96Player::advance() {
  if (++tick < rowTicks) return;
  tick = 0;
  if (loopBack) {
    // Uses the order and row before they move on. The rows about to be repeated are unmarked, or
    // the visited test below would take the loop for the song's end.
    for (int32_t r = std::max(breakRow, 0); r <= row; r++) visited.reset(size_t(order * 256 + r));
    loopBack = false;
  }
  if (jumpOrder >= 0) {
    order = jumpOrder;
    row = breakRow >= 0 ? breakRow : 0;
    jumpOrder = -1;
    breakRow = -1;
  } else if (++row >= rowsAt(order)) {
    row = 0;
    order++;
  }
  if (order >= orderCount()) {
    order = song->restartPosition >= 0 && song->restartPosition < orderCount() ? song->restartPosition : 0;
    row = 0;
  }
  if (row >= rowsAt(order)) row = 0;
  const size_t bit = size_t(order * 256 + row);
  // Coming back to a played row means the song has gone round once. The map is cleared so that a
  // looping player tracks the next round afresh.
  if (visited.test(bit)) {
    ended = true;
    visited.reset();
  }
  visited.set(bit);
  if (!ended || looping) processRow();
}

void tX96Player::processRow() {
  const tX96Pattern* p = patternAt(order);
  if (!p || row >= p->rowCount) row = 0;
  // Set before the cells are applied, since a speed or pattern delay effect may change it for this
  // row.
  rowTicks = speed;
  const int32_t n = std::min(song->channelCount, kX96MaxChannels);
  for (int32_t c = 0; c < n; c++) {
    tX96Channel& ch = channels[size_t(c)];
    ch.cell = p && c < p->channelCount ? p->cell(row, c) : tX96Cell();
    ch.noteCutTick = -1;
    ch.noteDelayTick = -1;
    if (ch.cell.effect == fxExtended && (ch.cell.parameter >> 4) == xeNoteDelay && (ch.cell.parameter & 15) != 0) {
      ch.noteDelayTick = ch.cell.parameter & 15;
    } else {
      applyCell(ch);
    }
  }
}

// Turns the channel's state into a step and gains for one tick. Tremolo, arpeggio and vibrato act
// on local copies, so they leave the channel's own volume and period unchanged.
void tX96Player::updateChannel(tX96Channel& c) {
  const tX96Tables& t = x96Tables();
  // 1. envelopes and fadeout
  int32_t ev = 64, ep = 32;
  if (const tX96Instrument* in = c.instrument) {
    if (envelopeOn(in->volumeEnvelope)) {
      // The value is read before the envelope advances, so a new note's first tick uses position
      // 0.
      ev = x96EnvelopeValue(in->volumeEnvelope, c.volumeEnvelopePos);
      advanceEnvelope(in->volumeEnvelope, c.volumeEnvelopePos, c.released);
    }
    if (envelopeOn(in->panningEnvelope)) {
      ep = x96EnvelopeValue(in->panningEnvelope, c.panningEnvelopePos);
      advanceEnvelope(in->panningEnvelope, c.panningEnvelopePos, c.released);
    }
    // Counts down from 65,536 once the key is released: a fadeout of 1,024 reaches silence after
    // 64 ticks.
    if (c.released) c.fadeoutVolume = std::max(0, c.fadeoutVolume - in->fadeout);
  }
  // 2. channel volume with tremolo and tremor
  int32_t cv = c.volume;
  if (c.cell.effect == fxTremolo) cv = std::clamp(cv + t.sine[c.tremoloPos] * c.tremoloDepth / 16, 0, 64);
  if (c.cell.effect == fxTremor && !c.tremorOn) cv = 0;
  // 3, 4. gain and panning
  const double g = masterVolume / 256.0 * globalVolume / 64.0 * c.fadeoutVolume / 65536.0 * ev / 64.0 * cv / 64.0;
  // The envelope swings the panning by at most the distance to the nearer edge, with 32 as its
  // centre. From 192, envelope value 0 gives 128 and value 64 gives 255.
  const int32_t p = std::clamp(c.panning + (128 - std::abs(c.panning - 128)) * (ep - 32) / 32, 0, 255);
  // A disabled channel gets zero gains but keeps playing, so it is in step with the song when it
  // is enabled again.
  if (enableMask >> c.index & 1) {
    c.leftGain = (255 - p) * g / 255;
    c.rightGain = p * g / 255;
  } else {
    c.leftGain = 0;
    c.rightGain = 0;
  }
  // 5. period with arpeggio, vibrato and auto-vibrato
  double period = c.period;
  if (c.cell.effect == fxArpeggio && c.cell.parameter != 0) {
    if (tick % 3 == 1) period -= 64 * (c.arpeggioMem >> 4);
    if (tick % 3 == 2) period -= 64 * (c.arpeggioMem & 15);
  }
  if (c.cell.effect == fxVibrato || c.cell.effect == fxVibratoVolumeSlide || (c.cell.volume >> 4) == vcVibrato) {
    // The sine reaches 64, so depth 8 swings the pitch by 64 units, one semitone, either way.
    period += t.sine[c.vibratoPos] * c.vibratoDepth / 8.0;
  }
  if (const tX96Instrument* in = c.instrument; in && in->vibratoDepth != 0) {
    c.autoVibratoCounter++;
    // The depth grows in over the first ticks: with a sweep of 20, the fifth tick has a quarter of
    // it.
    const double sweep =
        in->vibratoSweep != 0 && c.autoVibratoCounter < in->vibratoSweep ? double(c.autoVibratoCounter) / in->vibratoSweep : 1.0;
    c.autoVibratoPos = (c.autoVibratoPos + in->vibratoRate) & 255;
    double wave;
    switch (in->vibratoType & 3) {
      case 0: wave = std::sin(2 * std::acos(-1.0) * c.autoVibratoPos / 256.0); break;
      case 1: wave = c.autoVibratoPos < 128 ? 1.0 : -1.0; break;
      case 2: wave = 1.0 - c.autoVibratoPos / 128.0; break;
      default: wave = c.autoVibratoPos / 128.0 - 1.0; break;
    }
    period += 4.0 * in->vibratoDepth * wave * sweep;
  }
  // 6. step
  c.step = 0;
  if (period > 0) {
    const double step = x96PeriodFrequency(period) / outputRate;
    if (step < 65536) {
      const double whole = std::trunc(step);
      // The step is 32.32 fixed point, like the position: whole samples above, the fraction times
      // 2^32 below.
      c.step = (int64_t(whole) << 32) + int64_t((step - whole) * 4294967296.0);
    }
  }
  // 7. the gains the mixing loop ramps between, at a shift that keeps them in 16 bits
  if (c.newNote) {
    // Equal start and target gains mean no ramp, so the note's attack is at full level from its
    // first frame.
    c.prevLeftGain = c.leftGain;
    c.prevRightGain = c.rightGain;
    c.newNote = false;
  }
  const double m = std::max({c.leftGain, c.rightGain, c.prevLeftGain, c.prevRightGain});
  double scale = 1 << 20;
  int32_t shift = 0;
  // All four gains share one scale, so the largest decides. A gain of 0.5 would be 524,288; five
  // halvings bring it to 16,384 with shift 5.
  while (shift < 12 && scale * m > 32767) {
    scale /= 2;
    shift++;
  }
  auto fixed = [scale](double gain) { return int32_t(std::min(std::nearbyint(scale * gain), 32767.0)); };
  c.rampStartLeft = fixed(c.prevLeftGain);
  c.rampStartRight = fixed(c.prevRightGain);
  c.rampTargetLeft = fixed(c.leftGain);
  c.rampTargetRight = fixed(c.rightGain);
  c.gainShift = shift;
  // The next tick's ramp starts where this one ends.
  c.prevLeftGain = c.leftGain;
  c.prevRightGain = c.rightGain;
}

}  // namespace dustup
