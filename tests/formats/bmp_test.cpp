/*
 * Checks the BMP decoder in two ways: against sample files with raw pixel dumps beside them, and
 * against small bitmaps assembled in memory. The in-memory cases go from bmpFile through decode,
 * where errorOf turns a thrown Exception into its text, so a refusal is compared as a string. The
 * sample files go through LoadImage instead, after initBmp, which also covers the path by file
 * name.
 */
#include "formats/bmp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/debug.h"
#include "testdata.h"

namespace dustup {
namespace {


// A file that cannot be opened gives an empty result, not an error; the size assertions in the
// tests catch that before any byte is indexed.
tBytes readFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return tBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A bitmap with the given rows (bottom row first, each already padded).
tBytes bmpFile(int w, int h, int bpp, const tBytes& pixels, uint16_t type = 0x4D42) {
  // The 14-byte file header and the 40-byte info header come before the pixels; fields not put
  // below, such as the compression, stay zero.
  tBytes f(54 + pixels.size(), 0);
  auto put = [&](size_t at, uint32_t v, int n) {
    // Lowest byte first: a file size of 78 is stored as 4E 00 00 00. A negative height passes
    // through the uint32_t cast as its two's complement.
    for (int i = 0; i < n; i++) f[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  put(0, type, 2);
  put(2, uint32_t(54 + pixels.size()), 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, uint32_t(w), 4);
  put(22, uint32_t(h), 4);
  put(26, 1, 2);
  put(28, uint32_t(bpp), 2);
  std::copy(pixels.begin(), pixels.end(), f.begin() + 54);
  return f;
}

std::unique_ptr<tPage> decode(const tBytes& file) {
  tMemoryStream s(file);
  return decodeBmp(s, "t.bmp");
}

// An empty result means the file was accepted, so an expected message also proves that decoding
// threw.
std::string errorOf(const tBytes& file) {
  try {
    decode(file);
  } catch (const Exception& e) {
    return e.message;
  }
  return "";
}

TEST(BmpLoader, ReadsTheThirdPartyFiles) {
  DUSTUP_NEEDS_TESTDATA("bmp");
  initBmp();
  // ImageMagick's own decode, top row first, RGBA. Our loader puts 32-bit pixels over white.
  for (const char* name : {"rgb24_3x5", "rgb24_17x9", "argb32_6x6"}) {
    SCOPED_TRACE(name);
    std::unique_ptr<tPage> page = LoadImage(testDataFile("bmp", std::string(name) + ".bmp"));
    tBytes rgba = readFile(testDataFile("bmp", std::string(name) + ".rgba"));
    ASSERT_EQ(rgba.size(), size_t(page->width) * page->height * 4);
    int transparent = 0, partial = 0;
    for (size_t i = 0; i < rgba.size() / 4; i++) {
      const uint8_t* p = &rgba[i * 4];
      const int a = p[3];
      transparent += a == 0;
      partial += a != 0 && a != 255;
      // The two shares are truncated separately, so they must not be merged into one division. The
      // ends need their own cases: the formula would turn an opaque 200 into 199 and a transparent
      // pixel into 254.
      auto over = [&](int c) { return a == 255 ? c : a == 0 ? 255 : c * a / 256 + 255 * (255 - a) / 256; };
      tColor got = page->pixels[i];
      ASSERT_EQ(int(got.r), over(p[0])) << i;
      ASSERT_EQ(int(got.g), over(p[1])) << i;
      ASSERT_EQ(int(got.b), over(p[2])) << i;
      ASSERT_EQ(got.a, 255) << i;
    }
    if (std::string(name) == "argb32_6x6") {
      // Without pixels of both kinds the blending above would pass untested.
      EXPECT_GT(transparent, 0);
      EXPECT_GT(partial, 0);
    }
  }
  // 8 bits: the index is the grey level, the colour table is not used.
  std::unique_ptr<tPage> pal = LoadImage(testDataFile("bmp", "pal8_20x10.bmp"));
  tBytes index = readFile(testDataFile("bmp", "pal8_20x10.index"));
  ASSERT_EQ(index.size(), size_t(20 * 10));
  for (size_t i = 0; i < index.size(); i++) {
    ASSERT_TRUE(pal->pixels[i] == (tColor{index[i], index[i], index[i], 255})) << i;
  }
  try {
    LoadImage(testDataFile("bmp", "rgb16_4x4.bmp"));
    ADD_FAILURE();
  } catch (const Exception& e) {
    const std::string file = testDataFile("bmp", "rgb16_4x4.bmp");
    // The file name appears twice because the message coming through LoadImage starts with it;
    // decode gives the same text without that prefix.
    EXPECT_EQ(e.message, file + ": Only 8, 24, and 32-bit BMP images are supported, but \"" + file + "\" is 16-bit");
  }
}

TEST(BmpLoader, AlphaIsPutOverWhite) {
  // Bottom row first: (200, 0, 0, alpha 0) and (200, 0, 0, alpha 128).
  std::unique_ptr<tPage> page = decode(bmpFile(2, 1, 32, {0, 0, 200, 0, 0, 0, 200, 128}));
  EXPECT_TRUE(page->pixels[0] == colorWhite());
  // 200 becomes 200 * 128 / 256 + 255 * 127 / 256 = 100 + 126 = 226, and 0 becomes 126.
  EXPECT_TRUE(page->pixels[1] == (tColor{126, 126, 226, 255}));
}

TEST(BmpLoader, RowsArePaddedAndStoredBottomUp) {
  // 3 x 2 at 24 bits: rows of 9 pixel bytes and 3 of padding; the first stored row is the bottom.
  tBytes rows = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 10, 11, 12, 13, 14, 15, 16, 17, 18, 0, 0, 0};
  std::unique_ptr<tPage> page = decode(bmpFile(3, 2, 24, rows));
  // tColor lists blue first, as the file does, so the stored bytes appear here in their own order.
  EXPECT_TRUE(page->GetPixel(0, 1) == (tColor{1, 2, 3, 255}));
  EXPECT_TRUE(page->GetPixel(2, 1) == (tColor{7, 8, 9, 255}));
  EXPECT_TRUE(page->GetPixel(0, 0) == (tColor{10, 11, 12, 255}));
  EXPECT_TRUE(page->GetPixel(2, 0) == (tColor{16, 17, 18, 255}));
}

TEST(BmpLoader, RefusesBadFiles) {
  // 78 bytes in all; the cuts below each stop one byte short of a part's end: 13 of 14, 53 of 54,
  // 77 of 78.
  tBytes good = bmpFile(3, 2, 24, tBytes(24, 0));
  const std::vector<std::pair<tBytes, std::string>> cases = {
      {tBytes(good.begin(), good.begin() + 13), "Error reading BMP Headed."},
      {tBytes(good.begin(), good.begin() + 53), "Error reading BMP Info Header."},
      {bmpFile(3, 2, 24, tBytes(24, 0), 0x4142), "Not a valid BMP file, found $00004142, expected $00004D42"},
      {bmpFile(3, 2, 16, tBytes(24, 0)), "Only 8, 24, and 32-bit BMP images are supported, but \"t.bmp\" is 16-bit"},
      {tBytes(good.begin(), good.end() - 1), "BMP \"t.bmp\" ends inside its pixel data"},
      {bmpFile(3, -2, 24, tBytes(24, 0)), "BMP \"t.bmp\" ends inside its pixel data"},
  };
  for (const auto& [file, message] : cases) EXPECT_EQ(errorOf(file), message);
  try {
    loadBmp("/nonexistent/dustup.bmp");
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.message, "Could not open file \"/nonexistent/dustup.bmp\" Path not found");
  }
}

}  // namespace
}  // namespace dustup
