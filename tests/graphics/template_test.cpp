/*
 * Checks how coverage masks are built from a grey source page and stamped onto colour pages. The
 * usual path is that blobTemplate makes a source and has BuildShapes derive the masks, then
 * DrawTemplate stamps one mask in a colour and mode and reports the touched rectangle through its
 * changed argument. The drawing tests repeat their cases per backend, because the portable routine
 * and the packed one behind dbMMX differ in alpha and in blend rounding. Expected pixels are
 * worked out in integer arithmetic, except in the randomised test, which compares the two routines
 * with each other.
 */
#include "graphics/template.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "foundation/debug.h"
#include "graphics/drawing_fixture.h"

namespace dustup {
namespace {

using testing::solidPage;

// A soft round blob, brightest in the middle, black at the corners.
std::unique_ptr<tPage8> blob(int32_t size) {
  auto p = std::make_unique<tPage8>(size, size, 0);
  const float c = float(size) / 2;
  for (int32_t y = 0; y < size; ++y)
    for (int32_t x = 0; x < size; ++x) {
      // Pixel centres lie at half coordinates, so d is 0 in the middle, 1 at the middle of an edge
      // and about 1.41 in a corner. The max holds the corners at 0; converting a negative float to
      // uint8_t would be undefined.
      const float d = std::hypot(float(x) + 0.5f - c, float(y) + 0.5f - c) / c;
      p->PutPixel(x, y, uint8_t(std::max(0.0f, 1 - d) * 255));
    }
  return p;
}

std::unique_ptr<tTemplate> blobTemplate() {
  auto t = std::make_unique<tTemplate>();
  // The source has to be in place before BuildShapes, which derives the masks from it and throws
  // without one.
  t->source = blob(64);
  BuildShapes(*t);
  return t;
}

TEST(Template, SampleRmsWeightsTheBoxEdges) {
  tTemplate t;
  t.source = std::make_unique<tPage8>(2, 2, 0);
  // Column 0 stays black and column 1 is 200, so equal weights give a mean square of (0 + 40000) /
  // 2 = 20000, a root of about 141. A plain mean would give 100.
  t.source->PutPixel(1, 0, 200);
  t.source->PutPixel(1, 1, 200);
  // Box 0..2 x 0..2: the last row and column (index 2) weigh frac(2) = 0.
  EXPECT_NEAR(SampleRms(t, 1, 1, 2), std::sqrt(20000.0f), 1e-3);
  // Box 0.5..1.5 x 0..1: columns 0, 1, 2 weigh 0.5, 1, 0.5; row 1 weighs 0.
  EXPECT_NEAR(SampleRms(t, 1, 0.5f, 1), std::sqrt(20000.0f), 1e-3);
  // Box 0..1 x 0..1: column 1 weighs frac(1) = 0, which leaves only the black pixel (0, 0).
  EXPECT_FLOAT_EQ(SampleRms(t, 0.5f, 0.5f, 1), 0);
}

TEST(Template, BuildShapes) {
  auto t = blobTemplate();
  for (int32_t i = 0; i < tTemplate::kShapes; ++i) {
    const tPage8& s = *t->shapes[size_t(i)];
    // The odd size gives each shape a true centre pixel at (i, i). Shape 3 covers 7 x 7 pixels on
    // an 8 x 8 page, where index 7 is the spare row and column.
    const int32_t n = 2 * i + 1;
    ASSERT_EQ(s.width, n + 1);
    ASSERT_EQ(s.height, n + 1);
    // Coverage is relative to the source's peak: the blob's brightest pixel is 249, yet the centre
    // reaches 250.
    EXPECT_EQ(s.GetPixel(i, i), 250) << "centre of shape " << i;
    for (int32_t k = 0; k <= n; ++k) {
      EXPECT_EQ(s.GetPixel(n, k), 0) << "spare column of shape " << i;
      EXPECT_EQ(s.GetPixel(k, n), 0) << "spare row of shape " << i;
    }
  }
  EXPECT_EQ(t->shapes[15]->GetPixel(0, 0), 0) << "black source corners give no coverage";
  EXPECT_GT(t->shapes[15]->GetPixel(15, 10), 0);
  // A black source has no peak: the masks come out empty rather than undefined.
  tTemplate black;
  black.source = std::make_unique<tPage8>(8, 8, 0);
  BuildShapes(black);
  EXPECT_EQ(black.shapes[3]->GetPixel(3, 3), 0);
}

TEST(Template, BuildShapesNeedsASquareSource) {
  tTemplate none;
  EXPECT_THROW(BuildShapes(none), tAssertionError);
  tTemplate wide;
  wide.source = std::make_unique<tPage8>(8, 4, 100);
  EXPECT_THROW(BuildShapes(wide), tAssertionError);
}

TEST(Template, LoadTemplateFromAnImage) {
  tPage img(16, 16);
  img.Fill(RGBA(90, 90, 90));
  testing::addTestImage("blob.timg", img);
  auto t = LoadTemplate("blob.timg");
  EXPECT_EQ(t->source->GetPixel(3, 3), 90);
  // LoadTemplate has built the masks as well. The grey level 90 does not carry over into them,
  // because it is itself the peak and so maps to 250.
  EXPECT_EQ(t->shapes[0]->GetPixel(0, 0), 250);
  EXPECT_EQ(t->shapes[7]->GetPixel(2, 9), 250) << "a flat source gives a flat mask";
}

TEST(Template, DrawTemplateClipsToThePage) {
  auto t = blobTemplate();
  for (tDrawBackend b : {dbREF, dbMMX}) {
    auto p = solidPage(10, 10, colorBlack());
    tRect changed;
    DrawTemplate(*t, *p, 0, 0, 3, colorWhite(), tmAdd, changed, b);
    // Shape 3 reaches 3 pixels either side of its centre, so -3..3 is cut to 0..3, four pixels
    // each way.
    EXPECT_EQ(changed, Rect(0, 0, 4, 4));
    for (int32_t y = 0; y < 10; ++y)
      for (int32_t x = 0; x < 10; ++x) {
        if (x >= 4 || y >= 4) {
          EXPECT_EQ(p->GetPixel(x, y), colorBlack()) << x << "," << y;
        }
      }
    EXPECT_GT(p->GetPixel(0, 0).r, 200);
    // The first two points miss by a single pixel: -4 + 3 = -1 and 13 - 3 = 10. At the extremes,
    // adding or subtracting the reach in 32 bits could overflow.
    for (tPoint q : {tPoint{-4, 5}, tPoint{5, 13}, tPoint{INT32_MIN, INT32_MIN}, tPoint{INT32_MAX, 5}}) {
      DrawTemplate(*t, *p, q.x, q.y, 3, colorWhite(), tmAdd, changed, b);
      EXPECT_EQ(changed, Rect(0, 0, 0, 0)) << pointToStr(q);
    }
    // Index 16, one past the highest shape drawn in these tests, gives an empty rectangle and no
    // exception.
    DrawTemplate(*t, *p, 5, 5, 16, colorWhite(), tmAdd, changed, b);
    EXPECT_EQ(changed, Rect(0, 0, 0, 0));
    DrawTemplate(*t, *p, 5, 5, 2, RGBA(255, 255, 255, 0), tmAdd, changed, b);
    EXPECT_EQ(changed, Rect(0, 0, 0, 0));
    EXPECT_EQ(p->GetPixel(5, 5), colorBlack());
    tPage empty;
    DrawTemplate(*t, empty, 0, 0, 5, colorWhite(), tmBlend, changed, b);
    EXPECT_EQ(changed, Rect(0, 0, 0, 0));
  }
}

// The centre of every shape has coverage 250, so at full alpha cov = 250 * 255 div 256 = 249.
TEST(Template, CentrePixelPerModeAndRoutine) {
  auto t = blobTemplate();
  struct Case {
    const char* name;
    uint8_t mode;
    tColor dst, colour;
    // The centre pixel expected from dbREF and dbASM, then the one expected from dbMMX.
    tColor portable, packed;
  };
  const tColor d = RGBA(100, 100, 100, 40);
  // For subtract, 50 * 249 div 256 = 48 leaves 52, while 150 gives 145 and clamps at 0; the packed
  // alpha 40 - 248 clamps too. In mode 3 the portable routine leaves the pixel alone and the
  // packed one blends.
  const Case cases[] = {
      // c' = 200 * 249 div 256 = 194; 100 + 194 = 294 saturates. The portable routine stores the
      // colour's alpha, the packed one adds it: 40 + 255 * 249 div 256 = 288, saturated.
      {"add", tmAdd, d, RGBA(200, 200, 200, 255), RGBA(255, 255, 255, 255), RGBA(255, 255, 255, 255)},
      // Alpha 128: cov = 250 * 128 div 256 = 125, c' = 200 * 125 div 256 = 97; the packed alpha is
      // 40 + 128 * 125 div 256 = 102.
      {"add, half alpha", tmAdd, d, RGBA(200, 0, 0, 128), RGBA(197, 100, 100, 128), RGBA(197, 100, 100, 102)},
      {"subtract", tmSubtract, d, RGBA(50, 150, 0, 255), RGBA(52, 0, 100, 255), RGBA(52, 0, 100, 0)},
      // (100 * 6 + 200 * 249) div 256 = 196; packed: 100 * 6 div 256 + 194 = 196.
      {"blend", tmBlend, d, RGBA(200, 200, 200, 255), RGBA(196, 196, 196, 255), RGBA(196, 196, 196, 248)},
      {"mode 3", 3, d, RGBA(200, 200, 200, 255), d, RGBA(196, 196, 196, 248)},
  };
  for (const Case& c : cases) {
    for (tDrawBackend b : {dbREF, dbASM, dbMMX}) {
      auto p = solidPage(9, 9, c.dst);
      tRect changed;
      DrawTemplate(*t, *p, 4, 4, 4, c.colour, c.mode, changed, b);
      // Shape 4 is 9 pixels wide and exactly fills the page. The rectangle is that of the stamp,
      // so it is reported even in mode 3, where the portable routine changes nothing.
      EXPECT_EQ(changed, Rect(0, 0, 9, 9));
      EXPECT_EQ(colorToDWord(p->GetPixel(4, 4)), colorToDWord(b == dbMMX ? c.packed : c.portable))
          << c.name << " " << testing::backendName(b);
    }
  }
}

TEST(Template, AddingTwiceSaturates) {
  auto t = blobTemplate();
  for (tDrawBackend b : {dbREF, dbMMX}) {
    auto p = solidPage(5, 5, colorBlack());
    tRect changed;
    DrawTemplate(*t, *p, 2, 2, 2, colorWhite(), tmAdd, changed, b);
    // One pass gives 255 * 249 div 256 = 248; the second would reach 496 and must stop at 255.
    EXPECT_EQ(p->GetPixel(2, 2).r, 248);
    DrawTemplate(*t, *p, 2, 2, 2, colorWhite(), tmAdd, changed, b);
    EXPECT_EQ(p->GetPixel(2, 2).r, 255);
  }
}

// The two routines agree on the colour channels: exactly for add and subtract, within one step
// for blend (the packed routine also takes that step on uncovered pixels of the stamp).
TEST(Template, RoutinesAgreeOnColourChannels) {
  auto t = blobTemplate();
  std::mt19937 rng(40);
  for (int trial = 0; trial < 60; ++trial) {
    const uint16_t index = uint16_t(rng() % 16);
    // Mode 3 is left out because the two routines treat it differently.
    const uint8_t mode = uint8_t(rng() % 3);
    // The OR keeps the alpha byte above 0, since a colour with alpha 0 draws nothing.
    const tColor colour = dwordToColor(uint32_t(rng()) | 0x01000000u);
    auto base = testing::noisePage(40, 33, uint32_t(rng()));
    auto ref = base->Clone(), vec = base->Clone();
    // Centres run from -5 to 44 across and -4 to 35 down on a 40 x 33 page, so stamps get clipped
    // at every edge.
    const int32_t x = int32_t(rng() % 50) - 5, y = int32_t(rng() % 40) - 4;
    tRect r1, r2;
    DrawTemplate(*t, *ref, x, y, index, colour, mode, r1, dbREF);
    DrawTemplate(*t, *vec, x, y, index, colour, mode, r2, dbMMX);
    ASSERT_EQ(r1, r2);
    for (int32_t py = r1.y; py < r1.y + r1.h; ++py)
      for (int32_t px = r1.x; px < r1.x + r1.w; ++px) {
        const tColor a = ref->GetPixel(px, py), b = vec->GetPixel(px, py);
        const int allowed = mode == tmBlend ? 1 : 0;
        ASSERT_LE(std::abs(a.r - b.r), allowed) << trial << " " << px << "," << py;
        ASSERT_LE(std::abs(a.g - b.g), allowed) << trial;
        ASSERT_LE(std::abs(a.b - b.b), allowed) << trial;
      }
  }
}

}  // namespace
}  // namespace dustup
