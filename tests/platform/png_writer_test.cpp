#include "platform/shots/png_writer.h"
#include "foundation/temp_dir.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>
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
  // On a little-endian machine the bytes B, G, R, A read as the word 0xAARRGGBB, the layout the
  // tests compare.
  image.format = PNG_FORMAT_BGRA;
  out.width = image.width;
  out.height = image.height;
  out.pixels.resize(size_t(image.width) * image.height);
  // A row stride of 0 means tightly packed rows, which is how the vector was sized.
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

// Pictures that reach every kind of code the encoders send: few colours in long runs, a few
// hundred colours on an odd size, noise that repeats nothing, rows that repeat only from near
// the far end of the 32 KiB window, and one colour throughout.
std::vector<uint32_t> manyColours(uint32_t w, uint32_t h) {
  std::vector<uint32_t> pixels(w * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) pixels[y * w + x] = ((x * 13 + y * 7) % 397) * 0x00020B05u & 0xFFFFFF;
  return pixels;
}

std::vector<uint32_t> noise(uint32_t w, uint32_t h, uint32_t period) {
  std::vector<uint32_t> pixels(w * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint32_t v = (y % period) * 2654435761u + x * 40503u;
      v ^= v >> 15;
      v *= 2246822519u;
      v ^= v >> 13;
      pixels[y * w + x] = v & 0xFFFFFF;
    }
  return pixels;
}

struct tPicture {
  const char* what;
  uint32_t width, height;
  std::vector<uint32_t> pixels;
};

TEST(PngWriter, LibpngReadsBackEveryPixel) {
  const std::vector<tPicture> pictures = {
      {"a game-like shot", 320, 240, gameLikePicture(320, 240)},
      {"397 colours on an odd size", 101, 57, manyColours(101, 57)},
      {"noise", 64, 48, noise(64, 48, 48)},
      {"rows repeating 34 rows later (32,674 bytes back)", 320, 100, noise(320, 100, 34)},
      {"one colour", 333, 7, std::vector<uint32_t>(333 * 7, 0x00ABCDEFu)},
      {"one pixel", 1, 1, {0x00123456u}},
  };
  for (const tPicture& picture : pictures) {
    SCOPED_TRACE(picture.what);
    std::string error;
    const std::vector<uint8_t> png = encodePng(picture.width, picture.height, picture.pixels.data(), error);
    tDecoded d;
    ASSERT_TRUE(decodeWithLibpng(png, d)) << error;
    ASSERT_EQ(d.width, picture.width);
    ASSERT_EQ(d.height, picture.height);
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
      ASSERT_EQ(d.pixels[i], (picture.pixels[i] & 0xFFFFFFu) | 0xFF000000u) << "pixel " << i;
    }
  }
}

TEST(PngWriter, AShotIsCompressed) {
  const uint32_t w = 320, h = 240;
  const std::vector<uint32_t> pixels = gameLikePicture(w, h);
  std::string error;
  const std::vector<uint8_t> png = encodePng(w, h, pixels.data(), error);
  std::printf("a 320 x 240 shot: %zu bytes (%zu uncompressed)\n", png.size(), size_t(w) * h * 3);
  EXPECT_LT(png.size(), size_t(w) * h * 3 / 10) << "not compressed";
}

TEST(PngWriter, APictureOfNoPixelsIsRefusedWithAReason) {
  const uint32_t px[1] = {0};
  for (const auto& [w, h] : {std::pair<uint32_t, uint32_t>{0, 5}, {5, 0}}) {
    std::string error;
    EXPECT_TRUE(encodePng(w, h, px, error).empty()) << w << " x " << h;
    EXPECT_FALSE(error.empty()) << w << " x " << h;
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
