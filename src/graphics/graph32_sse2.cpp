/*
 * Processes rows of pixels four at a time with SSE2 and finishes the last one to three singly with
 * the same arithmetic. Bytes are widened to 16-bit lanes, multiplied, shifted down and packed
 * back. sse2Stretch samples a row in pieces into a small buffer and hands each piece to one of the
 * copy spans, so tinting and blending are shared with unstretched copies. Jobs without source
 * pixels or with an unknown filter go to refStretch.
 */
#include "graphics/graph32_sse2.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "graphics/graph32.h"

namespace dustup {

namespace {

// Lanes of 16 bits: each pixel is four lanes b, g, r, a.
inline __m128i lo16(__m128i v) { return _mm_unpacklo_epi8(v, _mm_setzero_si128()); }
inline __m128i hi16(__m128i v) { return _mm_unpackhi_epi8(v, _mm_setzero_si128()); }
// Shuffle code 0xFF picks lane 3, the alpha, for the four lanes of each half, so both pixels get
// their own alpha spread over b, g, r and a.
inline __m128i alpha16(__m128i p) {
  return _mm_shufflehi_epi16(_mm_shufflelo_epi16(p, 0xFF), 0xFF);
}
// (x * t + 255) div 256 per lane.
inline __m128i modulate16(__m128i x, __m128i t, __m128i k255) {
  // The low half of the product is enough, since 255 * 255 + 255 = 65,280 still fits an unsigned
  // lane. For x 200 and t 128 the result is 25,855 >> 8 = 100.
  return _mm_srli_epi16(_mm_adds_epu16(_mm_mullo_epi16(x, t), k255), 8);
}
// (s * a + d * (255 - a) + 255) div 256 per lane, a the source pixel's alpha.
inline __m128i blend16(__m128i d, __m128i s, __m128i k255) {
  const __m128i a = alpha16(s);
  const __m128i sa = _mm_mullo_epi16(s, a);
  const __m128i da = _mm_mullo_epi16(d, _mm_sub_epi16(k255, a));
  return _mm_srli_epi16(_mm_adds_epu16(_mm_adds_epu16(sa, da), k255), 8);
}

inline __m128i load4(const tColor* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store4(tColor* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline __m128i load1(const tColor* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return _mm_cvtsi32_si128(int32_t(v));
}
inline void store1(tColor* p, __m128i v) { *p = dwordToColor(uint32_t(_mm_cvtsi128_si32(v))); }
inline __m128i tint16(tColor t) { return lo16(_mm_set1_epi32(int32_t(colorToDWord(t)))); }

void copyPlain(tColor* d, const tColor* s, int32_t n, tColor) {
  std::memmove(d, s, size_t(n) * sizeof(tColor));
}

void copyTinted(tColor* d, const tColor* s, int32_t n, tColor tint) {
  const __m128i k255 = _mm_set1_epi16(255), t = tint16(tint);
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i p = load4(s + i);
    store4(d + i, _mm_packus_epi16(modulate16(lo16(p), t, k255), modulate16(hi16(p), t, k255)));
  }
  for (; i < n; ++i) {
    const __m128i p = lo16(load1(s + i));
    store1(d + i, _mm_packus_epi16(modulate16(p, t, k255), p));
  }
}

void blendPlain(tColor* d, const tColor* s, int32_t n, tColor) {
  const __m128i k255 = _mm_set1_epi16(255);
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    // No shortcut for alpha 0 or 255: the formula gives d and s for them, and testing costs
    // more than it saves on general images.
    const __m128i p = load4(s + i);
    const __m128i q = load4(d + i);
    store4(d + i, _mm_packus_epi16(blend16(lo16(q), lo16(p), k255), blend16(hi16(q), hi16(p), k255)));
  }
  for (; i < n; ++i) {
    const __m128i p = lo16(load1(s + i)), q = lo16(load1(d + i));
    store1(d + i, _mm_packus_epi16(blend16(q, p, k255), p));
  }
}

void blendTinted(tColor* d, const tColor* s, int32_t n, tColor tint) {
  const __m128i k255 = _mm_set1_epi16(255), t = tint16(tint);
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i p = load4(s + i);
    const __m128i q = load4(d + i);
    const __m128i plo = modulate16(lo16(p), t, k255), phi = modulate16(hi16(p), t, k255);
    store4(d + i, _mm_packus_epi16(blend16(lo16(q), plo, k255), blend16(hi16(q), phi, k255)));
  }
  for (; i < n; ++i) {
    const __m128i p = modulate16(lo16(load1(s + i)), t, k255), q = lo16(load1(d + i));
    store1(d + i, _mm_packus_epi16(blend16(q, p, k255), p));
  }
}

void fillCopy(tColor* d, int32_t n, tColor c) {
  const __m128i v = _mm_set1_epi32(int32_t(colorToDWord(c)));
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) store4(d + i, v);
  for (; i < n; ++i) d[i] = c;
}

void fillBlend(tColor* d, int32_t n, tColor c) { sse2FillOverSpan(d, d, n, c); }

// The lower bound wins: a source one pixel wide gives hi = -1 for the start in sse2Stretch, and
// the result is 0.
inline int64_t clampFix(int64_t v, int64_t hi) { return std::max<int64_t>(0, std::min(v, hi)); }

// Converts to 16.16 fixed point: 1.5 becomes 98,304. Values of 32,768 and beyond saturate at
// INT32_MAX.
int32_t toFix(float f) { return truncSat(f * 65536.0f); }

// One bilinear sample from 16.16 positions: the four neighbours weighted by the fractions'
// bits 8..15, summed from 255 with saturating adds and divided by 256.
inline tColor bilinear(const tPage& src, int64_t u, int64_t v) {
  // u and v must already lie on the page, since only the right and lower neighbours are held at
  // the edge; on the last column or row a pixel is paired with itself.
  const int32_t ix = int32_t(u >> 16), iy = int32_t(v >> 16);
  const int32_t fx = int32_t(u >> 8) & 255, fy = int32_t(v >> 8) & 255;
  const int32_t ix1 = std::min<int32_t>(ix + 1, src.width - 1);
  const int32_t iy1 = std::min<int32_t>(iy + 1, src.height - 1);
  const tColor* r0 = src.pixels + size_t(iy) * src.width;
  const tColor* r1 = src.pixels + size_t(iy1) * src.width;
  const __m128i top = lo16(_mm_unpacklo_epi32(load1(r0 + ix), load1(r0 + ix1)));
  const __m128i bot = lo16(_mm_unpacklo_epi32(load1(r1 + ix), load1(r1 + ix1)));
  // The weights are rounded one by one and can total more than 255: fx = fy = 128 gives four times
  // 64. The saturating adds below hold a sum past 65,535 there instead of letting it wrap to dark.
  const int16_t w00 = int16_t(((255 - fx) * (255 - fy) + 255) >> 8);
  const int16_t w10 = int16_t((fx * (255 - fy) + 255) >> 8);
  const int16_t w01 = int16_t(((255 - fx) * fy + 255) >> 8);
  const int16_t w11 = int16_t((fx * fy + 255) >> 8);
  const __m128i wt = _mm_set_epi16(w10, w10, w10, w10, w00, w00, w00, w00);
  const __m128i wb = _mm_set_epi16(w11, w11, w11, w11, w01, w01, w01, w01);
  __m128i sum = _mm_adds_epu16(_mm_mullo_epi16(top, wt), _mm_mullo_epi16(bot, wb));
  sum = _mm_adds_epu16(_mm_adds_epu16(sum, _mm_srli_si128(sum, 8)), _mm_set1_epi16(255));
  return dwordToColor(uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_srli_epi16(sum, 8), sum))));
}

}  // namespace

const tCopySpan sse2CopySpans[4] = {copyPlain, blendPlain, copyTinted, blendTinted};
const tFillSpan sse2FillSpans[2] = {fillCopy, fillBlend};

void sse2FillOverSpan(tColor* d, const tColor* s, int32_t n, tColor c) {
  const __m128i k255 = _mm_set1_epi16(255);
  const __m128i c16 = tint16(c), a = alpha16(c16);
  // c * a + 255 is the same for every pixel; only s * (255 - a) is left per pixel (the sum
  // stays below 65,536, so the saturating add never saturates).
  const __m128i ca = _mm_adds_epu16(_mm_mullo_epi16(c16, a), k255);
  const __m128i ia = _mm_sub_epi16(k255, a);
  auto mix = [&](__m128i q) { return _mm_srli_epi16(_mm_adds_epu16(ca, _mm_mullo_epi16(q, ia)), 8); };
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    // The four pixels are read before they are written, so d may be s.
    const __m128i q = load4(s + i);
    store4(d + i, _mm_packus_epi16(mix(lo16(q)), mix(hi16(q))));
  }
  for (; i < n; ++i) {
    const __m128i q = lo16(load1(s + i));
    store1(d + i, _mm_packus_epi16(mix(q), q));
  }
}

void sse2Stretch(const tStretchJob& job) {
  const tPage& src = *job.src;
  if (!src.pixels) {
    refStretch(job);  // nothing to sample: every position reads the outside colour
    return;
  }
  const bool bilin = job.filter == sfBilinear;
  if (!bilin && job.filter != sfNearest) {
    refStretch(job);  // unknown filters draw magenta; the portable routine says how
    return;
  }
  // Bilinear positions move back half a pixel, so a sample at a pixel's centre gives that pixel
  // the full weight. The nearest filter adds a quarter instead: u 2.8 becomes 3.05 and reads
  // column 3, where refStretch truncates to 2.
  const float shift = bilin ? -0.5f : 0.25f;
  const int64_t u0 = toFix(job.u0 + shift), v0 = toFix(job.v0 + shift);
  const int64_t du = toFix(job.du), dv = toFix(job.dv);
  const int64_t W = src.width, H = src.height;
  // The start may not reach the last column: with W = 4 it stops at 196,607, still in column 2,
  // and only the steps after it get to column 3.
  const int64_t uStartMax = (W - 1) * 65536 - 1;
  const int64_t vMax = bilin ? (H - 1) * 65536 - 1 : H * 65536 - 1;
  // Steps along a row keep going from the clamped start; they are held on the page here.
  const int64_t uMax = W * 65536 - 1;
  const bool tinted = !(job.tint == colorWhite());
  // dmMultiply stores like dmCopy here. The copy spans also write pixels of alpha 0, which
  // refStretch skips.
  const bool copy = job.mode == dmCopy || job.mode == dmMultiply;
  const tCopySpan span = sse2CopySpans[(copy ? 0 : 1) + (tinted ? 2 : 0)];
  const int32_t c0 = job.draw.x - job.dst.x, r0 = job.draw.y - job.dst.y;
  constexpr int32_t kChunk = 256;
  // A row of 600 pixels passes through in pieces of 256, 256 and 88, with u running on across
  // them.
  tColor buf[kChunk];
  for (int32_t r = r0; r < r0 + job.draw.h; ++r) {
    const int64_t v = clampFix(v0 + r * dv, vMax);
    const tColor* srow = src.pixels + size_t(v >> 16) * src.width;
    tColor* drow = job.page->pixels + size_t(job.dst.y + r) * job.page->width + job.draw.x;
    // The start is clamped before the clipped columns are skipped, so a clipped draw samples the
    // same columns as a full one. u itself may run off the page and is clamped at each read.
    int64_t u = clampFix(u0, uStartMax) + c0 * du;
    for (int32_t done = 0; done < job.draw.w; done += kChunk) {
      const int32_t n = std::min(kChunk, job.draw.w - done);
      if (bilin) {
        for (int32_t i = 0; i < n; ++i, u += du) buf[i] = bilinear(src, clampFix(u, uMax), v);
      } else {
        for (int32_t i = 0; i < n; ++i, u += du) buf[i] = srow[clampFix(u, uMax) >> 16];
      }
      span(drow + done, buf, n, job.tint);
    }
  }
}

}  // namespace dustup
