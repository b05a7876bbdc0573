/*
 * Draws rectangles cut from a page as plain, mirrored, turned, stretched or nine-piece pictures,
 * and slices a page into a sheet of such sprites. Draw, DrawMirrored and the panel corners find
 * their place through topLeft, which subtracts half the centring size; Trim therefore changes that
 * size together with the rect. The drawing methods do nothing without a page. A sheet owns its
 * sprites, while both only borrow the page, which has to outlive them.
 */
#include "graphics/sprite.h"

#include <cmath>

#include "foundation/debug.h"
#include "foundation/ini.h"
#include "foundation/trig.h"
#include "foundation/utils.h"
#include "graphics/graph32_ref.h"
#include "graphics/poly.h"

namespace dustup {

tSprite::tSprite(tPage* p) : page(p) {
  if (page) rect = page->Bounds();
}

tSprite::tSprite(tPage* p, const tRect& r) : page(p), rect(r) {}

tSprite::~tSprite() = default;

void tSprite::Draw(const tView& view, int32_t x, int32_t y) const {
  if (page) view.DrawPage(*page, topLeft(x, y), rect);
}

void tSprite::DrawMirrored(const tView& view, int32_t x, int32_t y) const {
  if (!page) return;
  const tPoint tl = topLeft(x, y);
  DrawMirroredRect(view, *page, rect, tl);
  view.notify(tRect{tl.x, tl.y, rect.w, rect.h});
}

void tSprite::DrawRotated(const tView& view, float px, float py, float angle, float scale) const {
  if (!page) return;
  const float a = angle * float(M_PI) / 180.0f;
  const float c = trig::cos(a), s = trig::sin(a);
  const float w = float(rect.w), h = float(rect.h);
  auto sign = [](float v) { return v > 0 ? 1.0f : v < 0 ? -1.0f : 0.0f; };
  // Turns a corner about the rect's centre, then pulls it half a pixel inwards, because the quad's
  // corners name pixels and not edges. Unturned at scale 1 with w = 10 and px = 100, the left
  // corner is -5 + 0.5 + 100 = 95.5, cut to 95, and the right one 104.5, cut to 104: ten columns.
  auto corner = [&](float cx, float cy) {
    const float dx = cx - w / 2, dy = cy - h / 2;
    const float rx = scale * (c * dx - s * dy), ry = scale * (s * dx + c * dy);
    return tPoint{truncSat(rx - 0.5f * sign(rx) + px), truncSat(ry - 0.5f * sign(ry) + py)};
  };
  DrawTexturedQuad(view, *page, rect, corner(0, 0), corner(w, 0), corner(w, h), corner(0, h));
}

void tSprite::StretchDraw(const tView& view, const tRect& dst) const {
  if (page) view.StretchPage(*page, dst, rect);
}

void tSprite::DrawFramed(const tView& view, const tRect& D) const {
  if (!page) return;
  const tRect S = rect;
  const int32_t T = border.top, L = border.left, B = border.bottom, R = border.right;
  // Corners are drawn like Draw (offset by half the centring size), the rest stretched.
  auto corner = [&](int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x, int32_t y) {
    view.DrawPage(*page, topLeft(x, y), SubRect(S, x1, y1, x2, y2));
  };
  // Source and destination are cut with the same offsets. Negative ones, and a zero for x2 or y2,
  // are measured from the right or bottom edge.
  auto stretch = [&](const tView& v, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    v.StretchPage(*page, SubRect(D, x1, y1, x2, y2), SubRect(S, x1, y1, x2, y2));
  };
  corner(0, 0, L, T, D.x, D.y);
  stretch(view, L, 0, -R, T);
  corner(-R, 0, 0, T, D.x + D.w - R, D.y);
  stretch(view, 0, T, L, -B);
  stretch(centreMode >= 0 ? view.withMode(uint8_t(centreMode)) : view, L, T, -R, -B);
  stretch(view, -R, T, 0, -B);
  corner(0, -B, L, 0, D.x, D.y + D.h - B);
  stretch(view, L, -B, -R, 0);
  corner(-R, -B, 0, 0, D.x + D.w - R, D.y + D.h - B);
}

bool tSprite::PixelAt(int32_t x, int32_t y, tColor& colour) const {
  if (!page || x < 0 || x >= rect.w || y < 0 || y >= rect.h) return false;
  // Added in 64 bits, since a rect loaded from a file may start close to INT32_MAX and the sum
  // would overflow.
  const int64_t px = int64_t(rect.x) + x, py = int64_t(rect.y) + y;
  colour = (px > INT32_MAX || py > INT32_MAX) ? page->outsideColor : page->GetPixel(int32_t(px), int32_t(py));
  return true;
}

tColor tSprite::PixelAt(int32_t x, int32_t y) const {
  // The other overload leaves the colour alone when it returns false, so this value is the answer
  // outside the rect.
  tColor c = colorTransparent();
  PixelAt(x, y, c);
  return c;
}

void tSprite::Trim() {
  if (!page) return;
  int32_t minX = INT32_MAX, minY = INT32_MAX, maxX = -1, maxY = -1;
  for (int32_t y = 0; y < rect.h; ++y)
    for (int32_t x = 0; x < rect.w; ++x) {
      if (PixelAt(x, y).a == 0) continue;
      minX = std::min(minX, x);
      maxX = std::max(maxX, x);
      minY = std::min(minY, y);
      maxY = std::max(maxY, y);
    }
  // Still -1 means that no visible pixel was found: the rect becomes empty but keeps its corner
  // and centring size.
  if (maxX < 0) {
    rect.w = rect.h = 0;
    return;
  }
  rect = tRect{rect.x + minX, rect.y + minY, maxX - minX + 1, maxY - minY + 1};
  // Placement uses half of cw, so twice the cut margin comes off. With cw = 32 and minX = 5 it
  // becomes 22, and the top-left moves from x - 16 to x - 11, just where the first kept column
  // was. From 0 it goes negative, which works the same way.
  cw -= 2 * minX;
  ch -= 2 * minY;
}

tRect tSprite::ShrinkByBorder(const tRect& r) const {
  return tRect{r.x + border.left, r.y + border.top, r.w - BorderWidth(), r.h - BorderHeight()};
}

void tSprite::Save(tIniWriter& writer) const {
  writer.writeString("Tag", tag);
  writer.writeRect("Rect", {rect.x, rect.y, rect.w, rect.h});
  writer.writeRect("Border", {border.left, border.top, border.right, border.bottom});
}

void tSprite::Load(tIniReader& reader) {
  tag = reader.readString("Tag");
  const std::array<int32_t, 4> r = reader.readRect("Rect");
  rect = tRect{r[0], r[1], r[2], r[3]};
  // Looks at the next key without consuming it, so a section that lacks a border leaves the reader
  // in place for whatever follows.
  if (lowerCase(reader.peekKey()) == "border") {
    const std::array<int32_t, 4> b = reader.readRect("Border");
    border = makeBorder(b[0], b[1], b[2], b[3]);
  } else {
    border = tBorder{};
  }
}

tSpriteSheet::tSpriteSheet(tPage* p) : page(p) {}

void tSpriteSheet::Slice(uint16_t cw, uint16_t ch, bool centre, bool trim) {
  if (page && cw > 0 && ch > 0) {
    // Whole cells only: a page 100 wide cut at 32 gives 3 columns and leaves out the last 4
    // pixels.
    const int32_t rows = page->height / ch, columns = page->width / cw;
    for (int32_t row = 0; row < rows; ++row)
      for (int32_t column = 0; column < columns; ++column) {
        auto s = std::make_unique<tSprite>(page, tRect{column * cw, row * ch, cw, ch});
        // Has to come before Trim, which corrects the centring size by the margins it removes.
        if (centre) {
          s->cw = cw;
          s->ch = ch;
        }
        if (trim) s->Trim();
        sprites.push_back(std::move(s));
      }
  }
  logNoteFmt("Loaded %d sprites from %s", {int32_t(sprites.size()), page ? page->name : std::string()});
}

void tSpriteSheet::Add(std::unique_ptr<tSprite> sprite) {
  // The sprite must not be null; a page it already had is replaced.
  sprite->page = page;
  sprites.push_back(std::move(sprite));
}

}  // namespace dustup
