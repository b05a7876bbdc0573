#include "graphics/poly.h"

#include <gtest/gtest.h>

#include "graphics/drawing_fixture.h"

namespace dustup {
namespace {

using testing::firstDifference;
using testing::noisePage;
using testing::solidPage;
using testing::tChangeLog;

class Poly : public ::testing::Test {
 protected:
  void SetUp() override { initPoly(); }
  void TearDown() override { closePoly(); }
};

// Corners on the rect's own pixel corners reproduce it exactly; the 256 x 256 source is
// blended, so it is made opaque here.
TEST_F(Poly, AxisAlignedQuadReproducesTheRect) {
  for (int32_t size : {7, 256}) {
    auto src = noisePage(size, size, 30);
    for (int32_t i = 0; i < size * size; ++i) src->pixels[i].a = 255;
    auto p = solidPage(12, 10, colorBlack());
    tView v = MakeView(*p, dmCopy);
    const tRect r = Rect(1, 2, 5, 4);
    const int32_t d = 3, f = 4;
    tChangeLog log;
    log.attach(v);
    DrawTexturedQuad(v, *src, r, tPoint{d, f}, tPoint{d + 4, f}, tPoint{d + 4, f + 3}, tPoint{d, f + 3});
    for (int32_t y = 0; y < 10; ++y)
      for (int32_t x = 0; x < 12; ++x) {
        const bool in = x >= d && x < d + 5 && y >= f && y < f + 4;
        EXPECT_EQ(p->GetPixel(x, y), in ? src->GetPixel(x - d + 1, y - f + 2) : colorBlack())
            << "size " << size << " at " << x << "," << y;
      }
    ASSERT_EQ(log.rects.size(), 1u);
    EXPECT_EQ(log.rects[0], Rect(d, f, 5, 4));
  }
}

TEST_F(Poly, CounterClockwiseCornersMirror) {
  auto src = noisePage(4, 3, 31);
  auto p = solidPage(4, 3, colorBlack());
  const tView v = MakeView(*p, dmCopy);
  DrawTexturedQuad(v, *src, src->Bounds(), tPoint{3, 0}, tPoint{0, 0}, tPoint{0, 2}, tPoint{3, 2});
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(p->GetPixel(x, y), src->GetPixel(3 - x, y)) << x << "," << y;
}

TEST_F(Poly, QuadOutsideTheClipDrawsAndReportsNothing) {
  auto src = noisePage(4, 4, 32);
  auto p = solidPage(20, 20, colorBlack());
  auto before = p->Clone();
  tView v = MakeView(*p, dmCopy);
  v.clip = Rect(5, 5, 10, 10);
  tChangeLog log;
  log.attach(v);
  for (tPoint o : {tPoint{-10, 6}, tPoint{16, 6}, tPoint{6, -10}, tPoint{6, 16}, tPoint{-5000, 90000}})
    DrawTexturedQuad(v, *src, src->Bounds(), o, o + tPoint{3, 0}, o + tPoint{3, 3}, o + tPoint{0, 3});
  EXPECT_EQ(firstDifference(*p, *before), "");
  EXPECT_TRUE(log.rects.empty());
}

TEST_F(Poly, TransparencyDependsOnTheSourceSize) {
  const tColor under = RGBA(0, 0, 200, 255);
  // Any size but 256 x 256: every pixel is copied as it is.
  auto small = solidPage(2, 2, RGBA(1, 1, 1, 255));
  small->pixels[0] = RGBA(10, 20, 30, 0);
  small->pixels[1] = RGBA(200, 100, 0, 128);
  auto p = solidPage(2, 2, under);
  DrawTexturedQuad(MakeView(*p, dmBlend), *small, Rect(0, 0, 2, 2), tPoint{0, 0}, tPoint{1, 0}, tPoint{1, 1}, tPoint{0, 1});
  EXPECT_EQ(p->GetPixel(0, 0), small->pixels[0]);
  EXPECT_EQ(p->GetPixel(1, 0), small->pixels[1]);
  // 256 x 256: transparent leaves the destination, half-transparent blends to opaque:
  // 200 * 128 div 256 + 0 = 100 red, 0 + 200 * 127 div 256 = 99 blue.
  auto big = solidPage(256, 256, RGBA(10, 20, 30, 0));
  big->pixels[1] = RGBA(200, 100, 0, 128);
  auto q = solidPage(2, 2, under);
  DrawTexturedQuad(MakeView(*q, dmCopy), *big, Rect(0, 0, 2, 2), tPoint{0, 0}, tPoint{1, 0}, tPoint{1, 1}, tPoint{0, 1});
  EXPECT_EQ(q->GetPixel(0, 0), under);
  EXPECT_EQ(q->GetPixel(1, 0), RGBA(100, 50, 99, 255));
}

TEST_F(Poly, BigSourceWrapsAroundItsEdges) {
  auto big = noisePage(256, 256, 33);
  for (int32_t i = 0; i < 65536; ++i) big->pixels[i].a = 255;
  auto p = solidPage(4, 2, colorBlack());
  // Columns 254, 255, 256, 257 read 254, 255, 0, 1.
  DrawTexturedQuad(MakeView(*p, dmCopy), *big, Rect(254, 254, 4, 2), tPoint{0, 0}, tPoint{3, 0}, tPoint{3, 1}, tPoint{0, 1});
  const int32_t columns[4] = {254, 255, 0, 1};
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(p->GetPixel(x, y), big->GetPixel(columns[x], 254 + y)) << x << "," << y;
}

TEST_F(Poly, OnePixelWideRowUsesItsLeftTexture) {
  auto src = noisePage(3, 3, 34);
  auto p = solidPage(3, 3, colorBlack());
  // A vertical sliver: every row is one pixel wide. The degenerate top edge P1-P2 sets row 0
  // outright with P2 (the top-right corner) as its left end; P2-P3 is the first to reach row 1;
  // the bottom edge P3-P4 sets row 2 with P4 (bottom-left) on the left.
  DrawTexturedQuad(MakeView(*p, dmCopy), *src, src->Bounds(), tPoint{1, 0}, tPoint{1, 0}, tPoint{1, 2}, tPoint{1, 2});
  const tColor want[3] = {src->GetPixel(2, 0), src->GetPixel(2, 1), src->GetPixel(0, 2)};
  for (int32_t y = 0; y < 3; ++y) {
    EXPECT_EQ(p->GetPixel(1, y), want[y]) << y;
    EXPECT_EQ(p->GetPixel(0, y), colorBlack());
    EXPECT_EQ(p->GetPixel(2, y), colorBlack());
  }
}

TEST_F(Poly, ExtremeCornersStayOnThePage) {
  auto src = noisePage(5, 5, 35);
  auto p = solidPage(9, 7, colorBlack());
  tView v = MakeView(*p, dmCopy);
  v.clip = Rect(-100, -100, 2000, 2000);  // a clip larger than the page
  tChangeLog log;
  log.attach(v);
  const int32_t vals[] = {INT32_MIN / 2, -300, -1, 0, 3, 8, 1500, INT32_MAX / 2};
  for (int32_t a : vals)
    for (int32_t b : vals)
      DrawTexturedQuad(v, *src, Rect(a % 7, b % 7, a % 11, 5), tPoint{a, b}, tPoint{b, a}, tPoint{a, a}, tPoint{b, b});
  // The sanitizer checks every write; the reports stay on the page too.
  EXPECT_FALSE(log.rects.empty());
  for (const tRect& r : log.rects) {
    tRect in = r;
    Intersect(in, p->Bounds());
    EXPECT_EQ(in, r) << rectToStr(r);
  }
}

}  // namespace
}  // namespace dustup
