/*
 * Draws rows of 32-bit pixels one at a time in portable C++: copies, blends, tints, fills,
 * multiplies and stretches. The copies and fills are reached through two tables indexed by the
 * blend and tint choice, while refStretch walks a whole job and decides per pixel. The mixes add
 * 255 before dividing by 256, so full times full stays full: (255 * 255 + 255) >> 8 = 255.
 */
#include "graphics/graph32_ref.h"

#include <cstring>

#include "graphics/graph32.h"

namespace dustup {

namespace {

void copyPlain(tColor* d, const tColor* s, int32_t n, tColor) {
  std::memmove(d, s, size_t(n) * sizeof(tColor));
}

void copyTinted(tColor* d, const tColor* s, int32_t n, tColor tint) {
  for (int32_t i = 0; i < n; ++i) d[i] = Modulate(s[i], tint);
}

void blendPlain(tColor* d, const tColor* s, int32_t n, tColor) {
  for (int32_t i = 0; i < n; ++i) d[i] = blendPixel(d[i], s[i]);
}

void blendTinted(tColor* d, const tColor* s, int32_t n, tColor tint) {
  for (int32_t i = 0; i < n; ++i) d[i] = blendPixel(d[i], Modulate(s[i], tint));
}

void fillCopy(tColor* d, int32_t n, tColor c) {
  for (int32_t i = 0; i < n; ++i) d[i] = c;
}

void fillBlend(tColor* d, int32_t n, tColor c) { refFillOverSpan(d, d, n, c); }

}  // namespace

void refFillOverSpan(tColor* d, const tColor* s, int32_t n, tColor c) {
  // Unlike the page copy, a fill mixes every pixel with the formula, whatever the alpha.
  const uint32_t a = c.a, ia = 255 - a;
  // The products of c are constant along the row, so they are summed once with the 255. With c.b
  // 200, alpha 128 and p.b 100 the result is (25,855 + 12,700) >> 8 = 150.
  const uint32_t b = c.b * a + 255, g = c.g * a + 255, r = c.r * a + 255, al = a * a + 255;
  for (int32_t i = 0; i < n; ++i) {
    const tColor p = s[i];
    d[i] = tColor{uint8_t((b + p.b * ia) >> 8), uint8_t((g + p.g * ia) >> 8),
                  uint8_t((r + p.r * ia) >> 8), uint8_t((al + p.a * ia) >> 8)};
  }
}

const tCopySpan refCopySpans[4] = {copyPlain, blendPlain, copyTinted, blendTinted};
const tFillSpan refFillSpans[2] = {fillCopy, fillBlend};

void refMultiplySpan(tColor* d, const tColor* s, int32_t n, tColor tint) {
  for (int32_t i = 0; i < n; ++i) {
    const tColor t = Modulate(s[i], tint);
    tColor& p = d[i];
    p = tColor{uint8_t((p.b * t.b + 255) >> 8), uint8_t((p.g * t.g + 255) >> 8),
               uint8_t((p.r * t.r + 255) >> 8), uint8_t((p.a * t.a + 255) >> 8)};
  }
}

void refStretch(const tStretchJob& job) {
  const bool tinted = !(job.tint == colorWhite());
  const int32_t c0 = job.draw.x - job.dst.x, c1 = c0 + job.draw.w;
  const int32_t r0 = job.draw.y - job.dst.y, r1 = r0 + job.draw.h;
  float v = job.v0;
  // Rows and columns outside draw still add their step: float addition rounds on the way, so
  // jumping straight to draw's corner could sample other pixels than the unclipped stretch.
  for (int32_t r = 0; r < r1; ++r, v += job.dv) {
    if (r < r0) continue;
    tColor* row = job.page->pixels + size_t(job.dst.y + r) * job.page->width + job.dst.x;
    float u = job.u0;
    for (int32_t c = 0; c < c1; ++c, u += job.du) {
      if (c < c0) continue;
      tColor s;
      if (job.filter == sfNearest)
        s = job.src->GetPixel(truncSat(u), truncSat(v));
      else if (job.filter == sfBilinear)
        s = job.src->SampleBilinear(u - 0.5f, v - 0.5f);
      else
        s = colorMagenta();
      // Transparent source pixels leave the page alone even in dmCopy; the test comes before the
      // tint.
      if (s.a == 0) continue;
      if (tinted) s = Modulate(s, job.tint);
      row[c] = (s.a == 255 || job.mode == dmCopy) ? s : blendPixel(row[c], s);
    }
  }
}

}  // namespace dustup
