#include "foundation/trig.h"

#include <cstring>
#include <cstdint>
#include <limits>

// Everything here is double-double arithmetic (a value carried as an unevaluated sum hi + lo of two
// doubles, about 106 bits) built on exactly rounded + - * /. This unit must be compiled without
// contraction into fused multiply-adds (the project builds everything with -ffp-contract=off):
// the error-free products below rely on every product being rounded on its own.

namespace dustup::trig {
namespace {

struct tDD {
  double hi;
  double lo;
};

// std::bit_cast, which not every standard library here has yet.
template <typename T, typename F>
T bitsAs(F from) {
  static_assert(sizeof(T) == sizeof(F));
  T to;
  std::memcpy(&to, &from, sizeof to);
  return to;
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

tDD twoSum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

tDD quickTwoSum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}

// Veltkamp's split: hi holds the upper 26 bits, so that products of halves are exact.
tDD split(double a) {
  const double t = 134217729.0 * a;
  const double hi = t - (t - a);
  return {hi, a - hi};
}

tDD twoProd(double a, double b) {
  const double p = a * b;
  const tDD x = split(a), y = split(b);
  return {p, ((x.hi * y.hi - p) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo};
}

tDD add(tDD x, tDD y) {
  tDD s = twoSum(x.hi, y.hi);
  const tDD t = twoSum(x.lo, y.lo);
  s.lo += t.hi;
  s = quickTwoSum(s.hi, s.lo);
  s.lo += t.lo;
  return quickTwoSum(s.hi, s.lo);
}

tDD add(tDD x, double y) {
  tDD s = twoSum(x.hi, y);
  s.lo += x.lo;
  return quickTwoSum(s.hi, s.lo);
}

tDD neg(tDD x) { return {-x.hi, -x.lo}; }

tDD mul(tDD x, tDD y) {
  tDD p = twoProd(x.hi, y.hi);
  p.lo += x.hi * y.lo + x.lo * y.hi;
  return quickTwoSum(p.hi, p.lo);
}

tDD mul(tDD x, double y) {
  tDD p = twoProd(x.hi, y);
  p.lo += x.lo * y;
  return quickTwoSum(p.hi, p.lo);
}

tDD div(tDD x, tDD y) {
  const double q1 = x.hi / y.hi;
  tDD r = add(x, neg(mul(y, q1)));
  const double q2 = r.hi / y.hi;
  r = add(r, neg(mul(y, q2)));
  const double q3 = r.hi / y.hi;
  return add(quickTwoSum(q1, q2), q3);
}

// pi/2 in five parts: the first four of 33 bits, so that k times each is exact for k < 2^20.
constexpr double kPio2Part[5] = {0x1.921fb54400000p+0, 0x1.0b4611a600000p-34, 0x1.3198a2e000000p-69,
                                 0x1.b839a25200000p-104, 0x1.27044533e63a0p-142};
constexpr tDD kPio2 = {0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54};
constexpr tDD kPi = {0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53};
constexpr tDD kPio4 = {0x1.921fb54442d18p-1, 0x1.1a62633145c07p-55};
constexpr tDD k3Pio4 = {0x1.2d97c7f3321d2p+1, 0x1.a79394c9e8a0ap-54};
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;

// The binary digits of 2/pi, 32 a word, the first word just after the binary point.
constexpr uint32_t kTwoOverPiBits[48] = {
    0xa2f9836e, 0x4e441529, 0xfc2757d1, 0xf534ddc0, 0xdb629599, 0x3c439041, 0xfe5163ab, 0xdebbc561,
    0xb7246e3a, 0x424dd2e0, 0x06492eea, 0x09d1921c, 0xfe1deb1c, 0xb129a73e, 0xe88235f5, 0x2ebb4484,
    0xe99c7026, 0xb45f7e41, 0x3991d639, 0x835339f4, 0x9c845f8b, 0xbdf9283b, 0x1ff897ff, 0xde05980f,
    0xef2f118b, 0x5a0a6d1f, 0x6d367ecf, 0x27cb09b7, 0x4f463f66, 0x9e5fea2d, 0x7527bac7, 0xebe5f17b,
    0x3d0739f7, 0x8a5292ea, 0x6bfb5fb1, 0x1f8d5d08, 0x56033046, 0xfc7b6bab, 0xf0cfbc20, 0x9af4361d,
    0xa9e39161, 0x5ee61b08, 0x6599855f, 0x14a06840, 0x8dffd880, 0x4d732731, 0x06061556, 0xca73a8c9};

// The series' coefficients: 1/n! for n = 0..28 and 1/(2i + 1) for i = 0..12, made once.
struct tCoefficients {
  tDD inverseFactorial[29];
  tDD inverseOdd[13];
};

const tCoefficients& coefficients() {
  static const tCoefficients c = [] {
    tCoefficients t;
    t.inverseFactorial[0] = {1, 0};
    for (int n = 1; n < 29; n++) t.inverseFactorial[n] = div(t.inverseFactorial[n - 1], {double(n), 0});
    for (int i = 0; i < 13; i++) t.inverseOdd[i] = div({1, 0}, {double(2 * i + 1), 0});
    return t;
  }();
  return c;
}

// atan(k/16) for k = 0..16.
constexpr tDD kAtanSixteenths[17] = {
    {0, 0},
    {0x1.ff55bb72cfdeap-5, -0x1.c934d86d23f1dp-60},
    {0x1.fd5ba9aac2f6ep-4, -0x1.cd37686760c17p-59},
    {0x1.7b97b4bce5b02p-3, 0x1.347b0b4f881cap-58},
    {0x1.f5b75f92c80ddp-3, 0x1.8ab6e3cf7afbdp-57},
    {0x1.362773707ebccp-2, -0x1.963a544b672d8p-57},
    {0x1.6f61941e4def1p-2, -0x1.c63aae6f6e918p-56},
    {0x1.a64eec3cc23fdp-2, -0x1.24dec1b50b7ffp-56},
    {0x1.dac670561bb4fp-2, 0x1.a2b7f222f65e2p-56},
    {0x1.0657e94db30d0p-1, -0x1.d5b495f6349e6p-56},
    {0x1.1e00babdefeb4p-1, -0x1.928df287a668fp-58},
    {0x1.345f01cce37bbp-1, 0x1.1021137c71102p-55},
    {0x1.4978fa3269ee1p-1, 0x1.2419a87f2a458p-56},
    {0x1.5d58987169b18p-1, 0x1.0028e4bc5e7cap-57},
    {0x1.700a7c5784634p-1, -0x1.8c34d25aadef6p-56},
    {0x1.819d0b7158a4dp-1, -0x1.bf76229d3b917p-56},
    {0x1.921fb54442d18p-1, 0x1.1a62633145c07p-55},
};

double absolute(double x) { return bitsAs<double>(bitsAs<uint64_t>(x) & ~(uint64_t(1) << 63)); }
bool isNaN(double x) { return x != x; }
bool isInfinite(double x) { return absolute(x) == std::numeric_limits<double>::infinity(); }

// The exponent e of a finite nonzero x, 2^e <= |x| < 2^(e+1).
int exponentOf(double x) {
  const uint64_t bits = bitsAs<uint64_t>(x);
  const int biased = int((bits >> 52) & 0x7ff);
  if (biased != 0) return biased - 1023;
  return exponentOf(x * 0x1p64) - 64;
}

double powerOfTwo(int e) { return bitsAs<double>(uint64_t(e + 1023) << 52); }  // -1022 <= e <= 1023

// Multiplies by 2^e exactly, for results that neither overflow nor lose bits to underflow.
double scaleBy(double x, int e) {
  while (e > 1000) { x *= 0x1p1000; e -= 1000; }
  while (e < -1000) { x *= 0x1p-1000; e += 1000; }
  return x * powerOfTwo(e);
}

// Rounds a result known to within 2^-93 of its size to the nearest double. If the bound cannot
// decide between two neighbours, the double nearest hi + lo is taken.
double roundToDouble(tDD v) {
  if (v.lo == 0) return v.hi;  // exact, and a zero keeps its sign
  const double err = absolute(v.hi) * 0x1p-93;
  const double up = v.hi + (v.lo + err);
  const double down = v.hi + (v.lo - err);
  return up == down ? up : v.hi + v.lo;
}

// Rounds a result known to within 2^-93 of its size to the nearest float. The rounding of hi alone
// is right unless hi lies exactly halfway between two floats; then the sign of lo decides.
float roundToFloat(tDD v) {
  const float f = float(v.hi);
  const double a = absolute(v.hi);
  if (v.lo == 0 || isNaN(a) || a >= 0x1p127) return f;
  const float near = float(a);
  if (double(near) == a) return f;
  const uint32_t nearBits = bitsAs<uint32_t>(near);
  const float other = bitsAs<float>(double(near) < a ? nearBits + 1 : nearBits - 1);
  if ((double(near) + double(other)) / 2 != a || absolute(v.lo) <= a * 0x1p-93) return f;
  const bool larger = (v.lo > 0) == (v.hi > 0);
  const float r = larger == (other > near) ? other : near;
  return v.hi > 0 ? r : -r;
}

// x reduced by the nearest multiple k of pi/2: |r| <= pi/4 (a little more for huge x), quadrant
// k mod 4. x is finite, |x| >= pi/4.
struct tReduced {
  tDD r;
  int quadrant;
};

tReduced reduceSmall(double x) {  // |x| < 2^19
  const double k = double(int64_t(x * kTwoOverPi + (x < 0 ? -0.5 : 0.5)));
  // x - k*p0 is exact (both within a factor of two of each other); the rest carries the error.
  tDD r = twoSum(x - k * kPio2Part[0], -(k * kPio2Part[1]));
  r = add(r, -(k * kPio2Part[2]));
  r = add(r, -(k * kPio2Part[3]));
  r = add(r, neg(twoProd(k, kPio2Part[4])));
  return {r, int(int64_t(k) & 3)};
}

// Payne and Hanek's reduction for |x| >= 2^19: x * 2/pi with the digits of 2/pi that make
// whole multiples of 4 dropped, in 32-bit integer words.
tReduced reduceLarge(double x) {
  const bool negative = x < 0;
  const uint64_t bits = bitsAs<uint64_t>(x);
  const uint64_t mantissa = (bits & ((uint64_t(1) << 52) - 1)) | (uint64_t(1) << 52);
  const int e = int((bits >> 52) & 0x7ff) - 1075;  // x = mantissa * 2^e, e >= -33
  const int first = e >= 34 ? (e - 2) / 32 : 0;
  const int shift = e - 32 * first;  // x * 2/pi = mantissa * F * 2^(shift - 288) modulo 4
  constexpr int kWords = 9;
  // product = mantissa * F, F the 288-bit window of 2/pi; little-endian 32-bit words.
  uint32_t product[kWords + 2] = {};
  const uint64_t m[2] = {mantissa & 0xffffffffu, mantissa >> 32};
  for (int i = 0; i < kWords; i++) {
    const uint64_t w = kTwoOverPiBits[first + kWords - 1 - i];
    uint64_t carry = 0;
    for (int j = 0; j < 2; j++) {
      const uint64_t t = uint64_t(product[i + j]) + w * m[j] + carry;
      product[i + j] = uint32_t(t);
      carry = t >> 32;
    }
    for (int j = i + 2; carry != 0 && j < kWords + 2; j++) {
      const uint64_t t = uint64_t(product[j]) + carry;
      product[j] = uint32_t(t);
      carry = t >> 32;
    }
  }
  const int point = 32 * kWords - shift;  // the binary point's position, in bits from the bottom
  auto bitAt = [&](int pos) { return pos < 0 || pos >= 32 * (kWords + 2) ? 0u : (product[pos / 32] >> (pos % 32)) & 1u; };
  int quadrant = int(bitAt(point) | (bitAt(point + 1) << 1));
  // The fraction below the point, as words from the top; a fraction of a half or more belongs
  // to the next quadrant, as fraction - 1.
  constexpr int kFractionWords = 8;
  uint32_t fraction[kFractionWords] = {};
  for (int w = 0; w < kFractionWords; w++)
    for (int b = 0; b < 32; b++) fraction[w] |= bitAt(point - 1 - 32 * w - b) << (31 - b);
  const bool upper = (fraction[0] >> 31) != 0;
  if (upper) {
    quadrant = (quadrant + 1) & 3;
    uint64_t borrow = 1;  // two's complement: 1 - fraction
    for (int w = kFractionWords - 1; w >= 0; w--) {
      const uint64_t t = uint64_t(~fraction[w]) + borrow;
      fraction[w] = uint32_t(t);
      borrow = t >> 32;
    }
  }
  int lead = 0;
  while (lead < kFractionWords && fraction[lead] == 0) lead++;
  tDD f = {0, 0};
  for (int w = lead; w < kFractionWords && w < lead + 5; w++) f = add(f, double(fraction[w]) * powerOfTwo(-32 * (w + 1)));
  tDD r = mul(f, kPio2);
  if (upper) r = neg(r);
  if (negative) {
    r = neg(r);
    quadrant = (4 - quadrant) & 3;
  }
  return {r, quadrant};
}

tReduced reduce(double x) { return absolute(x) < 0x1p19 ? reduceSmall(x) : reduceLarge(x); }

tDD sinKernel(tDD r) {  // |r| <= pi/4 and a little
  const tDD* c = coefficients().inverseFactorial;
  const tDD r2 = mul(r, r);
  tDD p = c[27];
  for (int n = 25; n >= 1; n -= 2) p = add(mul(p, neg(r2)), c[n]);
  return mul(p, r);
}

tDD cosKernel(tDD r) {
  const tDD* c = coefficients().inverseFactorial;
  const tDD r2 = mul(r, r);
  tDD p = c[28];
  for (int n = 26; n >= 0; n -= 2) p = add(mul(p, neg(r2)), c[n]);
  return p;
}

tDD sinDD(double x) {
  if (isNaN(x) || isInfinite(x)) return {kNaN, 0};
  if (absolute(x) < 0x1p-27) return {x, 0};
  if (absolute(x) <= kPio4.hi) return sinKernel({x, 0});
  const tReduced t = reduce(x);
  switch (t.quadrant) {
    case 0: return sinKernel(t.r);
    case 1: return cosKernel(t.r);
    case 2: return neg(sinKernel(t.r));
    default: return neg(cosKernel(t.r));
  }
}

tDD cosDD(double x) {
  if (isNaN(x) || isInfinite(x)) return {kNaN, 0};
  if (absolute(x) < 0x1p-27) return {1, 0};
  if (absolute(x) <= kPio4.hi) return cosKernel({x, 0});
  const tReduced t = reduce(x);
  switch (t.quadrant) {
    case 0: return cosKernel(t.r);
    case 1: return neg(sinKernel(t.r));
    case 2: return neg(cosKernel(t.r));
    default: return sinKernel(t.r);
  }
}

// atan(a) for 0 <= a <= 1: atan(a) = atan(c) + atan((a - c) / (1 + a c)), c the nearest
// sixteenth, leaves |u| <= 1/32 for the series.
tDD atanUnit(tDD a) {
  const int k = int(a.hi * 16 + 0.5);
  const double c = k / 16.0;
  const tDD u = k == 0 ? a : div(add(a, -c), add(mul(a, c), 1.0));
  const tDD u2 = mul(u, u);
  const tDD* inverseOdd = coefficients().inverseOdd;
  tDD p = inverseOdd[12];
  for (int i = 11; i >= 0; i--) p = add(mul(p, neg(u2)), inverseOdd[i]);
  return add(kAtanSixteenths[k], mul(p, u));
}

tDD atanDD(double x) {
  if (isNaN(x)) return {x, 0};
  const double a = absolute(x);
  if (a < 0x1p-27) return {x, 0};
  tDD v;
  if (a > 0x1p60) v = kPio2;
  else if (a <= 1) v = atanUnit({a, 0});
  else v = add(kPio2, neg(atanUnit(div({1, 0}, {a, 0}))));
  return x < 0 ? neg(v) : v;
}

tDD withSign(tDD v, bool negative) { return negative ? neg(v) : v; }

tDD atan2DD(double y, double x) {
  if (isNaN(x) || isNaN(y)) return {x + y, 0};
  const bool yNegative = bitsAs<uint64_t>(y) >> 63;
  const bool xNegative = bitsAs<uint64_t>(x) >> 63;
  if (y == 0) return xNegative ? withSign(kPi, yNegative) : tDD{y, 0};
  if (x == 0) return withSign(kPio2, yNegative);
  if (isInfinite(y)) {
    if (isInfinite(x)) return withSign(xNegative ? k3Pio4 : kPio4, yNegative);
    return withSign(kPio2, yNegative);
  }
  if (isInfinite(x)) return xNegative ? withSign(kPi, yNegative) : tDD{yNegative ? -0.0 : 0.0, 0};
  const double ay = absolute(y), ax = absolute(x);
  const bool steep = ay > ax;
  const double num = steep ? ax : ay, den = steep ? ay : ax;
  const int e = exponentOf(den);
  tDD v;
  if (e - exponentOf(num) > 300) {
    // The ratio is far below the precision of any result near pi/2 or pi.
    if (steep) v = kPio2;
    else if (xNegative) v = kPi;
    else return {y / x, 0};
  } else {
    const tDD t = atanUnit(div({scaleBy(num, -e), 0}, {scaleBy(den, -e), 0}));
    if (steep) v = xNegative ? add(kPio2, t) : add(kPio2, neg(t));
    else v = xNegative ? add(kPi, neg(t)) : t;
  }
  return withSign(v, yNegative);
}

}  // namespace

double sin(double x) { return roundToDouble(sinDD(x)); }
double cos(double x) { return roundToDouble(cosDD(x)); }
double atan(double x) { return roundToDouble(atanDD(x)); }
double atan2(double y, double x) { return roundToDouble(atan2DD(y, x)); }

float sin(float x) { return roundToFloat(sinDD(x)); }
float cos(float x) { return roundToFloat(cosDD(x)); }
float atan(float x) { return roundToFloat(atanDD(x)); }
float atan2(float y, float x) { return roundToFloat(atan2DD(y, x)); }

}  // namespace dustup::trig
