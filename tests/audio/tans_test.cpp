// The transform mode's entropy decoder on hand-built tables: context-driven table choice,
// runs, escapes and the streams it refuses.

#include "audio/tans.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "a96_transform_fixture.h"
#include "audio_encode/a96_entropy_encode.h"

namespace dustup {
namespace {

using test::handSectionBits;
using test::handSymbols;
using test::tHandProfiles;
using test::tHandSymbol;

std::vector<int32_t> bandEnds() { return std::vector<int32_t>(kA96BandEnd, kA96BandEnd + kA96Bands); }

tTansResult decodeBits(const uint8_t* profile, const std::vector<uint8_t>& bytes, int blocks,
                       std::vector<int16_t>& out, uint64_t& bits) {
  tTansDecoder decoder;
  decoder.setProfile(profile, bandEnds().data());
  out.assign(size_t(blocks) * kA96Coefficients, 0);
  return decoder.decode(bytes.data(), uint32_t(bytes.size()), blocks, out.data(), bits);
}

// Sparse coefficients like a coded block's: mostly zeros and small values, some large ones.
std::vector<int16_t> sparseBlocks(std::mt19937& rng, int blocks) {
  std::vector<int16_t> q(size_t(blocks) * kA96Coefficients);
  for (auto& v : q) {
    const uint32_t r = rng() % 100;
    v = r < 60 ? 0 : r < 90 ? int16_t(int(rng() % 7) - 3) : r < 99 ? int16_t(int(rng() % 201) - 100)
                                                                     : int16_t(rng() % 65536 - 32768);
  }
  return q;
}

TEST(Tans, DecodesWhatTheContextsSelect) {
  // Every context picks a table by band, sum and previous context, and every table lays its
  // symbols out differently, so a wrong context decodes different symbols.
  tHandProfiles profiles([](int band, int sum, int prev) { return (band + 3 * sum + 5 * prev) % 8; });
  const uint8_t* t = profiles.profile(0);
  std::mt19937 rng(7);
  for (int blocks : {1, 3}) {
    const std::vector<int16_t> q = sparseBlocks(rng, blocks);
    const test::tByteBits bits = handSectionBits(t, handSymbols(t, q, blocks));
    std::vector<int16_t> out;
    uint64_t used = 0;
    ASSERT_EQ(decodeBits(t, bits.bytes, blocks, out, used), tTansResult::ok);
    EXPECT_EQ(out, q);
    EXPECT_EQ(used, bits.bits);
  }
}

TEST(Tans, RunsFillZerosInsideTheirBand) {
  tHandProfiles profiles([](int, int, int) { return kA96RunTable; });
  const uint8_t* t = profiles.profile(0);
  std::vector<int16_t> q(kA96Coefficients, 0);
  q[3] = -2;
  q[700] = 1;
  const std::vector<tHandSymbol> symbols = handSymbols(t, q, 1);
  // Band 0 (5 positions): a run of 3, the escape for -2, a run of 1; then runs up to the band ends.
  EXPECT_EQ(symbols[0].code, 0x28);
  EXPECT_EQ(symbols[1].code, 0xF8);
  EXPECT_EQ(symbols[2].code, 0x08);
  const test::tByteBits bits = handSectionBits(t, symbols);
  std::vector<int16_t> out;
  uint64_t used = 0;
  ASSERT_EQ(decodeBits(t, bits.bytes, 1, out, used), tTansResult::ok);
  EXPECT_EQ(out, q);
  EXPECT_EQ(used, bits.bits);
}

TEST(Tans, EscapesCoverTheSixteenBitRange) {
  tHandProfiles profiles;
  const uint8_t* t = profiles.profile(0);
  for (int v : {3, -3, 100, 32767, -32767, -32768}) {
    std::vector<int16_t> q(kA96Coefficients, 0);
    q[0] = int16_t(v);
    const test::tByteBits bits = handSectionBits(t, handSymbols(t, q, 1));
    std::vector<int16_t> out;
    uint64_t used = 0;
    ASSERT_EQ(decodeBits(t, bits.bytes, 1, out, used), tTansResult::ok) << v;
    EXPECT_EQ(out[0], v);
  }
}

TEST(Tans, RefusesStreamsNoEncoderWrites) {
  tHandProfiles runs([](int, int, int) { return kA96RunTable; });
  tHandProfiles plain;
  struct tCase {
    const char* name;
    const uint8_t* profile;
    std::vector<tHandSymbol> symbols;
  };
  // Table 0's escape base is 3: magnitude 32768 = 2^15 + 32765 + 3 - 1.
  const tCase cases[] = {
      {"run of 6 across band 0's end (5 positions)", runs.profile(0), {{kA96RunTable, 0x58, -1, 0}}},
      {"run table nibble 10", runs.profile(0), {{kA96RunTable, 0xA8, -1, 0}}},
      {"escape of +32768", plain.profile(0), {{0, 0xF8, 0, 32768}}},
      {"escape of -32769", plain.profile(0), {{0, 0xF8, 1, 32769}}},
  };
  for (const tCase& c : cases) {
    std::vector<int16_t> out;
    uint64_t used = 0;
    EXPECT_EQ(decodeBits(c.profile, handSectionBits(c.profile, c.symbols).bytes, 1, out, used),
              tTansResult::invalid)
        << c.name;
  }
  // An escape whose exponential-Golomb prefix has 24 zero bits.
  test::tByteBits bits;
  bits.put(uint32_t(tHandProfiles::stateOf(plain.profile(0), 0, 0xF8)), 8);
  bits.put(0, 1 + 8 + 24);
  bits.put(1, 1);
  std::vector<int16_t> out;
  uint64_t used = 0;
  EXPECT_EQ(decodeBits(plain.profile(0), bits.bytes, 1, out, used), tTansResult::invalid);
  // A run table whose escape base is not 1 fails before any symbol.
  tHandProfiles wrongBase;
  wrongBase.profile(0)[kA96EscapeBaseAt + kA96RunTable] = 2;
  std::vector<int16_t> zeros(kA96Coefficients, 0);
  EXPECT_EQ(decodeBits(wrongBase.profile(0), handSectionBits(plain.profile(0), handSymbols(plain.profile(0), zeros, 1)).bytes,
                       1, out, used),
            tTansResult::invalid);
}

// Coefficients like a music block's under the real profiles: values at low positions, then
// long zero stretches across band ends with a few lone values, which sit at other positions in
// every block so that the previous-block contexts change inside the stretches.
std::vector<int16_t> musicLikeBlocks(std::mt19937& rng, int blocks) {
  std::vector<int16_t> q(size_t(blocks) * kA96Coefficients, 0);
  for (size_t i = 0; i < q.size(); i++) {
    const int position = int(i % kA96Coefficients);
    const uint32_t r = rng() % 1000;
    if (position < 120 && r < 500) {
      q[i] = int16_t(int(rng() % 41) - 20);
    } else if (r < 12) {
      q[i] = int16_t(r < 2 ? int(rng() % 3001) - 1500 : int(rng() % 5) - 2);
    }
  }
  return q;
}

TEST(Tans, FastAndPlainLoopsDecodeAlike) {
  if (!tTansDecoder::fastPathAvailable()) GTEST_SKIP() << "no BMI2 on this processor";
  // Coded sections, then damaged copies of them (bits flipped, the end cut off, so that the
  // bounded reads near the end and the refusals are reached): both loops give the same result,
  // bit count and coefficients. The hand-built tables have runs and escapes; the real profiles'
  // tables have the chains of zeros without bits that the fast loop takes whole, cut short by
  // band ends and by contexts the previous block changed.
  tHandProfiles hand([](int band, int sum, int prev) { return (band + 3 * sum + 5 * prev) % 8; });
  std::mt19937 rng(11);
  const int blocks = 3;
  struct tCase {
    const char* name;
    const uint8_t* profile;
    std::vector<int16_t> q;
    std::vector<uint8_t> clean;
  };
  std::vector<tCase> cases;
  {
    const std::vector<int16_t> q = sparseBlocks(rng, blocks);
    cases.push_back({"hand-built tables", hand.profile(0), q, handSectionBits(hand.profile(0), handSymbols(hand.profile(0), q, blocks)).bytes});
  }
  for (int p = 0; p < kA96Profiles; p++) {
    const uint8_t* profile = a96TransformProfile(p);
    const std::vector<int16_t> q = musicLikeBlocks(rng, blocks);
    tBytes section;
    tA96EntropyCoder(profile).codeSection(q.data(), blocks, section);
    cases.push_back({"real profile", profile, q, std::vector<uint8_t>(section.begin(), section.end())});
  }
  for (const tCase& k : cases) {
    SCOPED_TRACE(k.name);
    tTansDecoder plain, fast;
    plain.setProfile(k.profile, bandEnds().data());
    fast.setProfile(k.profile, bandEnds().data());
    plain.setFastPath(false);
    int refused = 0;
    for (int c = 0; c < 300; c++) {
      std::vector<uint8_t> bytes = k.clean;
      if (c % 3 == 1) {
        bytes.resize(rng() % bytes.size());
      } else if (c > 0 && c % 3 == 0) {
        bytes[bytes.size() - 1 - rng() % 12] ^= uint8_t(1u << (rng() % 8));
      } else if (c % 3 == 2) {
        for (int n = 0; n < 1 + c % 4; n++) bytes[rng() % bytes.size()] ^= uint8_t(1u << (rng() % 8));
      }
      std::vector<int16_t> a(k.q.size(), 0), b(k.q.size(), 0);
      uint64_t bitsA = 1, bitsB = 2;
      const tTansResult ra = plain.decode(bytes.data(), uint32_t(bytes.size()), blocks, a.data(), bitsA);
      const tTansResult rb = fast.decode(bytes.data(), uint32_t(bytes.size()), blocks, b.data(), bitsB);
      ASSERT_EQ(ra, rb) << "copy " << c;
      ASSERT_EQ(bitsA, bitsB) << "copy " << c;
      ASSERT_EQ(a, b) << "copy " << c;
      if (c == 0) {
        EXPECT_EQ(a, k.q);
      }
      refused += ra == tTansResult::invalid;
    }
    EXPECT_GT(refused, 20);
  }
}

TEST(Tans, TwoDecodersKeepTheirOwnState) {
  tHandProfiles a([](int band, int sum, int prev) { return (band + sum + prev) % 8; });
  tHandProfiles b;
  std::mt19937 rng(3);
  const std::vector<int16_t> qa = sparseBlocks(rng, 2), qb = sparseBlocks(rng, 2);
  const auto bitsA = handSectionBits(a.profile(0), handSymbols(a.profile(0), qa, 2)).bytes;
  const auto bitsB = handSectionBits(b.profile(0), handSymbols(b.profile(0), qb, 2)).bytes;
  tTansDecoder da, db;
  da.setProfile(a.profile(0), bandEnds().data());
  db.setProfile(b.profile(0), bandEnds().data());
  std::vector<int16_t> outA(qa.size()), outB(qb.size());
  uint64_t used = 0;
  // The second decoder's profile and records must not leak into the first.
  ASSERT_EQ(db.decode(bitsB.data(), uint32_t(bitsB.size()), 2, outB.data(), used), tTansResult::ok);
  ASSERT_EQ(da.decode(bitsA.data(), uint32_t(bitsA.size()), 2, outA.data(), used), tTansResult::ok);
  EXPECT_EQ(outA, qa);
  EXPECT_EQ(outB, qb);
}

}  // namespace
}  // namespace dustup
