/*
 * Stores pixel pages, converts their colour space, and draws on them through views. A drawing
 * method moves its coordinates by the view's origin, clips them, settles tint and mode, and then
 * writes pixels itself or hands the rows to a scalar or SSE2 routine chosen by the backend. It
 * finishes by telling the listener the clipped area, which may reach past the page although no
 * pixel outside it is touched. Coordinates are added in 64 bits on the way, so extreme positions
 * are clipped instead of wrapping. LoadImage brings in pages through the loader registered for a
 * file's extension.
 */
#include "graphics/graph32.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/debug.h"
#include "foundation/info.h"
#include "foundation/timer.h"
#include "foundation/utils.h"
#include "graphics/graph32_ref.h"
#include "graphics/graph32_sse2.h"

namespace dustup {

// ---- pages ----

tPage::tPage() = default;

tPage::tPage(int32_t w, int32_t h, bool clear) {
  allocate(w, h);
  if (clear) Clear();
}

tPage::~tPage() { release(); }

void tPage::allocate(int32_t w, int32_t h) {
  // Sizes are clamped to what the 16-bit fields hold: -5 becomes 0 and 70000 becomes 65535. A page
  // with either side 0 has null pixels.
  width = uint16_t(std::clamp<int32_t>(w, 0, UINT16_MAX));
  height = uint16_t(std::clamp<int32_t>(h, 0, UINT16_MAX));
  const size_t n = size_t(width) * height;
  ownPixels = n ? std::make_unique<tColor[]>(n) : nullptr;
  pixels = ownPixels.get();
}

void tPage::release() {
  ownPixels.reset();
  pixels = nullptr;
  // The size is zeroed with the pointer, so loops over width * height do nothing on a released
  // page.
  width = height = 0;
}

std::unique_ptr<tPage> tPage::Clone() const {
  auto p = std::make_unique<tPage>(width, height, false);
  if (pixels) std::memcpy(p->pixels, pixels, size_t(width) * height * sizeof(tColor));
  // The colour space must travel with the pixels, or a later SetColourSpace on the copy would
  // convert from the wrong one. The name is not copied.
  p->outsideColor = outsideColor;
  p->colorSpace = colorSpace;
  return p;
}

void tPage::Resize(int32_t w, int32_t h, int32_t x, int32_t y) {
  // With an unchanged size nothing happens, whatever x and y are.
  if (w == width && h == height) return;
  // The copy has to come first because release frees the pixels. The old picture then lands at (x,
  // y), where negative values crop its left or top.
  std::unique_ptr<tPage> old = Clone();
  release();
  allocate(w, h);
  Fill(colorTransparent());
  MakeView(*this, dmCopy).DrawPage(*old, tPoint{x, y});
}

void tPage::Fill(tColor c) { std::fill_n(pixels, size_t(width) * height, c); }

tColor tPage::SampleBilinear(float x, float y) const {
  if (!pixels) return outsideColor;
  // Written so that a NaN position reads the first pixel instead of converting NaN to an int.
  x = x > 0 ? std::min(x, float(width - 1)) : 0.0f;
  y = y > 0 ? std::min(y, float(height - 1)) : 0.0f;
  const int32_t ix = int32_t(x), iy = int32_t(y);
  // The position's fraction becomes a weight from 0 to 255, so the four products below add up to
  // 255 * 255 = 65025.
  const uint32_t fx = uint32_t(std::nearbyint((x - float(ix)) * 255.0f));
  const uint32_t fy = uint32_t(std::nearbyint((y - float(iy)) * 255.0f));
  // A neighbour beyond the last column or row repeats it; its weight is 0 there anyway.
  const int32_t ix1 = std::min<int32_t>(ix + 1, width - 1), iy1 = std::min<int32_t>(iy + 1, height - 1);
  const tColor p00 = pixels[size_t(iy) * width + ix], p10 = pixels[size_t(iy) * width + ix1];
  const tColor p01 = pixels[size_t(iy1) * width + ix], p11 = pixels[size_t(iy1) * width + ix1];
  const uint32_t w00 = (255 - fx) * (255 - fy), w10 = fx * (255 - fy), w01 = (255 - fx) * fy,
                 w11 = fx * fy;
  auto mix = [&](uint8_t tColor::*ch) {
    // Adding 65535 before the shift rounds up, which nearly makes up for weights summing to less
    // than 65536: a flat 100 stays 100, while a flat 255 gives 254.
    return uint8_t((p00.*ch * w00 + p10.*ch * w10 + p01.*ch * w01 + p11.*ch * w11 + 65535) >> 16);
  };
  return tColor{mix(&tColor::b), mix(&tColor::g), mix(&tColor::r), mix(&tColor::a)};
}

namespace {

uint8_t clampByte(int32_t v) { return uint8_t(std::clamp(v, 0, 255)); }

void convertPixel(tColor& p, uint8_t from, uint8_t to) {
  if (from == csRGB && to == csRedDiff) {
    // The differences wrap modulo 256 and the way back wraps too, so nothing is lost: green 10
    // with red 200 is stored as 66, and 66 + 200 wraps to 10.
    p.g = uint8_t(p.g - p.r);
    p.b = uint8_t(p.b - p.r);
  } else if (from == csRedDiff && to == csRGB) {
    p.g = uint8_t(p.g + p.r);
    p.b = uint8_t(p.b + p.r);
  } else if (from == csRGB) {
    // Halving co and cg to fit a byte drops their low bit, and alpha is set to 255, so this
    // conversion isn't exact. Red 200, green 100, blue 50 gives co 150, cg -25 and y 113, and
    // comes back as 200, 101, 50.
    const int32_t co = int32_t(p.r) - p.b;
    const int32_t t = p.b + co / 2;
    const int32_t cg = int32_t(p.g) - t;
    const int32_t y = t + cg / 2;
    p = tColor{clampByte(cg / 2 + 128), clampByte(co / 2 + 128), clampByte(y), 255};
  } else {
    // Any other pair ends up here and is read as csYCoCg to csRGB, so the pair has to be checked
    // beforehand, as SetColourSpace does.
    const int32_t y = p.r, co = 2 * int32_t(p.g) - 256, cg = 2 * int32_t(p.b) - 256;
    const int32_t t = y - cg / 2;
    const int32_t g = cg + t;
    const int32_t b = t - co / 2;
    const int32_t r = b + co;
    p = tColor{clampByte(b), clampByte(g), clampByte(r), 255};
  }
}

}  // namespace

void convertPixels(tColor* pixels, size_t n, uint8_t from, uint8_t to) {
  if (from == csRedDiff && to == csRGB) {
    // Green and blue get red added back; as whole words so the loop vectorises.
    for (size_t i = 0; i < n; ++i) {
      uint32_t v;
      std::memcpy(&v, pixels + i, 4);
      const uint32_t r = (v >> 16) & 0xFF;
      // Each sum is masked to its own byte, so a carry can't spill into the next channel and the
      // result wraps just as in convertPixel. Red and alpha pass through untouched.
      v = (v & 0xFFFF0000u) | ((v + r) & 0xFFu) | ((v + (r << 8)) & 0xFF00u);
      std::memcpy(static_cast<void*>(pixels + i), &v, 4);
    }
    return;
  }
  for (size_t i = 0; i < n; ++i) convertPixel(pixels[i], from, to);
}

void tPage::SetColourSpace(uint8_t target) {
  if (target == colorSpace) return;
  // Conversions have csRGB on one side; going between the other two spaces takes two calls by way
  // of csRGB.
  const bool known = (colorSpace == csRGB && (target == csRedDiff || target == csYCoCg)) ||
                     (target == csRGB && (colorSpace == csRedDiff || colorSpace == csYCoCg));
  if (!known) raiseError("Invalid color space conversion");
  startTimer("convert");
  convertPixels(pixels, size_t(width) * height, colorSpace, target);
  colorSpace = target;
  stopTimer("convert");
}

// ---- views ----

tDrawBackend defaultDrawBackend() { return systemInfo().hasMMX ? dbMMX : dbASM; }

tView MakeView(tPage& page, uint8_t drawMode) {
  tView v;
  // The view holds a plain pointer, so the page must outlive it and any copy made by withMode or
  // withTint.
  v.page = &page;
  v.clip = page.Bounds();
  v.drawMode = drawMode;
  v.backend = defaultDrawBackend();
  return v;
}

tView tView::withMode(uint8_t mode) const {
  tView v = *this;
  v.drawMode = mode;
  return v;
}

tView tView::withTint(tColor t) const {
  tView v = *this;
  v.tint = t;
  return v;
}

namespace {

// (x, y, w, h) in 64 bits intersected with r; huge or negative inputs never wrap.
tRect intersect64(int64_t x, int64_t y, int64_t w, int64_t h, const tRect& r) {
  const int64_t x0 = std::max<int64_t>(x, r.x), y0 = std::max<int64_t>(y, r.y);
  const int64_t x1 = std::min<int64_t>(x + w, int64_t(r.x) + r.w);
  const int64_t y1 = std::min<int64_t>(y + h, int64_t(r.y) + r.h);
  if (x1 - x0 < 1 || y1 - y0 < 1) return tRect{};
  return tRect{int32_t(x0), int32_t(y0), int32_t(x1 - x0), int32_t(y1 - y0)};
}

bool isWhite(tColor c) { return c == colorWhite(); }

// Blend with a fully transparent colour draws nothing; with an opaque one it is a copy.
uint8_t effectiveMode(uint8_t mode, tColor c) {
  // Callers apply the tint before asking, so its alpha counts as well: an opaque colour under a
  // tint of alpha 128 has alpha 128 and is blended, not copied.
  if (mode == dmBlend) {
    if (c.a == 0) return dmNone;
    if (c.a == 255) return dmCopy;
  }
  return mode;
}

// dbMMX is the value that selects the SSE2 routines; other backends use the scalar ones.
bool vectorBackend(const tView& v) { return v.backend == dbMMX; }

int32_t sat32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

void tView::PutPixel(tPoint p, tColor c) const {
  if (!page) return;
  const int64_t x = int64_t(p.x) + origin.x, y = int64_t(p.y) + origin.y;
  if (intersect64(x, y, 1, 1, clip).isEmpty()) return;
  if (!isWhite(tint)) c = Modulate(c, tint);
  const uint8_t mode = effectiveMode(drawMode, c);
  if (mode == dmNone) return;
  // The clip may reach past the page, where PixelAddr gives null: nothing is written there, but
  // the listener is still told.
  if (tColor* d = page->PixelAddr(int32_t(x), int32_t(y))) {
    if (mode == dmCopy) *d = c;
    else if (mode == dmBlend) *d = blendSinglePixel(*d, c);
  }
  notify(tRect{int32_t(x), int32_t(y), 1, 1});
}

void tView::FillRect(const tRect& r, tColor c) const {
  if (!page) return;
  const tRect cr = intersect64(int64_t(r.x) + origin.x, int64_t(r.y) + origin.y, r.w, r.h, clip);
  if (cr.isEmpty()) return;
  if (!isWhite(tint)) c = Modulate(c, tint);
  const uint8_t mode = effectiveMode(drawMode, c);
  // A span left null draws nothing, yet the listener still hears of the area. A fully transparent
  // blend is therefore reported here, while PutPixel and VLine return without a notice.
  tFillSpan span = nullptr;
  if (mode == dmCopy) span = refFillSpans[0];
  else if (mode == dmBlend) span = vectorBackend(*this) ? sse2FillSpans[1] : refFillSpans[1];
  else if (mode == dmMultiply && vectorBackend(*this)) span = sse2FillSpans[0];
  // Writing is limited to the page by d, while the notice below uses cr, which is only clipped to
  // the view.
  const tRect d = intersect64(cr.x, cr.y, cr.w, cr.h, page->Bounds());
  if (span && !d.isEmpty()) {
    tColor* row = page->pixels + size_t(d.y) * page->width + d.x;
    for (int32_t i = 0; i < d.h; ++i, row += page->width) span(row, d.w, c);
  }
  notify(cr);
}

// Writes n pixels of s with c blended over them to d, which may be s itself.
void FillSpanOver(tColor* d, const tColor* s, int32_t n, tColor c, tDrawBackend backend) {
  if (n <= 0) return;
  switch (effectiveMode(dmBlend, c)) {
    case dmNone:
      // A transparent colour leaves the source as it is, so it is only moved across; memmove
      // allows the two spans to overlap.
      if (d != s) std::memmove(d, s, size_t(n) * sizeof(tColor));
      break;
    // An opaque colour hides the source completely, so s isn't read.
    case dmCopy: refFillSpans[0](d, n, c); break;
    default:
      if (backend == dbMMX) sse2FillOverSpan(d, s, n, c);
      else refFillOverSpan(d, s, n, c);
      break;
  }
}

void tView::HLine(tPoint p, int32_t length, tColor c) const { FillRect(tRect{p.x, p.y, length, 1}, c); }

void tView::VLine(tPoint p, int32_t length, tColor c) const {
  if (!page) return;
  const tRect cr = intersect64(int64_t(p.x) + origin.x, int64_t(p.y) + origin.y, 1, length, clip);
  if (cr.isEmpty()) return;
  if (!isWhite(tint)) c = Modulate(c, tint);
  const uint8_t mode = effectiveMode(drawMode, c);
  if (mode == dmNone) return;
  // Goes pixel by pixel with the scalar blend on each backend, since the span routines work along
  // rows.
  for (int32_t y = cr.y; y < cr.y + cr.h; ++y) {
    tColor* d = page->PixelAddr(cr.x, y);
    if (!d) continue;
    if (mode == dmCopy) *d = c;
    else if (mode == dmBlend) *d = blendSinglePixel(*d, c);
  }
  notify(cr);
}

void tView::FrameRect(const tRect& r, tColor c) const {
  const int32_t bottom = sat32(int64_t(r.y) + r.h - 1), right = sat32(int64_t(r.x) + r.w - 1);
  // The sides leave out the rows already drawn by the horizontal lines, so blended corners aren't
  // darkened twice. For y = 0 and h = 10 the lines are rows 0 and 9, and the sides cover rows 1 to
  // 8.
  const int32_t top1 = sat32(int64_t(r.y) + 1), inner = sat32(int64_t(r.h) - 2);
  HLine(tPoint{r.x, r.y}, r.w, c);
  HLine(tPoint{r.x, bottom}, r.w, c);
  VLine(tPoint{r.x, top1}, inner, c);
  VLine(tPoint{right, top1}, inner, c);
}

void tView::DrawPage(const tPage& src, tPoint p, const tRect& srcRect) const {
  if (!page || drawMode == dmNone) return;
  const int64_t px = int64_t(p.x) + origin.x, py = int64_t(p.y) + origin.y;
  // With p.x = -5, no origin and a clip starting at 0, dst.x is 0 and the source start below moves
  // 5 columns right.
  const tRect dst = intersect64(px, py, srcRect.w, srcRect.h, clip);
  if (dst.isEmpty()) return;
  // The source moves by as much as the destination's corner did.
  const int64_t sx = srcRect.x + (dst.x - px), sy = srcRect.y + (dst.y - py);
  // Only pixels that exist on both pages are touched: a clip reaching past the page or a
  // source rect reaching past the source draws the overlap and nothing else.
  const int64_t x0 = std::max<int64_t>({dst.x, 0, dst.x - sx});
  const int64_t y0 = std::max<int64_t>({dst.y, 0, dst.y - sy});
  const int64_t x1 = std::min<int64_t>({int64_t(dst.x) + dst.w, page->width, dst.x - sx + src.width});
  const int64_t y1 = std::min<int64_t>({int64_t(dst.y) + dst.h, page->height, dst.y - sy + src.height});
  if (x1 > x0 && y1 > y0) {
    const bool tinted = !isWhite(tint);
    tCopySpan span = nullptr;
    if (drawMode == dmCopy || drawMode == dmBlend) {
      // The table index counts 1 for blending and 2 for a tint: plain copy 0, plain blend 1,
      // tinted copy 2, tinted blend 3. White skips the tint work because it changes no colour.
      const int idx = (drawMode == dmBlend ? 1 : 0) + (tinted ? 2 : 0);
      span = vectorBackend(*this) ? sse2CopySpans[idx] : refCopySpans[idx];
    } else if (drawMode == dmMultiply) {
      span = refMultiplySpan;
    }
    if (span) {
      const int32_t n = int32_t(x1 - x0);
      tColor* d = page->pixels + size_t(y0) * page->width + size_t(x0);
      // Starts at the source pixel matching (x0, y0). Both pointers then advance by their own
      // page's width, as the two pages may differ in size.
      const tColor* s = src.pixels + size_t(y0 - dst.y + sy) * src.width + size_t(x0 - dst.x + sx);
      for (int64_t y = y0; y < y1; ++y, d += page->width, s += src.width) span(d, s, n, tint);
    }
  }
  notify(dst);
}

void tView::DrawPage(const tPage& src, tPoint p) const { DrawPage(src, p, src.Bounds()); }

void tView::StretchPage(const tPage& src, const tRect& dstRect, const tRect& srcRect) const {
  if (!page || drawMode == dmNone) return;
  const tRect dst = intersect64(int64_t(dstRect.x) + origin.x, int64_t(dstRect.y) + origin.y,
                                dstRect.w, dstRect.h, clip);
  if (dst.isEmpty()) return;
  tStretchJob job;
  job.page = page;
  job.src = &src;
  job.dst = dst;
  // dst fixes the mapping to the source and draw only limits which pixels are written, so cutting
  // at the page's edge doesn't change the scale.
  job.draw = intersect64(dst.x, dst.y, dst.w, dst.h, page->Bounds());
  job.mode = drawMode;
  job.filter = filter;
  job.tint = tint;
  // A destination one pixel wide (or high) has no scale: it shows the middle of the source's
  // first column (row), the place a same-size copy would sample.
  if (dst.w > 1) {
    // The step spreads the source's pixel gaps over the destination's: 11 columns onto 21 give du
    // = 10 / 20 = 0.5 and u0 = 0.25 from the source's left edge.
    job.du = float(int64_t(srcRect.w) - 1) / float(dst.w - 1);
    job.u0 = float(srcRect.x) + job.du * 0.5f;
  } else {
    job.u0 = float(srcRect.x) + 0.5f;
  }
  if (dst.h > 1) {
    job.dv = float(int64_t(srcRect.h) - 1) / float(dst.h - 1);
    job.v0 = float(srcRect.y) + job.dv * 0.5f;
  } else {
    job.v0 = float(srcRect.y) + 0.5f;
  }
  if (!job.draw.isEmpty()) {
    if (vectorBackend(*this)) sse2Stretch(job);
    else refStretch(job);
  }
  notify(dst);
}

void tView::StretchPage(const tPage& src, const tRect& dst) const { StretchPage(src, dst, src.Bounds()); }

void tView::DrawBordered(const tPage& src, tPoint p, uint8_t frameMode, uint8_t centreMode,
                         int32_t b) const {
  // In 64 bits, saturated: a border or position near the int32 limits must not wrap.
  const int64_t W = src.width, H = src.height, B = b, x = p.x, y = p.y;
  // Each piece is cut from the source at the offset where it is drawn, so the picture keeps its
  // size and only the drawing mode differs between parts.
  auto piece = [&](const tView& v, int64_t px, int64_t py, int64_t sx, int64_t sy, int64_t sw, int64_t sh) {
    v.DrawPage(src, tPoint{sat32(px), sat32(py)}, tRect{sat32(sx), sat32(sy), sat32(sw), sat32(sh)});
  };
  const tView centre = withMode(centreMode), frame = withMode(frameMode);
  piece(centre, x + B, y + B, B, B, W - 2 * B, H - 2 * B);
  // The top and bottom strips span the full width and take the corners; the sides fill the rows
  // between. With a 32x32 source and b = 4 the centre is 24x24 and each side 4x24. A border too
  // wide for a centre gives it a negative size, and DrawPage skips it.
  piece(frame, x, y, 0, 0, W, B);
  piece(frame, x, y + H - B, 0, H - B, W, B);
  piece(frame, x, y + B, 0, B, B, H - 2 * B);
  piece(frame, x + W - B, y + B, W - B, B, B, H - 2 * B);
}

// ---- loading ----

std::unique_ptr<tPage> LoadImage(const std::string& fileName) {
  tLoader loader = findLoader(extractExtension(fileName));
  if (!loader) raiseError("No image loader for file \"" + fileName + "\"");
  const double start = getSec();
  std::unique_ptr<tResource> res;
  try {
    res = loader(fileName);
  } catch (Exception& e) {
    // The exception is caught by reference, so the rethrow carries the message with the file name
    // in front.
    e.message = fileName + ": " + e.message;
    throw;
  }
  auto* page = dynamic_cast<tPage*>(res.get());
  if (!page) raiseError("Resources is of invalid type");
  // Ownership moves only after the type check; until then res still frees a resource that turns
  // out not to be a page.
  res.release();
  std::unique_ptr<tPage> result(page);
  // The page is known by its file, as the sprite sheet's report names it.
  if (result->name.empty()) result->name = fileName;
  logNoteFmt("loaded %s (%dx%d) in %.2fs",
             {fileName, int32_t(result->width), int32_t(result->height), getSec() - start});
  return result;
}

tResource* tGFXLibrary::addResource(const std::string& fileName) {
  tResource* res = tResourceLibrary::addResource(fileName);
  // A lazy resource is let through as well, without a check here of what it will load.
  assertTrue(dynamic_cast<tPage*>(res) != nullptr || dynamic_cast<tLazyResource*>(res) != nullptr,
             "image library holds only pages");
  return res;
}

}  // namespace dustup
