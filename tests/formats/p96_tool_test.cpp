/*
 * Runs the picture converter on small files and checks pixels, stored depth and error texts. A
 * test writes a PNG or BMP into its scratch directory, passes it to convertToP96 and brings the
 * result back with convertFromP96 or decodeP96. Inputs expected to fail with a given text go
 * through errorOfEncoding. bmpBytes and chunkCrc let a test write headers that disagree with the
 * data behind them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "convert.h"
#include "formats/bmp.h"
#include "foundation/debug.h"
#include "formats/p96.h"
#include "foundation/stream.h"
#include "foundation/temp_dir.h"
#include "testdata.h"
#include "png_io.h"

namespace dustup {
namespace {

// Each test works in a scratch directory of its own.
class P96Converter : public ::testing::Test {
 protected:
  std::string tempName(const std::string& name) const { return dir.file(name); }
  testing::tTempDir dir;
};

// The sizes come first so that index i is valid in both pages. ASSERT leaves only this function:
// the calling test runs on after a mismatch.
void expectSame(const tPage& a, const tPage& b) {
  ASSERT_EQ(a.width, b.width);
  ASSERT_EQ(a.height, b.height);
  for (size_t i = 0; i < size_t(a.width) * a.height; i++) ASSERT_TRUE(a.pixels[i] == b.pixels[i]) << i;
}

// Takes the depth straight from byte 8 of the file, without the decoder, so a wrong depth shows
// even when the pixels survive.
uint8_t depthOf(const std::string& p96) {
  std::ifstream f(p96, std::ios::binary);
  char header[32];
  f.read(header, 32);
  return uint8_t(header[8]);
}

TEST_F(P96Converter, PngRoundTripsLosslesslyAtTheSmallestDepth) {
  struct tCase {
    const char* name;
    int expectedDepth;
    int minor;
    int colorSpace;
  };
  // The start of each name chooses the pixels made below: varying alpha must end up at 32 bits,
  // opaque colour at 24 and grey at 8.
  const tCase cases[] = {{"alpha", 32, 7, 0},   {"alpha_auto", 32, 7, kP96AutoColorSpace}, {"colour", 24, 6, 1},
                         {"grey", 8, 7, 0},     {"grey_v8", 8, 8, 0}};
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string kind = c.name;
    tPage page(23, 9, true);
    for (int i = 0; i < 23 * 9; i++) {
      uint8_t v = uint8_t(i * 7), w = uint8_t(i * 3 + 40);
      if (kind.rfind("grey", 0) == 0) {
        page.pixels[i] = tColor{v, v, v, 255};
      } else {
        // rfind at position 0 matches only a prefix. Alpha runs from 0 to 206, and pixel 0 is
        // fully transparent yet has a colour of its own.
        page.pixels[i] = tColor{v, w, uint8_t(v ^ w), uint8_t(kind.rfind("alpha", 0) == 0 ? i % 256 : 255)};
      }
    }
    const std::string png = tempName(kind + ".png"), p96 = tempName(kind + ".p96"), back = tempName(kind + "_back.png");
    writePng(page, png);
    tP96Options o;
    o.bitsPerPixel = 0;
    o.minor = c.minor;
    o.colorSpace = c.colorSpace;
    convertToP96(png, p96, o);
    EXPECT_EQ(depthOf(p96), c.expectedDepth);
    convertFromP96(p96, back);
    expectSame(page, *readPng(back));
    for (const std::string& f : {png, p96, back}) std::filesystem::remove(f);
  }
}

TEST_F(P96Converter, Version8RefusesColourUnlessTheDepthIsGiven) {
  tPage page(3, 3, true);
  // One pixel with unequal channels makes the page coloured. Minor 8 then cannot choose a depth,
  // but takes an explicit 8; only the depth byte is checked after that.
  page.pixels[4] = tColor{10, 20, 30, 255};
  const std::string png = tempName("colour8.png"), p96 = tempName("colour8.p96");
  writePng(page, png);
  tP96Options o;
  o.bitsPerPixel = 0;
  o.minor = 8;
  EXPECT_THROW(convertToP96(png, p96, o), tUserError);
  o.bitsPerPixel = 8;
  convertToP96(png, p96, o);
  EXPECT_EQ(depthOf(p96), 8);
  std::filesystem::remove(png);
  std::filesystem::remove(p96);
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The CRC-32 of PNG chunks, bit by bit.
uint32_t chunkCrc(const uint8_t* data, size_t n) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; i++) {
    c ^= data[i];
    // 0u - (c & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // mixed in only when a 1 is shifted out.
    for (int k = 0; k < 8; k++) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

// Gives an empty string when the conversion succeeds, so a picture accepted by mistake fails the
// comparison with the expected text.
std::string errorOfEncoding(const std::string& in) {
  tP96Options o;
  o.bitsPerPixel = 0;
  try {
    convertToP96(in, in + ".p96", o);
  } catch (const Exception& e) {
    return e.message;
  }
  return "";
}

// Every bitmap the converter takes comes out as the pixels ImageMagick decodes from it: colour
// tables applied, alpha kept as stored.
TEST_F(P96Converter, BitmapsConvertToThePixelsTheyHold) {
  DUSTUP_NEEDS_TESTDATA("bmp");
  for (const char* name : {"rgb24_3x5", "rgb24_17x9", "pal8_20x10", "argb32_6x6"}) {
    SCOPED_TRACE(name);
    const std::string base = testDataFile("bmp", name);
    const std::string p96 = tempName(std::string(name) + ".p96"), back = tempName(std::string(name) + ".png");
    tP96Options o;
    o.bitsPerPixel = 0;
    convertToP96(base + ".bmp", p96, o);
    convertFromP96(p96, back);
    const std::unique_ptr<tPage> page = readPng(back);
    const std::string rgba = readAll(base + ".rgba");
    ASSERT_EQ(rgba.size(), size_t(page->width) * page->height * 4);
    for (size_t i = 0; i < rgba.size() / 4; i++) {
      const tColor c = page->pixels[i];
      // The reference has red first and tColor takes blue first, so bytes 0 and 2 change places.
      const tColor want{uint8_t(rgba[4 * i + 2]), uint8_t(rgba[4 * i + 1]), uint8_t(rgba[4 * i]), uint8_t(rgba[4 * i + 3])};
      ASSERT_TRUE(c == want) << "pixel " << i;
    }
    std::filesystem::remove(p96);
    std::filesystem::remove(back);
  }
}

// A bitmap from its header fields: BITMAPINFOHEADER (or a larger header), colour table and rows.
struct tBmpSpec {
  uint32_t headerSize = 40;
  int32_t width = 2, height = 2;
  uint16_t bits = 24;
  uint32_t compression = 0;
  uint32_t colours = 0;
  std::vector<uint32_t> masks;  // after a 40-byte header, or inside a larger one
  std::string table;
  std::string rows;  // empty: zero rows of the right size
};

// Puts the fields in as given, even where they contradict each other, so a test can describe a
// broken file.
std::string bmpBytes(const tBmpSpec& b) {
  auto le = [](std::string& out, uint32_t v, int n) {
    for (int i = 0; i < n; i++) out.push_back(char(v >> (8 * i)));
  };
  std::string info;
  le(info, b.headerSize, 4);
  le(info, uint32_t(b.width), 4);
  le(info, uint32_t(b.height), 4);
  le(info, 1, 2);
  le(info, b.bits, 2);
  le(info, b.compression, 4);
  le(info, 0, 4);
  le(info, 0, 4);
  le(info, 0, 4);
  le(info, b.colours, 4);
  le(info, 0, 4);
  for (uint32_t m : b.masks) le(info, m, 4);
  // The fields above take 40 bytes. A larger header is filled up with zeros; a headerSize of 12
  // changes only the declared size and cuts nothing.
  if (info.size() < b.headerSize) info.resize(b.headerSize, 0);
  std::string rows = b.rows;
  if (rows.empty()) {
    const int64_t h = b.height < 0 ? -int64_t(b.height) : b.height;
    // Rows are padded to 4 bytes: 2 pixels of 24 bits take 6 bytes, (6 + 3) / 4 * 4 = 8, so two
    // rows take 16.
    rows.assign(size_t((int64_t(b.width) * b.bits / 8 + 3) / 4 * 4 * h), 0);
  }
  std::string out = "BM";
  const uint32_t offset = uint32_t(14 + info.size() + b.table.size());
  le(out, uint32_t(offset + rows.size()), 4);
  le(out, 0, 4);
  le(out, offset, 4);
  return out + info + b.table + rows;
}

TEST_F(P96Converter, BitmapsItCannotConvertExactlyAreRefused) {
  auto with = [](auto change) {
    tBmpSpec b;
    change(b);
    return bmpBytes(b);
  };
  const std::string table(4 * 4, '\0');
  // Each case pairs the bytes of a bitmap with the reason expected for it. A table of 4 entries
  // makes index 4 the first one outside, and the last case supplies 8 of the 16 bytes its rows
  // need.
  const std::pair<std::string, std::string> cases[] = {
      {with([](tBmpSpec& b) { b.bits = 16; }), "16 bits per pixel; the converter reads 8, 24 and 32"},
      {with([&](tBmpSpec& b) { b.bits = 8; b.compression = 1; b.table = table; b.colours = 4; b.rows = "\2\1\0\1"; }),
       "run-length compressed (RLE); the converter reads uncompressed rows"},
      {with([](tBmpSpec& b) { b.bits = 32; b.compression = 3; b.masks = {0xF800, 0x07E0, 0x001F}; }),
       "bit fields other than 8-bit red, green, blue (and alpha)"},
      {with([](tBmpSpec& b) { b.width = 65600; b.height = 1; }), "65600 x 1 pixels; the converter takes at most 16384 a side"},
      {with([](tBmpSpec& b) { b.width = 0; }), "0 x 2 pixels: no picture"},
      {with([](tBmpSpec& b) { b.headerSize = 12; }), "a 12-byte info header; the converter reads 40, 108 and 124"},
      {with([&](tBmpSpec& b) { b.bits = 8; b.table = table; b.colours = 4; b.rows = std::string("\0\4\0\0\0\0\0\0", 8); }),
       "colour index 4 outside its table of 4"},
      {with([](tBmpSpec& b) { b.rows = std::string(8, '\0'); }), "the pixel rows end before the picture does"},
  };
  for (const auto& [bytes, reason] : cases) {
    const std::string path = tempName("refused.bmp");
    std::ofstream(path, std::ios::binary) << bytes;
    EXPECT_EQ(errorOfEncoding(path), path + ": not converted: " + reason);
    std::filesystem::remove(path);
  }
  // A top-down bitmap (negative height) keeps its first row on top.
  tBmpSpec b;
  b.height = -2;
  // Each row is 6 colour bytes and 2 of padding; octal 10 to 14 are 8 to 12. The length is given
  // because the string holds zeros. Read bottom-up, pixels[0] would be 7, 8, 9.
  b.rows = std::string("\1\2\3\4\5\6\0\0\7\10\11\12\13\14\0\0", 16);
  const std::string path = tempName("topdown.bmp"), p96 = tempName("topdown.p96");
  std::ofstream(path, std::ios::binary) << bmpBytes(b);
  tP96Options o;
  o.bitsPerPixel = 0;
  convertToP96(path, p96, o);
  tMemoryStream file;
  file.loadFromFile(p96, 4096, -1);
  const std::unique_ptr<tPage> page = decodeP96(file);
  EXPECT_TRUE(page->pixels[0] == (tColor{1, 2, 3, 255}));
  EXPECT_TRUE(page->pixels[3] == (tColor{10, 11, 12, 255}));
  std::filesystem::remove(path);
  std::filesystem::remove(p96);
}

// A PNG header may declare 65,535 x 65,535: the converter refuses it before making the page.
TEST_F(P96Converter, RefusesPicturesAboveItsPixelLimit) {
  // Patches a real 1 x 1 PNG. Width and height are big-endian at bytes 16 and 20, and the CRC at
  // byte 29 covers the 17 bytes from byte 12: 4 of chunk type and 13 of data. With the old CRC the
  // file could be refused as damaged instead of too large.
  auto pngHeader = [](uint32_t w, uint32_t h) {
    tPage page(1, 1, true);
    tBytes png = encodePng(page);
    for (int i = 0; i < 4; i++) {
      png[16 + size_t(i)] = uint8_t(w >> (24 - 8 * i));
      png[20 + size_t(i)] = uint8_t(h >> (24 - 8 * i));
    }
    const uint32_t crc = chunkCrc(png.data() + 12, 17);
    for (int i = 0; i < 4; i++) png[29 + size_t(i)] = uint8_t(crc >> (24 - 8 * i));
    return png;
  };
  // The first pair breaks the limit per side. The second just meets it, but 16384 * 16384 =
  // 268435456 is above the total of 16777216, so it reaches the other check.
  for (auto [w, h, message] : {std::tuple{65535u, 65535u, "65535 x 65535 pixels; the converter takes at most 16384 a side"},
                               std::tuple{16384u, 16384u, "16384 x 16384 pixels; the converter takes at most 16777216"}}) {
    const tBytes png = pngHeader(w, h);
    const std::string path = tempName("huge.png");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    EXPECT_EQ(errorOfEncoding(path), path + ": not converted: " + message);
    std::filesystem::remove(path);
  }
}

}  // namespace
}  // namespace dustup
