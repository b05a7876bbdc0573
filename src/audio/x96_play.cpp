#include "audio/x96_play.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/info.h"

namespace dustup {

namespace {

struct tTables {
  int32_t sine[64];     // round(sin(2 pi i / 64) * 64)
  int32_t decay[256];   // round(e^(-(i + 1) / 44) * 65536): the declick tail's fade
  // The linear weights of s[i] and s[i + 1] for fraction f, as a pair of 16-bit values (low:
  // 16,384 - 64 f, high: 64 f) for the vector path's multiply-add.
  uint32_t weights[256];
};

const tTables& tables() {
  static const tTables t = [] {
    tTables r{};
    const double pi = std::acos(-1.0);
    for (int i = 0; i < 64; i++) r.sine[i] = int32_t(std::nearbyint(std::sin(2 * pi * i / 64) * 64));
    for (int i = 0; i < 256; i++) r.decay[i] = int32_t(std::nearbyint(std::exp(-(i + 1) / 44.0) * 65536));
    for (uint32_t i = 0; i < 256; i++) r.weights[i] = (16384 - i * 64) | (i * 64) << 16;
    return r;
  }();
  return t;
}

// The channel's sample value at its position: linear between s[i] and s[i + 1] with the top 8
// bits of the fraction as weight, or the nearest sample below.
inline int32_t sampleValue(const int16_t* s, int64_t pos, bool linear) {
  const int64_t i = pos >> 32;
  if (!linear) return s[i];
  const int32_t f = int32_t((pos >> 24) & 255);
  return (int32_t(s[i]) * (16384 - 64 * f) + int32_t(s[i + 1]) * (64 * f)) >> 14;
}

// The inner loop: k frames of one sample at fixed gains.
template <bool kLinear>
void mixFrames(int32_t* acc, const int16_t* s, int64_t& pos, int64_t step, int32_t k, int32_t gl,
               int32_t gr, int32_t shift) {
  const int32_t scale = int32_t(1) << shift;
  int64_t p = pos;
  for (int32_t j = 0; j < k; j++) {
    const int32_t x = sampleValue(s, p, kLinear);
    acc[2 * j] += ((x * gl) >> 12) * scale;
    acc[2 * j + 1] += ((x * gr) >> 12) * scale;
    p += step;
  }
  pos = p;
}

#if defined(__SSE2__)
// The same arithmetic four frames at a time. Every product is exact in 32 bits (samples, weights
// and gains are 16-bit values, an interpolated sample lies between its two neighbours), so the
// sums are those of the plain loop.
template <bool kLinear>
void mixFramesVector(int32_t* acc, const int16_t* s, int64_t& pos, int64_t step, int32_t k, int32_t gl,
                     int32_t gr, int32_t shift) {
  const uint32_t* weights = tables().weights;
  const __m128i gainLeft = _mm_set1_epi32(gl);         // pairs (gl, 0)
  const __m128i gainRight = _mm_set1_epi32(gr << 16);  // pairs (0, gr)
  const __m128i low16 = _mm_set1_epi32(0xFFFF);
  const __m128i count = _mm_cvtsi32_si128(shift);
  int64_t p = pos;
  int32_t j = 0;
  for (; j + 4 <= k; j += 4) {
    const int64_t p0 = p, p1 = p0 + step, p2 = p1 + step, p3 = p2 + step;
    p = p3 + step;
    __m128i x;
    if constexpr (kLinear) {
      int32_t v0, v1, v2, v3;  // s[i] low, s[i + 1] high
      std::memcpy(&v0, s + (p0 >> 32), 4);
      std::memcpy(&v1, s + (p1 >> 32), 4);
      std::memcpy(&v2, s + (p2 >> 32), 4);
      std::memcpy(&v3, s + (p3 >> 32), 4);
      const __m128i pairs = _mm_set_epi32(v3, v2, v1, v0);
      const __m128i w = _mm_set_epi32(int32_t(weights[(p3 >> 24) & 255]), int32_t(weights[(p2 >> 24) & 255]),
                                      int32_t(weights[(p1 >> 24) & 255]), int32_t(weights[(p0 >> 24) & 255]));
      x = _mm_srai_epi32(_mm_madd_epi16(pairs, w), 14);
    } else {
      x = _mm_set_epi32(s[p3 >> 32], s[p2 >> 32], s[p1 >> 32], s[p0 >> 32]);
    }
    const __m128i xx = _mm_or_si128(_mm_and_si128(x, low16), _mm_slli_epi32(x, 16));  // pairs (x, x)
    const __m128i left = _mm_sll_epi32(_mm_srai_epi32(_mm_madd_epi16(xx, gainLeft), 12), count);
    const __m128i right = _mm_sll_epi32(_mm_srai_epi32(_mm_madd_epi16(xx, gainRight), 12), count);
    __m128i* a = reinterpret_cast<__m128i*>(acc + 2 * j);
    _mm_storeu_si128(a, _mm_add_epi32(_mm_loadu_si128(a), _mm_unpacklo_epi32(left, right)));
    _mm_storeu_si128(a + 1, _mm_add_epi32(_mm_loadu_si128(a + 1), _mm_unpackhi_epi32(left, right)));
  }
  pos = p;
  mixFrames<kLinear>(acc + 2 * j, s, pos, step, k - j, gl, gr, shift);
}
#endif

using tMixFrames = void (*)(int32_t*, const int16_t*, int64_t&, int64_t, int32_t, int32_t, int32_t, int32_t);

tMixFrames mixRoutine(bool vector, bool linear) {
#if defined(__SSE2__)
  if (vector) return linear ? mixFramesVector<true> : mixFramesVector<false>;
#else
  (void)vector;
#endif
  return linear ? mixFrames<true> : mixFrames<false>;
}

void slideVolume(int32_t& volume, uint8_t mem, int32_t top) {
  if (mem >> 4) {
    volume = std::min(top, volume + (mem >> 4));
  } else {
    volume = std::max(0, volume - (mem & 15));
  }
}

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
  if (sustain >= 0 && !sustainLoop && !released && pos == e.points[size_t(sustain)].tick) return;
  pos++;
  if (loopEnd >= 0 && loopStart >= 0 && !(sustainLoop && released) && pos >= e.points[size_t(loopEnd)].tick) {
    pos = e.points[size_t(loopStart)].tick;
  }
}

bool envelopeOn(const tX96Envelope& e) { return e.enabled && e.pointCount > 0; }

}  // namespace

double x96NotePeriod(int32_t note, const tX96Sample& sample) {
  const int32_t k = std::clamp(note + sample.relativeNote - 1, 0, 118);
  return 7680.0 - 64.0 * k - sample.finetune / 2.0;
}

double x96PeriodFrequency(double period) { return 8363.0 * std::pow(2.0, (4608.0 - period) / 768.0); }

int32_t x96EnvelopeValue(const tX96Envelope& e, int32_t position) {
  const int32_t count = std::min<int32_t>(e.pointCount, kX96MaxEnvelopePoints);
  if (count <= 0) return 0;
  for (int32_t i = 0; i < count; i++) {
    const tX96EnvelopePoint& b = e.points[size_t(i)];
    if (position >= b.tick) continue;
    if (i == 0) return b.value;
    // The first point beyond the position: the one before it is at or below it.
    const tX96EnvelopePoint& a = e.points[size_t(i - 1)];
    return a.value + (int32_t(b.value) - a.value) * (position - a.tick) / (b.tick - a.tick);
  }
  return e.points[size_t(count - 1)].value;
}

uint64_t x96SongFrames(tX96Song& song, int32_t outputRate, uint64_t limit) {
  tX96Player player(&song, false, outputRate);
  return player.skipToEnd(limit);
}

bool x96VectorMixing() {
#if defined(__SSE2__)
  static const bool vector = hasMMXSupport();
  return vector;
#else
  return false;
#endif
}

tX96Player::tX96Player(tX96Song* s, bool owns, int32_t rate)
    : song(s), ownsSong(owns), outputRate(rate), accumulator(2 * kMaxFrames), vectorMixing(x96VectorMixing()) {
  tables();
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
  if (!ended) processRow();
}

void tX96Player::render(tStereoFrame* dest, int32_t frames) {
  while (frames > 0) {
    const int32_t n = std::min(frames, int32_t(kMaxFrames));
    int32_t* acc = accumulator.data();
    std::memset(acc, 0, sizeof(int32_t) * 2 * size_t(n));
    mix(acc, n);
    int32_t i = 0;
#if defined(__SSE2__)
    // The pack saturates to 16 bits as the clamp below does.
    if (vectorMixing) {
      for (; i + 4 <= n; i += 4) {
        const __m128i a = _mm_srai_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + 2 * i)), 8);
        const __m128i b = _mm_srai_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + 2 * i + 4)), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + i), _mm_packs_epi32(a, b));
      }
    }
#endif
    for (; i < n; i++) {
      dest[i].left = int16_t(std::clamp(acc[2 * i] >> 8, -32768, 32767));
      dest[i].right = int16_t(std::clamp(acc[2 * i + 1] >> 8, -32768, 32767));
    }
    dest += n;
    frames -= n;
  }
}

void tX96Player::mix(int32_t* acc, int32_t count) {
  framesRendered += uint64_t(count);
  int32_t done = 0;
  while (done < count) {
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
  if (tick > 0) {
    for (int32_t c = 0; c < n; c++) tickEffects(channels[size_t(c)]);
  }
  const double frames = double(outputRate) * 2.5 / double(tempo) + carry;
  const int32_t whole = int32_t(frames);
  carry = frames - double(whole);
  tickFrames = std::max(whole, 1);
  framesLeft = tickFrames;
  tickFramesDone = 0;
  for (int32_t c = 0; c < n; c++) {
    tX96Channel& ch = channels[size_t(c)];
    if (ch.active && ch.sample) updateChannel(ch);
  }
}

void tX96Player::advance() {
  if (++tick < rowTicks) return;
  tick = 0;
  if (loopBack) {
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
  rowTicks = speed;
  const int32_t n = std::min(song->channelCount, kX96MaxChannels);
  for (int32_t c = 0; c < n; c++) {
    tX96Channel& ch = channels[size_t(c)];
    ch.cell = p && c < p->channelCount ? p->cell(row, c) : tX96Cell();
    ch.noteCutTick = -1;
    ch.noteDelayTick = -1;
    if (ch.cell.effect == 14 && (ch.cell.parameter >> 4) == 0xD && (ch.cell.parameter & 15) != 0) {
      ch.noteDelayTick = ch.cell.parameter & 15;
    } else {
      applyCell(ch);
    }
  }
}

void tX96Player::trigger(tX96Channel& c, int32_t note) {
  const tX96Sample* s = nullptr;
  if (c.instrument && !c.instrument->samples.empty()) {
    s = sampleForNote(*c.instrument, note - 1);
    if (!s) s = c.instrument->samples[0].get();
  }
  if (!s) {
    c.active = false;
    c.sample = nullptr;
    return;
  }
  if (c.active && c.sample) startTail(c);
  c.sample = s;
  c.newNote = true;
  c.period = x96NotePeriod(note, *s);
  c.position = 0;
  c.active = s->length > 0;
  c.released = false;
  c.fadeoutVolume = 65536;
  c.volumeEnvelopePos = 0;
  c.panningEnvelopePos = 0;
  c.autoVibratoPos = 0;
  c.autoVibratoCounter = 0;
}

void tX96Player::keyOff(tX96Channel& c) {
  c.released = true;
  if (!c.instrument || !c.instrument->volumeEnvelope.enabled) c.active = false;
}

// Retrigger effects: the sample starts again from 0, its old sound fading out.
void tX96Player::restartSample(tX96Channel& c) {
  if (!c.sample || c.sample->length <= 0) return;
  if (c.active) startTail(c);
  c.position = 0;
  c.active = true;
}

// The sound the channel makes now, at the gains it has now, fading out over 256 frames.
void tX96Player::startTail(tX96Channel& c) const {
  c.tailOn = true;
  c.tailValue = sampleValue(c.sample->data.data(), c.position, interpolate);
  c.tailPos = 0;
  c.tailLeft = c.rampTargetLeft;
  c.tailRight = c.rampTargetRight;
  c.tailShift = c.gainShift;
}

void tX96Player::applyCell(tX96Channel& c) {
  const tX96Cell cell = c.cell;
  const bool tonePorta = cell.effect == 3 || cell.effect == 5 || cell.volume >= 0xF0;
  if (cell.instrument != 0) {
    c.instrument = cell.instrument <= song->instruments.size() ? song->instruments[cell.instrument - 1u].get() : nullptr;
  }
  if (cell.note == kX96KeyOff) {
    keyOff(c);
  } else if (cell.note != 0) {
    if (c.active && tonePorta) {
      c.targetPeriod = x96NotePeriod(cell.note, *c.sample);
    } else {
      trigger(c, cell.note);
    }
    if (cell.effect == 9) {
      if (cell.parameter != 0) c.sampleOffsetMem = cell.parameter;
      if (c.sample) {
        const int32_t pos = int32_t(c.sampleOffsetMem) * 256;
        if (pos >= c.sample->length) {
          c.active = false;
        } else {
          c.position = int64_t(pos) << 32;
        }
      }
    }
  }
  if (cell.instrument != 0 && cell.note != kX96KeyOff && c.sample) {
    c.volume = c.sample->volume;
    c.panning = c.sample->panning;
    c.volumeEnvelopePos = 0;
    c.panningEnvelopePos = 0;
    c.fadeoutVolume = 65536;
    c.released = false;
  }
  const uint8_t v = cell.volume;
  const int32_t x = v & 15;
  if (v >= 0x10 && v <= 0x50) {
    c.volume = v - 0x10;
  } else {
    switch (v >> 4) {
      case 0x8: c.volume = std::max(0, c.volume - x); break;
      case 0x9: c.volume = std::min(64, c.volume + x); break;
      case 0xA: if (x) c.vibratoSpeed = uint8_t(x); break;
      case 0xB: if (x) c.vibratoDepth = uint8_t(x); break;
      case 0xC: c.panning = x * 17; break;
      case 0xF: if (x) c.tonePortaSpeed = uint8_t(x * 16); break;
      default: break;
    }
  }
  rowEffect(c);
}

void tX96Player::rowEffect(tX96Channel& c) {
  const uint8_t p = c.cell.parameter;
  const int32_t hi = p >> 4, lo = p & 15;
  auto remember = [p](uint8_t& mem) {
    if (p) mem = p;
  };
  switch (c.cell.effect) {
    case 0: remember(c.arpeggioMem); break;
    case 1: remember(c.portaUpMem); break;
    case 2: remember(c.portaDownMem); break;
    case 3: remember(c.tonePortaSpeed); break;
    case 4:
      if (hi) c.vibratoSpeed = uint8_t(hi);
      if (lo) c.vibratoDepth = uint8_t(lo);
      break;
    case 5:
    case 6:
    case 10: remember(c.volumeSlideMem); break;
    case 7:
      if (hi) c.tremoloSpeed = uint8_t(hi);
      if (lo) c.tremoloDepth = uint8_t(lo);
      break;
    case 8: c.panning = p; break;
    case 11:
      jumpOrder = p;
      breakRow = 0;
      break;
    case 12: c.volume = std::min<int32_t>(p, 64); break;
    case 13:
      if (jumpOrder < 0) jumpOrder = order + 1;
      breakRow = hi * 10 + lo;
      break;
    case 14:
      switch (hi) {
        case 0x1:
          if (lo) c.finePortaUpMem = uint8_t(lo);
          c.period = std::max(1.0, c.period - 4 * c.finePortaUpMem);
          break;
        case 0x2:
          if (lo) c.finePortaDownMem = uint8_t(lo);
          c.period += 4 * c.finePortaDownMem;
          break;
        case 0x6:
          if (lo == 0) {
            c.loopRow = row;
          } else {
            if (c.loopCounter == 0) {
              c.loopCounter = lo;
            } else {
              c.loopCounter--;
            }
            if (c.loopCounter != 0) {
              jumpOrder = order;
              breakRow = c.loopRow;
              loopBack = true;
            }
          }
          break;
        case 0x9: c.retriggerCounter = 0; break;
        case 0xA:
          if (lo) c.fineVolumeUpMem = uint8_t(lo);
          c.volume = std::min(64, c.volume + c.fineVolumeUpMem);
          break;
        case 0xB:
          if (lo) c.fineVolumeDownMem = uint8_t(lo);
          c.volume = std::max(0, c.volume - c.fineVolumeDownMem);
          break;
        case 0xC:
          if (lo == 0) {
            c.volume = 0;
          } else {
            c.noteCutTick = lo;
          }
          break;
        case 0xE: rowTicks = (lo + 1) * speed; break;
        default: break;
      }
      break;
    case 15:
      if (p >= 1 && p <= 31) {
        speed = p;
        rowTicks = p;
      } else if (p >= 32) {
        tempo = p;
      }
      break;
    case 16: globalVolume = std::min<int32_t>(p, 64); break;
    case 17: remember(c.globalVolumeSlideMem); break;
    case 20:
      if (p == 0) keyOff(c);
      break;
    case 21:
      if (c.instrument) {
        c.volumeEnvelopePos = p;
        c.panningEnvelopePos = p;
      }
      break;
    case 25: remember(c.panningSlideMem); break;
    case 27:
      remember(c.multiRetriggerMem);
      c.retriggerCounter = 0;
      break;
    case 29:
      remember(c.tremorMem);
      c.tremorOn = true;
      c.tremorCounter = 0;
      break;
    case 33:
      if (hi == 1) {
        if (lo) c.extraFinePortaUpMem = uint8_t(lo);
        c.period = std::max(1.0, c.period - c.extraFinePortaUpMem);
      } else if (hi == 2) {
        if (lo) c.extraFinePortaDownMem = uint8_t(lo);
        c.period += c.extraFinePortaDownMem;
      }
      break;
    default: break;
  }
}

namespace {

// Moves the period toward the target without passing it. A channel that never had a target
// (no note given with a portamento yet) stays where it is.
void tonePortamento(tX96Channel& c) {
  if (c.targetPeriod <= 0) return;
  const double s = 4.0 * c.tonePortaSpeed;
  if (c.period < c.targetPeriod) {
    c.period = std::min(c.period + s, c.targetPeriod);
  } else if (c.period > c.targetPeriod) {
    c.period = std::max(c.period - s, c.targetPeriod);
  }
}

void multiRetriggerVolume(int32_t& volume, int32_t change) {
  switch (change) {
    case 1: volume -= 1; break;
    case 2: volume -= 2; break;
    case 3: volume -= 4; break;
    case 4: volume -= 8; break;
    case 5: volume -= 16; break;
    case 6: volume = volume * 2 / 3; break;
    case 7: volume = volume / 2; break;
    case 9: volume += 1; break;
    case 10: volume += 2; break;
    case 11: volume += 4; break;
    case 12: volume += 8; break;
    case 13: volume += 16; break;
    case 14: volume = volume * 3 / 2; break;
    case 15: volume = volume * 2; break;
    default: break;
  }
  volume = std::clamp(volume, 0, 64);
}

}  // namespace

void tX96Player::tickEffects(tX96Channel& c) {
  if (c.noteDelayTick == tick) applyCell(c);
  if (c.noteCutTick == tick) c.volume = 0;
  const uint8_t v = c.cell.volume;
  const int32_t x = v & 15;
  switch (v >> 4) {
    case 0x6: c.volume = std::max(0, c.volume - x); break;
    case 0x7: c.volume = std::min(64, c.volume + x); break;
    case 0xB: c.vibratoPos = (c.vibratoPos + c.vibratoSpeed) & 63; break;
    case 0xD: c.panning = std::max(0, c.panning - x); break;
    case 0xE: c.panning = std::min(255, c.panning + x); break;
    case 0xF: tonePortamento(c); break;
    default: break;
  }
  const uint8_t p = c.cell.parameter;
  switch (c.cell.effect) {
    case 1: c.period = std::max(1.0, c.period - 4.0 * c.portaUpMem); break;
    case 2: c.period += 4.0 * c.portaDownMem; break;
    case 3: tonePortamento(c); break;
    case 4: c.vibratoPos = (c.vibratoPos + c.vibratoSpeed) & 63; break;
    case 5:
      tonePortamento(c);
      slideVolume(c.volume, c.volumeSlideMem, 64);
      break;
    case 6:
      c.vibratoPos = (c.vibratoPos + c.vibratoSpeed) & 63;
      slideVolume(c.volume, c.volumeSlideMem, 64);
      break;
    case 7: c.tremoloPos = (c.tremoloPos + c.tremoloSpeed) & 63; break;
    case 10: slideVolume(c.volume, c.volumeSlideMem, 64); break;
    case 14:
      if ((p >> 4) == 0x9 && (p & 15) != 0 && ++c.retriggerCounter >= (p & 15)) {
        c.retriggerCounter = 0;
        restartSample(c);
      }
      break;
    case 17: slideVolume(globalVolume, c.globalVolumeSlideMem, 64); break;
    case 20:
      if (tick == p) keyOff(c);
      break;
    case 25:
      if (c.panningSlideMem >> 4) {
        c.panning = std::min(255, c.panning + (c.panningSlideMem >> 4));
      } else {
        c.panning = std::max(0, c.panning - (c.panningSlideMem & 15));
      }
      break;
    case 27: {
      const int32_t every = c.multiRetriggerMem & 15;
      if (every != 0 && ++c.retriggerCounter >= every) {
        c.retriggerCounter = 0;
        restartSample(c);
        multiRetriggerVolume(c.volume, c.multiRetriggerMem >> 4);
      }
      break;
    }
    case 29:
      c.tremorCounter++;
      if (c.tremorOn && c.tremorCounter > (c.tremorMem >> 4)) {
        c.tremorOn = false;
        c.tremorCounter = 0;
      } else if (!c.tremorOn && c.tremorCounter > (c.tremorMem & 15)) {
        c.tremorOn = true;
        c.tremorCounter = 0;
      }
      break;
    default: break;
  }
}

void tX96Player::updateChannel(tX96Channel& c) {
  const tTables& t = tables();
  // 1. envelopes and fadeout
  int32_t ev = 64, ep = 32;
  if (const tX96Instrument* in = c.instrument) {
    if (envelopeOn(in->volumeEnvelope)) {
      ev = x96EnvelopeValue(in->volumeEnvelope, c.volumeEnvelopePos);
      advanceEnvelope(in->volumeEnvelope, c.volumeEnvelopePos, c.released);
    }
    if (envelopeOn(in->panningEnvelope)) {
      ep = x96EnvelopeValue(in->panningEnvelope, c.panningEnvelopePos);
      advanceEnvelope(in->panningEnvelope, c.panningEnvelopePos, c.released);
    }
    if (c.released) c.fadeoutVolume = std::max(0, c.fadeoutVolume - in->fadeout);
  }
  // 2. channel volume with tremolo and tremor
  int32_t cv = c.volume;
  if (c.cell.effect == 7) cv = std::clamp(cv + t.sine[c.tremoloPos] * c.tremoloDepth / 16, 0, 64);
  if (c.cell.effect == 29 && !c.tremorOn) cv = 0;
  // 3, 4. gain and panning
  const double g = masterVolume / 256.0 * globalVolume / 64.0 * c.fadeoutVolume / 65536.0 * ev / 64.0 * cv / 64.0;
  const int32_t p = std::clamp(c.panning + (128 - std::abs(c.panning - 128)) * (ep - 32) / 32, 0, 255);
  if (enableMask >> c.index & 1) {
    c.leftGain = (255 - p) * g / 255;
    c.rightGain = p * g / 255;
  } else {
    c.leftGain = 0;
    c.rightGain = 0;
  }
  // 5. period with arpeggio, vibrato and auto-vibrato
  double period = c.period;
  if (c.cell.effect == 0 && c.cell.parameter != 0) {
    if (tick % 3 == 1) period -= 64 * (c.arpeggioMem >> 4);
    if (tick % 3 == 2) period -= 64 * (c.arpeggioMem & 15);
  }
  if (c.cell.effect == 4 || c.cell.effect == 6 || (c.cell.volume >> 4) == 0xB) {
    period += t.sine[c.vibratoPos] * c.vibratoDepth / 8.0;
  }
  if (const tX96Instrument* in = c.instrument; in && in->vibratoDepth != 0) {
    c.autoVibratoCounter++;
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
      c.step = (int64_t(whole) << 32) + int64_t((step - whole) * 4294967296.0);
    }
  }
  // 7. the gains the mixing loop ramps between, at a shift that keeps them in 16 bits
  if (c.newNote) {
    c.prevLeftGain = c.leftGain;
    c.prevRightGain = c.rightGain;
    c.newNote = false;
  }
  const double m = std::max({c.leftGain, c.rightGain, c.prevLeftGain, c.prevRightGain});
  double scale = 1 << 20;
  int32_t shift = 0;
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
  c.prevLeftGain = c.leftGain;
  c.prevRightGain = c.rightGain;
}

void tX96Player::mixChannel(tX96Channel& c, int32_t* acc, int32_t frames) {
  if (c.tailOn) {
    const tTables& t = tables();
    const int32_t k = std::min(frames, 256 - c.tailPos);
    const int32_t scale = int32_t(1) << c.tailShift;
    for (int32_t i = 0; i < k; i++) {
      const int32_t v = int32_t((int64_t(t.decay[c.tailPos + i]) * c.tailValue) >> 16);
      acc[2 * i] += ((c.tailLeft * v) >> 12) * scale;
      acc[2 * i + 1] += ((c.tailRight * v) >> 12) * scale;
    }
    c.tailPos += k;
    if (c.tailPos >= 256) c.tailOn = false;
  }
  if (!c.active || !c.sample) return;
  const tX96Sample& s = *c.sample;
  const int16_t* data = s.data.data();
  const int64_t end = int64_t(s.length) << 32;
  const bool looped = s.loopType != ltNone && s.loopLength > 0;
  const bool ramp = c.rampStartLeft != c.rampTargetLeft || c.rampStartRight != c.rampTargetRight;
  const tMixFrames mixSpan = mixRoutine(vectorMixing, interpolate);
  int32_t done = 0;
  while (done < frames) {
    int32_t span = frames - done;
    int32_t gl = c.rampTargetLeft, gr = c.rampTargetRight;
    if (ramp) {
      // Constant gains over each 64 frames of the tick, at the segment's middle.
      const int32_t d = tickFramesDone + done;
      const int32_t seg = d / 64;
      span = std::min(span, (seg + 1) * 64 - d);
      const int64_t twoT = 2 * int64_t(tickFrames);
      const int64_t w = std::min<int64_t>((2 * int64_t(seg) + 1) * 64, twoT);
      gl = c.rampStartLeft + int32_t(int64_t(c.rampTargetLeft - c.rampStartLeft) * w / twoT);
      gr = c.rampStartRight + int32_t(int64_t(c.rampTargetRight - c.rampStartRight) * w / twoT);
    }
    while (span > 0) {
      int32_t k = span;
      if (c.step > 0) {
        const int64_t toEnd = (end - c.position + c.step - 1) / c.step;
        if (toEnd < k) k = int32_t(std::max<int64_t>(toEnd, 0));
      }
      mixSpan(acc + 2 * done, data, c.position, c.step, k, gl, gr, c.gainShift);
      done += k;
      span -= k;
      if (c.position >= end) {
        if (!looped) {
          c.active = false;
          return;
        }
        c.position = (int64_t(s.loopStart) << 32) + (c.position - end) % (int64_t(s.loopLength) << 32);
      }
    }
  }
}

}  // namespace dustup
