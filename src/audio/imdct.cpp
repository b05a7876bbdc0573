#include "audio/imdct.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "audio/saturate_avx2.h"
#include "foundation/debug.h"
#include "foundation/trig.h"
#include "platform/sysinfo.h"

namespace dustup {

namespace {

constexpr int kMaxHalf = 512;

int16_t q15(double v) {
  return int16_t(std::clamp<long>(std::lround(v * 32768.0), -32768, 32767));
}

// Twiddles carry 31 fraction bits: with 15 the rotations alone would cost up to four units of
// output on full-scale blocks, and the 64-bit products cost the same either way.
constexpr int kTwBits = 31;
int32_t q31(double v) {
  const double one = double(int64_t(1) << kTwBits);
  return int32_t(std::clamp<int64_t>(std::llround(v * one), -int64_t(one), int64_t(one) - 1));
}

inline int32_t saturate32(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}


// The first radix-4 stage, whose twiddles are all 1: four points at a time, dividing by 4.
void firstStages(int32_t* d, int half) {
  for (int k = 0; k < half; k += 4) {
    int32_t* p = d + 2 * k;
    // Radix-2 butterflies of span 1, each halving.
    int64_t ar = p[0], ai = p[1], br = p[2], bi = p[3];
    int64_t cr = p[4], ci = p[5], er = p[6], ei = p[7];
    int64_t s0r = ar + br, s0i = ai + bi, d0r = ar - br, d0i = ai - bi;
    int64_t s1r = cr + er, s1i = ci + ei, d1r = cr - er, d1i = ci - ei;
    // Span 2: twiddle 1 on the sums, -i on the differences; the two halvings round once.
    p[0] = int32_t((s0r + s1r + 2) >> 2);
    p[1] = int32_t((s0i + s1i + 2) >> 2);
    p[4] = int32_t((s0r - s1r + 2) >> 2);
    p[5] = int32_t((s0i - s1i + 2) >> 2);
    // (d1r + i d1i) * -i = d1i - i d1r
    p[2] = int32_t((d0r + d1i + 2) >> 2);
    p[3] = int32_t((d0i - d1r + 2) >> 2);
    p[6] = int32_t((d0r - d1i + 2) >> 2);
    p[7] = int32_t((d0i + d1r + 2) >> 2);
  }
}

// Complex product of b by the Q31 twiddle (wr, wi), keeping 15 fraction bits.
struct tProduct {
  int64_t re, im;
};
inline tProduct rotate(int64_t br, int64_t bi, int64_t wr, int64_t wi) {
  return {(br * wr - bi * wi + (int64_t(1) << 15)) >> 16, (br * wi + bi * wr + (int64_t(1) << 15)) >> 16};
}

// One radix-4 stage over blocks of 4m points, made of four transforms of m points each (at
// offsets 0, m, 2m, 3m: the sub-sequences 0, 2, 1, 3 mod 4), dividing by 4 with one rounding.
void radix4Stage(int32_t* d, int half, int m, const int32_t* tw) {
  const int step = half / (4 * m);
  constexpr int64_t bias = int64_t(1) << 16;
  for (int k0 = 0; k0 < half; k0 += 4 * m) {
    int32_t* p0 = d + 2 * k0;
    int32_t* p1 = p0 + 2 * m;
    int32_t* p2 = p1 + 2 * m;
    int32_t* p3 = p2 + 2 * m;
    for (int j = 0; j < m; j++) {
      tProduct t0{int64_t(p0[2 * j]) << 15, int64_t(p0[2 * j + 1]) << 15};
      tProduct t1, t2, t3;
      if (j == 0) {
        t1 = {int64_t(p2[0]) << 15, int64_t(p2[1]) << 15};
        t2 = {int64_t(p1[0]) << 15, int64_t(p1[1]) << 15};
        t3 = {int64_t(p3[0]) << 15, int64_t(p3[1]) << 15};
      } else {
        const int32_t* w1 = tw + 2 * j * step;
        const int32_t* w2 = tw + 4 * j * step;
        const int32_t* w3 = tw + 6 * j * step;
        t1 = rotate(p2[2 * j], p2[2 * j + 1], w1[0], w1[1]);
        t2 = rotate(p1[2 * j], p1[2 * j + 1], w2[0], w2[1]);
        t3 = rotate(p3[2 * j], p3[2 * j + 1], w3[0], w3[1]);
      }
      const int64_t ar = t0.re + t2.re, ai = t0.im + t2.im;  // t0 + t2
      const int64_t br = t0.re - t2.re, bi = t0.im - t2.im;  // t0 - t2
      const int64_t cr = t1.re + t3.re, ci = t1.im + t3.im;  // t1 + t3
      const int64_t er = t1.re - t3.re, ei = t1.im - t3.im;  // t1 - t3
      // X0 = a + c, X1 = b - i e, X2 = a - c, X3 = b + i e.
      p0[2 * j] = int32_t((ar + cr + bias) >> 17);
      p0[2 * j + 1] = int32_t((ai + ci + bias) >> 17);
      p1[2 * j] = int32_t((br + ei + bias) >> 17);
      p1[2 * j + 1] = int32_t((bi - er + bias) >> 17);
      p2[2 * j] = int32_t((ar - cr + bias) >> 17);
      p2[2 * j + 1] = int32_t((ai - ci + bias) >> 17);
      p3[2 * j] = int32_t((br - ei + bias) >> 17);
      p3[2 * j + 1] = int32_t((bi + er + bias) >> 17);
    }
  }
}

// A last radix-2 stage of span m = half / 2, halving, when the stage count is odd.
void radix2Stage(int32_t* d, int half, const int32_t* tw) {
  const int m = half / 2;
  int32_t* a = d;
  int32_t* b = d + 2 * m;
  constexpr int64_t bias = int64_t(1) << 15;
  for (int j = 0; j < m; j++) {
    const tProduct t = j == 0 ? tProduct{int64_t(b[0]) << 15, int64_t(b[1]) << 15}
                              : rotate(b[2 * j], b[2 * j + 1], tw[2 * j], tw[2 * j + 1]);
    const int64_t ar = int64_t(a[2 * j]) << 15, ai = int64_t(a[2 * j + 1]) << 15;
    a[2 * j] = int32_t((ar + t.re + bias) >> 16);
    a[2 * j + 1] = int32_t((ai + t.im + bias) >> 16);
    b[2 * j] = int32_t((ar - t.re + bias) >> 16);
    b[2 * j + 1] = int32_t((ai - t.im + bias) >> 16);
  }
}

// The n/2-point FFT of the bit-reversed data, every radix-2 stage's worth halving it.
void fft(int32_t* d, int half, const int32_t* tw) {
  firstStages(d, half);
  int m = 4;
  for (; 4 * m <= half; m *= 4) radix4Stage(d, half, m, tw);
  if (m < half) radix2Stage(d, half, tw);
}

// Where the windowed samples go: stored, added (saturating) into out, or overlap-added, the
// first n into out from the overlap, the second n into the overlap.
enum class tSink { store, add, overlap };

// y[i] = u[n/2 + i], then -u[3n/2 - 1 - i], then -u[i - 3n/2]; out[i] = y[i] * window[i] >> shift,
// rounded. With a shift of 15 or more the result cannot leave 32 bits (|u| < 2^31, window <=
// 2^15), so only larger headroom shifts pay for the clamp.
template <tSink sink>
void windowOut(const int32_t* u, int n, const int32_t* window, int shift, int32_t* out, int32_t* overlap) {
  const int half = n / 2;
  const int64_t bias = int64_t(1) << (shift - 1);
  auto put = [&](int i, int64_t v) {
    if constexpr (sink == tSink::add) {
      out[i] = saturate32(int64_t(out[i]) + v);
    } else if constexpr (sink == tSink::store) {
      out[i] = int32_t(v);
    } else if (i < n) {
      out[i] = saturate32(int64_t(overlap[i]) + int32_t(v));
    } else {
      overlap[i - n] = int32_t(v);
    }
  };
  auto pass = [&](auto value) {
    for (int i = 0; i < half; i++) value(i, int64_t(u[half + i]));
    for (int i = half; i < 3 * half; i++) value(i, -int64_t(u[3 * half - 1 - i]));
    for (int i = 3 * half; i < 2 * n; i++) value(i, -int64_t(u[i - 3 * half]));
  };
  if (shift >= 15) {
    pass([&](int i, int64_t y) { put(i, (y * window[i] + bias) >> shift); });
  } else {
    pass([&](int i, int64_t y) { put(i, saturate32((y * window[i] + bias) >> shift)); });
  }
}

#if defined(__x86_64__)
// The vector path. Data stay as (re, im) pairs of 32-bit values, four complex points to a
// register; products are formed in the 64-bit lanes by _mm256_mul_epi32 from the low halves.
// AVX2 has no arithmetic 64-bit shift, so every value that is shifted and then used in 64 bits
// is first lifted by 2^62, shifted logically and the lift's remainder taken off afterwards. That
// is exact while the values stay below 2^61 in magnitude, and they do: the inputs are within
// +-23,000 after the headroom shift, the scaled pre-rotation keeps the data's modulus below
// 23,000 * 2^15 < 2^30, every FFT stage divides its growth back out, so no product of data and
// a Q31 twiddle reaches 2^61. A value shifted by at most 32 and then kept in 32 bits needs no
// lift, as its low 32 bits are the same either way.
namespace vec {

#define DUSTUP_AVX2 __attribute__((target("avx2")))

using tV = __m256i;
constexpr int64_t kLift = int64_t(1) << 62;
constexpr int64_t kLifted = kLift >> 16;  // the lift after a rotation's shift

DUSTUP_AVX2 inline tV load(const int32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const tV*>(p)); }
DUSTUP_AVX2 inline void store(int32_t* p, tV v) { _mm256_storeu_si256(reinterpret_cast<tV*>(p), v); }
DUSTUP_AVX2 inline tV high(tV v) { return _mm256_srli_epi64(v, 32); }
DUSTUP_AVX2 inline tV wide(int64_t c) { return _mm256_set1_epi64x(c); }
DUSTUP_AVX2 inline tV add(tV a, tV b) { return _mm256_add_epi64(a, b); }
DUSTUP_AVX2 inline tV sub(tV a, tV b) { return _mm256_sub_epi64(a, b); }
DUSTUP_AVX2 inline tV mul(tV a, tV b) { return _mm256_mul_epi32(a, b); }
template <int shift>
DUSTUP_AVX2 inline tV shr(tV v) {
  return _mm256_srli_epi64(v, shift);
}
// (re, im) pairs from the low halves of two registers of 64-bit lanes.
DUSTUP_AVX2 inline tV pairs(tV re, tV im) { return _mm256_blend_epi32(re, _mm256_slli_epi64(im, 32), 0xAA); }

struct tComplex {
  tV re, im;
};

// Four points b rotated by four Q31 twiddles w, as the plain rotate, each part plus kLifted. In
// the first group of a stage the twiddle of lane 0 is 2^30 and its products are doubled: the
// plain path's exact shift by 15 for the twiddle 1.
template <bool first>
DUSTUP_AVX2 inline tComplex rotate(tV b, tV w) {
  const tV bi = high(b), wi = high(w);
  tV rr = mul(b, w), ir = mul(bi, w);
  if constexpr (first) {
    const tV doubled = _mm256_set_epi64x(0, 0, 0, 1);
    rr = _mm256_sllv_epi64(rr, doubled);
    ir = _mm256_sllv_epi64(ir, doubled);
  }
  const tV bias = wide(kLift + (int64_t(1) << 15));
  return {shr<16>(add(sub(rr, mul(bi, wi)), bias)), shr<16>(add(add(mul(b, wi), ir), bias))};
}

// The pre-rotation of the four points p0..p3: x[2p] and x[n - 1 - 2p], shifted right by h with
// rounding, times the scaled twiddle, each part plus kLifted.
DUSTUP_AVX2 inline tComplex preRotate(const int32_t* x, int n, int p, int h, const int32_t* pre) {
  tV a = load(x + 2 * p);
  tV b = _mm256_permutevar8x32_epi32(load(x + n - 8 - 2 * p), _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0));
  if (h > 0) {
    // floor((x + 2^(h-1)) / 2^h) without leaving 32 bits: x >> h plus bit h - 1 of x.
    const __m128i hs = _mm_cvtsi32_si128(h), hs1 = _mm_cvtsi32_si128(h - 1);
    const tV one = _mm256_set1_epi32(1);
    a = _mm256_add_epi32(_mm256_sra_epi32(a, hs), _mm256_and_si256(_mm256_sra_epi32(a, hs1), one));
    b = _mm256_add_epi32(_mm256_sra_epi32(b, hs), _mm256_and_si256(_mm256_sra_epi32(b, hs1), one));
  }
  const tV c = load(pre + 2 * p), s = high(c);
  const tV bias = wide(kLift + (int64_t(1) << 15));
  return {shr<16>(add(sub(mul(a, c), mul(b, s)), bias)), shr<16>(add(add(mul(a, s), mul(b, c)), bias))};
}

// Pre-rotation into bit-reversed order together with the first two FFT stages. For P below
// half/4, the four points from bitReverse[P] on hold the pre-rotated points P, P + half/2,
// P + half/4 and P + 3 half/4; four consecutive P are done at once, one group per lane, and the
// groups are transposed into place.
DUSTUP_AVX2 void preAndFirstStages(const tImdctContext& ctx, const int32_t* x, int h, int32_t* d) {
  const int n = ctx.n, half = n / 2;
  const int32_t* pre = ctx.pre.data();
  const tV two = wide(2), two0 = wide(2 - 4 * kLifted);
  for (int p = 0; p < half / 4; p += 4) {
    const tComplex a = preRotate(x, n, p, h, pre);
    const tComplex b = preRotate(x, n, p + half / 2, h, pre);
    const tComplex c = preRotate(x, n, p + half / 4, h, pre);
    const tComplex e = preRotate(x, n, p + 3 * half / 4, h, pre);
    const tV s0r = add(a.re, b.re), s0i = add(a.im, b.im), d0r = sub(a.re, b.re), d0i = sub(a.im, b.im);
    const tV s1r = add(c.re, e.re), s1i = add(c.im, e.im), d1r = sub(c.re, e.re), d1i = sub(c.im, e.im);
    const tV o0 = pairs(shr<2>(add(add(s0r, s1r), two0)), shr<2>(add(add(s0i, s1i), two0)));
    const tV o1 = pairs(shr<2>(add(add(d0r, d1i), two)), shr<2>(add(sub(d0i, d1r), two)));
    const tV o2 = pairs(shr<2>(add(sub(s0r, s1r), two)), shr<2>(add(sub(s0i, s1i), two)));
    const tV o3 = pairs(shr<2>(add(sub(d0r, d1i), two)), shr<2>(add(add(d0i, d1r), two)));
    const tV t0 = _mm256_unpacklo_epi64(o0, o1), t1 = _mm256_unpackhi_epi64(o0, o1);
    const tV t2 = _mm256_unpacklo_epi64(o2, o3), t3 = _mm256_unpackhi_epi64(o2, o3);
    store(d + 2 * ctx.bitReverse[size_t(p)], _mm256_permute2x128_si256(t0, t2, 0x20));
    store(d + 2 * ctx.bitReverse[size_t(p + 1)], _mm256_permute2x128_si256(t1, t3, 0x20));
    store(d + 2 * ctx.bitReverse[size_t(p + 2)], _mm256_permute2x128_si256(t0, t2, 0x31));
    store(d + 2 * ctx.bitReverse[size_t(p + 3)], _mm256_permute2x128_si256(t1, t3, 0x31));
  }
}

// Four radix-4 butterflies of one block, as radix4Stage.
template <bool first>
DUSTUP_AVX2 inline void radix4Butterflies(int32_t* p0, int32_t* p1, int32_t* p2, int32_t* p3, const int32_t* w1,
                                          const int32_t* w2, const int32_t* w3) {
  const tV scale = wide(int64_t(1) << 15);
  const tV a0 = load(p0);
  const tV t0r = mul(a0, scale), t0i = mul(high(a0), scale);
  const tComplex t1 = rotate<first>(load(p2), load(w1));
  const tComplex t2 = rotate<first>(load(p1), load(w2));
  const tComplex t3 = rotate<first>(load(p3), load(w3));
  // t1..t3 carry kLifted each: a + kLifted, b - kLifted, c + 2 kLifted, e exact.
  const tV ar = add(t0r, t2.re), ai = add(t0i, t2.im), br = sub(t0r, t2.re), bi = sub(t0i, t2.im);
  const tV cr = add(t1.re, t3.re), ci = add(t1.im, t3.im), er = sub(t1.re, t3.re), ei = sub(t1.im, t3.im);
  const tV bias0 = wide((int64_t(1) << 16) - 3 * kLifted), bias = wide((int64_t(1) << 16) + kLifted);
  store(p0, pairs(shr<17>(add(add(ar, cr), bias0)), shr<17>(add(add(ai, ci), bias0))));
  store(p1, pairs(shr<17>(add(add(br, ei), bias)), shr<17>(add(sub(bi, er), bias))));
  store(p2, pairs(shr<17>(add(sub(ar, cr), bias)), shr<17>(add(sub(ai, ci), bias))));
  store(p3, pairs(shr<17>(add(sub(br, ei), bias)), shr<17>(add(add(bi, er), bias))));
}

DUSTUP_AVX2 void radix4Stage(int32_t* d, int half, int m, const int32_t* tw) {
  const int32_t* w1 = tw;
  const int32_t* w2 = tw + 2 * m;
  const int32_t* w3 = tw + 4 * m;
  for (int k0 = 0; k0 < half; k0 += 4 * m) {
    int32_t* p0 = d + 2 * k0;
    int32_t* p1 = p0 + 2 * m;
    int32_t* p2 = p1 + 2 * m;
    int32_t* p3 = p2 + 2 * m;
    radix4Butterflies<true>(p0, p1, p2, p3, w1, w2, w3);
    for (int j = 4; j < m; j += 4) {
      radix4Butterflies<false>(p0 + 2 * j, p1 + 2 * j, p2 + 2 * j, p3 + 2 * j, w1 + 2 * j, w2 + 2 * j, w3 + 2 * j);
    }
  }
}

template <bool first>
DUSTUP_AVX2 inline void radix2Butterflies(int32_t* a, int32_t* b, const int32_t* w) {
  const tV scale = wide(int64_t(1) << 15);
  const tV av = load(a);
  const tV ar = mul(av, scale), ai = mul(high(av), scale);
  const tComplex t = rotate<first>(load(b), load(w));
  const tV plus = wide((int64_t(1) << 15) - kLifted), minus = wide((int64_t(1) << 15) + kLifted);
  store(a, pairs(shr<16>(add(add(ar, t.re), plus)), shr<16>(add(add(ai, t.im), plus))));
  store(b, pairs(shr<16>(add(sub(ar, t.re), minus)), shr<16>(add(sub(ai, t.im), minus))));
}

DUSTUP_AVX2 void radix2Stage(int32_t* d, int half, const int32_t* tw) {
  const int m = half / 2;
  radix2Butterflies<true>(d, d + 2 * m, tw);
  for (int j = 4; j < m; j += 4) radix2Butterflies<false>(d + 2 * j, d + 2 * (m + j), tw + 2 * j);
}

// Post-rotation of the four points q..q+3: the real parts and the negated imaginary parts.
DUSTUP_AVX2 inline tComplex postRotate(const int32_t* d, const int32_t* post, int q) {
  const tV c = load(d + 2 * q), ci = high(c);
  const tV w = load(post + 2 * q), wi = high(w);
  const tV bias = wide(int64_t(1) << (kTwBits - 1));
  const tV re = _mm256_srli_epi64(add(sub(mul(c, w), mul(ci, wi)), bias), kTwBits);
  const tV im = _mm256_srli_epi64(add(add(mul(c, wi), mul(ci, w)), bias), kTwBits);
  return {re, sub(_mm256_setzero_si256(), im)};
}

// u[2q] = re of point q, u[n - 1 - 2q] = the negated im; the blocks q..q+3 and their mirror
// half-4-q.. half-1-q fill u[2q..2q+7] and u[n-8-2q..n-1-2q] between them.
DUSTUP_AVX2 void postRotation(const tImdctContext& ctx, const int32_t* d, int32_t* u) {
  const int n = ctx.n, half = n / 2;
  const int32_t* post = ctx.post.data();
  for (int q = 0; q < half / 2; q += 4) {
    const tComplex lo = postRotate(d, post, q), hi = postRotate(d, post, half - 4 - q);
    store(u + 2 * q, pairs(lo.re, _mm256_permute4x64_epi64(hi.im, 0x1B)));
    store(u + n - 8 - 2 * q, pairs(hi.re, _mm256_permute4x64_epi64(lo.im, 0x1B)));
  }
}

// Eight samples y * window >> shift, rounded; negated when negate is set. Only for shifts of 15
// or more, where the result fits 32 bits and no clamp is needed.
template <bool negate>
DUSTUP_AVX2 inline tV windowed(tV y, const int32_t* window, tV bias, __m128i shift) {
  const tV w = load(window);
  tV even = mul(y, w), odd = mul(high(y), high(w));
  if constexpr (negate) {
    even = sub(bias, even);
    odd = sub(bias, odd);
  } else {
    even = add(even, bias);
    odd = add(odd, bias);
  }
  return pairs(_mm256_srl_epi64(even, shift), _mm256_srl_epi64(odd, shift));
}

template <tSink sink>
DUSTUP_AVX2 inline void put(int32_t* out, int32_t* overlap, int i, int n, tV v) {
  if constexpr (sink == tSink::add) {
    store(out + i, addSaturated32(load(out + i), v));
  } else if constexpr (sink == tSink::store) {
    store(out + i, v);
  } else if (i < n) {
    store(out + i, addSaturated32(load(overlap + i), v));
  } else {
    store(overlap + i - n, v);
  }
}

// The window pass of windowOut for shifts of 15 or more. Each region runs upwards, so with the
// overlap sink every overlap value is read before the second half replaces it.
template <tSink sink>
DUSTUP_AVX2 void windowOut(const int32_t* u, int n, const int32_t* window, int shift, int32_t* out,
                           int32_t* overlap) {
  const int half = n / 2;
  const tV bias = wide(int64_t(1) << (shift - 1));
  const __m128i count = _mm_cvtsi32_si128(shift);
  const tV reverse = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
  for (int i = 0; i < half; i += 8) {
    put<sink>(out, overlap, i, n, windowed<false>(load(u + half + i), window + i, bias, count));
  }
  for (int i = half; i < 3 * half; i += 8) {
    const tV y = _mm256_permutevar8x32_epi32(load(u + 3 * half - 8 - i), reverse);
    put<sink>(out, overlap, i, n, windowed<true>(y, window + i, bias, count));
  }
  for (int i = 3 * half; i < 2 * n; i += 8) {
    put<sink>(out, overlap, i, n, windowed<true>(load(u + i - 3 * half), window + i, bias, count));
  }
}

// output = saturate32(samples + overlap) for the first n samples; the overlap takes the rest.
DUSTUP_AVX2 void overlapAdd(const int32_t* samples, int n, int32_t* overlap, int32_t* output) {
  for (int i = 0; i < n; i += 8) {
    store(output + i, addSaturated32(load(samples + i), load(overlap + i)));
    store(overlap + i, load(samples + n + i));
  }
}

DUSTUP_AVX2 uint32_t maxAbs(const int32_t* x, int n) {
  tV m = _mm256_setzero_si256();
  for (int k = 0; k < n; k += 8) m = _mm256_max_epu32(m, _mm256_abs_epi32(load(x + k)));
  alignas(32) uint32_t lanes[8];
  _mm256_store_si256(reinterpret_cast<tV*>(lanes), m);
  uint32_t r = 0;
  for (uint32_t v : lanes) r = std::max(r, v);
  return r;
}

#undef DUSTUP_AVX2

}  // namespace vec
#endif

}  // namespace

bool imdctVectorPathAvailable() {
  return platform::hasAvx2();
}

void imdctInit(tImdctContext& ctx, int32_t n) {
  if (n < 32 || n > 2 * kMaxHalf) raiseErrorFmt("imdctInit: bad n %d", {n});
  if ((n & (n - 1)) != 0) raiseErrorFmt("imdctInit: n must be a power of two, got %d", {n});
  const double pi = std::numbers::pi;
  const int half = n / 2;
  ctx.n = n;
  ctx.fftStages = 0;
  while ((1 << ctx.fftStages) < half) ctx.fftStages++;
  double scale = std::sqrt(2.0 / n);
  ctx.normShift = 0;
  while (scale * (1 << ctx.normShift) < 0.5) ctx.normShift++;
  scale *= double(1 << ctx.normShift);

  ctx.pre.assign(size_t(n), 0);
  ctx.post.assign(size_t(n), 0);
  for (int k = 0; k < half; k++) {
    const double angle = pi * (k + 0.125) / n;
    ctx.pre[size_t(2 * k)] = q31(scale * trig::cos(angle));
    ctx.pre[size_t(2 * k + 1)] = q31(-scale * trig::sin(angle));
    ctx.post[size_t(2 * k)] = q31(trig::cos(angle));
    ctx.post[size_t(2 * k + 1)] = q31(-trig::sin(angle));
  }
  ctx.twiddle.assign(size_t(2 * half), 0);
  for (int j = 0; j < half; j++) {
    const double angle = 2 * pi * j / half;
    ctx.twiddle[size_t(2 * j)] = q31(trig::cos(angle));
    ctx.twiddle[size_t(2 * j + 1)] = q31(-trig::sin(angle));
  }
  ctx.bitReverse.assign(size_t(half), 0);
  for (int k = 0; k < half; k++) {
    int r = 0;
    for (int b = 0; b < ctx.fftStages; b++) r |= ((k >> b) & 1) << (ctx.fftStages - 1 - b);
    ctx.bitReverse[size_t(k)] = uint16_t(r);
  }
  ctx.window.assign(size_t(2 * n), 0);
  for (int i = 0; i < 2 * n; i++) ctx.window[size_t(i)] = q15(trig::sin(pi * (i + 0.5) / (2 * n)));

  ctx.stageTwiddles.clear();
  auto twiddleAt = [&](int j, int index) {
    ctx.stageTwiddles.push_back(j == 0 ? int32_t(1) << (kTwBits - 1) : ctx.twiddle[size_t(2 * index)]);
    ctx.stageTwiddles.push_back(j == 0 ? 0 : ctx.twiddle[size_t(2 * index + 1)]);
  };
  int m = 4;
  for (; 4 * m <= half; m *= 4) {
    const int step = half / (4 * m);
    for (int quarter = 1; quarter <= 3; quarter++) {
      for (int j = 0; j < m; j++) twiddleAt(j, quarter * j * step);
    }
  }
  if (m < half) {
    for (int j = 0; j < half / 2; j++) twiddleAt(j, j);
  }
  ctx.vectorPath = imdctVectorPathAvailable();
}

int32_t imdctHeadroomShift(uint32_t maxAbs) {
  uint64_t m = maxAbs;
  int32_t h = 0;
  while (m > kImdctHeadroomLimit) {
    m = (m + 1) >> 1;
    h++;
  }
  return h;
}

#if defined(__x86_64__)
namespace {

template <tSink sink>
__attribute__((target("avx2"))) void vectorWindowed(const tImdctContext& ctx, const int32_t* x, int32_t stride,
                                                   const int32_t* window, int32_t* out, int32_t* overlap) {
  const int n = ctx.n, half = n / 2;
  alignas(32) int32_t gathered[2 * kMaxHalf];
  if (stride != 1) {
    for (int k = 0; k < n; k++) gathered[k] = x[k * stride];
    x = gathered;
  }
  const uint32_t maxAbs = vec::maxAbs(x, n);
  if (maxAbs == 0) {
    if constexpr (sink == tSink::store) std::fill(out, out + 2 * n, 0);
    if constexpr (sink == tSink::overlap) {
      std::copy(overlap, overlap + n, out);
      std::fill(overlap, overlap + n, 0);
    }
    return;
  }
  const int32_t h = imdctHeadroomShift(maxAbs);
  alignas(32) int32_t data[2 * kMaxHalf];
  vec::preAndFirstStages(ctx, x, h, data);
  const int32_t* tw = ctx.stageTwiddles.data();
  int m = 4;
  for (; 4 * m <= half; m *= 4) {
    vec::radix4Stage(data, half, m, tw);
    tw += 6 * m;
  }
  if (m < half) vec::radix2Stage(data, half, tw);
  alignas(32) int32_t u[2 * kMaxHalf];
  vec::postRotation(ctx, data, u);
  const int shift = 30 - ctx.fftStages + ctx.normShift - h;
  if (shift >= 15) {
    vec::windowOut<sink>(u, n, window, shift, out, overlap);
  } else {
    windowOut<sink>(u, n, window, shift, out, overlap);
  }
}

}  // namespace
#endif

void imdctWindowed(const tImdctContext& ctx, const int32_t* x, int32_t stride,
                   const int32_t* window, int32_t* out, bool add) {
#if defined(__x86_64__)
  if (ctx.vectorPath) {
    if (add) {
      vectorWindowed<tSink::add>(ctx, x, stride, window, out, nullptr);
    } else {
      vectorWindowed<tSink::store>(ctx, x, stride, window, out, nullptr);
    }
    return;
  }
#endif
  const int n = ctx.n, half = n / 2;
  uint32_t maxAbs = 0;
  for (int k = 0; k < n; k++) {
    const int32_t v = x[k * stride];
    maxAbs = std::max(maxAbs, v < 0 ? 0u - uint32_t(v) : uint32_t(v));
  }
  if (maxAbs == 0) {
    // Silence transforms to silence; nothing to add.
    if (!add) std::fill(out, out + 2 * n, 0);
    return;
  }
  const int32_t h = imdctHeadroomShift(maxAbs);

  // Pre-rotation into bit-reversed order. The headroom shift (rounding) leaves every input
  // within +-23,000, so the 16-bit inputs need no further clamp.
  alignas(16) int32_t data[2 * kMaxHalf];
  const int32_t* pre = ctx.pre.data();
  const int64_t round = h == 0 ? 0 : int64_t(1) << (h - 1);
  constexpr int sh = kTwBits - 15;  // keep 15 fraction bits: the data carries X * 2^15 * scale
  constexpr int64_t rr = int64_t(1) << (sh - 1);
  for (int p = 0; p < half; p++) {
    const int64_t a = (int64_t(x[2 * p * stride]) + round) >> h;
    const int64_t b = (int64_t(x[(n - 1 - 2 * p) * stride]) + round) >> h;
    const int64_t c = pre[2 * p], s = pre[2 * p + 1];
    const int r = ctx.bitReverse[size_t(p)];
    data[2 * r] = int32_t((a * c - b * s + rr) >> sh);
    data[2 * r + 1] = int32_t((a * s + b * c + rr) >> sh);
  }
  fft(data, half, ctx.twiddle.data());

  // Post-rotation: the even outputs of the DCT-IV are the real parts, the odd ones (from the top)
  // the negated imaginary parts.
  alignas(16) int32_t u[2 * kMaxHalf];
  const int32_t* post = ctx.post.data();
  const int64_t pr = int64_t(1) << (kTwBits - 1);
  for (int q = 0; q < half; q++) {
    const int64_t cr = data[2 * q], ci = data[2 * q + 1];
    const int64_t wr = post[2 * q], wi = post[2 * q + 1];
    u[2 * q] = int32_t((cr * wr - ci * wi + pr) >> kTwBits);
    u[n - 1 - 2 * q] = int32_t(-((cr * wi + ci * wr + pr) >> kTwBits));
  }

  // u carries y * 2^(15 - g + e - h); the window's Q15 adds 15 more bits.
  const int shift = 30 - ctx.fftStages + ctx.normShift - h;
  if (add) {
    windowOut<tSink::add>(u, n, window, shift, out, nullptr);
  } else {
    windowOut<tSink::store>(u, n, window, shift, out, nullptr);
  }
}

tImdctSwitched::tImdctSwitched(const tImdctContext& longContext, const tImdctContext& shortContext)
    : longCtx(longContext), shortCtx(shortContext) {
  if (longCtx.n != 1024 || shortCtx.n != 128) raiseError("imdct switched: expected 1024/128 tables");
  const int32_t full = 32768;
  longWindow.assign(longCtx.window.begin(), longCtx.window.end());
  shortWindow.assign(shortCtx.window.begin(), shortCtx.window.end());
  // Long-start: the long rising half, flat, the short falling half centred on the next block's
  // first short window, then nothing. Long-stop is its mirror image.
  startWindow.assign(2048, 0);
  stopWindow.assign(2048, 0);
  for (int i = 0; i < 1024; i++) {
    startWindow[size_t(i)] = longWindow[size_t(i)];
    stopWindow[size_t(1024 + i)] = longWindow[size_t(1024 + i)];
  }
  for (int i = 1024; i < 1472; i++) startWindow[size_t(i)] = full;
  for (int i = 0; i < 128; i++) startWindow[size_t(1472 + i)] = shortWindow[size_t(128 + i)];
  for (int i = 0; i < 128; i++) stopWindow[size_t(448 + i)] = shortWindow[size_t(i)];
  for (int i = 576; i < 1024; i++) stopWindow[size_t(i)] = full;
}

const int32_t* tImdctSwitched::longWindowOf(int type) const {
  return type == btLongStart ? startWindow.data() : type == btLongStop ? stopWindow.data() : longWindow.data();
}

void tImdctSwitched::transform(int type, const int32_t* coefficients, int32_t* out) const {
  switch (type) {
    case btLong:
    case btLongStart:
    case btLongStop:
      imdctWindowed(longCtx, coefficients, 1, longWindowOf(type), out, false);
      break;
    default:
      // Eight short transforms on the interleaved coefficients, overlapping by half.
      std::fill(out, out + 2048, 0);
      for (int w = 0; w < 8; w++) {
        imdctWindowed(shortCtx, coefficients + w, 8, shortWindow.data(), out + 448 + 128 * w, true);
      }
      break;
  }
}

void tImdctSwitched::overlapAdd(int type, const int32_t* coefficients, int32_t* overlap, int32_t* output) const {
#if defined(__x86_64__)
  if (longCtx.vectorPath && type != btShort) {
    vectorWindowed<tSink::overlap>(longCtx, coefficients, 1, longWindowOf(type), output, overlap);
    return;
  }
#endif
  alignas(32) int32_t samples[2048];
  transform(type, coefficients, samples);
#if defined(__x86_64__)
  if (longCtx.vectorPath) {
    vec::overlapAdd(samples, 1024, overlap, output);
    return;
  }
#endif
  for (int i = 0; i < 1024; i++) {
    output[i] = saturate32(int64_t(samples[i]) + overlap[i]);
    overlap[i] = samples[1024 + i];
  }
}

}  // namespace dustup
