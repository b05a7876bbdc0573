/*
 * Clamps and mixes colours and does the rectangle arithmetic for clipping, merging and cutting
 * areas. Lerp mixes each channel in lerpChannel and leaves the range check to RGBA. Intersect and
 * Unite overwrite their first argument, while SubRect and Clamp return a new value. Nothing here
 * keeps state between calls.
 */
#include "graphics/color.h"

#include <algorithm>
#include <cmath>

namespace dustup {

namespace {
uint8_t clampByte(int32_t v) { return uint8_t(std::clamp<int32_t>(v, 0, 255)); }

// The sum can leave the byte range even for t within 0..1: two channels of 255 at t = 0.5 give 128
// + 128 = 256, which RGBA then clamps to 255.
int32_t lerpChannel(uint8_t a, uint8_t b, float t) {
  // Each product is rounded on its own (ties to even) before the sum.
  return int32_t(std::nearbyint((1.0f - t) * float(a))) + int32_t(std::nearbyint(t * float(b)));
}
}  // namespace

tColor RGBA(int32_t r, int32_t g, int32_t b, int32_t a) {
  return tColor{clampByte(b), clampByte(g), clampByte(r), clampByte(a)};
}

tColor Lerp(tColor a, tColor b, float t) {
  return RGBA(lerpChannel(a.r, b.r, t), lerpChannel(a.g, b.g, t), lerpChannel(a.b, b.b, t),
              lerpChannel(a.a, b.a, t));
}

std::string pointToStr(tPoint p) {
  return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
}

std::string rectToStr(const tRect& r) {
  return "(" + std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.w) + "," +
         std::to_string(r.h) + ")";
}

tPoint Clamp(const tRect& r, tPoint p) {
  tPoint q = p;
  // The order matters for an empty r, where the second test wins: x = 10 with w = 0 gives 9.
  if (q.x < r.x) q.x = r.x;
  if (q.x > r.x + r.w - 1) q.x = r.x + r.w - 1;
  if (q.y < r.y) q.y = r.y;
  if (q.y > r.y + r.h - 1) q.y = r.y + r.h - 1;
  return q;
}

void Intersect(tRect& r, const tRect& s) {
  // Far edges in 64 bits: rectangles near the ends of the int32 range must not wrap.
  const int64_t right = std::min(int64_t(r.x) + r.w, int64_t(s.x) + s.w);
  const int64_t bottom = std::min(int64_t(r.y) + r.h, int64_t(s.y) + s.h);
  const int64_t x = std::max(r.x, s.x);
  const int64_t y = std::max(r.y, s.y);
  if (right - x < 1 || bottom - y < 1) {
    r = tRect{};
    return;
  }
  r = tRect{int32_t(x), int32_t(y), int32_t(std::min<int64_t>(right - x, INT32_MAX)),
            int32_t(std::min<int64_t>(bottom - y, INT32_MAX))};
}

void Unite(tRect& r, const tRect& s) {
  if (s.isEmpty()) return;
  if (r.isEmpty()) {
    r = s;
    return;
  }
  const int64_t x = std::min(r.x, s.x), y = std::min(r.y, s.y);
  const int64_t right = std::max(int64_t(r.x) + r.w, int64_t(s.x) + s.w);
  const int64_t bottom = std::max(int64_t(r.y) + r.h, int64_t(s.y) + s.h);
  // The union can be wider than either input: from x = -2000000000 to a right edge of 2000000000
  // it spans 4000000000, so the size is capped.
  r = tRect{int32_t(x), int32_t(y), int32_t(std::min<int64_t>(right - x, INT32_MAX)),
            int32_t(std::min<int64_t>(bottom - y, INT32_MAX))};
}

// A 0 means the near edge as a start but the far edge as an end. With w = 100, x1 = -10 and x2 = 0
// become 90 and 100, the last ten columns.
tRect SubRect(const tRect& r, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (x1 < 0) x1 += r.w;
  if (y1 < 0) y1 += r.h;
  if (x2 <= 0) x2 += r.w;
  if (y2 <= 0) y2 += r.h;
  return tRect{r.x + x1, r.y + y1, x2 - x1, y2 - y1};
}

void AdjustSize(tRect& r, tPoint p) {
  r.w += p.x - r.x;
  r.h += p.y - r.y;
}

}  // namespace dustup
