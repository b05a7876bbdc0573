#include "graphics/poly.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "foundation/debug.h"
#include "foundation/test.h"
#include "foundation/utils.h"
#include "graphics/graph32_ref.h"

namespace dustup {

namespace {

std::unique_ptr<tScanLines> scanLines;

// The rows a quad may touch: the clip, kept on the page and inside the table.
tRect quadClip(const tView& view) {
  if (!view.page) return tRect{};
  tRect r = view.clip;
  Intersect(r, view.page->Bounds());
  Intersect(r, tRect{0, 0, INT32_MAX, tScanLines::kRows});
  return r;
}

int32_t roundSat(float f) { return truncSat(std::nearbyint(f)); }

int32_t lerpFix(int32_t a, int32_t b, float t) { return truncSat(lerpClamped(float(a), float(b), t)); }

}  // namespace

void initPoly() { scanLines = std::make_unique<tScanLines>(); }

void closePoly() { scanLines.reset(); }

void tScanLines::BeginQuad(const tView& view, tPoint p1, tPoint p2, tPoint p3, tPoint p4) {
  bounds = tRect{};
  const tRect clip = quadClip(view);
  if (clip.isEmpty()) return;
  const int32_t left = std::max(std::min({p1.x, p2.x, p3.x, p4.x}), clip.x);
  const int32_t top = std::max(std::min({p1.y, p2.y, p3.y, p4.y}), clip.y);
  const int32_t right = std::min(std::max({p1.x, p2.x, p3.x, p4.x}), clip.x + clip.w - 1);
  const int32_t bottom = std::min(std::max({p1.y, p2.y, p3.y, p4.y}), clip.y + clip.h - 1);
  if (right < left || bottom < top) return;
  bounds = tRect{left, top, right - left + 1, bottom - top + 1};
  for (int32_t y = top; y <= bottom; ++y) edges[y] = tRowEdges{9999, -9999};
}

void tScanLines::AddEdge(const tView& view, tPoint a, tPoint b, tTexPoint ta, tTexPoint tb) {
  const tRect clip = quadClip(view);
  if (clip.isEmpty()) return;
  if (a.y == b.y) {
    // A horizontal edge sets its row outright.
    if (a.y < clip.y || a.y >= clip.y + clip.h) return;
    if (a.x < b.x) {
      edges[a.y] = tRowEdges{a.x, b.x};
      texture[a.y] = tRowTexture{ta, tb};
    } else {
      edges[a.y] = tRowEdges{b.x, a.x};
      texture[a.y] = tRowTexture{tb, ta};
    }
    return;
  }
  if (a.y > b.y) {
    std::swap(a, b);
    std::swap(ta, tb);
  }
  const int64_t dy = int64_t(b.y) - a.y;
  float x = float(a.x);
  const float slope = float(int64_t(b.x) - a.x) / float(dy);
  const int64_t dtu = (int64_t(tb.u) - ta.u) / dy, dtv = (int64_t(tb.v) - ta.v) / dy;
  int64_t tu = ta.u, tv = ta.v;
  const int32_t last = std::min(b.y, clip.y + clip.h - 1);
  if (clip.y > last || clip.y + clip.h <= a.y) return;
  int32_t y = a.y;
  if (y < 0) {
    // Rows above the page are stepped over in one go.
    x += float(-int64_t(y)) * slope;
    tu += -int64_t(y) * dtu;
    tv += -int64_t(y) * dtv;
    y = 0;
  }
  for (; y <= last; ++y) {
    const int32_t xi = roundSat(x);
    const tTexPoint t{int32_t(tu), int32_t(tv)};
    if (xi < edges[y].left) {
      edges[y].left = xi;
      texture[y].left = t;
    }
    if (xi > edges[y].right) {
      edges[y].right = xi;
      texture[y].right = t;
    }
    x += slope;
    tu += dtu;
    tv += dtv;
  }
}

void tScanLines::ScanQuad(const tView& view, tPoint p1, tPoint p2, tPoint p3, tPoint p4,
                          tTexPoint t1, tTexPoint t2, tTexPoint t3, tTexPoint t4) {
  BeginQuad(view, p1, p2, p3, p4);
  if (bounds.isEmpty()) return;
  AddEdge(view, p1, p2, t1, t2);
  AddEdge(view, p2, p3, t2, t3);
  AddEdge(view, p3, p4, t3, t4);
  AddEdge(view, p4, p1, t4, t1);
}

namespace {

// Any source size: the pixel is copied as it is, alpha included; a position past the end of the
// source leaves the destination alone.
void copySpan(tColor* d, int32_t n, const tPage& src, int32_t u, int32_t v, int32_t du, int32_t dv) {
  const uint32_t size = uint32_t(src.width) * src.height;
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t row = uint16_t(uint32_t(v) >> 16), col = uint16_t(uint32_t(u) >> 16);
    const uint32_t index = row * src.width + col;
    if (index < size) d[i] = src.pixels[index];
    u = int32_t(uint32_t(u) + uint32_t(du));
    v = int32_t(uint32_t(v) + uint32_t(dv));
  }
}

// Transparent s leaves d, opaque s replaces it, the rest is mixed in to an opaque result.
inline void blendOpaque(tColor& d, tColor s) {
  const uint32_t a = s.a;
  if (a == 255) {
    d = s;
  } else if (a != 0) {
    const uint32_t ia = 255 - a;
    d = tColor{uint8_t(s.b * a / 256 + d.b * ia / 256), uint8_t(s.g * a / 256 + d.g * ia / 256),
               uint8_t(s.r * a / 256 + d.r * ia / 256), 255};
  }
}

// A 256 x 256 source: 24.8 steps, both coordinates wrap, transparent pixels are skipped and the
// rest blended to an opaque result.
void blendSpan(tColor* d, int32_t n, const tPage& src, int32_t u, int32_t v, int32_t du, int32_t dv) {
  assertEqual(src.width, 256);
  assertEqual(int64_t(src.width) * src.height, 65536);
  u >>= 8;
  v >>= 8;
  du >>= 8;
  dv >>= 8;
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t col = (uint32_t(u) >> 8) & 255, row = (uint32_t(v) >> 8) & 255;
    const tColor s = src.pixels[row * 256 + col];
    blendOpaque(d[i], s);
    u = int32_t(uint32_t(u) + uint32_t(du));
    v = int32_t(uint32_t(v) + uint32_t(dv));
  }
}

// Half a pixel towards the inside, in 16.16.
int32_t cornerFix(int32_t c, float inward) { return int32_t(int64_t(c) * 65536 + int32_t(std::nearbyint(inward * 65536.0f))); }

// Where the pixels of a row fall between its edges: the first at f0, the next at f1 (of the
// way from the left edge to the right), the second only when the row has more than one.
struct tRowSteps {
  float f0 = 0, f1 = 0;
  bool steps = false;
};

// The row steps of the n pixels from column xs of a row whose edges are left and right.
tRowSteps rowSteps(int32_t left, int32_t right, int32_t xs, int32_t n) {
  const float span = float(right - left);
  tRowSteps s;
  if (n > 1) {
    s.f0 = float(xs - left) / span;
    s.f1 = float(xs + 1 - left) / span;
    s.steps = true;
  }
  return s;
}

// One source coordinate of a row, a at its left edge and b at its right: where its first pixel
// reads and the step to the next.
void rowAxis(const tRowSteps& s, int32_t a, int32_t b, int32_t& start, int32_t& step) {
  start = lerpFix(a, b, s.f0);
  step = s.steps ? lerpFix(a, b, s.f1) - start : 0;
}

void drawSpan(tColor* d, int32_t n, const tPage& src, int32_t u, int32_t v, int32_t du, int32_t dv) {
  if (src.width == 256 && src.height == 256) blendSpan(d, n, src, u, v, du, dv);
  else copySpan(d, n, src, u, v, du, dv);
}

}  // namespace

void DrawTexturedQuad(const tView& view, const tPage& src, const tRect& r, tPoint p1, tPoint p2,
                      tPoint p3, tPoint p4) {
  assertTrue(scanLines != nullptr, "the polygon module is not started");
  if (!view.page || !src.pixels) return;
  tScanLines& sl = *scanLines;
  const tPoint o = view.origin;
  const tTexPoint t1{cornerFix(r.x, 0.5f), cornerFix(r.y, 0.5f)};
  const tTexPoint t2{cornerFix(r.x + r.w, -0.5f), cornerFix(r.y, 0.5f)};
  const tTexPoint t3{cornerFix(r.x + r.w, -0.5f), cornerFix(r.y + r.h, -0.5f)};
  const tTexPoint t4{cornerFix(r.x, 0.5f), cornerFix(r.y + r.h, -0.5f)};
  sl.ScanQuad(view, p1 + o, p2 + o, p3 + o, p4 + o, t1, t2, t3, t4);
  const tRect b = sl.bounds;
  if (b.isEmpty()) return;
  const tRect clip = quadClip(view);
  for (int32_t y = b.y; y < b.y + b.h; ++y) {
    const tScanLines::tRowEdges e = sl.edges[y];
    const tScanLines::tRowTexture t = sl.texture[y];
    const int32_t xs = std::clamp(e.left, clip.x, clip.x + clip.w - 1);
    const int32_t xe = std::clamp(e.right, clip.x, clip.x + clip.w - 1);
    const int32_t n = xe + 1 - xs;
    if (n <= 0) continue;
    tColor* d = view.page->pixels + size_t(y) * view.page->width + xs;
    const tRowSteps steps = rowSteps(e.left, e.right, xs, n);
    int32_t u0, v0, du, dv;
    rowAxis(steps, t.left.u, t.right.u, u0, du);
    rowAxis(steps, t.left.v, t.right.v, v0, dv);
    drawSpan(d, n, src, u0, v0, du, dv);
  }
  view.notify(b);
}

void DrawMirroredRect(const tView& view, const tPage& src, const tRect& r, tPoint p) {
  const int32_t w = r.w, h = r.h;
  const tPoint p1{p.x + w - 1, p.y}, p3{p.x, p.y + h - 1};
  const int64_t x0 = int64_t(p.x) + view.origin.x, y0 = int64_t(p.y) + view.origin.y;
  const int64_t x1 = x0 + w - 1, y1 = y0 + h - 1;
  // The scan table starts its rows at -9999 .. 9999 and sets a row of a quad less than two
  // pixels wide or high from its last edge alone: such quads go through it.
  if (w < 2 || h < 2 || x0 <= -9999 || x1 >= 9999 || y0 <= -9999 || y1 >= 9999) {
    DrawTexturedQuad(view, src, r, p1, p, p3, tPoint{p1.x, p3.y});
    return;
  }
  if (!view.page || !src.pixels) return;
  const tRect clip = quadClip(view);
  if (clip.isEmpty()) return;
  const int32_t left = int32_t(std::max<int64_t>(x0, clip.x)), top = int32_t(std::max<int64_t>(y0, clip.y));
  const int32_t right = int32_t(std::min<int64_t>(x1, clip.x + clip.w - 1));
  const int32_t bottom = int32_t(std::min<int64_t>(y1, clip.y + clip.h - 1));
  if (right < left || bottom < top) return;
  // The rows the table would hold: the top and bottom edges give their rows the corners' source
  // positions, the side edges step the rows between by whole source rows. Every row reads from
  // the rect's right end at x0 to its left end at x1.
  const int32_t uLeft = cornerFix(r.x + r.w, -0.5f), uRight = cornerFix(r.x, 0.5f);
  const int32_t vTop = cornerFix(r.y, 0.5f), vBottom = cornerFix(r.y + r.h, -0.5f);
  const int64_t dv = (int64_t(vBottom) - vTop) / (y1 - y0);
  const int32_t n = right + 1 - left;
  tColor* d = view.page->pixels + size_t(top) * view.page->width + left;
  const tRowSteps steps = rowSteps(int32_t(x0), int32_t(x1), left, n);
  int32_t u0, du;
  rowAxis(steps, uLeft, uRight, u0, du);
  // On a 256 x 256 sheet a row usually steps back by exactly one column in 24.8 and stays on
  // one source row: such a row is read backwards directly.
  const bool mirrorRun = src.width == 256 && src.height == 256 && (du >> 8) == -256;
  const uint32_t col = uint32_t(u0 >> 8) >> 8;
  for (int32_t y = top; y <= bottom; ++y, d += view.page->width) {
    const int32_t v = y == y0 ? vTop : y == y1 ? vBottom : int32_t(vTop + (y - y0) * dv);
    int32_t v0, dvRow;
    rowAxis(steps, v, v, v0, dvRow);
    if (mirrorRun && (dvRow >> 8) == 0) {
      const tColor* row = src.pixels + ((uint32_t(v0 >> 8) >> 8) & 255) * 256;
      for (int32_t i = 0; i < n; ++i) blendOpaque(d[i], row[(col - uint32_t(i)) & 255]);
    } else {
      drawSpan(d, n, src, u0, v0, du, dvRow);
    }
  }
  view.notify(tRect{left, top, n, bottom + 1 - top});
}

}  // namespace dustup
