/*
 * Pins down the small value types that drawing rests on: colours with their packing, mixing and
 * tinting, then points and rectangles with clamping, intersection and union. The tests are plain
 * calls without shared state, and many expected values sit on a rounding tie or at the int32
 * limits. A rectangle is a corner with a width and height; its right and bottom edges lie just
 * outside it, and a size of zero or less makes it empty.
 */
#include "graphics/color.h"

#include <gtest/gtest.h>

#include <climits>

namespace dustup {
namespace {

TEST(Color, RGBAClampsEachArgument) {
  // Clamping has to come before the value is narrowed to a byte: cut to its low byte, 300 would
  // become 44 and -5 would become 251.
  const tColor c = RGBA(300, -5, 128, 255);
  EXPECT_EQ(c.r, 255);
  EXPECT_EQ(c.g, 0);
  EXPECT_EQ(c.b, 128);
  EXPECT_EQ(c.a, 255);
  EXPECT_EQ(RGBA(INT32_MIN, INT32_MAX, 0, -1), (tColor{0, 255, 0, 0}));
}

TEST(Color, WordIsAARRGGBBAndRoundTrips) {
  // Four different bytes, so that any two swapped channels show.
  const tColor c = RGBA(0x11, 0x22, 0x33, 0x44);
  EXPECT_EQ(colorToDWord(c), 0x44112233u);
  EXPECT_EQ(dwordToColor(0x44112233u), c);
  EXPECT_EQ(colorToDWord(colorMagenta()), 0xFFFF00FFu);
  EXPECT_EQ(colorToDWord(colorBlack()), 0xFF000000u);
  EXPECT_EQ(colorToDWord(colorWhite()), 0xFFFFFFFFu);
  EXPECT_EQ(colorToDWord(colorTransparent()), 0u);
  EXPECT_FALSE(RGBA(1, 2, 3, 4) == RGBA(1, 2, 3, 5));
}

TEST(Color, LerpRoundsEachProductThenClamps) {
  struct Case {
    tColor a, b;
    float t;
    tColor want;
  };
  // Each product is rounded alone with ties to even, so even a colour mixed with itself can
  // change: 1 and 1 at 0.5 give round(0.5) + round(0.5) = 0.
  const Case cases[] = {
      // 0 + round(127.5) = 128 per colour channel; alpha 128 + 128 = 256 clamps to 255.
      {colorBlack(), colorWhite(), 0.5f, RGBA(128, 128, 128, 255)},
      {RGBA(10, 20, 30, 40), RGBA(200, 100, 0, 255), 0.0f, RGBA(10, 20, 30, 40)},
      {RGBA(10, 20, 30, 40), RGBA(200, 100, 0, 255), 1.0f, RGBA(200, 100, 0, 255)},
      // round(0.5 * 3) + round(0.5 * 5) = 2 + 2 (ties to even), not round(4).
      {RGBA(3, 3, 3, 3), RGBA(5, 5, 5, 5), 0.5f, RGBA(4, 4, 4, 4)},
      {RGBA(1, 1, 1, 1), RGBA(1, 1, 1, 1), 0.5f, RGBA(0, 0, 0, 0)},
      // Extrapolation clamps: 2 * 200 - 100 = 300 and 2 * 0 - 50 = -50.
      {RGBA(100, 50, 0, 0), RGBA(200, 0, 0, 0), 2.0f, RGBA(255, 0, 0, 0)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(colorToDWord(Lerp(c.a, c.b, c.t)), colorToDWord(c.want)) << "t=" << c.t;
  }
}

TEST(Color, ModulateIsTheTintRule) {
  const tColor c = RGBA(200, 100, 7, 128);
  // Adding 255 before the division makes white an exact identity: (200 * 255 + 255) div 256 = 200.
  // A zero tint still gives 255 div 256 = 0.
  EXPECT_EQ(Modulate(c, colorWhite()), c);
  EXPECT_EQ(Modulate(c, colorTransparent()), colorTransparent());
  // (200 * 128 + 255) div 256 = 100; (7 * 128 + 255) div 256 = 4.
  EXPECT_EQ(Modulate(c, RGBA(128, 128, 128, 128)), RGBA(100, 50, 4, 64));
}

TEST(Point, ArithmeticAndText) {
  EXPECT_EQ((tPoint{3, -4} + tPoint{1, 10}), (tPoint{4, 6}));
  EXPECT_EQ((tPoint{3, -4} - tPoint{1, 10}), (tPoint{2, -14}));
  EXPECT_EQ(pointToStr(tPoint{3, -4}), "(3,-4)");
}

TEST(Rect, CornersAndContains) {
  const tRect r = Rect(10, 20, 5, 4);
  EXPECT_EQ(r.right(), 15);
  EXPECT_EQ(r.bottom(), 24);
  EXPECT_EQ(r.area(), 20);
  EXPECT_EQ(r.topRight(), (tPoint{15, 20}));
  EXPECT_EQ(r.bottomLeft(), (tPoint{10, 24}));
  EXPECT_EQ(r.bottomRight(), (tPoint{15, 24}));
  // Columns 10 to 14 and rows 20 to 23 are inside.
  EXPECT_TRUE(r.Contains(10, 20));
  EXPECT_TRUE(r.Contains(14, 23));
  EXPECT_FALSE(r.Contains(15, 20));
  EXPECT_FALSE(r.Contains(10, 24));
  EXPECT_FALSE(r.Contains(9, 20));
  EXPECT_FALSE(Rect(0, 0, 0, 5).Contains(0, 0));
  // The right edge, INT32_MAX - 1 + 10, does not fit in an int32. A wrapped edge would be negative
  // and shut the point out.
  EXPECT_TRUE(Rect(INT32_MAX - 1, 0, 10, 1).Contains(INT32_MAX, 0));
}

TEST(Rect, ClampMovesAnyPointInside) {
  const tRect screen = Rect(0, 0, 320, 240);
  // The far limits are the last pixels inside, 320 - 1 and 240 - 1, not the edges.
  EXPECT_EQ(Clamp(screen, tPoint{-10, 500}), (tPoint{0, 239}));
  EXPECT_EQ(Clamp(screen, tPoint{400, -1}), (tPoint{319, 0}));
  EXPECT_EQ(Clamp(screen, tPoint{5, 6}), (tPoint{5, 6}));
}

TEST(Rect, Intersect) {
  struct Case {
    tRect r, s, want;
  };
  const Case cases[] = {
      {Rect(0, 0, 10, 10), Rect(5, 5, 10, 10), Rect(5, 5, 5, 5)},
      {Rect(2, 3, 4, 5), Rect(0, 0, 100, 100), Rect(2, 3, 4, 5)},
      // Touching along an edge: nothing in common, all fields zero.
      {Rect(0, 0, 10, 10), Rect(10, 0, 10, 10), Rect(0, 0, 0, 0)},
      {Rect(0, 0, 10, 10), Rect(0, 10, 10, 10), Rect(0, 0, 0, 0)},
      {Rect(50, 50, 10, 10), Rect(0, 0, 10, 10), Rect(0, 0, 0, 0)},
      {Rect(3, 3, -4, 10), Rect(0, 0, 10, 10), Rect(0, 0, 0, 0)},
      // Far edges beyond the int32 range do not wrap.
      {Rect(INT32_MAX - 5, 0, INT32_MAX, 10), Rect(0, 0, INT32_MAX, 10), Rect(INT32_MAX - 5, 0, 5, 10)},
      {Rect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX), Rect(0, 0, 10, 10), Rect(0, 0, 0, 0)},
  };
  for (const Case& c : cases) {
    // Intersect writes its result into the first argument, so it works on a copy and the failure
    // message can still print the input.
    tRect r = c.r;
    Intersect(r, c.s);
    EXPECT_EQ(r, c.want) << rectToStr(c.r) << " & " << rectToStr(c.s) << " gave " << rectToStr(r);
  }
}

TEST(Rect, UniteHoldsBothAndEmptyAddsNothing) {
  struct Case {
    tRect r, s, want;
  };
  // An empty rectangle adds nothing even if its corner lies far out: the one at (-9,-9) is 100
  // wide but has no height. In the last case the true width is 2^32 - 1, so the result keeps its
  // left edge and falls short on the right.
  const Case cases[] = {
      {Rect(0, 0, 10, 10), Rect(5, 5, 10, 10), Rect(0, 0, 15, 15)},
      {Rect(20, 30, 2, 2), Rect(0, 0, 4, 4), Rect(0, 0, 22, 32)},
      {Rect(0, 0, 0, 0), Rect(3, 4, 5, 6), Rect(3, 4, 5, 6)},
      {Rect(3, 4, 5, 6), Rect(-9, -9, 100, 0), Rect(3, 4, 5, 6)},
      {Rect(-5, -5, -1, 10), Rect(1, 1, 1, 1), Rect(1, 1, 1, 1)},
      // A union wider than the int32 range is held to its largest width.
      {Rect(INT32_MIN, 0, 10, 1), Rect(INT32_MAX - 10, 0, 10, 1), Rect(INT32_MIN, 0, INT32_MAX, 1)},
  };
  for (const Case& c : cases) {
    tRect r = c.r;
    Unite(r, c.s);
    EXPECT_EQ(r, c.want) << rectToStr(c.r) << " | " << rectToStr(c.s) << " gave " << rectToStr(r);
  }
}

TEST(Rect, SubRectCountsFromTheFarEdge) {
  const tRect r = Rect(100, 50, 40, 20);
  // A negative offset counts back from the far edge: x = 100 + 40 - 8 = 132. A positive size is
  // taken as given, while zero or less runs to the far edge and stops short by that amount: 4 and
  // -4 leave a width of 40 - 4 - 4 = 32.
  EXPECT_EQ(SubRect(r, 0, 0, 0, 0), r);
  EXPECT_EQ(SubRect(r, -8, 0, 0, 0), Rect(132, 50, 8, 20));
  EXPECT_EQ(SubRect(r, 4, 3, -4, -3), Rect(104, 53, 32, 14));
  EXPECT_EQ(SubRect(r, 0, -5, 10, 0), Rect(100, 65, 10, 5));
}

TEST(Rect, AdjustSizeAndClear) {
  tRect r = Rect(10, 10, 5, 5);
  AdjustSize(r, tPoint{30, 12});
  EXPECT_EQ(r, Rect(10, 10, 25, 7));
  // Clear zeroes the corner as well as the size.
  Clear(r);
  EXPECT_EQ(r, Rect(0, 0, 0, 0));
}

}  // namespace
}  // namespace dustup
