#include "formats/p96.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "formats_encode/p96_encoder.h"
#include "foundation/debug.h"
#include "foundation/temp_dir.h"

namespace dustup {
namespace {

// Fields least significant bit first, independently of the project's writers.
struct tHandBits {
  std::vector<bool> bits;
  void put(uint32_t value, int n) {
    for (int i = 0; i < n; i++) bits.push_back(((value >> i) & 1) != 0);
  }
  // A Rice(0)-family escape: eight one-bits, then the 8-bit literal.
  void escape(uint32_t literal) {
    put(0xFF, 8);
    put(literal, 8);
  }
  void appendTo(tBytes& out) const {
    size_t start = out.size();
    out.resize(start + (bits.size() + 7) / 8, 0);
    for (size_t i = 0; i < bits.size(); i++) {
      if (bits[i]) out[start + i / 8] |= uint8_t(1 << (i % 8));
    }
  }
};

// A literal-only LZ4 block, built by hand.
tBytes literalBlock(const tBytes& body) {
  tBytes out;
  size_t n = body.size();
  out.push_back(uint8_t((n >= 15 ? 15 : n) << 4));
  if (n >= 15) {
    size_t rest = n - 15;
    while (rest >= 255) {
      out.push_back(255);
      rest -= 255;
    }
    out.push_back(uint8_t(rest));
  }
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

tBytes p96File(const char* tag, int w, int h, int bpp, int minor, const tBytes& body, int colorSpace = 0,
               int major = 0) {
  tBytes packed = literalBlock(body);
  tBytes f(32 + packed.size(), 0);
  std::memcpy(f.data(), tag, 4);
  auto put16 = [&](size_t at, uint32_t v) {
    f[at] = uint8_t(v);
    f[at + 1] = uint8_t(v >> 8);
  };
  auto put32 = [&](size_t at, uint32_t v) {
    put16(at, v & 0xFFFF);
    put16(at + 2, v >> 16);
  };
  put16(4, uint32_t(w));
  put16(6, uint32_t(h));
  put16(8, uint32_t(bpp));
  f[10] = uint8_t(minor);
  f[11] = uint8_t(major);
  put32(12, 1);
  put32(16, uint32_t(body.size()));
  put32(20, uint32_t(packed.size()));
  put16(24, uint32_t(colorSpace));
  std::copy(packed.begin(), packed.end(), f.begin() + 32);
  return f;
}

std::unique_ptr<tPage> decodeBytes(const tBytes& file) {
  tMemoryStream s(file);
  return decodeP96(s);
}

std::unique_ptr<tPage8> decodeBytes8(const tBytes& file) {
  tMemoryStream s(file);
  return decodeP96_8(s);
}

std::string errorOf(const tBytes& file) {
  try {
    decodeBytes(file);
  } catch (const Exception& e) {
    return e.message;
  }
  return "";
}

tColor rgb(int r, int g, int b) { return tColor{uint8_t(b), uint8_t(g), uint8_t(r), 255}; }

void expectPixels(const tPage& page, int w, int h, const std::vector<tColor>& expected) {
  ASSERT_EQ(page.width, w);
  ASSERT_EQ(page.height, h);
  for (int i = 0; i < w * h; i++) {
    tColor a = page.pixels[i], b = expected[size_t(i)];
    EXPECT_TRUE(a == b) << "pixel " << i % w << "," << i / w << ": got " << int(a.r) << "," << int(a.g) << ","
                        << int(a.b) << "," << int(a.a) << " want " << int(b.r) << "," << int(b.g) << ","
                        << int(b.b) << "," << int(b.a);
  }
}

// Version 0.7, 24 bits, 5 x 3: two 4 x 4 patches, cropped. The left patch predicts from the left
// (first-column pixels from opaque black), the right one from above (first-row pixels from black).
tBytes version7Fixture(const char* tag) {
  tBytes body = {0x00, 0x00};  // mask: all left
  tHandBits a;
  a.put(0, 1);      // sparse kind
  a.put(0b1101, 4);  // pair index 7 (m = 0, k = 0): Rice(2) code 1 0 then 3 in two bits
  a.put(0, 1);      // value +10: zig-zag 20, code 19
  a.escape(19);
  a.put(0, 1);  // +20: 40
  a.escape(39);
  a.put(0, 1);  // -1: 1, code 0
  a.put(0, 1);
  a.put(1, 1);  // run of 45 zeros to the end
  a.escape(44);
  a.appendTo(body);
  body.push_back(0xFF);  // mask: all above
  body.push_back(0xFF);
  tHandBits b;
  b.put(0, 1);
  b.put(0b1101, 4);
  b.put(0, 1);  // +5: 10, code 9
  b.escape(9);
  b.put(1, 1);  // 47 zeros
  b.escape(46);
  b.appendTo(body);
  return p96File(tag, 5, 3, 24, 7, body);
}

TEST(P96Decode, Version7PatchesPredictAndCrop) {
  const tColor k = rgb(0, 0, 0), a = rgb(10, 20, 255), b = rgb(5, 0, 0);
  for (const char* tag : {"LP96", "LC96"}) {
    SCOPED_TRACE(tag);
    std::unique_ptr<tPage> page = decodeBytes(version7Fixture(tag));
    expectPixels(*page, 5, 3, {a, a, a, a, b, k, k, k, k, b, k, k, k, k, b});
  }
}

// Version 0.6, 8 bits, one patch: the second row predicted from above (mask 0x0F00, first pixel
// on the highest bit), the others from the left; residuals as bytes (a width-8 segment).
tBytes version6GreyFixture() {
  tBytes body = {0x00, 0x0F, 0x18};
  const int residual[16] = {10, 1, 1, 1, 20, -2, 0, 0, 0, 0, 0, 0, -1, 0, 0, 0};
  for (int r : residual) body.push_back(uint8_t(r >= 0 ? 2 * r : -2 * r - 1));
  return p96File("LP96", 3, 4, 8, 6, body);
}

TEST(P96Decode, Version6GreyPatchDecodesToBothPageKinds) {
  const int grey[12] = {10, 11, 12, 30, 9, 12, 0, 0, 0, 255, 255, 255};
  std::vector<tColor> expected;
  for (int g : grey) expected.push_back(rgb(g, g, g));
  std::unique_ptr<tPage> page = decodeBytes(version6GreyFixture());
  expectPixels(*page, 3, 4, expected);
  std::unique_ptr<tPage8> page8 = decodeBytes8(version6GreyFixture());
  ASSERT_EQ(page8->width, 3);
  ASSERT_EQ(page8->height, 4);
  for (int i = 0; i < 12; i++) EXPECT_EQ(page8->GetPixel(i % 3, i / 3), grey[i]) << i;
}

// Version 0.8, 10 x 3: a coded block (first row 5, 6, ... 12) and a flat one (rows repeat).
tBytes version8Fixture() {
  tBytes body;
  tHandBits a;
  a.put(0, 1);
  a.put(0b1101, 4);
  a.put(0, 1);  // +5
  a.escape(9);
  for (int i = 0; i < 7; i++) {
    a.put(0, 1);  // +1: zig-zag 2, code 1 = Rice(0) 1 0
    a.put(0b01, 2);
  }
  a.put(1, 1);  // 56 zeros
  a.escape(55);
  a.appendTo(body);
  body.push_back(0x01);  // the flat block
  return p96File("LP96", 10, 3, 8, 8, body);
}

TEST(P96Decode, Version8BlocksAndFlatBlocks) {
  std::unique_ptr<tPage8> page8 = decodeBytes8(version8Fixture());
  ASSERT_EQ(page8->width, 10);
  ASSERT_EQ(page8->height, 3);
  ASSERT_EQ(page8->stride, 10);
  const int row0[10] = {5, 6, 7, 8, 9, 10, 11, 12, 12, 12};
  for (int x = 0; x < 10; x++) {
    EXPECT_EQ(page8->GetPixel(x, 0), row0[x]) << x;
    EXPECT_EQ(page8->GetPixel(x, 1), 0) << x;
    EXPECT_EQ(page8->GetPixel(x, 2), 0) << x;
  }
  std::unique_ptr<tPage> page = decodeBytes(version8Fixture());
  EXPECT_TRUE(page->GetPixel(9, 0) == rgb(12, 12, 12));
  EXPECT_TRUE(page->GetPixel(3, 2) == rgb(0, 0, 0));
}

TEST(P96Decode, ThirtyTwoBitsInTheRedDifferenceSpace) {
  // One patch, all left: the first pixel's residuals are red +10, green +5, blue +3, alpha -1 in
  // colour space 1, so every pixel of the first row is (10, 5 + 10, 3 + 10) with alpha 254.
  tBytes body = {0x00, 0x00};
  tHandBits bits;
  bits.put(0, 1);
  bits.put(0b1101, 4);
  bits.put(0, 1);
  bits.escape(19);  // +10
  bits.put(0, 1);
  bits.escape(9);  // +5
  bits.put(0, 1);
  bits.put(0b011111, 6);  // +3: zig-zag 6, code 5 as five one-bits and a zero
  bits.put(0, 1);
  bits.put(0, 1);  // -1
  bits.put(1, 1);
  bits.escape(59);  // 60 zeros
  bits.appendTo(body);
  std::unique_ptr<tPage> page = decodeBytes(p96File("LP96", 4, 4, 32, 7, body, csRedDiff));
  EXPECT_EQ(page->colorSpace, csRGB);
  const tColor first{13, 15, 10, 254};
  for (int x = 0; x < 4; x++) EXPECT_TRUE(page->GetPixel(x, 0) == first) << x;
  for (int y = 1; y < 4; y++) EXPECT_TRUE(page->GetPixel(0, y) == rgb(0, 0, 0)) << y;
}

TEST(P96Decode, AllZeroPatchesAreOpaqueBlackAlsoIn24Bits) {
  tBytes body = {0x00, 0x00, 0x01, 0x34, 0x12, 0x01};  // two patches, zero blocks, any masks
  std::unique_ptr<tPage> page = decodeBytes(p96File("LP96", 8, 4, 24, 7, body));
  for (int i = 0; i < 32; i++) ASSERT_TRUE(page->pixels[i] == rgb(0, 0, 0)) << i;
}

TEST(P96Decode, RefusesBadHeadersWithTheirMessages) {
  tBytes good = version7Fixture("LP96");
  auto with = [&](size_t at, std::vector<uint8_t> bytes) {
    tBytes f = good;
    for (size_t i = 0; i < bytes.size(); i++) f[at + i] = bytes[i];
    return f;
  };
  const std::vector<std::pair<tBytes, std::string>> cases = {
      {with(0, {'L', 'X'}), "Not a p96 file."},
      {with(10, {9, 0}), "P96 version 0.9, this build reads 0.6 to 0.8"},
      {with(10, {6, 1}), "P96 version 1.6, this build reads 0.6 to 0.8"},
      {with(8, {16, 0}), "Invalid BitPerPixel 16"},
      {with(8, {32, 0, 8}), "P96 version 0.8 is 8 bpp only, this file is 32 bpp"},
      {with(4, {0x01, 0x40}), "Image width too large (16388 > 16k)"},
      {with(6, {0x01, 0x40}), "Image height too large (16388 > 16k)"},
      {with(12, {0x01, 0x00, 0x04, 0x00}), "Image patches too large (262145 > 256k)"},
      {with(16, {0x01, 0x00, 0x00, 0x01}), "Image size too large (16777217 > 16MB)"},
      {with(24, {3}), "Invalid color space conversion"},
  };
  for (const auto& [file, message] : cases) EXPECT_EQ(errorOf(file), message);
  try {
    decodeBytes8(good);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.message, "P96 is 24 bpp, decodeP96_8 reads 8 bpp only");
  }
}

// The patch limit holds for the patches the picture really has, whatever the header's count
// says: a few kilobytes of flat 8 x 8 blocks must not become a 16k x 16k page.
TEST(P96Decode, RefusesMorePatchesThanTheLimitWhateverTheCountSays) {
  tBytes huge = p96File("LP96", 16383, 16383, 8, 8, tBytes(2048 * 2048, 0x01));
  for (int i = 12; i < 16; i++) huge[size_t(i)] = 0;
  EXPECT_EQ(errorOf(huge), "Image patches too large (4194304 > 256k)");
  // 4 x 4 patches: 2048 x 2048 is exactly the limit, one more row of patches is above it.
  EXPECT_EQ(errorOf(p96File("LP96", 2048, 2052, 8, 7, tBytes(16, 0))), "Image patches too large (262656 > 256k)");
  EXPECT_EQ(errorOf(p96File("LP96", 2048, 2048, 8, 7, tBytes(16, 0))), "P96 body of 16 bytes cannot hold 262144 patches");
}

TEST(P96Decode, RefusesDamagedBodies) {
  tBytes good = version7Fixture("LP96");
  // Body size one byte off: the LZ4 block does not decode to it.
  tBytes f = good;
  f[16]++;
  EXPECT_NE(errorOf(f), "");
  // A body far too small for a 1000 x 1000 image is refused before the page is made.
  f = p96File("LP96", 1000, 1000, 32, 7, tBytes(20, 0x01));
  EXPECT_EQ(errorOf(f), "P96 body of 20 bytes cannot hold 62500 patches");
  // Bodies that hold their patches' minimum but end inside a block.
  EXPECT_EQ(errorOf(p96File("LP96", 8, 4, 24, 7, tBytes{0x00, 0x00, 0xF7, 0x01, 0x00, 0x00})),
            "Bit stream read past the end of its data");
  EXPECT_NE(errorOf(p96File("LP96", 8, 4, 24, 6, tBytes{0x00, 0x00, 0x18, 0x05, 0x05, 0x05})), "");
  EXPECT_EQ(errorOf(p96File("LP96", 16, 8, 8, 8, tBytes{0x00, 0x01})), "Bit stream read past the end of its data");
  // Every cut of a real file fails cleanly.
  tPage page(9, 6, true);
  for (int i = 0; i < 54; i++) page.pixels[i] = rgb(i * 5, 255 - i, i * i);
  for (int minor : {6, 7}) {
    tP96Options o;
    o.minor = minor;
    tBytes file = encodeP96(page, o);
    for (size_t cut = 0; cut < file.size(); cut++) EXPECT_NE(errorOf(tBytes(file.begin(), file.begin() + long(cut))), "");
  }
}

// A picture with gradients, noise, flat areas and (for 32 bits) varying alpha.
std::unique_ptr<tPage> testPicture(int w, int h, uint32_t seed, bool opaque) {
  std::mt19937 rng(seed);
  auto page = std::make_unique<tPage>(w, h, true);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      tColor c;
      if ((x / 5 + y / 3) % 3 == 0) {
        c = rgb(200, 40, 90);
      } else {
        c = rgb((x * 9 + y) & 255, (y * 7) & 255, int(rng() % 256));
      }
      c.a = opaque ? 255 : uint8_t(x * 31 + y);
      page->pixels[size_t(y) * w + x] = c;
    }
  }
  return page;
}

TEST(P96RoundTrip, EveryVersionDepthAndColourSpace) {
  const std::pair<int, int> sizes[] = {{0, 0}, {3, 0}, {1, 1}, {5, 3}, {13, 7}, {33, 17}};
  for (auto [w, h] : sizes) {
    for (int bpp : {8, 24, 32}) {
      for (int minor : {6, 7, 8}) {
        if (minor == 8 && bpp != 8) continue;
        for (int cs : {0, 1, 2}) {
          if (bpp == 8 && cs != 0) continue;
          SCOPED_TRACE(::testing::Message() << w << "x" << h << " bpp " << bpp << " v0." << minor << " cs " << cs);
          std::unique_ptr<tPage> src = testPicture(w, h, uint32_t(w * h + bpp), bpp != 32);
          if (bpp == 8) {
            for (int i = 0; i < w * h; i++) {
              uint8_t g = src->pixels[i].g;
              src->pixels[i] = rgb(g, g, g);
            }
          }
          tP96Options o;
          o.minor = minor;
          o.bitsPerPixel = bpp;
          o.colorSpace = cs;
          tBytes file = encodeP96(*src, o);
          std::unique_ptr<tPage> back = decodeBytes(file);
          std::unique_ptr<tPage> expected = src->Clone();
          if (cs == csYCoCg) {  // the pair drops the chroma's lowest bits and alpha
            expected->SetColourSpace(csYCoCg);
            expected->SetColourSpace(csRGB);
          }
          ASSERT_EQ(back->width, w);
          ASSERT_EQ(back->height, h);
          int wrong = 0;
          for (int i = 0; i < w * h; i++) wrong += !(back->pixels[i] == expected->pixels[i]);
          EXPECT_EQ(wrong, 0);
        }
      }
    }
  }
}

TEST(P96RoundTrip, YCoCgLosesOnlyWhatItDrops) {
  std::unique_ptr<tPage> src = testPicture(16, 8, 3, true);
  tP96Options o;
  o.colorSpace = csYCoCg;
  std::unique_ptr<tPage> back = decodeBytes(encodeP96(*src, o));
  int changed = 0;
  for (int i = 0; i < 128; i++) {
    tColor a = src->pixels[i], b = back->pixels[i];
    changed += !(a == b);
    EXPECT_LE(std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b), 4) << i;
  }
  EXPECT_GT(changed, 0);
}

TEST(P96Encode, AutoColourSpaceIsLosslessAndNoLarger) {
  // Strongly correlated channels favour the red-difference space.
  auto page = std::make_unique<tPage>(40, 24, true);
  for (int i = 0; i < 40 * 24; i++) {
    int v = (i * 37) % 251;
    page->pixels[i] = rgb(v, (v + 3) & 255, (v + 7) & 255);
  }
  for (int bpp : {24, 32}) {
    tP96Options o;
    o.bitsPerPixel = bpp;
    o.colorSpace = kP96AutoColorSpace;
    tBytes autoFile = encodeP96(*page, o);
    std::unique_ptr<tPage> back = decodeBytes(autoFile);
    for (int i = 0; i < 40 * 24; i++) ASSERT_TRUE(back->pixels[i] == page->pixels[i]) << i;
    for (int cs : {0, 1}) {
      o.colorSpace = cs;
      EXPECT_LE(autoFile.size(), encodeP96(*page, o).size());
    }
    EXPECT_EQ(autoFile[24], csRedDiff);
  }
}

// Pictures that steer the patch coder to each of its choices: flat patches (the zero kind), a
// few colours on a transparent background (sparse runs), noise (Rice and packing), padding
// past odd edges; with the depth left to the encoder.
TEST(P96Encode, AutoDepthKeepsEveryPicture) {
  struct tCase {
    const char* name;
    int depth;
    tColor (*pixel)(int x, int y, std::mt19937& rng);
  };
  const tCase cases[] = {
      {"one opaque colour", 24, [](int, int, std::mt19937&) { return rgb(200, 40, 90); }},
      {"opaque black", 8, [](int, int, std::mt19937&) { return rgb(0, 0, 0); }},
      {"grey ramp", 8, [](int x, int y, std::mt19937&) { return rgb(x * 40 + y, x * 40 + y, x * 40 + y); }},
      {"one transparent colour", 32, [](int, int, std::mt19937&) { return tColor{0, 0, 0, 0}; }},
      {"sprites on nothing", 32,
       [](int x, int y, std::mt19937&) {
         const bool inside = (x % 7 > 1 && y % 5 > 0) || (x == y && x > 0);
         return inside ? tColor{uint8_t(40 * (x % 3)), 180, uint8_t(255 - 30 * (y % 4)), 255} : tColor{0, 0, 0, 0};
       }},
      {"colour noise", 24, [](int, int, std::mt19937& rng) { return rgb(int(rng() % 256), int(rng() % 9), int(rng() % 256)); }},
      {"alpha noise", 32,
       [](int x, int, std::mt19937& rng) { return tColor{uint8_t(x * 20), uint8_t(rng() % 256), 9, uint8_t(rng() % 256)}; }},
  };
  const std::pair<int, int> sizes[] = {{1, 1}, {4, 4}, {5, 3}, {13, 7}, {41, 18}};
  for (const tCase& c : cases) {
    for (auto [w, h] : sizes) {
      std::mt19937 rng(uint32_t(w * 31 + h));
      tPage page(w, h, true);
      for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) page.pixels[size_t(y) * w + x] = c.pixel(x, y, rng);
      for (int minor : {6, 7}) {
        for (int cs : {int(csRGB), kP96AutoColorSpace}) {
          SCOPED_TRACE(::testing::Message() << c.name << " " << w << "x" << h << " v0." << minor << " cs " << cs);
          tP96Options o;
          o.minor = minor;
          o.bitsPerPixel = kP96AutoDepth;
          o.colorSpace = cs;
          const tBytes file = encodeP96(page, o);
          EXPECT_EQ(file[8], c.depth);
          std::unique_ptr<tPage> back = decodeBytes(file);
          ASSERT_EQ(back->width, w);
          ASSERT_EQ(back->height, h);
          int wrong = 0;
          for (int i = 0; i < w * h; i++) wrong += !(back->pixels[i] == page.pixels[i]);
          EXPECT_EQ(wrong, 0);
        }
      }
    }
  }
  // Version 0.8 takes the depth 8 only when the picture is opaque grey.
  tPage grey(9, 9, true), colour(9, 9, true);
  for (int i = 0; i < 81; i++) {
    grey.pixels[i] = rgb(i * 3, i * 3, i * 3);
    colour.pixels[i] = rgb(i * 3, 0, 0);
  }
  tP96Options o;
  o.minor = 8;
  o.bitsPerPixel = kP96AutoDepth;
  std::unique_ptr<tPage> back = decodeBytes(encodeP96(grey, o));
  for (int i = 0; i < 81; i++) ASSERT_TRUE(back->pixels[i] == grey.pixels[i]) << i;
  EXPECT_THROW(encodeP96(colour, o), tValueError);
}

// Stripes are flat along one direction, so every patch past the first row (vertical stripes,
// predicted from above) or the first column (horizontal stripes, from the left) must code as a
// mask and an empty block: three bytes, padding included. The body size in the header shows it.
TEST(P96Encode, StripesCostOnlyTheirFirstPatches) {
  auto stripes = [](int w, int h, bool vertical) {
    auto page = std::make_unique<tPage>(w, h, true);
    for (int y = 0; y < h; y++) {
      for (int x = 0; x < w; x++) {
        const int i = vertical ? x : y;
        page->pixels[size_t(y) * w + x] = tColor{uint8_t(i * 53), uint8_t(i * i * 7), uint8_t(200 - i * 11), uint8_t(255 - i * 3)};
      }
    }
    return page;
  };
  auto bodySize = [](const tBytes& file) {
    uint32_t n = 0;
    std::memcpy(&n, file.data() + 16, 4);
    return n;
  };
  for (int minor : {6, 7}) {
    for (int bpp : {24, 32}) {
      for (int side : {15, 16}) {  // a 15-pixel side ends in a padded patch
        SCOPED_TRACE(::testing::Message() << "v0." << minor << " bpp " << bpp << " side " << side);
        tP96Options o;
        o.minor = minor;
        o.bitsPerPixel = bpp;
        const uint32_t firstRow = bodySize(encodeP96(*stripes(side, 4, true), o));
        EXPECT_EQ(bodySize(encodeP96(*stripes(side, 62, true), o)), firstRow + 3 * 4 * 15);
        const uint32_t firstColumn = bodySize(encodeP96(*stripes(4, side, false), o));
        EXPECT_EQ(bodySize(encodeP96(*stripes(62, side, false), o)), firstColumn + 3 * 15 * 4);
      }
    }
  }
}

TEST(P96Encode, GreyPagesInEveryVersion) {
  tPage8 grey(21, 11, 0);
  for (int y = 0; y < 11; y++) {
    for (int x = 0; x < 21; x++) grey.PutPixel(x, y, uint8_t(x * 12 + (y % 3) * 40));
  }
  for (int minor : {6, 7, 8}) {
    SCOPED_TRACE(minor);
    std::unique_ptr<tPage8> back = decodeBytes8(encodeP96_8(grey, minor));
    ASSERT_EQ(back->width, 21);
    ASSERT_EQ(back->height, 11);
    for (int y = 0; y < 11; y++) {
      for (int x = 0; x < 21; x++) ASSERT_EQ(back->GetPixel(x, y), grey.GetPixel(x, y)) << x << "," << y;
    }
  }
}

// The automatic version is the smallest of the explicit ones, named in the header, and keeps the
// picture: a grey ramp (which another version than the default codes smallest), a noisy colour
// picture and a flat one with repeated marks.
TEST(P96Encode, AutoVersionIsTheSmallestAndKeepsThePicture) {
  tPage8 grey(40, 24, 0);
  for (int y = 0; y < 24; y++) {
    for (int x = 0; x < 40; x++) grey.PutPixel(x, y, uint8_t(x * 3 + y * 2));
  }
  tBytes autoGrey = encodeP96_8(grey, kP96AutoVersion);
  size_t smallest = SIZE_MAX;
  int smallestMinor = 0;
  for (int minor : {6, 7, 8}) {
    const size_t size = encodeP96_8(grey, minor).size();
    if (size < smallest) smallest = size, smallestMinor = minor;
  }
  EXPECT_EQ(autoGrey.size(), smallest);
  EXPECT_EQ(autoGrey[10], smallestMinor);
  EXPECT_NE(smallestMinor, 7);
  std::unique_ptr<tPage8> backGrey = decodeBytes8(autoGrey);
  for (int y = 0; y < 24; y++) {
    for (int x = 0; x < 40; x++) ASSERT_EQ(backGrey->GetPixel(x, y), grey.GetPixel(x, y));
  }

  std::mt19937 rng(4);
  tPage noisy(37, 21, true), flat(64, 48, true);
  for (int i = 0; i < 37 * 21; i++) noisy.pixels[i] = rgb(int(rng() % 256), int(rng() % 40), 90);
  for (int y = 0; y < 48; y++) {
    for (int x = 0; x < 64; x++) {
      const bool mark = (x % 7) < 2 && (y % 9) < 3 && (x / 7 + y / 9) % 3 != 0;
      flat.pixels[y * 64 + x] = mark ? rgb(0, 0, 0) : rgb(212, 208, 200);
    }
  }
  for (const tPage* page : {&noisy, &flat}) {
    tP96Options o;
    o.minor = kP96AutoVersion;
    const tBytes autoFile = encodeP96(*page, o);
    smallest = SIZE_MAX;
    for (int minor : {6, 7}) {
      o.minor = minor;
      const size_t size = encodeP96(*page, o).size();
      if (size < smallest) smallest = size, smallestMinor = minor;
    }
    EXPECT_EQ(autoFile.size(), smallest);
    EXPECT_EQ(autoFile[10], smallestMinor);
    std::unique_ptr<tPage> back = decodeBytes(autoFile);
    for (int i = 0; i < page->width * page->height; i++) ASSERT_TRUE(back->pixels[i] == page->pixels[i]) << i;
  }
}

// With a share, the faster version is taken while the smallest saves less than that share of
// its size, and the choice reports both: a flat picture that 0.6 codes smallest, and a grey ramp
// (0.8 decodes fastest in grey).
TEST(P96Encode, AFasterVersionWinsWhileTheSmallestSavesLessThanTheShare) {
  tPage flat(64, 48, true);
  for (int y = 0; y < 48; y++) {
    for (int x = 0; x < 64; x++) {
      const bool mark = (x % 7) < 2 && (y % 9) < 3 && (x / 7 + y / 9) % 3 != 0;
      flat.pixels[y * 64 + x] = mark ? rgb(0, 0, 0) : rgb(212, 208, 200);
    }
  }
  tP96Options o;
  o.minor = kP96AutoVersion;
  o.colorSpace = kP96AutoColorSpace;
  tP96Choice smallest, fastest;
  const tBytes smallestFile = encodeP96(flat, o, &smallest);
  ASSERT_EQ(smallest.minor, 6);
  EXPECT_EQ(smallest.smallestMinor, 6);
  EXPECT_EQ(smallest.bytes, smallestFile.size());
  o.fasterWithin = 1;
  encodeP96(flat, o, &fastest);
  ASSERT_EQ(fastest.minor, 7);
  ASSERT_EQ(fastest.smallestMinor, 6);
  ASSERT_GT(fastest.rankedBytes, fastest.smallestRankedBytes);
  const double saving =
      double(fastest.rankedBytes - fastest.smallestRankedBytes) / double(fastest.rankedBytes);
  for (const auto& [share, minor] : {std::pair{saving * 1.01, 7}, std::pair{saving * 0.99, 6}}) {
    SCOPED_TRACE(share);
    o.fasterWithin = share;
    tP96Choice c;
    const tBytes file = encodeP96(flat, o, &c);
    EXPECT_EQ(c.minor, minor);
    EXPECT_EQ(file[10], minor);
    EXPECT_EQ(c.bytes, file.size());
    std::unique_ptr<tPage> back = decodeBytes(file);
    for (int i = 0; i < 64 * 48; i++) ASSERT_TRUE(back->pixels[i] == flat.pixels[i]) << i;
  }

  tPage8 grey(40, 24, 0);
  for (int y = 0; y < 24; y++) {
    for (int x = 0; x < 40; x++) grey.PutPixel(x, y, uint8_t(x * 5 + y));
  }
  tP96Choice g;
  const tBytes greyFile = encodeP96_8(grey, kP96AutoVersion, 1, &g);
  EXPECT_EQ(g.minor, 8);
  EXPECT_EQ(greyFile[10], 8);
  std::unique_ptr<tPage8> backGrey = decodeBytes8(greyFile);
  for (int y = 0; y < 24; y++) {
    for (int x = 0; x < 40; x++) ASSERT_EQ(backGrey->GetPixel(x, y), grey.GetPixel(x, y));
  }
}

TEST(P96Encode, RefusesWhatTheFormatCannotHold) {
  tPage page(4, 4, true);
  tP96Options o;
  o.minor = 8;
  EXPECT_THROW(encodeP96(page, o), tValueError);
  o = tP96Options{};
  o.bitsPerPixel = 16;
  EXPECT_THROW(encodeP96(page, o), tValueError);
  tPage wide(16385, 1, true);
  EXPECT_THROW(encodeP96(wide, tP96Options{}), tValueError);
  tPage many(2052, 2048, true);  // 263,168 patches
  EXPECT_THROW(encodeP96(many, tP96Options{}), tValueError);
}

TEST(P96Loader, RegisteredForTheExtension) {
  initP96();
  std::unique_ptr<tPage> src = testPicture(7, 5, 1, false);
  const testing::tTempDir dir;
  const std::filesystem::path file = dir.file("loader.p96");
  tBytes bytes = encodeP96(*src, tP96Options{});
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
  std::unique_ptr<tPage> back = LoadImage(file.string());
  ASSERT_EQ(back->width, 7);
  for (int i = 0; i < 35; i++) EXPECT_TRUE(back->pixels[i] == src->pixels[i]) << i;
}

}  // namespace
}  // namespace dustup
