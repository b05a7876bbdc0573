#pragma once
// A plain RGBA picture the generators draw into before anything is encoded.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace dustup::mkres {

// 0xAARRGGBB, the same packing as the game's pixels.
using tRGBA = uint32_t;

constexpr tRGBA rgba(int r, int g, int b, int a = 255) {
  return (tRGBA(a & 255) << 24) | (tRGBA(r & 255) << 16) | (tRGBA(g & 255) << 8) | tRGBA(b & 255);
}
constexpr int redOf(tRGBA c) { return int((c >> 16) & 255); }
constexpr int greenOf(tRGBA c) { return int((c >> 8) & 255); }
constexpr int blueOf(tRGBA c) { return int(c & 255); }
constexpr int alphaOf(tRGBA c) { return int(c >> 24); }

// Scales the colour channels by f (alpha kept), clamped.
tRGBA shade(tRGBA c, float f);
// Linear mix of two colours, t = 0 gives a, t = 1 gives b (alpha mixed too).
tRGBA mix(tRGBA a, tRGBA b, float t);

struct tImage {
  int width = 0;
  int height = 0;
  std::vector<tRGBA> pixels;

  tImage() = default;
  tImage(int w, int h, tRGBA fill = 0) : width(w), height(h), pixels(std::size_t(w) * std::size_t(h), fill) {}

  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  tRGBA at(int x, int y) const { return inside(x, y) ? pixels[std::size_t(y) * width + x] : 0; }
  void put(int x, int y, tRGBA c) {
    if (inside(x, y)) pixels[std::size_t(y) * width + x] = c;
  }
  // Source-over blend of c onto the pixel.
  void blend(int x, int y, tRGBA c);
  void fillRect(int x, int y, int w, int h, tRGBA c);
  // Copies src with its top-left at (x, y); transparent source pixels are skipped when
  // overlay is set, otherwise copied as they are.
  void paste(const tImage& src, int x, int y, bool overlay = true);
  tImage crop(int x, int y, int w, int h) const;
  // Every pixel scaled up by an integer factor.
  tImage scaled(int factor) const;
  tImage mirrored() const;
};

// Gives every transparent pixel that touches an opaque one on a side a dark rim in the
// colour of its neighbour, so sprites stand out on any background.
void addOutline(tImage& img, float darkness = 0.28f);

}  // namespace dustup::mkres
