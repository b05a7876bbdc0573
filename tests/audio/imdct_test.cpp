// The fixed-point switched IMDCT against its defining formula evaluated in double precision.

#include "audio/imdct.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "foundation/debug.h"
#include "imdct_reference.h"

namespace dustup {
namespace {

using test::referenceBlock;

struct tErrorFigures {
  double raw = 0;      // largest difference of the 32-bit samples
  double clamped = 0;  // the same after both are held to the 16-bit output range
};

tErrorFigures blockError(const tImdctSwitched& imdct, int type, const std::vector<int32_t>& x) {
  std::vector<int32_t> out(2048);
  imdct.transform(type, x.data(), out.data());
  const std::vector<double> ref = referenceBlock(type, x);
  tErrorFigures e;
  for (int i = 0; i < 2048; i++) {
    e.raw = std::max(e.raw, std::fabs(out[size_t(i)] - ref[size_t(i)]));
    const double c = std::clamp(ref[size_t(i)], -32768.0, 32767.0);
    e.clamped = std::max(e.clamped, std::fabs(std::clamp(out[size_t(i)], -32768, 32767) - c));
  }
  return e;
}

class ImdctTest : public ::testing::Test {
 protected:
  void SetUp() override {
    imdctInit(longCtx, 1024);
    imdctInit(shortCtx, 128);
  }
  tImdctContext longCtx, shortCtx;
};

// The worst case over a test set of blocks of every type; the set's name says how it is built.
tErrorFigures worstError(const tImdctSwitched& imdct, std::mt19937& rng, int32_t limit, bool fullScale,
                         int shift) {
  tErrorFigures worst;
  for (int type = 0; type < 4; type++) {
    for (int trial = 0; trial < 3; trial++) {
      std::vector<int32_t> x(1024);
      std::uniform_int_distribution<int32_t> value(-limit, limit);
      for (auto& v : x) v = (fullScale ? ((rng() & 1) ? limit : -limit) : value(rng)) * (1 << shift);
      const tErrorFigures e = blockError(imdct, type, x);
      worst.raw = std::max(worst.raw, e.raw);
      worst.clamped = std::max(worst.clamped, e.clamped);
    }
  }
  return worst;
}

TEST_F(ImdctTest, MatchesTheFormulaForEveryBlockType) {
  tImdctSwitched imdct(longCtx, shortCtx);
  std::mt19937 rng(1234);
  // Within the 16-bit input range (|X| <= 23000) every input bit takes part. Full-scale blocks
  // reach +-100,000 before the output is held to 16 bits; there the Q15 window's rounding alone
  // is worth 1.5 units, so the 32-bit samples get a little more room than the 16-bit output.
  struct tSet {
    const char* name;
    int32_t limit;
    bool fullScale;
  };
  for (const tSet& set : {tSet{"random small", 300, false}, tSet{"random", 23000, false},
                          tSet{"full scale", 23000, true}}) {
    const tErrorFigures e = worstError(imdct, rng, set.limit, set.fullScale, 0);
    std::printf("%-12s largest error %.3f units (%.3f in the 16-bit output)\n", set.name, e.raw, e.clamped);
    EXPECT_LE(e.clamped, 2.0) << set.name;
    EXPECT_LE(e.raw, 3.0) << set.name;
  }
}

TEST_F(ImdctTest, BlocksBeyondTheInputRangeLoseOnlyTheHeadroomShift) {
  tImdctSwitched imdct(longCtx, shortCtx);
  std::mt19937 rng(99);
  // Coefficients q * 2^f (as dequantised) above the limit are halved f times without loss; the
  // 16-bit pipeline's error then scales with 2^f and nothing else.
  for (int f : {1, 4, 8}) {
    const tErrorFigures e = worstError(imdct, rng, 23000, true, f);
    std::printf("full scale * 2^%d: largest error %.3f units (%.3f in the 16-bit output)\n", f, e.raw,
                e.clamped);
    EXPECT_LE(e.raw, 3.0 * (1 << f)) << f;
  }
}

// The vector path must give the plain path's samples bit for bit, at every size, for blocks of
// every magnitude (each headroom shift, the clamped large shifts, the int32 extremes), with and
// without adding into saturating outputs, and for strided coefficients.
TEST_F(ImdctTest, VectorPathGivesThePlainPathsSamples) {
  if (!imdctVectorPathAvailable()) GTEST_SKIP() << "no AVX2 on this processor";
  std::mt19937 rng(2024);
  auto block = [&](int n, int kind) {
    std::vector<int32_t> x(size_t(n) * 8);
    for (auto& v : x) {
      switch (kind) {
        case 0: v = int32_t(rng() % 601) - 300; break;
        case 1: v = (rng() & 1) ? 23000 : -23000; break;
        case 2: v = int32_t(rng()) >> (rng() % 32); break;  // every headroom shift
        case 3: v = (rng() & 1) ? INT32_MAX : INT32_MIN; break;
        default: v = rng() % 50 == 0 ? int32_t(rng()) : 0; break;  // sparse spikes
      }
    }
    return x;
  };
  for (int n : {32, 64, 128, 256, 512, 1024}) {
    tImdctContext plain, vector;
    imdctInit(plain, n);
    imdctInit(vector, n);
    ASSERT_TRUE(vector.vectorPath);
    plain.vectorPath = false;
    std::vector<int32_t> sine(vector.window.begin(), vector.window.end()), gains(size_t(2 * n));
    for (auto& g : gains) g = rng() % 4 == 0 ? 32768 : int32_t(rng() % 32769);
    for (int kind = 0; kind < 5; kind++) {
      for (int trial = 0; trial < 4; trial++) {
        const std::vector<int32_t> x = block(n, kind);
        const bool add = trial % 2 == 1;
        const int32_t stride = trial < 2 ? 1 : 8;
        const std::vector<int32_t>& window = kind % 2 == 0 ? sine : gains;
        std::vector<int32_t> a(size_t(2 * n)), b;
        for (auto& v : a) v = rng() % 8 == 0 ? ((rng() & 1) ? INT32_MAX - 5 : INT32_MIN + 5) : int32_t(rng() % 20001) - 10000;
        b = a;
        imdctWindowed(plain, x.data(), stride, window.data(), a.data(), add);
        imdctWindowed(vector, x.data(), stride, window.data(), b.data(), add);
        ASSERT_EQ(a, b) << "n " << n << " kind " << kind << " trial " << trial;
      }
    }
  }
  tImdctContext plainLong, plainShort;
  imdctInit(plainLong, 1024);
  imdctInit(plainShort, 128);
  plainLong.vectorPath = plainShort.vectorPath = false;
  const tImdctSwitched plain(plainLong, plainShort), vector(longCtx, shortCtx);
  for (int type = 0; type < 4; type++) {
    for (int kind = 0; kind < 5; kind++) {
      const std::vector<int32_t> x = block(1024, kind);
      std::vector<int32_t> a(2048), b(2048);
      plain.transform(type, x.data(), a.data());
      vector.transform(type, x.data(), b.data());
      ASSERT_EQ(a, b) << "type " << type << " kind " << kind;
      // Overlap-added, into an overlap near the int32 limits where the sums saturate.
      std::vector<int32_t> overlapA(1024), overlapB, outA(1024), outB(1024);
      for (auto& v : overlapA) v = (rng() & 1) ? INT32_MAX - int32_t(rng() % 100000) : INT32_MIN + int32_t(rng() % 100000);
      overlapB = overlapA;
      plain.overlapAdd(type, x.data(), overlapA.data(), outA.data());
      vector.overlapAdd(type, x.data(), overlapB.data(), outB.data());
      ASSERT_EQ(outA, outB) << "type " << type << " kind " << kind;
      ASSERT_EQ(overlapA, overlapB) << "type " << type << " kind " << kind;
    }
  }
}

TEST_F(ImdctTest, HeadroomShiftCountsRoundingHalvings) {
  EXPECT_EQ(imdctHeadroomShift(0), 0);
  EXPECT_EQ(imdctHeadroomShift(23000), 0);
  EXPECT_EQ(imdctHeadroomShift(23001), 1);
  EXPECT_EQ(imdctHeadroomShift(46000), 1);
  EXPECT_EQ(imdctHeadroomShift(46001), 2);  // (46001 + 1) >> 1 = 23001
  EXPECT_EQ(imdctHeadroomShift(0x80000000u), 17);
}

TEST_F(ImdctTest, SetUpChecksSizes) {
  tImdctContext ctx;
  auto message = [&](int n) {
    try {
      imdctInit(ctx, n);
    } catch (const Exception& e) {
      return e.message;
    }
    return std::string();
  };
  EXPECT_EQ(message(16), "imdctInit: bad n 16");
  EXPECT_EQ(message(2048), "imdctInit: bad n 2048");
  EXPECT_EQ(message(96), "imdctInit: n must be a power of two, got 96");
  EXPECT_EQ(message(256), "");
  EXPECT_EQ(ctx.normShift, 3);  // sqrt(2/256) * 8 = 0.707
  try {
    tImdctSwitched wrong(ctx, shortCtx);
    ADD_FAILURE() << "a 256-point long context was taken";
  } catch (const Exception& e) {
    EXPECT_EQ(e.message, "imdct switched: expected 1024/128 tables");
  }
  EXPECT_EQ(longCtx.normShift, 4);
  EXPECT_EQ(shortCtx.normShift, 2);
  EXPECT_EQ(longCtx.window[1023], 32767);  // sin just below 1 rounds to 32768 and saturates
}

}  // namespace
}  // namespace dustup
