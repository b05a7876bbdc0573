/*
 * Checks sprites, which are rects on a shared page, and the sheets that cut a page into them. The
 * tests follow a sprite from slicing and trimming, through plain, rotated, mirrored and nine-piece
 * drawing, to saving and loading its settings. Noise pages serve where a misplaced pixel must
 * show, and change logs where the reported area matters too. The mirrored draw is also compared
 * with the textured quad over many sprites, positions and clips, with both results starting from
 * the same background.
 */
#include "graphics/sprite.h"

#include <gtest/gtest.h>

#include <random>

#include "foundation/ini.h"
#include "foundation/stream.h"
#include "graphics/drawing_fixture.h"
#include "graphics/poly.h"

namespace dustup {
namespace {

using testing::firstDifference;
using testing::kBackends;
using testing::noisePage;
using testing::solidPage;
using testing::tChangeLog;

// Brackets every test with initPoly and closePoly, because some of them call the textured quad
// directly.
class Sprite : public ::testing::Test {
 protected:
  void SetUp() override { initPoly(); }
  void TearDown() override { closePoly(); }
};

TEST_F(Sprite, CreateAndPixelAt) {
  auto page = noisePage(8, 6, 50);
  tSprite s(page.get());
  EXPECT_EQ(s.tag, "sprite");
  EXPECT_EQ(s.rect, Rect(0, 0, 8, 6));
  EXPECT_EQ(s.centreMode, -1);
  tSprite part(page.get(), Rect(2, 1, 3, 3));
  tColor c;
  // Coordinates count from the sprite's own corner: (2, 2) in a rect at (2, 1) reads page pixel
  // (4, 3). Positions outside the rect are refused even where the page has a pixel, as (3, 0)
  // would be page (5, 1).
  ASSERT_TRUE(part.PixelAt(2, 2, c));
  EXPECT_EQ(c, page->GetPixel(4, 3));
  EXPECT_FALSE(part.PixelAt(-1, 0, c));
  EXPECT_FALSE(part.PixelAt(3, 0, c));
  EXPECT_FALSE(part.PixelAt(0, 3, c));
  EXPECT_EQ(part.PixelAt(3, 0), colorTransparent());
}

TEST_F(Sprite, SliceCutsWholeCellsRowByRow) {
  tPage page(40, 20);
  page.name = "sheet";
  tSpriteSheet sheet(page);
  sheet.Slice(16, 16, false, false);
  ASSERT_EQ(sheet.sprites.size(), 2u) << "the leftover 8 columns and 4 rows are ignored";
  EXPECT_EQ(sheet.sprites[0]->rect, Rect(0, 0, 16, 16));
  EXPECT_EQ(sheet.sprites[1]->rect, Rect(16, 0, 16, 16));
  // With both flags off the sprite gets no centring offset.
  EXPECT_EQ(sheet.sprites[1]->cw, 0);
  EXPECT_EQ(sheet.Sprite(1), sheet.sprites[1].get());
  EXPECT_EQ(sheet.Sprite(2), nullptr);
  tSpriteSheet none(page);
  // A cell width of 0 must give an empty sheet.
  none.Slice(0, 16, true, true);
  EXPECT_TRUE(none.sprites.empty());
  tPage other(1, 1);
  // Add moves the sprite onto the sheet's own page, whatever page it was built with.
  sheet.Add(std::make_unique<tSprite>(&other));
  EXPECT_EQ(sheet.sprites.back()->page, &page);
}

TEST_F(Sprite, TrimKeepsVisiblePixelsInPlace) {
  auto page = solidPage(32, 16, colorTransparent());
  // Cell 0: visible columns 3..12 and rows 5..15. Cell 1 stays fully transparent.
  for (int32_t y = 5; y <= 15; ++y)
    for (int32_t x = 3; x <= 12; ++x) page->pixels[y * 32 + x] = RGBA(x * 10, y * 10, 7, 255);
  tSpriteSheet sheet(*page);
  sheet.Slice(16, 16, true, true);
  ASSERT_EQ(sheet.sprites.size(), 2u);
  const tSprite& s = *sheet.sprites[0];
  EXPECT_EQ(s.rect, Rect(3, 5, 10, 11));
  // Half of cw and ch is subtracted from the drawing point, so they are set to keep the cell's
  // centre after trimming: 16 - 2 * 3 = 10 and 16 - 2 * 5 = 6. They are not the trimmed size,
  // which is 10 x 11 here.
  EXPECT_EQ(s.cw, 10);
  EXPECT_EQ(s.ch, 6);
  // The transparent cell keeps its place in the list with an empty rect, so sprite numbers still
  // match cell numbers.
  EXPECT_EQ(sheet.sprites[1]->rect.w, 0);
  EXPECT_EQ(sheet.sprites[1]->rect.h, 0);

  auto dst = solidPage(200, 200, colorBlack());
  tView v = MakeView(*dst, dmCopy);
  s.Draw(v, 100, 100);
  // Untrimmed, the cell's top-left would be at (92, 92), so its pixel (3, 5) at (95, 97).
  EXPECT_EQ(dst->GetPixel(95, 97), page->GetPixel(3, 5));
  EXPECT_EQ(dst->GetPixel(104, 107), page->GetPixel(12, 15));
  EXPECT_EQ(dst->GetPixel(94, 97), colorBlack());
  tChangeLog log;
  log.attach(v);
  sheet.sprites[1]->Draw(v, 50, 50);
  EXPECT_TRUE(log.rects.empty()) << "an empty sprite draws nothing";
}

TEST_F(Sprite, DrawRotatedCorners) {
  auto page = noisePage(16, 16, 51);
  tSprite s(page.get());
  auto dst = solidPage(100, 100, colorTransparent());
  // Angle 0, scale 1: the corners land on 42 and 57, the 16 x 16 pixels 42..57.
  s.DrawRotated(MakeView(*dst, dmCopy), 50, 50, 0, 1);
  for (int32_t y = 40; y < 60; ++y)
    for (int32_t x = 40; x < 60; ++x) {
      const bool in = x >= 42 && x <= 57 && y >= 42 && y <= 57;
      ASSERT_EQ(dst->GetPixel(x, y), in ? page->GetPixel(x - 42, y - 42) : colorTransparent()) << x << "," << y;
    }
  // A quarter turn clockwise: the top-left pixel goes to the top-right, the bottom-left to the
  // top-left.
  auto turned = solidPage(100, 100, colorTransparent());
  s.DrawRotated(MakeView(*turned, dmCopy), 50, 50, 90, 1);
  // Source pixel (x, y) goes to (57 - y, 42 + x), so (0, 15) ends at (42, 42) and (15, 0) at (57,
  // 57).
  EXPECT_EQ(turned->GetPixel(57, 42), page->GetPixel(0, 0));
  EXPECT_EQ(turned->GetPixel(42, 42), page->GetPixel(0, 15));
  EXPECT_EQ(turned->GetPixel(57, 57), page->GetPixel(15, 0));
  EXPECT_EQ(turned->GetPixel(41, 50), colorTransparent());
  // Scale 2 doubles the footprint about the same centre: corners at 34 and 65.
  auto big = solidPage(100, 100, colorTransparent());
  s.DrawRotated(MakeView(*big, dmCopy), 50, 50, 0, 2);
  // Columns 34 to 65 are 32 pixels, twice the sprite's 16.
  EXPECT_EQ(big->GetPixel(34, 34), page->GetPixel(0, 0));
  EXPECT_EQ(big->GetPixel(65, 65), page->GetPixel(15, 15));
  EXPECT_EQ(big->GetPixel(33, 50), colorTransparent());
}

TEST_F(Sprite, DrawMirrored) {
  auto page = noisePage(5, 4, 52);
  tSprite s(page.get());
  // These differ from the rect's size, so the test shows that the position comes from cw and ch:
  // 10 - 4 / 2 = 8 and 10 - 2 / 2 = 9.
  s.cw = 4;
  s.ch = 2;
  auto dst = solidPage(20, 20, colorTransparent());
  tView v = MakeView(*dst, dmCopy);
  tChangeLog log;
  log.attach(v);
  s.DrawMirrored(v, 10, 10);  // top-left (8, 9)
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(dst->GetPixel(8 + x, 9 + y), page->GetPixel(4 - x, y)) << x << "," << y;
  EXPECT_EQ(dst->GetPixel(7, 9), colorTransparent());
  ASSERT_FALSE(log.rects.empty());
  EXPECT_EQ(log.rects.back(), Rect(8, 9, 5, 4));
}

// A sheet like the game's: 16 x 16 cells, each a block of its own size (one pixel wide or high
// among them) with alphas of every kind on a transparent ground, sliced, centred and trimmed.
std::unique_ptr<tSpriteSheet> blockSheet(tPage& page, uint32_t seed) {
  page.Fill(colorTransparent());
  // A fixed seed gives the same block sizes and places on every run, so a failure can be repeated.
  std::mt19937 rng(seed);
  auto noise = noisePage(16, 16, seed);
  for (int32_t cell = 0; cell < (page.width / 16) * (page.height / 16); ++cell) {
    const int32_t w = 1 + int32_t(rng() % 16), h = 1 + int32_t(rng() % 16);
    // There are 17 - w possible starts, 0 to 16 - w, which keeps the block inside its cell; a
    // full-width block can only start at 0.
    const int32_t x0 = int32_t(rng() % uint32_t(17 - w)), y0 = int32_t(rng() % uint32_t(17 - h));
    // Cells are numbered row by row: on a 96-wide page with 6 cells a row, cell 7 starts at (16,
    // 16).
    const int32_t cx = (cell % (page.width / 16)) * 16, cy = (cell / (page.width / 16)) * 16;
    for (int32_t y = y0; y < y0 + h; ++y)
      for (int32_t x = x0; x < x0 + w; ++x) {
        tColor c = noise->GetPixel((x + cell) % 16, y);
        // The opaque top row spans the full width and the opaque left column the full height, so
        // trimming cannot cut either.
        if (x == x0 || y == y0) c.a = 255;  // keeps the trimmed rect at the block's size
        *page.PixelAddr(cx + x, cy + y) = c;
      }
  }
  // The sheet's sprites point at this page, so the caller must keep the page alive as long as the
  // sheet.
  auto sheet = std::make_unique<tSpriteSheet>(page);
  sheet->Slice(16, 16, true, true);
  return sheet;
}

// The mirrored draw goes row by row without the quad rasteriser: it must leave exactly the
// pixels and changes the rasteriser leaves, on a 256 x 256 sheet (blended, wrapping) and on any
// other source (copied), clipped on every side, through every backend and mode.
TEST_F(Sprite, DrawMirroredMatchesTheTexturedQuad) {
  tPage gameSheet(256, 256), otherSheet(96, 64);
  auto blended = blockSheet(gameSheet, 7);
  auto copied = blockSheet(otherSheet, 8);
  // Rects the slicing never makes: the whole sheet, across its edges and past them.
  for (const tRect& r : {Rect(0, 0, 256, 256), Rect(250, 3, 20, 9), Rect(-3, 250, 9, 12)})
    blended->Add(std::make_unique<tSprite>(nullptr, r));
  // The null page is replaced by the sheet's page in Add. The first rect reaches column 99 and row
  // 67 of a 96 x 64 page.
  for (const tRect& r : {Rect(90, 60, 10, 8), Rect(0, 0, 96, 64)})
    copied->Add(std::make_unique<tSprite>(nullptr, r));
  struct Target {
    int32_t w, h;
    tRect clip;
    tPoint origin;
  };
  // The clip inside the page, beyond it, and a page taller than the rasteriser's 1024 rows.
  const Target targets[] = {{72, 56, Rect(0, 0, 72, 56), {0, 0}},
                            {72, 56, Rect(9, 6, 50, 40), {-5, 3}},
                            {72, 56, Rect(-30, -30, 200, 200), {4, -2}},
                            {24, 1100, Rect(0, 990, 24, 110), {0, 0}}};
  const uint8_t modes[] = {dmBlend, dmCopy, dmNone, dmMultiply};
  for (const tSpriteSheet* sheet : {blended.get(), copied.get()})
    for (size_t k = 0; k < sheet->sprites.size(); ++k) {
      const tSprite& s = *sheet->sprites[k];
      // The sprite number picks the target and mode together by k % 4 and the backend by (k / 4) %
      // 3. Sprite 5 gets target 1, dmCopy and the second backend, and twelve sprites in a row go
      // through the whole cycle.
      const Target& t = targets[k % std::size(targets)];
      SCOPED_TRACE("sprite " + std::to_string(k) + " of the " + std::to_string(sheet->page->width) +
                   "-wide sheet, target " + std::to_string(k % std::size(targets)));
      auto general = noisePage(t.w, t.h, uint32_t(k));
      // Both draws start from identical noise, so a pixel that only one of them touches shows up
      // as a difference.
      auto direct = general->Clone();
      tView gv = MakeView(*general, modes[k % 4]), dv = MakeView(*direct, modes[k % 4]);
      for (tView* v : {&gv, &dv}) {
        v->backend = kBackends[(k / 4) % 3];
        v->clip = t.clip;
        v->origin = t.origin;
      }
      tChangeLog generalLog, directLog;
      generalLog.attach(gv);
      directLog.attach(dv);
      // Past every side, across every edge and corner, and well inside.
      const int32_t top = t.clip.y - t.origin.y;
      // The rows are relative to the clip's first row in view coordinates. For the tall target top
      // is 990, so the positions run from 970 to 1060 and cross row 1024.
      for (int32_t y : {top - 20, top - 3, top + 1, top + 13, top + 24, top + 44, top + 52, top + 70})
        for (int32_t x : {-25, -4, 0, 9, 30, 52, 66, 71, 90}) {
          const tPoint tl{x - s.cw / 2, y - s.ch / 2};
          const tRect& r = s.rect;
          // The corners start at the top right and run counter-clockwise, which maps the rect's
          // left column to the right side. They name the last pixel itself, hence the - 1.
          DrawTexturedQuad(gv, *sheet->page, r, tPoint{tl.x + r.w - 1, tl.y}, tl, tPoint{tl.x, tl.y + r.h - 1},
                           tPoint{tl.x + r.w - 1, tl.y + r.h - 1});
          DrawMirroredRect(dv, *sheet->page, r, tl);
        }
      // The comparison comes after all 72 positions, so it covers the accumulated result, and the
      // logs must agree in order as well as content.
      ASSERT_EQ(firstDifference(*general, *direct), "");
      ASSERT_EQ(generalLog.rects, directLog.rects);
    }
}

TEST_F(Sprite, DrawFramedNinePieces) {
  // A 6 x 6 panel with a 2-pixel border: red corners, green edges, blue centre.
  const tColor R = RGBA(255, 0, 0), G = RGBA(0, 255, 0), B = RGBA(0, 0, 255);
  auto page = solidPage(6, 6, G);
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 6; ++x) {
      const bool edgeX = x < 2 || x >= 4, edgeY = y < 2 || y >= 4;
      page->pixels[y * 6 + x] = edgeX && edgeY ? R : !edgeX && !edgeY ? B : G;
    }
  tSprite s(page.get());
  s.border = makeBorder(2, 2, 2, 2);
  // With -1 the centre is drawn like the other pieces; with dmNone it is left out and the black
  // below stays.
  for (int8_t centre : {int8_t(-1), int8_t(dmNone)}) {
    s.centreMode = centre;
    auto dst = solidPage(12, 9, colorBlack());
    s.DrawFramed(MakeView(*dst, dmCopy), Rect(1, 0, 10, 8));
    for (int32_t y = 0; y < 8; ++y)
      for (int32_t x = 0; x < 10; ++x) {
        // Borders keep their 2 pixels while the middle stretches: the 2 x 2 centre becomes 6 x 4
        // in a 10 x 8 frame.
        const bool edgeX = x < 2 || x >= 8, edgeY = y < 2 || y >= 6;
        const tColor want = edgeX && edgeY ? R : edgeX || edgeY ? G : centre < 0 ? B : colorBlack();
        EXPECT_EQ(dst->GetPixel(1 + x, y), want) << int(centre) << " at " << x << "," << y;
      }
    EXPECT_EQ(dst->GetPixel(0, 0), colorBlack());
    EXPECT_EQ(dst->GetPixel(11, 0), colorBlack());
    // Drawing must leave the sprite's own rect as it was; the second pass of the loop draws from
    // it again.
    EXPECT_EQ(s.rect, Rect(0, 0, 6, 6));
  }
}

TEST_F(Sprite, BorderHelpers) {
  tSprite s(nullptr);
  s.border = makeBorder(1, 2, 3, 4);
  EXPECT_EQ(s.border.left, 1);
  EXPECT_EQ(s.border.top, 2);
  EXPECT_EQ(s.border.right, 3);
  EXPECT_EQ(s.border.bottom, 4);
  // The left and top borders move the corner to (11, 12), and both sides come off the size: 20 - 1
  // - 3 = 16 and 20 - 2 - 4 = 14.
  EXPECT_EQ(s.ShrinkByBorder(Rect(10, 10, 20, 20)), Rect(11, 12, 16, 14));
  EXPECT_EQ(s.BorderWidth(), 4);
  EXPECT_EQ(s.BorderHeight(), 6);
}

TEST_F(Sprite, ConfigurationSections) {
  tPage page(4, 4);
  tSprite s(&page, Rect(1, 2, 3, 4));
  s.tag = "button";
  s.border = makeBorder(5, 6, 7, 8);
  tMemoryStream out;
  tIniWriter writer(out);
  s.Save(writer);
  const std::string text(reinterpret_cast<const char*>(out.data), out.size);
  // The exact text fixes the key order, the left, top, right, bottom order of the border and the
  // CRLF line ends.
  EXPECT_EQ(text, "Tag=\"button\"\r\nRect=[1,2,3,4]\r\nBorder=[5,6,7,8]\r\n");

  tSprite back(&page);
  tIniReader reader = tIniReader::fromText(text);
  back.Load(reader);
  EXPECT_EQ(back.tag, "button");
  EXPECT_EQ(back.rect, Rect(1, 2, 3, 4));
  EXPECT_EQ(back.border.left, 5);
  EXPECT_EQ(back.border.bottom, 8);

  tIniReader lower = tIniReader::fromText("Tag=\"a\"\nRect=[0,0,2,2]\nborder=[1,1,1,1]\n");
  back.Load(lower);
  EXPECT_EQ(back.border.right, 1) << "the border key is found in any case";
  // The same sprite is loaded again on purpose: without a border key the border must return to 0
  // and not keep the 1 from the load before.
  tIniReader without = tIniReader::fromText("Tag=\"b\"\nRect=[0,0,2,2]\nTag=\"next\"\n");
  back.Load(without);
  EXPECT_EQ(back.border.left, 0);
  EXPECT_EQ(back.border.top, 0);
  tIniReader missing = tIniReader::fromText("Tag=\"c\"\n");
  // Unlike the border, the rect is required, and its absence is an error.
  EXPECT_THROW(back.Load(missing), tGeneralError);
}

}  // namespace
}  // namespace dustup
