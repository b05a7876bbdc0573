// The X96 player's mixing: the tables, the inner loops with and without the vector unit, the
// channels' sounds and declick tails into the accumulator, and the pack into 16-bit frames.
#include "audio/x96_mix.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "audio/x96_play.h"
#include "foundation/info.h"

namespace dustup {

// Built at the first call and shared by all players. The player's constructor makes that call, so
// the building doesn't fall into the first mix.
const tX96Tables& x96Tables() {
  static const tX96Tables t = [] {
    tX96Tables r{};
    const double pi = std::acos(-1.0);
    for (int i = 0; i < 64; i++) r.sine[i] = int32_t(std::nearbyint(std::sin(2 * pi * i / 64) * 64));
    // The last entry is about 0.3 percent of full level, so a tail can stop after 256 frames
    // without an audible step.
    for (int i = 0; i < 256; i++) r.decay[i] = int32_t(std::nearbyint(std::exp(-(i + 1) / 44.0) * 65536));
    // The two weights add up to 16,384, and both fit a signed 16-bit value, as the multiply-add
    // needs. For fraction 64 they are 12,288 and 4,096.
    for (uint32_t i = 0; i < 256; i++) r.weights[i] = (16384 - i * 64) | (i * 64) << 16;
    return r;
  }();
  return t;
}

namespace {

// The inner loop: k frames of one sample at fixed gains.
template <bool kLinear>
void mixFrames(int32_t* acc, const int16_t* s, int64_t& pos, int64_t step, int32_t k, int32_t gl,
               int32_t gr, int32_t shift) {
  // Undoes the shift that updateChannel applied to the gains, which leaves 8 fraction bits in the
  // accumulator. A sample of 10,000 at gain 0.5 (16,384 with shift 5) gives 40,000 after the
  // division, then 1,280,000, and render's shift by 8 makes it 5,000.
  const int32_t scale = int32_t(1) << shift;
  int64_t p = pos;
  for (int32_t j = 0; j < k; j++) {
    const int32_t x = x96SampleValue(s, p, kLinear);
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
  const uint32_t* weights = x96Tables().weights;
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
      // A copy, because the address is aligned to 2 bytes only. It also reads the sample after the
      // current one, which at the end of the data is a guard sample.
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
    // The mask is needed because a negative x has its sign bits in the upper half, and they would
    // spoil the copy put there.
    const __m128i xx = _mm_or_si128(_mm_and_si128(x, low16), _mm_slli_epi32(x, 16));  // pairs (x, x)
    const __m128i left = _mm_sll_epi32(_mm_srai_epi32(_mm_madd_epi16(xx, gainLeft), 12), count);
    const __m128i right = _mm_sll_epi32(_mm_srai_epi32(_mm_madd_epi16(xx, gainRight), 12), count);
    __m128i* a = reinterpret_cast<__m128i*>(acc + 2 * j);
    // The unpacking turns four left and four right values into the accumulator's left, right
    // order, two frames to a register.
    _mm_storeu_si128(a, _mm_add_epi32(_mm_loadu_si128(a), _mm_unpacklo_epi32(left, right)));
    _mm_storeu_si128(a + 1, _mm_add_epi32(_mm_loadu_si128(a + 1), _mm_unpackhi_epi32(left, right)));
  }
  pos = p;
  // The plain loop finishes the last zero to three frames from the position reached.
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

}  // namespace

bool x96VectorMixing() {
#if defined(__SSE2__)
  static const bool vector = hasMMXSupport();
  return vector;
#else
  return false;
#endif
}

// Works in pieces of at most kMaxFrames, the size of the accumulator. Each piece is cleared first
// because mixing only adds; when mix stops at the song's end, the cleared rest comes out as
// silence.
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
    // Takes what the vector loop left over, or the whole piece when that loop didn't run.
    for (; i < n; i++) {
      dest[i].left = int16_t(std::clamp(acc[2 * i] >> 8, -32768, 32767));
      dest[i].right = int16_t(std::clamp(acc[2 * i + 1] >> 8, -32768, 32767));
    }
    dest += n;
    frames -= n;
  }
}

// The sound the channel makes now, at the gains it has now, fading out over 256 frames.
void tX96Player::startTail(tX96Channel& c) const {
  // The caller must have a sample set and must call this before changing the sample or position.
  // The tail holds one value and lets it decay, so it needs no sample data later. A tail still
  // running is replaced.
  c.tailOn = true;
  c.tailValue = x96SampleValue(c.sample->data.data(), c.position, interpolate);
  c.tailPos = 0;
  c.tailLeft = c.rampTargetLeft;
  c.tailRight = c.rampTargetRight;
  c.tailShift = c.gainShift;
}

void tX96Player::mixChannel(tX96Channel& c, int32_t* acc, int32_t frames) {
  // Mixed before the check for an active channel, so a tail is heard to its end even if the
  // channel has stopped.
  if (c.tailOn) {
    const tX96Tables& t = x96Tables();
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
  // Gains that don't change over the tick skip the division into segments.
  const bool ramp = c.rampStartLeft != c.rampTargetLeft || c.rampStartRight != c.rampTargetRight;
  const tMixFrames mixSpan = mixRoutine(vectorMixing, interpolate);
  int32_t done = 0;
  while (done < frames) {
    int32_t span = frames - done;
    int32_t gl = c.rampTargetLeft, gr = c.rampTargetRight;
    if (ramp) {
      // Constant gains over each 64 frames of the tick, at the segment's middle.
      const int32_t d = tickFramesDone + done;
      // Counted from the tick's start and not from the buffer's, so the result doesn't depend on
      // how the caller splits its requests.
      const int32_t seg = d / 64;
      span = std::min(span, (seg + 1) * 64 - d);
      const int64_t twoT = 2 * int64_t(tickFrames);
      // The segment's middle over the tick's length, both doubled to stay in whole numbers. In a
      // tick of 882 frames the first segment has 64 / 1764, so a ramp from 0 to 16,384 starts at
      // 594. The limit is for a short last segment, whose nominal middle may lie past the tick's
      // end.
      const int64_t w = std::min<int64_t>((2 * int64_t(seg) + 1) * 64, twoT);
      gl = c.rampStartLeft + int32_t(int64_t(c.rampTargetLeft - c.rampStartLeft) * w / twoT);
      gr = c.rampStartRight + int32_t(int64_t(c.rampTargetRight - c.rampStartRight) * w / twoT);
    }
    while (span > 0) {
      int32_t k = span;
      if (c.step > 0) {
        // Rounded up: the number of frames read before the position reaches the end. With 10
        // samples left and a step of 3 it is 4, at offsets 0, 3, 6 and 9. The inner loop can then
        // run without checking the end.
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
        // Carries the overshoot into the loop, which keeps the pitch exact. With the end at 100
        // and a 40-sample loop from 60, position 102.5 becomes 62.5. The remainder also covers a
        // step longer than the loop.
        c.position = (int64_t(s.loopStart) << 32) + (c.position - end) % (int64_t(s.loopLength) << 32);
      }
    }
  }
}

}  // namespace dustup
