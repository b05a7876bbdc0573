/*
 * Checks an 8-bit page: its buffer layout with and without a margin, pixel access at the borders,
 * resizing, filling from one channel or from a greyed image, and drawing into a view. Expected
 * values are worked out from small pages. The grey loader finds its image by name, so the image is
 * registered before the load.
 */
#include "graphics/graph8.h"

#include <gtest/gtest.h>

#include "graphics/drawing_fixture.h"

namespace dustup {
namespace {

using testing::solidPage;
using testing::tChangeLog;

TEST(Page8, MarginLayout) {
  tPage8 p(5, 3, 7, 2);
  // pad = 2 rounded up to 8; stride = (5 + 8 + 2 + 7) rounded down to 8 = 16; 3 + 2 * 2 rows.
  EXPECT_EQ(p.stride, 16);
  EXPECT_EQ(p.margin, 2);
  // Two margin rows of 16 bytes and 8 bytes of left padding come first, so the image starts 40
  // bytes into the 112-byte block.
  EXPECT_EQ(p.pixels - p.block, 2 * 16 + 8);
  for (int32_t i = 0; i < 7 * 16; ++i) ASSERT_EQ(p.block[i], 7) << i;
  // Reads a little outside the image stay inside the block.
  EXPECT_EQ(p.pixels[-2 * 16 - 8], 7);
  // Offset 71 from the first pixel is 40 + 71 = 111, the block's last byte.
  EXPECT_EQ(p.pixels[(3 + 2) * 16 - 8 - 1], 7);

  tPage8 plain(5, 3, 9);
  EXPECT_EQ(plain.stride, 5);
  EXPECT_EQ(plain.pixels, plain.block);
  plain.Fill(4);
  EXPECT_EQ(plain.GetPixel(4, 2), 4);
}

TEST(Page8, PutPixelAndSetSize) {
  tPage8 p(4, 2, 0);
  // Without a check on x, (4, 0) would land at index 4, the start of row 1, where the loop would
  // find it.
  p.PutPixel(4, 0, 9);
  p.PutPixel(-1, 0, 9);
  p.PutPixel(0, 2, 9);
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(p.pixels[i], 0);
  p.PutPixel(3, 1, 9);
  EXPECT_EQ(p.GetPixel(3, 1), 9);
  p.SetSize(4, 2);
  EXPECT_EQ(p.GetPixel(3, 1), 9) << "same size keeps the contents";
  p.SetSize(3, 3);
  EXPECT_EQ(p.stride, 3);
  for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(p.pixels[i], 0);
}

TEST(Page8, CopyChannel) {
  auto src = solidPage(3, 2, RGBA(10, 20, 30, 255));
  tPage8 p;
  const uint8_t want[4] = {30, 20, 10, 255};  // blue, green, red, alpha
  for (int32_t c = 0; c < 4; ++c) {
    p.CopyChannel(*src, c);
    ASSERT_EQ(p.width, 3);
    ASSERT_EQ(p.height, 2);
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(p.pixels[i], want[c]) << c;
  }
}

TEST(Page8, LoadGreyAverages) {
  tPage img(2, 1);
  img.pixels[0] = RGBA(10, 20, 31);
  img.pixels[1] = RGBA(255, 255, 254);
  testing::addTestImage("grey.timg", img);
  auto g = LoadPage8Grey("grey.timg");
  // The channel sum is divided by 3 and rounded down: 61 gives 20, 764 gives 254.
  EXPECT_EQ(g->GetPixel(0, 0), 20);
  EXPECT_EQ(g->GetPixel(1, 0), 254);
}

TEST(Page8, DrawWritesGreyWithAlpha) {
  tPage8 g(2, 2, 0);
  g.PutPixel(0, 0, 10);
  g.PutPixel(1, 1, 200);
  for (uint8_t mode : {dmNone, dmCopy, dmBlend, dmMultiply}) {
    auto p = solidPage(4, 4, colorWhite());
    tView v = MakeView(*p, mode);
    v.origin = tPoint{50, 50};  // not applied: the position is in page coordinates
    tChangeLog log;
    log.attach(v);
    g.Draw(v, 1, 2);
    // The other two modes leave the page alone, yet the log still receives the rect.
    const bool writes = mode == dmCopy || mode == dmBlend;
    EXPECT_EQ(p->GetPixel(1, 2), writes ? RGBA(10, 10, 10, 10) : colorWhite()) << int(mode);
    EXPECT_EQ(p->GetPixel(2, 3), writes ? RGBA(200, 200, 200, 200) : colorWhite()) << int(mode);
    EXPECT_EQ(p->GetPixel(0, 0), colorWhite());
    ASSERT_EQ(log.rects.size(), 1u);
    EXPECT_EQ(log.rects[0], Rect(1, 2, 2, 2));
  }
  // Off the page: only what lies on it is written.
  auto p = solidPage(2, 2, colorWhite());
  // g's pixel (0, 1) lands on (1, 0); its value 0 is written with alpha 0, not skipped.
  g.Draw(MakeView(*p, dmCopy), 1, -1);
  EXPECT_EQ(p->GetPixel(0, 0), colorWhite());
  EXPECT_EQ(p->GetPixel(1, 0), colorTransparent());
}

TEST(Page8, DrawRefusesATintedView) {
  tPage8 g(2, 2, 50);
  auto p = solidPage(2, 2, colorWhite());
  try {
    g.Draw(MakeView(*p, dmCopy).withTint(RGBA(1, 2, 3, 4)), 0, 0);
    FAIL();
  } catch (const tValueError& e) {
    EXPECT_EQ(e.message, "Only simple draw contexts supports by page8");
  }
  // A grey of 50 would show here if the draw had written this pixel before throwing.
  EXPECT_EQ(p->GetPixel(0, 0), colorWhite());
}

}  // namespace
}  // namespace dustup
