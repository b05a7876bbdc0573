#include "audio/imdct.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "foundation/debug.h"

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

// y[i] = u[n/2 + i], then -u[3n/2 - 1 - i], then -u[i - 3n/2]; out[i] = y[i] * window[i] >> shift,
// rounded. With a shift of 15 or more the result cannot leave 32 bits (|u| < 2^31, window <=
// 2^15), so only larger headroom shifts pay for the clamp.
template <bool add>
void windowOut(const int32_t* u, int n, const int32_t* window, int shift, int32_t* out) {
  const int half = n / 2;
  const int64_t bias = int64_t(1) << (shift - 1);
  auto put = [&](int i, int64_t v) {
    if constexpr (add) {
      out[i] = saturate32(int64_t(out[i]) + v);
    } else {
      out[i] = int32_t(v);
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

}  // namespace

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
    ctx.pre[size_t(2 * k)] = q31(scale * std::cos(angle));
    ctx.pre[size_t(2 * k + 1)] = q31(-scale * std::sin(angle));
    ctx.post[size_t(2 * k)] = q31(std::cos(angle));
    ctx.post[size_t(2 * k + 1)] = q31(-std::sin(angle));
  }
  ctx.twiddle.assign(size_t(2 * half), 0);
  for (int j = 0; j < half; j++) {
    const double angle = 2 * pi * j / half;
    ctx.twiddle[size_t(2 * j)] = q31(std::cos(angle));
    ctx.twiddle[size_t(2 * j + 1)] = q31(-std::sin(angle));
  }
  ctx.bitReverse.assign(size_t(half), 0);
  for (int k = 0; k < half; k++) {
    int r = 0;
    for (int b = 0; b < ctx.fftStages; b++) r |= ((k >> b) & 1) << (ctx.fftStages - 1 - b);
    ctx.bitReverse[size_t(k)] = uint16_t(r);
  }
  ctx.window.assign(size_t(2 * n), 0);
  for (int i = 0; i < 2 * n; i++) ctx.window[size_t(i)] = q15(std::sin(pi * (i + 0.5) / (2 * n)));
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

void imdctWindowed(const tImdctContext& ctx, const int32_t* x, int32_t stride,
                   const int32_t* window, int32_t* out, bool add) {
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
    windowOut<true>(u, n, window, shift, out);
  } else {
    windowOut<false>(u, n, window, shift, out);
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

void tImdctSwitched::transform(int type, const int32_t* coefficients, int32_t* out) const {
  switch (type) {
    case btLong:
      imdctWindowed(longCtx, coefficients, 1, longWindow.data(), out, false);
      break;
    case btLongStart:
      imdctWindowed(longCtx, coefficients, 1, startWindow.data(), out, false);
      break;
    case btLongStop:
      imdctWindowed(longCtx, coefficients, 1, stopWindow.data(), out, false);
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

}  // namespace dustup
