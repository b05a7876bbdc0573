#pragma once
// The portable per-pixel span routines behind dbREF and dbASM.
#include <cstdint>

#include "graphics/color.h"

namespace dustup {

class tPage;

// A row of a page copy: n pixels from s onto d with the view's tint.
using tCopySpan = void (*)(tColor* d, const tColor* s, int32_t n, tColor tint);
// A row of a fill in one colour (already tinted).
using tFillSpan = void (*)(tColor* d, int32_t n, tColor c);
// A row of a blended fill over another row: d = s with c mixed over it (d may be s).
using tFillOverSpan = void (*)(tColor* d, const tColor* s, int32_t n, tColor c);

// Span tables indexed by (blend ? 1 : 0) + (tinted ? 2 : 0); fills by (blend ? 1 : 0).
extern const tCopySpan refCopySpans[4];
extern const tFillSpan refFillSpans[2];
void refFillOverSpan(tColor* d, const tColor* s, int32_t n, tColor c);
// Mode 3 of a page copy: out = (d * s + 255) div 256 on all four channels, s tinted.
void refMultiplySpan(tColor* d, const tColor* s, int32_t n, tColor tint);

// The page-copy blend of one pixel: 0 alpha keeps d, 255 stores s, else the rounded mix.
inline tColor blendPixel(tColor d, tColor s) {
  const uint32_t a = s.a;
  if (a == 0) return d;
  if (a == 255) return s;
  const uint32_t ia = 255 - a;
  return tColor{uint8_t((s.b * a + d.b * ia + 255) >> 8), uint8_t((s.g * a + d.g * ia + 255) >> 8),
                uint8_t((s.r * a + d.r * ia + 255) >> 8), uint8_t((a * a + d.a * ia + 255) >> 8)};
}

// The blend of a single drawn pixel (PutPixel, VLine): each product truncated on its own and the
// alphas or-ed together.
inline tColor blendSinglePixel(tColor d, tColor s) {
  const uint32_t a = s.a;
  if (a == 0) return d;
  if (a == 255) return s;
  const uint32_t ia = 255 - a;
  return tColor{uint8_t(s.b * a / 256 + d.b * ia / 256), uint8_t(s.g * a / 256 + d.g * ia / 256),
                uint8_t(s.r * a / 256 + d.r * ia / 256), uint8_t(a | d.a)};
}

// Truncation toward zero that saturates instead of overflowing on huge positions.
inline int32_t truncSat(float f) {
  if (!(f > -2147483648.0f)) return INT32_MIN;
  if (f >= 2147483648.0f) return INT32_MAX;
  return int32_t(f);
}

// Stretches the source rect (sx, sy, sw, sh) into the page rectangle dst of the view's page,
// stepping u and v by float addition from (u0, v0) with (du, dv). Only the pixels of draw, a
// part of dst, are written; the steps are counted from dst's corner.
struct tStretchJob {
  tPage* page = nullptr;
  const tPage* src = nullptr;
  tRect dst;   // the clipped destination the steps are counted from
  tRect draw;  // the part of dst that lies on the page
  float u0 = 0, v0 = 0, du = 0, dv = 0;
  uint8_t mode = 0;
  uint8_t filter = 0;
  tColor tint;
};
void refStretch(const tStretchJob& job);

}  // namespace dustup
