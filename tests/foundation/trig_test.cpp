// The game's own sine, cosine and arc tangents against quadruple-precision references rounded
// once (the correctly rounded answers) and against the C library, over arguments the game uses,
// arguments spread over the whole range, arguments next to multiples of pi/2 and the special
// values.
#include <gtest/gtest.h>
#include <quadmath.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "foundation/trig.h"

namespace dustup {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

template <typename T>
bool same(T a, T b) {
  return (a != a && b != b) || std::bit_cast<std::conditional_t<sizeof(T) == 8, uint64_t, uint32_t>>(a) ==
                                   std::bit_cast<std::conditional_t<sizeof(T) == 8, uint64_t, uint32_t>>(b);
}

struct tFunction {
  const char* name;
  double (*mine)(double, double);
  float (*mineF)(float, float);
  __float128 (*reference)(__float128, __float128);
  double (*libc)(double, double);
  float (*libcF)(float, float);
};

const tFunction kFunctions[] = {
    {"sin", [](double x, double) { return trig::sin(x); }, [](float x, float) { return trig::sin(x); },
     [](__float128 x, __float128) { return sinq(x); }, [](double x, double) { return std::sin(x); },
     [](float x, float) { return std::sin(x); }},
    {"cos", [](double x, double) { return trig::cos(x); }, [](float x, float) { return trig::cos(x); },
     [](__float128 x, __float128) { return cosq(x); }, [](double x, double) { return std::cos(x); },
     [](float x, float) { return std::cos(x); }},
    {"atan", [](double x, double) { return trig::atan(x); }, [](float x, float) { return trig::atan(x); },
     [](__float128 x, __float128) { return atanq(x); }, [](double x, double) { return std::atan(x); },
     [](float x, float) { return std::atan(x); }},
    {"atan2", [](double x, double y) { return trig::atan2(y, x); }, [](float x, float y) { return trig::atan2(y, x); },
     [](__float128 x, __float128 y) { return atan2q(y, x); }, [](double x, double y) { return std::atan2(y, x); },
     [](float x, float y) { return std::atan2(y, x); }},
};

// Arguments: what the game passes (angles in degrees and radians, terrain phases, the sky's
// angles, slopes), then doubles drawn over every exponent, then the doubles nearest to multiples
// of pi/2 (the hardest to reduce; the first is the nearest of all doubles).
std::vector<double> arguments() {
  std::vector<double> xs;
  std::mt19937_64 rng(27);
  std::uniform_real_distribution<double> unit(-1, 1);
  for (int i = 0; i < 20000; i++) xs.push_back(unit(rng) * 4);
  for (int i = 0; i < 20000; i++) xs.push_back(unit(rng) * 3000);
  for (int i = 0; i < 20000; i++) xs.push_back(float(unit(rng) * 400));
  while (xs.size() < 100000) {
    const double x = std::bit_cast<double>(rng());
    if (std::isfinite(x)) xs.push_back(x);
  }
  xs.push_back(0x1.6ac5b262ca1ffp+849);  // 6381956970095103 * 2^797
  for (double k = 1; k < 1e6; k = k * 3 + 1) {
    const double x = double(k * (acosq(-1) / 2));
    xs.insert(xs.end(), {x, std::nextafter(x, 0.0), std::nextafter(x, kInf), -x});
  }
  return xs;
}

TEST(Trig, TheDoubleFormsAreCorrectlyRoundedAndDifferFromTheCLibraryOnlyWhereItIsNot) {
  const std::vector<double> xs = arguments();
  std::mt19937_64 rng(2);
  for (const tFunction& f : kFunctions) {
    int wrong = 0, libcWrong = 0;
    for (double x : xs) {
      const double y = f.name == std::string("atan2") ? std::bit_cast<double>(rng() >> (rng() % 3)) : 0;
      const double mine = f.mine(x, y), expected = double(f.reference(x, y)), libc = f.libc(x, y);
      if (!same(mine, expected) && wrong++ < 5) ADD_FAILURE() << f.name << "(" << std::hexfloat << x << ", " << y
                                                              << ") = " << mine << ", correctly " << expected;
      if (!same(libc, expected)) libcWrong++;
    }
    EXPECT_EQ(wrong, 0) << f.name;
    EXPECT_LT(libcWrong, int(xs.size() / 100)) << f.name << ": the C library is further off than expected";
  }
}

TEST(Trig, TheFloatFormsAreCorrectlyRounded) {
  std::mt19937 rng(3);
  for (const tFunction& f : kFunctions) {
    int wrong = 0;
    // Every 4099th bit pattern: all exponents, both signs, subnormals, infinities and NaNs.
    for (uint64_t bits = 0; bits <= 0xffffffffu; bits += 4099) {
      const float x = std::bit_cast<float>(uint32_t(bits));
      const float y = f.name == std::string("atan2") ? std::bit_cast<float>(uint32_t(rng())) : 0;
      const float mine = f.mineF(x, y), expected = float(f.reference(x, y));
      if (!same(mine, expected) && wrong++ < 5)
        ADD_FAILURE() << f.name << "(" << std::hexfloat << x << ", " << y << ") = " << mine << ", correctly " << expected;
    }
    EXPECT_EQ(wrong, 0) << f.name;
  }
}

TEST(Trig, SpecialValuesFollowTheCLibrary) {
  const double values[] = {0.0, -0.0, kInf, -kInf, kNaN, 1.0, -1.0, 0x1p-1074, -0x1p-1074, 0x1p1023, -0x1.fffffffffffffp1023};
  for (double x : values) {
    EXPECT_TRUE(same(trig::sin(x), std::sin(x))) << x;
    EXPECT_TRUE(same(trig::cos(x), std::cos(x))) << x;
    EXPECT_TRUE(same(trig::atan(x), std::atan(x))) << x;
    EXPECT_TRUE(same(trig::sin(float(x)), std::sin(float(x)))) << x;
    EXPECT_TRUE(same(trig::atan(float(x)), std::atan(float(x)))) << x;
    for (double y : values) {
      EXPECT_TRUE(same(trig::atan2(y, x), std::atan2(y, x))) << y << ", " << x;
      EXPECT_TRUE(same(trig::atan2(float(y), float(x)), std::atan2(float(y), float(x)))) << y << ", " << x;
    }
  }
}

}  // namespace
}  // namespace dustup
