#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "convert.h"
#include "formats/bmp.h"
#include "foundation/debug.h"
#include "testdata.h"
#include "png_io.h"

namespace dustup {
namespace {

std::string tempName(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("dustup_p96tool_" + name)).string();
}

void expectSame(const tPage& a, const tPage& b) {
  ASSERT_EQ(a.width, b.width);
  ASSERT_EQ(a.height, b.height);
  for (size_t i = 0; i < size_t(a.width) * a.height; i++) ASSERT_TRUE(a.pixels[i] == b.pixels[i]) << i;
}

uint8_t depthOf(const std::string& p96) {
  std::ifstream f(p96, std::ios::binary);
  char header[32];
  f.read(header, 32);
  return uint8_t(header[8]);
}

TEST(P96Converter, PngRoundTripsLosslesslyAtTheSmallestDepth) {
  struct tCase {
    const char* name;
    int expectedDepth;
    int minor;
    int colorSpace;
  };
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

TEST(P96Converter, Version8RefusesColourUnlessTheDepthIsGiven) {
  tPage page(3, 3, true);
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

TEST(P96Converter, ReadsBitmaps) {
  const std::string bmp = testDataFile("bmp", "argb32_6x6.bmp");
  const std::string p96 = tempName("bmp.p96"), back = tempName("bmp_back.png");
  tP96Options o;
  o.bitsPerPixel = 0;
  convertToP96(bmp, p96, o);
  convertFromP96(p96, back);
  expectSame(*loadBmp(bmp), *readPng(back));
  std::filesystem::remove(p96);
  std::filesystem::remove(back);
}

}  // namespace
}  // namespace dustup
