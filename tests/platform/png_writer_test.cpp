#include "platform/shots/png_writer.h"
#include "foundation/temp_dir.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace dustup::platform {
namespace {

struct tDecoded {
  uint32_t width = 0, height = 0;
  int colorType = -1, bitDepth = -1;
  std::vector<uint32_t> pixels;
};

// Reads a PNG with libpng, the reference reader.
bool decodeWithLibpng(const std::vector<uint8_t>& png, tDecoded& out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return false;
  image.format = PNG_FORMAT_BGRA;
  out.width = image.width;
  out.height = image.height;
  out.pixels.resize(size_t(image.width) * image.height);
  const bool ok = png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr);
  png_image_free(&image);
  return ok;
}

// A picture like a screenshot of the game: a sky shading down, hills of two greens, a few
// sprites' worth of busy pixels; the top byte of every pixel unused and not zero.
std::vector<uint32_t> gameLikePicture(uint32_t w, uint32_t h) {
  std::vector<uint32_t> pixels(w * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint32_t p = 0x00102040u + (y / 8 << 8);
      if (y > 140 + (x / 4) % 30) p = 0x00608020u;
      if (y > 200) p = 0x00305010u;
      if (x > 100 && x < 116 && y > 120 && y < 136) p = (x * 37 ^ y * 91) & 0xFFFFFF;
      pixels[y * w + x] = p | 0x5A000000u;
    }
  return pixels;
}

TEST(PngWriter, LibpngReadsBackEveryPixelOfACompressedShot) {
  const uint32_t w = 320, h = 240;
  const std::vector<uint32_t> pixels = gameLikePicture(w, h);
  std::string error;
  const std::vector<uint8_t> png = encodePng(w, h, pixels.data(), error);
  std::printf("a 320 x 240 shot: %zu bytes (%zu uncompressed)\n", png.size(), size_t(w) * h * 3);
  EXPECT_LT(png.size(), size_t(w) * h * 3 / 10) << "not compressed";
  tDecoded d;
  ASSERT_TRUE(decodeWithLibpng(png, d));
  ASSERT_EQ(d.width, w);
  ASSERT_EQ(d.height, h);
  for (size_t i = 0; i < pixels.size(); ++i) {
    ASSERT_EQ(d.pixels[i], pixels[i] | 0xFF000000u) << "pixel " << i;
  }
}

TEST(PngWriter, TinyImageAndFileRoundTrip) {
  const uint32_t px[2] = {0x00FF0000u, 0x000000FFu};
  const dustup::testing::tTempDir scratch;
  const std::string file = scratch.file("tiny.png");
  std::string error;
  ASSERT_TRUE(writePng(file, 2, 1, px, error)) << error;
  std::FILE* f = std::fopen(file.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::vector<uint8_t> bytes;
  for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(uint8_t(c));
  std::fclose(f);
  tDecoded d;
  ASSERT_TRUE(decodeWithLibpng(bytes, d));
  EXPECT_EQ(d.pixels, (std::vector<uint32_t>{0xFFFF0000u, 0xFF0000FFu}));
  // Failures come back with the system's reason.
  EXPECT_FALSE(writePng("/nonexistent-dir/x.png", 2, 1, px, error));
  EXPECT_EQ(error, "No such file or directory");
  // The full device through a link, so that no writer can remove the device node itself.
  const std::string full = scratch.file("full.png");
  ASSERT_EQ(symlink("/dev/full", full.c_str()), 0);
  EXPECT_FALSE(writePng(full, 2, 1, px, error));
  EXPECT_EQ(error, "No space left on device");
}

}  // namespace
}  // namespace dustup::platform
