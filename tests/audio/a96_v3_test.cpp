// The transform decoder and the reader's transform mode on hand-built frames and profiles:
// every message, the worked numbers, the output against the transform's formula, seeking,
// looping and whole-file decoding.

#include "audio/a96_v3.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "a96_transform_fixture.h"
#include "audio/a96.h"
#include "foundation/debug.h"
#include "foundation/stream.h"
#include "foundation/temp_dir.h"
#include "imdct_reference.h"
#include "peak_memory.h"

namespace dustup {
namespace {

using test::handFrame;
using test::tHandProfiles;
using test::transformFile;
using test::tTransformFrame;

// One block holds N coefficients per channel and gives N stereo output frames, so the same
// constant sizes the mid and side inputs and steps through decoded output.
constexpr int N = kA96Coefficients;

// Gives the message of the Exception that f throws, or an empty string when f returns normally.
// The case tables below therefore use "" to mean that the input must be accepted. An exception of
// another type passes through and fails the test.
std::string messageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.message;
  }
  return "";
}

// Assembles the frame and hands it to the decoder. The payload vector dies when this returns,
// while the tests call decodeBlock later, so they depend on loadFrame having read what it needs by
// then.
void load(tA96V3Decoder& d, const tTransformFrame& frame, uint8_t flags = 0, uint8_t q1 = 0, uint8_t q2 = 0) {
  const std::vector<uint8_t> p = frame.payload();
  d.loadFrame(p.data(), uint32_t(p.size()), flags, q1, q2);
}

// A scale section from every value (channel, block, band order), with packed blocks of deltas.
std::vector<uint8_t> scaleSection(const std::vector<int>& sf, int count) {
  // Both channels go into one bit stream with no byte alignment between them; only the end of the
  // section is filled up to a byte.
  test::tByteBits bits;
  for (int c = 0; c < 2; c++) {
    const int* v = sf.data() + c * count * kA96Bands;
    // The first value of a channel is stored directly with an offset of 4, so five bits cover -4
    // to 27. A first value outside that range would lose its upper bits, which is why the range
    // test puts its bad value in a later band.
    bits.put(uint32_t(v[0] + 4), 5);
    std::vector<uint32_t> deltas;
    for (int i = 1; i < count * kA96Bands; i++) {
      // Within block 0 a band is predicted from the band before it; in later blocks it is
      // predicted from the same band one block earlier.
      const int pred = i < kA96Bands ? v[i - 1] : v[i - kA96Bands];
      const int d = v[i] - pred;
      // Maps signed differences to unsigned ones so that small steps of either sign need few bits:
      // 0, -1, 1, -2 become 0, 1, 2, 3.
      deltas.push_back(uint32_t(d >= 0 ? 2 * d : -2 * d - 1));
    }
    // Deltas are grouped by 256, counted afresh for each channel. The last group may be shorter
    // and is written without filler values, so the reader has to know the count from the number of
    // blocks and bands.
    for (size_t at = 0; at < deltas.size(); at += 256) {
      const size_t n = std::min<size_t>(256, deltas.size() - at);
      uint32_t maxValue = 0;
      for (size_t k = 0; k < n; k++) maxValue = std::max(maxValue, deltas[at + k]);
      int w = 0;
      while ((maxValue >> w) != 0) w++;
      bits.put(0b0111, 4);  // packed kind
      // The width is sent in unary, as w one bits closed by a zero. With a largest delta of 5, w
      // is 3 and the bits are 1, 1, 1, 0. When all deltas of the group are zero, w is 0 and the
      // closing zero is the last bit of the group.
      bits.put((1u << w) - 1, w);
      bits.put(0, 1);
      for (size_t k = 0; k < n; k++) bits.put(deltas[at + k], w);
    }
  }
  return bits.bytes;
}

// Each test gets its own instance, so profile tables altered in one test cannot reach another.
// Decoders and readers are given raw pointers into these tables, which must therefore outlive
// them.
class A96V3Test : public ::testing::Test {
 protected:
  tHandProfiles profiles;
  const uint8_t* t() { return profiles.profile(0); }
};

TEST_F(A96V3Test, FrameChecksRaiseTheirMessages) {
  using tParts = std::function<void(tTransformFrame&)>;
  using tBytes = std::function<void(std::vector<uint8_t>&)>;
  auto frame = [&](std::vector<uint8_t> types) { return handFrame(t(), std::move(types), 0); };
  std::vector<int16_t> one(2 * N, 0);
  one[0] = 1;  // a sign bit leaves seven padding bits in the last byte
  struct tCase {
    const char* message;
    tTransformFrame base;
    tParts parts = nullptr;    // changes the frame's parts before assembly
    tBytes payload = nullptr;  // or the assembled payload
    bool restart = false;
  };
  // Payload edits rely on the layout that payload() writes: byte 0 is the block count, bytes 1 to
  // 6 are three 16-bit section lengths, and the packed types start at byte 7. Five blocks thus end
  // in byte 8. Edits to the parts happen earlier, so the lengths are computed from the edited
  // sections and only the intended check can fire. The byte at mid.size() - 9 is the last one
  // before the eight guard bytes.
  const tCase cases[] = {
      {"LA96 transform: frame payload too short", frame({0, 0}), nullptr, [](auto& p) { p.resize(9); }},
      {"LA96 transform: invalid block count", frame({0, 0}), nullptr, [](auto& p) { p[0] = 0; }},
      {"LA96 transform: invalid block count", frame({0, 0}), nullptr, [](auto& p) { p[0] = 65; }},
      {"LA96 transform: frame section lengths do not add up", frame({0, 0}), nullptr, [](auto& p) { p[1]++; }},
      // Five blocks take two type bytes; bits 2..7 of the second must be zero.
      {"LA96 transform: nonzero block-type padding", frame({0, 0, 0, 0, 0}), nullptr, [](auto& p) { p[8] |= 4; }},
      {"LA96 transform: invalid block transition", frame({0, 2})},
      {"LA96 transform: invalid block transition", frame({2, 3})},
      {"LA96 transform: invalid block transition", frame({1, 1})},
      {"LA96 transform: invalid block transition", frame({3, 0})},
      {"", frame({2, 3}), nullptr, nullptr, true},
      {"", frame({1, 2, 2, 3, 0})},
      {"LA96 transform: empty scale stream", frame({0}), [](auto& f) { f.scales.clear(); }},
      {"LA96 transform: scale stream overrun", frame({0}), [](auto& f) { f.scales.resize(1); }},
      {"LA96 transform: nonzero scale padding", frame({0}), [](auto& f) { f.scales.back() |= 0x80; }},
      {"LA96 transform: nonzero scale padding", frame({0}), [](auto& f) { f.scales.push_back(1); }},
      {"LA96 transform: coefficient stream too short", frame({0}), [](auto& f) { f.mid.resize(7); }},
      {"LA96 transform: coefficient guard is not zero", frame({0}), [](auto& f) { f.side.back() = 1; }},
      {"LA96 transform: coefficient section length is not exact", frame({0}), [](auto& f) { f.mid.push_back(0); }},
      {"LA96 transform: coefficient section length is not exact", frame({0}),
       [](auto& f) { f.mid.erase(f.mid.begin()); }},
      {"LA96 transform: nonzero coefficient padding", handFrame(t(), {0, 0}, 0, one),
       [](auto& f) { f.mid[f.mid.size() - 9] |= 0x80; }},
  };
  for (const tCase& c : cases) {
    // Work on a copy and a fresh decoder, so that neither a changed frame nor the state left by a
    // refused load carries over to the next case.
    tTransformFrame f = c.base;
    if (c.parts) c.parts(f);
    std::vector<uint8_t> payload = f.payload();
    if (c.payload) c.payload(payload);
    tA96V3Decoder d(profiles.bytes.data());
    // A fresh decoder treats the block before the first as type 0, so a frame opening with type 2
    // is refused. After restart() the same types {2, 3} are accepted, as the one case with this
    // flag shows.
    if (c.restart) d.restart();
    EXPECT_EQ(messageOf([&] { d.loadFrame(payload.data(), uint32_t(payload.size()), 0, 0, 0); }), c.message)
        << c.message;
  }
  // An invalid symbol: an escape whose exponential-Golomb prefix runs 24 zero bits into the guard.
  tTransformFrame f = frame({0});
  f.mid.assign(8, 0);
  // Table 0 has escape base 3, so it holds four symbol ids and its first escape is state 3. That
  // byte selects the escape; the zero bits behind it are then taken as the sign, the eight-bit
  // next state and a prefix that never meets its closing 1 bit.
  f.mid.insert(f.mid.begin(), {uint8_t(tHandProfiles::stateOf(t(), 0, 0xF8)), 0, 0});
  tA96V3Decoder d(profiles.bytes.data());
  EXPECT_EQ(messageOf([&] { load(d, f); }), "LA96 transform: invalid coefficient stream");
}

TEST_F(A96V3Test, ScaleFactorsAreRangeChecked) {
  // Deltas climb from the first value; one step past 27 or below -4 is refused.
  for (int last : {27, 28, -4, -5}) {
    std::vector<int> sf(2 * kA96Bands, 0);
    // The other bands are clamped to the nearest legal value, so only the final step of the block
    // leaves the range. For 28 they are all 27 and the last delta is 1; for -5 they are all -4 and
    // the last delta is -1.
    for (int band = 0; band < kA96Bands; band++) sf[size_t(band)] = std::clamp(last, -4, 27);
    sf[kA96Bands - 1] = last;
    tTransformFrame f = handFrame(t(), {0}, 0);
    f.scales = scaleSection(sf, 1);
    tA96V3Decoder d(profiles.bytes.data());
    const bool inRange = last >= -4 && last <= 27;
    EXPECT_EQ(messageOf([&] { load(d, f); }), inRange ? "" : "LA96 transform: scale factor out of range") << last;
  }
}

TEST_F(A96V3Test, HeaderBytesAndFrameOrder) {
  const tTransformFrame f = handFrame(t(), {0}, 0);
  struct tCase {
    uint8_t flags, q1, q2;
    const char* message;
  };
  for (const tCase& c : {tCase{4, 0, 0, "LA96 transform: reserved frame flags are not zero"},
                         tCase{0x80, 0, 0, "LA96 transform: reserved frame flags are not zero"},
                         tCase{3, 0, 0, "LA96 transform: reserved profile"},
                         tCase{0, 1, 0, "LA96 transform: reserved quant fields are not zero"},
                         tCase{0, 0, 9, "LA96 transform: reserved quant fields are not zero"},
                         tCase{2, 0, 0, ""}}) {
    tA96V3Decoder d(profiles.bytes.data());
    EXPECT_EQ(messageOf([&] { load(d, f, c.flags, c.q1, c.q2); }), c.message);
  }
  tA96V3Decoder d(profiles.bytes.data());
  EXPECT_EQ(messageOf([&] { d.decodeBlock(nullptr); }), "LA96 transform: no transform block loaded");
  // The frame was coded with the tables of profile 0 but loads under profile 1, because
  // tHandProfiles fills every profile with the same content.
  load(d, f, 1);
  EXPECT_EQ(d.profile, 1);
  // The second load repeats profile 1, so the unread block is the only thing wrong with it. Once
  // decodeBlock has consumed that block, the next load can reach the profile comparison. A null
  // output pointer advances the decoder without storing samples.
  EXPECT_EQ(messageOf([&] { load(d, f, 1); }), "LA96 transform: previous file frame is not consumed");
  d.decodeBlock(nullptr);
  EXPECT_EQ(messageOf([&] { load(d, f, 0); }), "LA96 transform: profile changes between frames");
  // A profile table the symbol loop could not follow is refused when the profile is taken.
  tHandProfiles broken;
  broken.profile(0)[kA96SelectionAt + 17] = 8;
  // Construction and the first load are separate steps here: only the load runs inside messageOf,
  // so the bad selection entry must be reported there and not by the constructor.
  tA96V3Decoder b(broken.bytes.data());
  EXPECT_EQ(messageOf([&] { load(b, f); }), "LA96 transform: invalid profile 0");
}

TEST_F(A96V3Test, StreamEndRules) {
  struct tCase {
    std::vector<uint8_t> types;
    bool restart;
    int decode;
    const char* message;
  };
  // A stream may end after a block of type 0 or 3, but not after type 1 or 2, which need a
  // successor. The first case leaves one of its two blocks undecoded. The case {2} needs
  // restart(), or its load would already fail on the transition.
  for (const tCase& c : {tCase{{0, 0}, false, 1, "LA96 transform: transform blocks remain unread"},
                         tCase{{0, 1}, false, 2, "LA96 transform: stream ends inside a short-block sequence"},
                         tCase{{2}, true, 1, "LA96 transform: stream ends inside a short-block sequence"},
                         tCase{{1, 2, 3}, false, 3, ""},
                         tCase{{0}, false, 1, ""}}) {
    tA96V3Decoder d(profiles.bytes.data());
    if (c.restart) d.restart();
    load(d, handFrame(t(), c.types, 0));
    for (int i = 0; i < c.decode; i++) d.decodeBlock(nullptr);
    EXPECT_EQ(messageOf([&] { d.finish(); }), c.message);
  }
}

TEST_F(A96V3Test, DequantisationRoundsAndRefusesOverflow) {
  struct tCase {
    int32_t q, f, x;
    bool fits;
  };
  // Negative exponents add half a step before an arithmetic right shift, so ties go upward: 3 at
  // -1 is (3 + 1) >> 1 = 2, and -3 at -1 is (-3 + 1) >> 1 = -1. For positive ones the limits are
  // uneven: -16384 at 17 is exactly the smallest 32-bit value and fits, while 16384 at 17 would be
  // 2^31 and does not.
  for (const tCase& c : {tCase{3, -1, 2, true}, tCase{-3, -1, -1, true}, tCase{5, -2, 1, true},
                         tCase{6, -2, 2, true}, tCase{-32768, 16, INT32_MIN, true},
                         tCase{16383, 17, 16383 << 17, true}, tCase{-16384, 17, INT32_MIN, true},
                         tCase{16384, 17, 0, false}, tCase{-16385, 17, 0, false},
                         tCase{-16, 27, -16 << 27, true}, tCase{16, 27, 0, false}}) {
    int32_t x = 0;
    EXPECT_EQ(a96Dequantise(c.q, c.f, x), c.fits) << c.q << " " << c.f;
    if (c.fits) {
      EXPECT_EQ(x, c.x) << c.q << " " << c.f;
    }
  }
  // Through a frame: scale factor 17 takes 16,383 and refuses 16,384 when the block is decoded.
  for (int16_t q : {int16_t(16383), int16_t(16384)}) {
    std::vector<int16_t> mid(N, 0);
    mid[40] = q;
    tA96V3Decoder d(profiles.bytes.data());
    // Loading stays outside messageOf, so a frame with the too-large value must still load; the
    // refusal has to come from decodeBlock.
    load(d, handFrame(t(), {0}, 17, mid));
    EXPECT_EQ(messageOf([&] { d.decodeBlock(nullptr); }),
              q == 16383 ? "" : "LA96 transform: dequantized coefficient overflow");
  }
}

TEST(A96V3, MidSideSaturates) {
  const tStereoFrame a = a96MidSide(30000, 10000);
  EXPECT_EQ(a.left, 32767);
  EXPECT_EQ(a.right, 20000);
  const tStereoFrame b = a96MidSide(-30000, 10000);
  EXPECT_EQ(b.left, -20000);
  EXPECT_EQ(b.right, -32768);
  // A sum that wrapped at 32 bits would be -2 and would pass the 16-bit clamp unchanged, so this
  // case tells saturating from wrapping addition.
  const tStereoFrame c = a96MidSide(INT32_MAX, INT32_MAX);  // the sum saturates at 32 bits first
  EXPECT_EQ(c.left, 32767);
  EXPECT_EQ(c.right, 0);
}

TEST(A96V3, BlockTransitions) {
  // Rows are the earlier type and columns the later one. Type 0 leads to 0 or 1, 1 only to 2, 2 to
  // 2 or 3, and 3 only to 0. All sixteen pairs are compared.
  const bool valid[4][4] = {{true, true, false, false}, {false, false, true, false},
                            {false, false, true, true}, {true, false, false, false}};
  for (uint8_t a = 0; a < 4; a++) {
    for (uint8_t b = 0; b < 4; b++) EXPECT_EQ(a96ValidTransition(a, b), valid[a][b]) << int(a) << "->" << int(b);
  }
}

TEST_F(A96V3Test, OutputFollowsTheTransformFormulaWithOverlap) {
  // Block 0 (long-start) and block 1 (short) carry mid and side coefficients; per band scale
  // factors 2 in block 0 and -1 in block 1. Output of block b is its first half plus the
  // previous block's second half; left = mid + side, right = mid - side.
  std::mt19937 rng(5);
  std::vector<int16_t> mid(2 * N, 0), side(2 * N, 0);
  for (int i = 0; i < 2 * N; i += 3) mid[size_t(i)] = int16_t(int(rng() % 4001) - 2000);
  for (int i = 0; i < 2 * N; i += 7) side[size_t(i)] = int16_t(int(rng() % 2001) - 1000);
  std::vector<int> sf(2 * 2 * kA96Bands);
  for (int c = 0; c < 2; c++) {
    for (int band = 0; band < kA96Bands; band++) {
      sf[size_t(c * 2 * kA96Bands + band)] = 2;
      sf[size_t(c * 2 * kA96Bands + kA96Bands + band)] = -1;
    }
  }
  tTransformFrame f = handFrame(t(), {1, 2}, 0, mid, side);
  // Replaces the uniform scales with per-block ones. The coefficient sections stay valid, since
  // their coding does not depend on scale factors.
  f.scales = scaleSection(sf, 2);
  tA96V3Decoder d(profiles.bytes.data());
  load(d, f);
  std::vector<tStereoFrame> out(2 * N);
  d.decodeBlock(out.data());
  d.decodeBlock(out.data() + N);

  std::vector<double> y[2][2];  // [channel][block]
  for (int c = 0; c < 2; c++) {
    const std::vector<int16_t>& q = c == 0 ? mid : side;
    for (int b = 0; b < 2; b++) {
      std::vector<int32_t> x(N);
      for (int i = 0; i < N; i++) {
        const int16_t v = q[size_t(b * N + i)];
        // Repeats the dequantisation by hand: factor 2 multiplies by 4, and factor -1 halves with
        // rounding, so that 3 becomes 2 and -3 becomes -1.
        x[size_t(i)] = b == 0 ? v * 4 : (v + 1) >> 1;
      }
      // The reference gives 2N values for each block. The first N belong to this block's output
      // and the second N are added to the next block's output below.
      y[c][b] = test::referenceBlock(b == 0 ? btLongStart : btShort, x);
    }
  }
  double worst = 0;
  for (int b = 0; b < 2; b++) {
    for (int i = 0; i < N; i++) {
      // Block 0 has no predecessor in a fresh decoder, so nothing is added to it. Mid and side are
      // overlapped separately and combined afterwards; only the combined value is clamped, as
      // clamping earlier would change the sums.
      double m = y[0][b][size_t(i)] + (b > 0 ? y[0][0][size_t(N + i)] : 0.0);
      double s = y[1][b][size_t(i)] + (b > 0 ? y[1][0][size_t(N + i)] : 0.0);
      const tStereoFrame& o = out[size_t(b * N + i)];
      worst = std::max({worst, std::fabs(o.left - std::clamp(m + s, -32768.0, 32767.0)),
                        std::fabs(o.right - std::clamp(m - s, -32768.0, 32767.0))});
    }
  }
  EXPECT_LE(worst, 3.0);  // two transforms' errors add up in left and right
}

// ---- the reader ----

// Five output frames (5000 samples) in three file frames of 3, 2 and 2 blocks.
struct tStream5 {
  tHandProfiles& profiles;
  std::vector<tTransformFrame> frames;
  explicit tStream5(tHandProfiles& p) : profiles(p) {
    std::mt19937 rng(11);
    const uint8_t* t = p.profile(0);
    const std::vector<std::vector<uint8_t>> types = {{0, 1, 2}, {2, 3}, {0, 0}};
    for (const auto& ty : types) {
      std::vector<int16_t> mid(ty.size() * N, 0), side(ty.size() * N, 0);
      for (size_t i = 0; i < mid.size(); i += 5) mid[i] = int16_t(int(rng() % 2001) - 1000);
      for (size_t i = 0; i < side.size(); i += 11) side[i] = int16_t(int(rng() % 201) - 100);
      frames.push_back(handFrame(t, ty, 3, mid, side));
    }
  }
  std::vector<uint8_t> file(int32_t samples = 5000) const { return transformFile(frames, samples); }
};

// Reads from wherever the reader stands, not from the start, which lets the looping test continue
// after a seek.
std::vector<tStereoFrame> readAll(tLA96Reader& r, int frames) {
  std::vector<tStereoFrame> out(size_t(frames) * N);
  for (int f = 0; f < frames; f++) r.readFrame(out.data() + size_t(f) * N);
  return out;
}

bool sameFrames(const tStereoFrame* a, const tStereoFrame* b, int n) {
  for (int i = 0; i < n; i++) {
    if (a[i].left != b[i].left || a[i].right != b[i].right) return false;
  }
  return true;
}

TEST_F(A96V3Test, VectorAndPlainPathsGiveTheSameSamples) {
  if (!imdctVectorPathAvailable()) GTEST_SKIP() << "no AVX2 on this processor";
  // Every block type, with coefficients from sparse and small to full-range 16-bit values under
  // scale factors up to 16, so that the headroom shifts reach their largest, the overlap sums
  // and the mid/side sums saturate.
  const std::vector<uint8_t> types = {0, 1, 2, 2, 3, 0, 0};
  const int count = int(types.size());
  std::mt19937 rng(77);
  std::vector<int16_t> mid(size_t(count) * N), side(size_t(count) * N);
  for (auto* q : {&mid, &side}) {
    for (auto& v : *q) {
      const uint32_t r = rng() % 10;
      // About six in ten values are zero, three in ten lie within -30 to 30, and one in ten spans
      // the full 16-bit range.
      v = r < 6 ? 0 : r < 9 ? int16_t(int(rng() % 61) - 30) : int16_t(rng() % 65536 - 32768);
    }
  }
  // In the loud blocks side is mid's negation, then mid itself: right, then left, overflows.
  for (int i = 0; i < N; i++) {
    // The negation of -32768 does not fit in 16 bits, so the value is raised to -32767 first.
    side[size_t(5 * N + i)] = int16_t(-std::max<int>(mid[size_t(5 * N + i)], -32767));
    side[size_t(6 * N + i)] = mid[size_t(6 * N + i)];
  }
  std::vector<int> sf(size_t(2 * count * kA96Bands));
  for (size_t i = 0; i < sf.size(); i++) {
    const int block = int(i / kA96Bands) % count;
    // The modulo drops the channel, so a block is loud in both mid and side. 16 is the largest
    // factor at which every 16-bit value survives dequantisation, since -32768 << 16 is exactly
    // the 32-bit minimum; 17 could make decodeBlock refuse the frame. Quiet blocks draw from -4 to
    // 16.
    sf[i] = block >= 5 ? 16 : int(rng() % 21) - 4;
  }
  tTransformFrame f = handFrame(t(), types, 0, mid, side);
  f.scales = scaleSection(sf, count);
  tA96V3Decoder vector(profiles.bytes.data()), plain(profiles.bytes.data());
  plain.setVectorPaths(false);
  load(vector, f);
  load(plain, f);
  std::vector<tStereoFrame> a(size_t(count) * N), b(size_t(count) * N);
  for (int block = 0; block < count; block++) {
    vector.decodeBlock(a.data() + size_t(block) * N);
    plain.decodeBlock(b.data() + size_t(block) * N);
  }
  // Equality is exact, with no tolerance: the two paths have to round and saturate identically.
  EXPECT_TRUE(sameFrames(a.data(), b.data(), count * N));
  int saturated[2] = {0, 0};
  // Guards the test itself. If the input stopped reaching the limits, the comparison above would
  // still pass without having tried saturation.
  for (const tStereoFrame& s : b) {
    saturated[0] += s.left == 32767 || s.left == -32768;
    saturated[1] += s.right == 32767 || s.right == -32768;
  }
  EXPECT_GT(saturated[0], 1000);  // the loud blocks do reach the limits
  EXPECT_GT(saturated[1], 1000);
}

TEST_F(A96V3Test, ReaderDecodesSeeksAndLoops) {
  const tStream5 s(profiles);
  tMemoryStream input(s.file());
  tLA96Reader r;
  r.transformProfiles = profiles.bytes.data();
  r.attach(input);
  EXPECT_EQ(r.transformFrames, 5);
  // Running totals of the blocks before each file frame: 0, then 3, then 3 + 2.
  EXPECT_EQ(r.blockStart, (std::vector<int32_t>{0, 3, 5}));
  const std::vector<tStereoFrame> all = readAll(r, 5);
  // Without this, a decoder that gave silence everywhere would satisfy the comparisons that
  // follow.
  bool audible = false;
  for (const auto& fr : all) audible = audible || fr.left != 0;
  EXPECT_TRUE(audible);
  // After the end: silence, and no failure.
  std::vector<tStereoFrame> after(N, tStereoFrame{1, 1});
  r.readFrame(after.data());
  EXPECT_TRUE(sameFrames(after.data(), std::vector<tStereoFrame>(N).data(), N));

  // Every seek target gives the frame the sequential decode gave, across file frames.
  for (int f : {4, 0, 2, 3, 1}) {
    r.seek(f);
    std::vector<tStereoFrame> one(N);
    r.readFrame(one.data());
    EXPECT_TRUE(sameFrames(one.data(), all.data() + size_t(f) * N, N)) << "frame " << f;
  }
  // The message counts frames from one, so index 5 is reported as 6 of 5. With loop set, a target
  // past the end wraps instead: 7 becomes 2.
  EXPECT_EQ(messageOf([&] { r.seek(5); }), "Tried to seek to frame 6/5");
  r.loop = true;
  r.seek(5 + 2);
  EXPECT_EQ(r.currentFrame, 2);
  const std::vector<tStereoFrame> wrapped = readAll(r, 5);  // frames 2, 3, 4, then 0, 1
  EXPECT_TRUE(sameFrames(wrapped.data(), all.data() + 2 * N, 3 * N));
  EXPECT_TRUE(sameFrames(wrapped.data() + 3 * N, all.data(), 2 * N));

  // The whole-file decode: 5000 sample frames, the last frame cut to its 904.
  tLA96Reader whole;
  whole.transformProfiles = profiles.bytes.data();
  // The first reader has moved the shared stream, so it is rewound before the second attaches. The
  // first reader is not used after this point.
  input.seek(0);
  whole.attach(input);
  std::unique_ptr<tSound> sound = whole.decodeAll();
  ASSERT_EQ(sound->length, 5000);
  EXPECT_TRUE(sameFrames(reinterpret_cast<const tStereoFrame*>(sound->data), all.data(), 5000));
}

TEST_F(A96V3Test, ReaderFromAFileAndTwoStreamsAtOnce) {
  const tStream5 s(profiles);
  const std::vector<uint8_t> bytes = s.file();
  tMemoryStream input(bytes);
  tLA96Reader ref;
  ref.transformProfiles = profiles.bytes.data();
  ref.attach(input);
  const std::vector<tStereoFrame> all = readAll(ref, 5);

  const testing::tTempDir dir;
  const std::string name = dir.file("transform.a96");
  FILE* out = std::fopen(name.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  // Closing flushes the buffered bytes, which must be on disk before the reader opens the file by
  // name.
  std::fclose(out);
  tLA96Reader file;
  file.transformProfiles = profiles.bytes.data();
  file.open(name);
  // A second stream with other tables decodes in between, frame by frame.
  tHandProfiles other([](int band, int sum, int prev) { return (band + sum + prev) % 8; });
  const tStream5 s2(other);
  tMemoryStream input2(s2.file());
  tLA96Reader second;
  second.transformProfiles = other.bytes.data();
  second.attach(input2);
  std::vector<tStereoFrame> a(5 * N), b(N);
  for (int f = 0; f < 5; f++) {
    file.readFrame(a.data() + f * N);
    second.readFrame(b.data());
  }
  EXPECT_TRUE(sameFrames(a.data(), all.data(), 5 * N));
}

TEST_F(A96V3Test, DirectoryChecksRaiseTheirMessages) {
  const tStream5 s(profiles);
  const std::vector<uint8_t> good = s.file();
  // Three four-byte frame pointers start at byte 128, so the first frame header is at 140. Frame
  // headers take eight bytes, which puts a frame's block count at its pointer plus 8.
  const size_t dir = 128, first = 128 + 12;
  auto setLE = [](std::vector<uint8_t>& b, size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; i++) b[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  // Three bytes of the pointer are enough, because this stream is far smaller than 16 MiB and the
  // fourth is zero.
  const uint32_t secondPtr = uint32_t(good[dir + 4] | good[dir + 5] << 8 | good[dir + 6] << 16);
  struct tCase {
    const char* message;
    std::function<void(std::vector<uint8_t>&)> mutate;
  };
  // The sample count sits at byte 14 and sets the expected number of blocks: 4096 samples are 4
  // output frames and want 6 blocks, while 4097 round up to 5 and want the 7 that are there.
  const tCase cases[] = {
      {"LA96 transform: frame pointer 0 is outside the stream", [&](auto& b) { setLE(b, dir, 100, 4); }},
      {"LA96 transform: frame pointer 2 is outside the stream", [&](auto& b) { setLE(b, dir + 8, uint32_t(b.size() - 10), 4); }},
      {"LA96 transform: frame pointer 1 is outside the stream", [&](auto& b) { setLE(b, dir + 4, uint32_t(first + 8), 4); }},
      {"LA96 transform: invalid common frame header 1", [&](auto& b) { b[secondPtr] ^= 1; }},
      {"LA96 transform: invalid common frame header 0", [&](auto& b) { b[first + 4] = 2; }},
      {"LA96 transform: frame 2 extends past the stream", [&](auto& b) { b.pop_back(); }},
      {"LA96 transform: invalid block count in frame 1", [&](auto& b) { b[secondPtr + 8] = 0; }},
      {"LA96 transform: invalid block count in frame 1", [&](auto& b) { b[secondPtr + 8] = 65; }},
      // One short of transform frames + 2: 5121 samples make six output frames.
      {"LA96 transform: expected 8 transform blocks, found 7", [&](auto& b) { setLE(b, 14, 5121, 4); }},
      {"LA96 transform: expected 6 transform blocks, found 7", [&](auto& b) { setLE(b, 14, 4096, 4); }},
      {"", [&](auto& b) { setLE(b, 14, 4097, 4); }},
  };
  for (const tCase& c : cases) {
    std::vector<uint8_t> bytes = good;
    c.mutate(bytes);
    tMemoryStream input(bytes);
    tLA96Reader r;
    r.transformProfiles = profiles.bytes.data();
    EXPECT_EQ(messageOf([&] { r.attach(input); }), c.message) << c.message;
  }
}

TEST_F(A96V3Test, DamageInsideAFrameIsReportedWhereItIsRead) {
  tStream5 s(profiles);
  // Attaching and the first two reads run outside messageOf and must succeed: they need only the
  // intact first file frame. The third read is the first to need the damaged one.
  s.frames[1].mid[0] ^= 0xFF;  // the initial state and the first symbols change
  tMemoryStream input(s.file());
  tLA96Reader r;
  r.transformProfiles = profiles.bytes.data();
  r.attach(input);
  std::vector<tStereoFrame> out(N);
  r.readFrame(out.data());
  r.readFrame(out.data());
  const std::string message = messageOf([&] { r.readFrame(out.data()); });
  // Only the prefix is compared, since which check notices the damage depends on how the altered
  // bits happen to decode.
  EXPECT_EQ(message.rfind("LA96 transform: ", 0), 0u) << message;
  // A stream that ends after a long-start block fails once its last block is read.
  tStream5 open(profiles);
  // The replacement also has two blocks, so the total stays at 7 and the directory check accepts
  // the stream.
  open.frames[2] = handFrame(t(), {0, 1}, 0);
  tMemoryStream input2(open.file());
  tLA96Reader r2;
  r2.transformProfiles = profiles.bytes.data();
  r2.attach(input2);
  for (int f = 0; f < 4; f++) r2.readFrame(out.data());
  EXPECT_EQ(messageOf([&] { r2.readFrame(out.data()); }), "LA96 transform: stream ends inside a short-block sequence");
}

// A real frame followed by thousands of frames of one payload byte, each claiming 64 blocks: 65 KB
// whose header asks for 1.3 GB of samples. The directory check refuses it before anything is
// sized, so the whole decode stays small.
TEST_F(A96V3Test, FramesClaimingMoreBlocksThanTheirBytesHoldAreRefusedBeforeTheOutputIsSized) {
  constexpr int kBombFrames = 5000;
  std::vector<test::tFixtureFrame> frames(1);
  frames[0].payload = handFrame(t(), {0, 0}, 3).payload();
  for (int i = 0; i < kBombFrames; i++) frames.push_back({{64}});
  test::tFixtureHeader h;
  h.minor = 9;
  h.mode = 4;
  h.chunkSize = 64;
  // The total is 2 + 64 x 5000 = 320,002 blocks, and two fewer output frames make the declared
  // length agree with it. The block total therefore gives no reason to refuse, which leaves the
  // size of each frame as the deciding check.
  h.sampleCount = (2 + 64 * kBombFrames - 2) * N;
  std::vector<uint8_t> bytes = test::a96File(h, frames);
  bytes.resize(bytes.size() + 8, 0);  // the last frame's header read needs them
  ASSERT_LT(bytes.size(), 70000u);
  const testing::tChildRun run = testing::runInChild([&] {
    tMemoryStream input(bytes);
    tLA96Reader r;
    r.transformProfiles = profiles.bytes.data();
    try {
      r.attach(input);
      // Reached only if attaching accepts the stream; this is where the huge output would be made,
      // and the child would then return 1 or exceed the memory limit.
      r.decodeAll();
    } catch (const Exception& e) {
      return e.message == "LA96 transform: frame 1 is too short for its 64 blocks" ? 0 : 2;
    }
    return 1;
  });
  EXPECT_EQ(run.exitCode, 0) << "0: refused with the message, 1: decoded, 2: another message";
  EXPECT_LT(run.peakMB, 256);
}

}  // namespace
}  // namespace dustup
