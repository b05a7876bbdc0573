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

inline int32_t saturate16(int64_t v) { return int32_t(std::clamp<int64_t>(v, -32768, 32767)); }

// One FFT stage pair with the trivial twiddles 1 and -i, both halving: four points at a time.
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

// The remaining radix-2 stages (span 4 on), each halving, with one rounding per output.
void laterStages(int32_t* d, int half, const int32_t* tw) {
  for (int m = 4; m < half; m <<= 1) {
    const int step = half / (2 * m);
    for (int k0 = 0; k0 < half; k0 += 2 * m) {
      int32_t* a = d + 2 * k0;
      int32_t* b = a + 2 * m;
      {
        // Twiddle 1, exact.
        int64_t ar = a[0], ai = a[1], br = b[0], bi = b[1];
        a[0] = int32_t((ar + br + 1) >> 1);
        a[1] = int32_t((ai + bi + 1) >> 1);
        b[0] = int32_t((ar - br + 1) >> 1);
        b[1] = int32_t((ai - bi + 1) >> 1);
      }
      for (int j = 1; j < m; j++) {
        const int64_t wr = tw[2 * j * step], wi = tw[2 * j * step + 1];
        const int64_t br = b[2 * j], bi = b[2 * j + 1];
        const int64_t tr = br * wr - bi * wi;
        const int64_t ti = br * wi + bi * wr;
        const int64_t ar = int64_t(a[2 * j]) << kTwBits, ai = int64_t(a[2 * j + 1]) << kTwBits;
        const int64_t rb = int64_t(1) << kTwBits;
        a[2 * j] = int32_t((ar + tr + rb) >> (kTwBits + 1));
        a[2 * j + 1] = int32_t((ai + ti + rb) >> (kTwBits + 1));
        b[2 * j] = int32_t((ar - tr + rb) >> (kTwBits + 1));
        b[2 * j + 1] = int32_t((ai - ti + rb) >> (kTwBits + 1));
      }
    }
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
  ctx.twiddle.assign(size_t(half), 0);
  for (int j = 0; j < half / 2; j++) {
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
  const int64_t round = h == 0 ? 0 : int64_t(1) << (h - 1);

  alignas(16) int32_t data[2 * kMaxHalf];
  const int32_t* pre = ctx.pre.data();
  for (int p = 0; p < half; p++) {
    const int64_t a = saturate16((int64_t(x[2 * p * stride]) + round) >> h);
    const int64_t b = saturate16((int64_t(x[(n - 1 - 2 * p) * stride]) + round) >> h);
    const int64_t c = pre[2 * p], s = pre[2 * p + 1];
    const int r = ctx.bitReverse[size_t(p)];
    // Keep 15 fraction bits of the product: the data then carries X * 2^15 * sqrt(2/n) * 2^e.
    constexpr int sh = kTwBits - 15;
    constexpr int64_t rr = int64_t(1) << (sh - 1);
    data[2 * r] = int32_t((a * c - b * s + rr) >> sh);
    data[2 * r + 1] = int32_t((a * s + b * c + rr) >> sh);
  }
  firstStages(data, half);
  laterStages(data, half, ctx.twiddle.data());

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
  const int64_t bias = int64_t(1) << (shift - 1);
  auto emit = [&](int i, int64_t y) {
    const int32_t v = saturate32((y * window[i] + bias) >> shift);
    out[i] = add ? saturate32(int64_t(out[i]) + v) : v;
  };
  // y[i] = u[n/2 + i], then -u[3n/2 - 1 - i], then -u[i - 3n/2].
  for (int i = 0; i < half; i++) emit(i, u[half + i]);
  for (int i = half; i < 3 * half; i++) emit(i, -int64_t(u[3 * half - 1 - i]));
  for (int i = 3 * half; i < 2 * n; i++) emit(i, -int64_t(u[i - 3 * half]));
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
