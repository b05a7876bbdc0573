/*
 * Implements the drawing operations the generators use on RGBA pictures. Reads and writes go
 * through at, put and blend, which tolerate coordinates outside the picture, so shapes may hang
 * over an edge. Crop, scaled and mirrored return new pictures, while the others change theirs in
 * place.
 */
#include "image.h"

#include <algorithm>
#include <cmath>

namespace dustup::mkres {

namespace {
int clampByte(float v) { return std::clamp(int(std::lround(v)), 0, 255); }
}  // namespace

tRGBA shade(tRGBA c, float f) {
  return rgba(clampByte(redOf(c) * f), clampByte(greenOf(c) * f), clampByte(blueOf(c) * f), alphaOf(c));
}

tRGBA mix(tRGBA a, tRGBA b, float t) {
  auto m = [t](int u, int v) { return clampByte(u + (v - u) * t); };
  return rgba(m(redOf(a), redOf(b)), m(greenOf(a), greenOf(b)), m(blueOf(a), blueOf(b)),
              m(alphaOf(a), alphaOf(b)));
}

void tImage::blend(int x, int y, tRGBA c) {
  if (!inside(x, y)) return;
  tRGBA& d = pixels[size_t(y) * width + x];
  float sa = alphaOf(c) / 255.0f;
  float da = alphaOf(d) / 255.0f;
  // Standard source-over with unmultiplied colours: red 200 at alpha 128 over opaque red 100 gives
  // 150 and stays opaque.
  float oa = sa + da * (1 - sa);
  // Two fully transparent pixels would make the division below divide by zero.
  if (oa <= 0) {
    d = 0;
    return;
  }
  auto ch = [&](int s, int dd) { return clampByte((s * sa + dd * da * (1 - sa)) / oa); };
  d = rgba(ch(redOf(c), redOf(d)), ch(greenOf(c), greenOf(d)), ch(blueOf(c), blueOf(d)), clampByte(oa * 255));
}

void tImage::fillRect(int x, int y, int w, int h, tRGBA c) {
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i) put(i, j, c);
}

void tImage::paste(const tImage& src, int x, int y, bool overlay) {
  for (int j = 0; j < src.height; ++j)
    for (int i = 0; i < src.width; ++i) {
      tRGBA c = src.at(i, j);
      if (overlay && alphaOf(c) == 0) continue;
      if (overlay && alphaOf(c) < 255)
        blend(x + i, y + j, c);
      else
        put(x + i, y + j, c);
    }
}

tImage tImage::crop(int x, int y, int w, int h) const {
  tImage out(w, h);
  // Parts of the area outside the source come out transparent, because at returns 0 there.
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) out.put(i, j, at(x + i, y + j));
  return out;
}

tImage tImage::scaled(int factor) const {
  tImage out(width * factor, height * factor);
  // Integer division repeats pixels without smoothing: at factor 2, columns 0 and 1 both read
  // source column 0.
  for (int j = 0; j < out.height; ++j)
    for (int i = 0; i < out.width; ++i) out.put(i, j, at(i / factor, j / factor));
  return out;
}

tImage tImage::mirrored() const {
  tImage out(width, height);
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i) out.put(width - 1 - i, j, at(i, j));
  return out;
}

void addOutline(tImage& img, float darkness) {
  // Neighbours are read from a copy; otherwise fresh rim pixels would count as opaque and the
  // outline would spread across the picture.
  tImage src = img;
  static const int dx[4] = {1, -1, 0, 0};
  static const int dy[4] = {0, 0, 1, -1};
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      if (alphaOf(src.at(x, y)) != 0) continue;
      // Darkest opaque neighbour decides the rim colour.
      tRGBA best = 0;
      int bestLum = 1 << 30;
      for (int k = 0; k < 4; ++k) {
        tRGBA n = src.at(x + dx[k], y + dy[k]);
        if (alphaOf(n) < 128) continue;
        int lum = redOf(n) * 3 + greenOf(n) * 6 + blueOf(n);
        if (lum < bestLum) {
          bestLum = lum;
          best = n;
        }
      }
      if (bestLum != (1 << 30)) {
        tRGBA rim = shade(best, darkness);
        // The small lift keeps the rim of a black neighbour off pure black, at (8, 6, 12). With
        // the default darkness a full channel of 255 becomes 71, so the sums fit in a byte.
        img.put(x, y, rgba(redOf(rim) + 8, greenOf(rim) + 6, blueOf(rim) + 12, 255));
      }
    }
}

}  // namespace dustup::mkres
