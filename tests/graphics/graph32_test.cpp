/*
 * Checks the pixel pages, the views that draw on them, and the loading of images into pages and
 * libraries. A typical drawing test fills a page with one colour or seeded noise, makes a view on
 * it for one backend, draws, and then compares the pixels and the rectangles that a change log
 * heard. Expected values come either from arithmetic worked out by hand or from a second route to
 * the same picture, such as another backend or a copy followed by a fill. The backends agree on
 * fills, blends and page copies in the modes compared here, but differ in places in multiply fills
 * and stretches, so those cases carry separate expectations. Image tests first register a loader
 * or a test image, because loading looks the file up through that registry.
 */
#include "graphics/graph32.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <random>

#include "foundation/debug.h"
#include "foundation/info.h"
#include "graphics/drawing_fixture.h"

namespace dustup {
namespace {

using testing::backendName;
using testing::firstDifference;
using testing::kBackends;
using testing::noisePage;
using testing::solidPage;
using testing::tChangeLog;
using testing::viewOf;

// ---- pages ----

TEST(Page, CreateEmptyAndSized) {
  // A page without a size owns no pixel array, so each read must be answered from outsideColor and
  // each address must be null.
  tPage empty;
  EXPECT_EQ(empty.width, 0);
  EXPECT_EQ(empty.height, 0);
  EXPECT_EQ(empty.pixels, nullptr);
  EXPECT_EQ(empty.outsideColor, colorMagenta());
  EXPECT_EQ(empty.colorSpace, csRGB);
  EXPECT_EQ(empty.GetPixel(0, 0), colorMagenta());
  EXPECT_EQ(empty.PixelAddr(0, 0), nullptr);
  empty.Fill(colorWhite());  // nothing to fill, nothing touched

  // A sized page starts as black, not transparent; later tests rely on this when they draw on a
  // new page.
  tPage p(3, 2);
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(p.pixels[i], colorBlack());
  EXPECT_EQ(p.Bounds(), Rect(0, 0, 3, 2));
}

TEST(Page, ReadsOutsideGiveTheOutsideColour) {
  tPage p(3, 2);
  p.outsideColor = RGBA(1, 2, 3, 4);
  // Pixels are stored row by row: index 5 is y * width + x = 1 * 3 + 2, the last pixel of the 3 by
  // 2 page.
  p.pixels[5] = colorWhite();
  EXPECT_EQ(p.GetPixel(2, 1), colorWhite());
  EXPECT_EQ(p.PixelAddr(2, 1), p.pixels + 5);
  // The four near misses sit one step beyond each edge. The extreme values catch a lookup that
  // computes y * width + x before testing the range, since that product would overflow.
  for (tPoint q : {tPoint{-1, 0}, tPoint{0, -1}, tPoint{3, 0}, tPoint{0, 2}, tPoint{INT32_MIN, 0},
                   tPoint{INT32_MAX, INT32_MAX}}) {
    EXPECT_EQ(p.GetPixel(q.x, q.y), RGBA(1, 2, 3, 4)) << pointToStr(q);
    EXPECT_EQ(p.PixelAddr(q.x, q.y), nullptr) << pointToStr(q);
  }
}

TEST(Page, CloneIsAnIndependentCopy) {
  auto p = noisePage(4, 3, 1);
  p->outsideColor = RGBA(9, 9, 9, 9);
  p->colorSpace = csRedDiff;
  auto c = p->Clone();
  EXPECT_NE(c->pixels, p->pixels);
  EXPECT_EQ(firstDifference(*p, *c), "");
  EXPECT_EQ(c->outsideColor, p->outsideColor);
  EXPECT_EQ(c->colorSpace, csRedDiff);
  // Writing to the clone after the comparison shows that the two pages do not share an array; a
  // shared one would change both.
  c->pixels[0] = RGBA(1, 1, 1, 1);
  EXPECT_FALSE(p->pixels[0] == c->pixels[0]);
  tPage empty;
  EXPECT_EQ(empty.Clone()->pixels, nullptr);
}

TEST(Page, ForeignPixelsAreNotFreed) {
  // The array belongs to the test and must outlive the page, hence the inner scope. Its four
  // entries match the 2 by 2 size set by hand, because Fill relies on width and height to know how
  // far to write.
  tColor memory[4];
  {
    tPage p;
    p.width = 2;
    p.height = 2;
    p.pixels = memory;
    p.Fill(colorWhite());
  }  // the sanitizer reports a bad free here if the page deletes the array
  EXPECT_EQ(memory[3], colorWhite());
}

TEST(Page, Resize) {
  auto p = noisePage(2, 2, 2);
  auto before = p->Clone();
  tColor* pixels = p->pixels;
  // The offset 5, 5 has no effect when the size is unchanged. Pointer equality proves that nothing
  // was reallocated or shifted.
  p->Resize(2, 2, 5, 5);
  EXPECT_EQ(p->pixels, pixels) << "same size keeps the pixels untouched";
  EXPECT_EQ(firstDifference(*p, *before), "");

  // The last two arguments say where the old top left corner lands. With 1, 1 the old 2 by 2 block
  // covers columns 1 to 2 and rows 1 to 2, and the uncovered pixels become transparent, unlike the
  // black of a new page.
  p->Resize(4, 3, 1, 1);
  ASSERT_EQ(p->width, 4);
  ASSERT_EQ(p->height, 3);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 4; ++x) {
      const bool old = x >= 1 && x < 3 && y >= 1 && y < 3;
      EXPECT_EQ(p->GetPixel(x, y), old ? before->GetPixel(x - 1, y - 1) : colorTransparent())
          << x << "," << y;
    }

  p->Resize(1, 1, -2, -1);  // crops: keeps old pixel (2, 1), which is before's (1, 0)
  EXPECT_EQ(p->GetPixel(0, 0), before->GetPixel(1, 0));
}

TEST(Page, SampleBilinear) {
  // The left column is transparent and the right one is 200 in all channels, so a sample's value
  // shows directly how much weight the right column got, whatever the row.
  tPage p(2, 2);
  p.Fill(colorTransparent());
  p.pixels[1] = RGBA(200, 200, 200, 200);
  p.pixels[3] = RGBA(200, 200, 200, 200);
  // fx = round(0.5 * 255) = 128: (200 * 128 * 255 + 65535) div 65536 = 100.
  EXPECT_EQ(p.SampleBilinear(0.5f, 0.0f), RGBA(100, 100, 100, 100));
  // The weights sum to 255 * 255, so even an exact hit reads a little darker: 200 gives 199.
  EXPECT_EQ(p.SampleBilinear(1.0f, 1.0f), RGBA(199, 199, 199, 199));
  // Positions are clamped into the page; the neighbour past the last column repeats it.
  EXPECT_EQ(p.SampleBilinear(-3.0f, 7.0f), colorTransparent());
  EXPECT_EQ(p.SampleBilinear(9.0f, 0.5f), RGBA(199, 199, 199, 199));
  // Not-a-number must not reach an integer conversion unchecked, as that has no defined result in
  // C++. The transparent answer shows that such an x reads the left column.
  EXPECT_EQ(p.SampleBilinear(std::nanf(""), -INFINITY), colorTransparent());
  tPage empty;
  EXPECT_EQ(empty.SampleBilinear(0, 0), colorMagenta());
}

TEST(Page, ColourSpaces) {
  auto p = noisePage(16, 16, 3);
  // Going to YCoCg writes alpha 255, as the grey pixel further down shows with its 7, so noise in
  // the alpha channel could not survive the round trip.
  for (int32_t i = 0; i < 256; ++i) p->pixels[i].a = 255;
  auto original = p->Clone();

  p->SetColourSpace(csRedDiff);
  EXPECT_EQ(p->colorSpace, csRedDiff);
  const tColor o = original->pixels[0], c = p->pixels[0];
  EXPECT_EQ(c.r, o.r);
  // The differences wrap modulo 256, which is what makes the way back exact. With r = 200 and g =
  // 10 the stored value is 10 - 200 + 256 = 66, and 66 + 200 wraps to 10 again.
  EXPECT_EQ(c.g, uint8_t(o.g - o.r));
  EXPECT_EQ(c.b, uint8_t(o.b - o.r));
  p->SetColourSpace(csRGB);
  EXPECT_EQ(firstDifference(*p, *original), "") << "red difference round trip is exact";

  // The page equals the original again here, so the error measured below belongs to YCoCg alone.
  // That conversion rounds, and up to 2 steps per colour channel are accepted.
  p->SetColourSpace(csYCoCg);
  p->SetColourSpace(csRGB);
  for (int32_t i = 0; i < 256; ++i) {
    const tColor a = p->pixels[i], b = original->pixels[i];
    EXPECT_LE(std::abs(a.r - b.r), 2);
    EXPECT_LE(std::abs(a.g - b.g), 2);
    EXPECT_LE(std::abs(a.b - b.b), 2);
    EXPECT_EQ(a.a, 255);
  }

  tPage grey(1, 1);
  grey.pixels[0] = RGBA(100, 100, 100, 7);
  grey.SetColourSpace(csYCoCg);
  EXPECT_EQ(grey.pixels[0], RGBA(100, 128, 128, 255)) << "y in red, co in green, cg in blue";
  grey.SetColourSpace(csYCoCg);  // same space: nothing happens
  EXPECT_EQ(grey.pixels[0], RGBA(100, 128, 128, 255));
  // A refused conversion must leave the page as it was, so the space is checked again after the
  // catch. An exception of an unrelated type would escape the handler and fail the test.
  try {
    grey.SetColourSpace(csRedDiff);
    FAIL() << "YCoCg to red difference has no conversion";
  } catch (const Exception& e) {
    EXPECT_EQ(e.message, "Invalid color space conversion");
  }
  EXPECT_EQ(grey.colorSpace, csYCoCg);
}

// ---- views ----

TEST(View, MakeViewDefaults) {
  tPage p(5, 4);
  const tView v = MakeView(p, dmBlend);
  EXPECT_EQ(v.page, &p);
  EXPECT_EQ(v.origin, (tPoint{0, 0}));
  EXPECT_EQ(v.clip, Rect(0, 0, 5, 4));
  EXPECT_EQ(v.drawMode, dmBlend);
  EXPECT_EQ(v.tint, colorWhite());
  EXPECT_EQ(v.backend, defaultDrawBackend());
  EXPECT_NE(v.backend, dbREF) << "dbREF is only taken when a caller sets it";
  EXPECT_EQ(v.filter, sfNearest);
  EXPECT_EQ(v.listenerTag, 0);
  EXPECT_FALSE(v.listener);
  EXPECT_EQ(v.damageMap, nullptr);
  // withMode and withTint return a changed copy, so a caller can vary one setting for a single
  // call without having to restore it.
  EXPECT_EQ(v.withMode(dmCopy).drawMode, dmCopy);
  EXPECT_EQ(v.withTint(colorBlack()).tint, colorBlack());
  EXPECT_EQ(v.drawMode, dmBlend) << "the copies are independent";
}

TEST(View, NewViewsFollowTheVectorUnitFlag) {
  initInfo();
  tPage p(1, 1);
  // The expected backend is read from the same flag the view follows, so this line holds for
  // either value of the flag; the next line then fixes the value itself.
  EXPECT_EQ(MakeView(p).backend, systemInfo().hasMMX ? dbMMX : dbASM);
  EXPECT_TRUE(systemInfo().hasMMX) << "every x86-64 processor has SSE2";
  closeInfo();
}

TEST(View, ListenerIsCalledOnlyWithATag) {
  tPage p(4, 4);
  tView v = MakeView(p, dmCopy);
  int calls = 0;
  auto count = [&](const tRect&, uint8_t) { ++calls; };
  // The listener is set but the tag is still 0 from MakeView, and a zero tag suppresses the call.
  // A caller therefore has to set both to hear of changes.
  v.listener = tChangeListener::Calling(count);
  v.FillRect(Rect(0, 0, 2, 2), colorWhite());
  EXPECT_EQ(calls, 0);
  tChangeLog log;
  log.attach(v, 3);
  v.FillRect(Rect(1, 1, 2, 2), colorWhite());
  ASSERT_EQ(log.rects.size(), 1u);
  EXPECT_EQ(log.rects[0], Rect(1, 1, 2, 2));
  EXPECT_EQ(log.tags[0], 3);
}

// The entries of want are indexed by the position in kBackends, so their order must follow that
// array.
struct FillCase {
  const char* name;
  uint8_t mode;
  tColor dst, colour, tint;
  tColor want[3];  // per backend: dbREF, dbASM, dbMMX
};

TEST(View, FillRectPerModeAndBackend) {
  const tColor W = colorWhite(), K = colorBlack();
  const tColor half = RGBA(255, 255, 255, 128);
  const tColor c = RGBA(10, 20, 30, 40);
  // 128-alpha white over opaque black: (255 * 128 + 255) div 256 = 128 per colour channel,
  // alpha (128 * 128 + 255 * 127 + 255) div 256 = 191.
  const tColor mix = RGBA(128, 128, 128, 191);
  // Tinting happens before the mode looks at the alpha. White tinted with half gives (255 * 128 +
  // 255) div 256 = 128 as alpha and keeps 255 in the colours, so the tinted blend ends in the same
  // mix as the plain one.
  const FillCase cases[] = {
      {"copy", dmCopy, K, c, W, {c, c, c}},
      {"blend alpha 0 draws nothing", dmBlend, K, RGBA(255, 0, 0, 0), W, {K, K, K}},
      {"blend alpha 255 is a fill", dmBlend, K, RGBA(1, 2, 3, 255), W, {RGBA(1, 2, 3), RGBA(1, 2, 3), RGBA(1, 2, 3)}},
      {"blend alpha 128", dmBlend, K, half, W, {mix, mix, mix}},
      {"blend of a tinted colour", dmBlend, K, W, half, {mix, mix, mix}},
      // (255 * 128 + 255) div 256 = 128 on all four channels.
      {"tinted copy", dmCopy, K, W, RGBA(128, 128, 128, 128), {RGBA(128, 128, 128, 128), RGBA(128, 128, 128, 128), RGBA(128, 128, 128, 128)}},
      {"multiply fills only in the vector backend", dmMultiply, K, c, W, {K, K, c}},
      {"none", dmNone, K, c, W, {K, K, K}},
  };
  for (const FillCase& fc : cases) {
    for (int bi = 0; bi < 3; ++bi) {
      SCOPED_TRACE(std::string(fc.name) + " " + backendName(kBackends[bi]));
      // The page is larger than the filled rectangle on all four sides, so a span that starts
      // early or runs too long shows up as a changed border pixel.
      auto p = solidPage(6, 5, fc.dst);
      tView v = viewOf(*p, fc.mode, kBackends[bi]);
      v.tint = fc.tint;
      tChangeLog log;
      log.attach(v);
      v.FillRect(Rect(1, 1, 4, 3), fc.colour);
      for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 6; ++x) {
          const bool in = x >= 1 && x < 5 && y >= 1 && y < 4;
          EXPECT_EQ(colorToDWord(p->GetPixel(x, y)), colorToDWord(in ? fc.want[bi] : fc.dst)) << x << "," << y;
        }
      // The clipped rectangle is reported even when the effective mode draws nothing.
      ASSERT_EQ(log.rects.size(), 1u);
      EXPECT_EQ(log.rects[0], Rect(1, 1, 4, 3));
    }
  }
}

TEST(View, FillAndCopySpansAgreeAcrossBackends) {
  // Every width from 1 to 9 reaches the vector routines' four-pixel body and their tails.
  std::mt19937 rng(11);
  for (int32_t w = 1; w <= 9; ++w) {
    for (uint8_t mode : {dmCopy, dmBlend}) {
      for (bool tinted : {false, true}) {
        auto src = noisePage(w, 3, rng());
        // The target is two pixels wider than the span, which leaves one untouched column on each
        // side. A vector tail writing past the end would make the pages differ there.
        auto base = noisePage(w + 2, 3, rng());
        const tColor colour = dwordToColor(uint32_t(rng()));
        const tColor tint = tinted ? dwordToColor(uint32_t(rng())) : colorWhite();
        auto ref = base->Clone(), vec = base->Clone();
        // Both pages start as clones of the same noise and get the same colour and tint, so the
        // backend is the only thing that varies.
        for (auto [page, backend] : {std::pair{ref.get(), dbREF}, std::pair{vec.get(), dbMMX}}) {
          tView v = viewOf(*page, mode, backend);
          v.tint = tint;
          v.FillRect(Rect(1, 0, w, 1), colour);
          // The fill uses row 0 and the copy uses rows 1 and 2, so neither operation can hide an
          // error of the other.
          v.DrawPage(*src, tPoint{1, 1}, Rect(0, 0, w, 2));
        }
        EXPECT_EQ(firstDifference(*ref, *vec), "") << "w=" << w << " mode=" << int(mode) << " tinted=" << tinted;
      }
    }
  }
}

// A fill mixed over another row gives what copying that row and filling it gives, in place
// too, on every backend, for the alphas that draw nothing and that copy, and for any other.
TEST(View, FillSpanOverIsACopyThenABlendedFill) {
  std::mt19937 rng(12);
  for (int32_t w = 1; w <= 9; ++w) {
    // The remainder plus one lies between 1 and 254, so the random alpha never falls on the two
    // special values beside it.
    for (uint8_t alpha : {uint8_t(0), uint8_t(255), uint8_t(rng() % 254 + 1)}) {
      for (tDrawBackend b : kBackends) {
        SCOPED_TRACE("w=" + std::to_string(w) + " alpha=" + std::to_string(alpha) + " " + backendName(b));
        tColor c = dwordToColor(uint32_t(rng()));
        c.a = alpha;
        auto src = noisePage(w, 1, rng());
        auto want = src->Clone();
        // The expected row takes the two-step route: the source is cloned first and then filled in
        // blend mode on the same backend.
        viewOf(*want, dmBlend, b).FillRect(want->Bounds(), c);
        tPage over(w, 1);
        FillSpanOver(over.pixels, src->pixels, w, c, b);
        EXPECT_EQ(firstDifference(over, *want), "");
        // Source and target are the same row here, so each source pixel has to be read before it
        // is overwritten. This call comes last because it destroys the source.
        FillSpanOver(src->pixels, src->pixels, w, c, b);
        EXPECT_EQ(firstDifference(*src, *want), "") << "in place";
      }
    }
  }
}

// The blend formulas over every destination value and every alpha, for both fills and page
// copies: (s * a + d * (255 - a) + 255) div 256 on all four channels.
TEST(View, BlendFormulaHoldsForEveryValue) {
  // Adding 255 before the division keeps full values full: s = d = 255 gives 65280 div 256 = 255,
  // where plain truncation would give 254. For s = 200, d = 100, a = 128 the sum is 25600 + 12700
  // + 255 = 38555, which gives 150.
  auto formula = [](uint32_t s, uint32_t d, uint32_t a) { return uint8_t((s * a + d * (255 - a) + 255) / 256); };
  for (tDrawBackend b : kBackends) {
    for (uint32_t sv : {0u, 1u, 128u, 200u, 255u}) {
      // Alphas 0 and 255 are left to the case tables, as drawing nothing and storing the source.
      // The formula agrees with both ends, since it yields d for 0 and s for 255.
      for (uint32_t a = 1; a < 255; ++a) {
        tPage fill(256, 1), copy(256, 1);
        for (uint32_t d = 0; d < 256; ++d) {
          // Each pixel of the row holds a different destination value. Green runs against red, and
          // 255 - d never equals d, so swapping those two channels cannot go unnoticed.
          const tColor dc{uint8_t(d), uint8_t(255 - d), uint8_t(d), uint8_t(d)};
          fill.pixels[d] = copy.pixels[d] = dc;
        }
        // The alpha is blended like a colour, with itself as the source value, hence formula(a, d,
        // a) for the fourth channel below.
        const tColor sc{uint8_t(sv), uint8_t(sv), uint8_t(255 - sv), uint8_t(a)};
        viewOf(fill, dmBlend, b).FillRect(fill.Bounds(), sc);
        auto src = solidPage(256, 1, sc);
        viewOf(copy, dmBlend, b).DrawPage(*src, tPoint{0, 0});
        for (uint32_t d = 0; d < 256; ++d) {
          const tColor want{formula(sv, d, a), formula(sv, 255 - d, a), formula(255 - sv, d, a), formula(a, d, a)};
          ASSERT_EQ(colorToDWord(fill.pixels[d]), colorToDWord(want)) << backendName(b) << " fill s=" << sv << " a=" << a << " d=" << d;
          ASSERT_EQ(colorToDWord(copy.pixels[d]), colorToDWord(want)) << backendName(b) << " copy s=" << sv << " a=" << a << " d=" << d;
        }
      }
    }
  }
}

TEST(View, PutPixel) {
  for (tDrawBackend b : kBackends) {
    SCOPED_TRACE(backendName(b));
    auto p = solidPage(4, 4, RGBA(10, 20, 30, 64));
    tView v = viewOf(*p, dmBlend, b);
    tChangeLog log;
    log.attach(v);
    // Each product truncated on its own: 200 * 128 div 256 + 10 * 127 div 256 = 100 + 4;
    // alphas or-ed: 128 | 64 = 192.
    v.PutPixel(tPoint{1, 2}, RGBA(200, 100, 50, 128));
    // The other channels truncate in the same way: green is 50 + 20 * 127 div 256 = 50 + 9, blue
    // is 25 + 30 * 127 div 256 = 25 + 14.
    EXPECT_EQ(p->GetPixel(1, 2), RGBA(104, 59, 39, 192));
    v.PutPixel(tPoint{0, 0}, RGBA(1, 2, 3, 0));
    EXPECT_EQ(p->GetPixel(0, 0), RGBA(10, 20, 30, 64));
    v.clip = Rect(1, 1, 2, 2);
    v.PutPixel(tPoint{0, 1}, colorWhite());
    // The origin shifts the drawing position but not the clip, which stays in page coordinates.
    // Point (0, 0) lands on page pixel (2, 2), the last one inside the clip, and is reported
    // there.
    v.origin = tPoint{2, 2};
    v.PutPixel(tPoint{0, 0}, RGBA(5, 5, 5, 255));
    EXPECT_EQ(p->GetPixel(2, 2), RGBA(5, 5, 5, 255));
    EXPECT_EQ(p->GetPixel(0, 1), RGBA(10, 20, 30, 64)) << "outside the clip";
    ASSERT_EQ(log.rects.size(), 2u) << "neither the transparent nor the clipped pixel is reported";
    EXPECT_EQ(log.rects[0], Rect(1, 2, 1, 1));
    EXPECT_EQ(log.rects[1], Rect(2, 2, 1, 1));
  }
}

TEST(View, VLineClipsToTheClipRectangle) {
  auto p = solidPage(4, 6, colorBlack());
  tView v = MakeView(*p, dmCopy);
  // The clip covers columns 0 to 2 and rows 1 to 3. A line from row 0 with length 10 is therefore
  // cut at both ends and reported as row 1 with height 3.
  v.clip = Rect(0, 1, 3, 3);
  tChangeLog log;
  log.attach(v);
  v.VLine(tPoint{3, 0}, 6, colorWhite());  // x outside the clip
  v.VLine(tPoint{2, 0}, 10, colorWhite());
  for (int32_t y = 0; y < 6; ++y) {
    EXPECT_EQ(p->GetPixel(2, y), (y >= 1 && y <= 3) ? colorWhite() : colorBlack()) << y;
    EXPECT_EQ(p->GetPixel(3, y), colorBlack()) << y;
  }
  ASSERT_EQ(log.rects.size(), 1u);
  EXPECT_EQ(log.rects[0], Rect(2, 1, 1, 3));
  v.drawMode = dmBlend;
  v.VLine(tPoint{0, 1}, 2, RGBA(200, 100, 50, 128));
  // Alpha is what tells the two blends apart: or-ing gives 128 | 255 = 255, whereas the formula
  // used by fills would give 191. The three colour values come out the same either way.
  EXPECT_EQ(p->GetPixel(0, 1), RGBA(100, 50, 25, 255)) << "the single-pixel blend";
}

TEST(View, FrameRectDrawsFourLinesInOrder) {
  auto p = solidPage(6, 6, colorBlack());
  tView v = MakeView(*p, dmCopy);
  tChangeLog log;
  log.attach(v);
  v.FrameRect(Rect(1, 1, 4, 4), colorWhite());
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 6; ++x) {
      const bool edge = (x == 1 || x == 4 || y == 1 || y == 4) && x >= 1 && x <= 4 && y >= 1 && y <= 4;
      EXPECT_EQ(p->GetPixel(x, y), edge ? colorWhite() : colorBlack()) << x << "," << y;
    }
  // The side lines start one row lower and are two pixels shorter than the frame, so no corner is
  // drawn twice. In a blending mode a second pass would make the corners stronger.
  const std::vector<tRect> want = {Rect(1, 1, 4, 1), Rect(1, 4, 4, 1), Rect(1, 2, 1, 2), Rect(4, 2, 1, 2)};
  EXPECT_EQ(log.rects, want);
}

// Here one expected colour serves all backends, unlike the fill cases.
struct CopyCase {
  const char* name;
  uint8_t mode;
  tColor dst, src, tint, want;
};

TEST(View, DrawPagePerModeOnEveryBackend) {
  const tColor W = colorWhite(), K = colorBlack();
  const tColor d = RGBA(40, 80, 120, 100);
  const CopyCase cases[] = {
      {"copy moves alpha too", dmCopy, d, RGBA(1, 2, 3, 0), W, RGBA(1, 2, 3, 0)},
      {"tinted copy", dmCopy, d, W, RGBA(128, 64, 0, 128), RGBA(128, 64, 0, 128)},
      {"blend alpha 0 keeps", dmBlend, d, RGBA(255, 255, 255, 0), W, d},
      {"blend alpha 255 stores", dmBlend, d, RGBA(9, 8, 7, 255), W, RGBA(9, 8, 7, 255)},
      {"blend alpha 128", dmBlend, K, RGBA(255, 255, 255, 128), W, RGBA(128, 128, 128, 191)},
      {"blend of a tinted source", dmBlend, K, W, RGBA(255, 255, 255, 128), RGBA(128, 128, 128, 191)},
      {"multiply by white keeps", dmMultiply, d, W, W, d},
      {"multiply by black keeps alpha", dmMultiply, d, K, W, RGBA(0, 0, 0, 100)},
      // (40 * 128 + 255) div 256 = 20, (100 * 255 + 255) div 256 = 100.
      {"multiply", dmMultiply, d, RGBA(128, 128, 128, 255), W, RGBA(20, 40, 60, 100)},
      {"none", dmNone, d, W, W, d},
  };
  for (const CopyCase& cc : cases) {
    for (tDrawBackend b : kBackends) {
      SCOPED_TRACE(std::string(cc.name) + " " + backendName(b));
      auto p = solidPage(3, 3, cc.dst);
      auto s = solidPage(2, 2, cc.src);
      tView v = viewOf(*p, cc.mode, b);
      v.tint = cc.tint;
      // The 2 by 2 source covers (1, 1) to (2, 2) of the 3 by 3 page, so (2, 2) shows its last
      // pixel and (0, 0) must keep the old colour.
      v.DrawPage(*s, tPoint{1, 1});
      EXPECT_EQ(colorToDWord(p->GetPixel(2, 2)), colorToDWord(cc.want));
      EXPECT_EQ(p->GetPixel(0, 0), cc.dst);
    }
  }
}

TEST(View, DrawPageClipsSourceWithDestination) {
  auto src = noisePage(4, 4, 5);
  for (tDrawBackend b : kBackends) {
    SCOPED_TRACE(backendName(b));
    auto p = solidPage(4, 4, colorBlack());
    tView v = viewOf(*p, dmCopy, b);
    // The origin adds 1 to x, so the 4 by 4 source spans columns -2 to 1 and rows -1 to 2. Columns
    // 0 to 1 and rows 0 to 2 are visible, and the source start must move by the same 2 columns and
    // 1 row that were cut off.
    v.origin = tPoint{1, 0};
    v.clip = Rect(0, 0, 3, 4);
    tChangeLog log;
    log.attach(v);
    v.DrawPage(*src, tPoint{-3, -1});  // page corner (-2, -1): src (2, 1) lands on (0, 0)
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 4; ++x)
        EXPECT_EQ(p->GetPixel(x, y), x < 2 && y < 3 ? src->GetPixel(x + 2, y + 1) : colorBlack()) << x << "," << y;
    ASSERT_EQ(log.rects.size(), 1u);
    EXPECT_EQ(log.rects[0], Rect(0, 0, 2, 3));

    // A source rect reaching past its page draws only the part that exists.
    auto q = solidPage(4, 4, colorBlack());
    tView w = viewOf(*q, dmCopy, b);
    w.DrawPage(*src, tPoint{0, 0}, Rect(2, 3, 4, 4));
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 4; ++x)
        EXPECT_EQ(q->GetPixel(x, y), x < 2 && y < 1 ? src->GetPixel(x + 2, 3) : colorBlack()) << x << "," << y;
  }
}

// One row of a stretch, as colours, for each backend.
std::vector<uint32_t> stretchRow(const tPage& src, int32_t w, tDrawBackend b, uint8_t filter,
                                 uint8_t mode = dmCopy, tColor under = colorBlack()) {
  // The row is filled with under beforehand, so callers can see both blending and samples that
  // were left out.
  auto p = solidPage(w, 1, under);
  tView v = viewOf(*p, mode, b);
  v.filter = filter;
  v.StretchPage(src, Rect(0, 0, w, 1));
  std::vector<uint32_t> row;
  for (int32_t x = 0; x < w; ++x) row.push_back(colorToDWord(p->GetPixel(x, 0)));
  return row;
}

TEST(View, StretchPageNearest) {
  tPage two(2, 1);
  two.pixels[0] = RGBA(10, 0, 0);
  two.pixels[1] = RGBA(20, 0, 0);
  const uint32_t A = colorToDWord(two.pixels[0]), B = colorToDWord(two.pixels[1]);
  // du = 1/3 from u0 = 1/6: positions 0.17, 0.5, 0.83, 1.17. The vector path starts a quarter
  // pixel later in 16.16: 0.42, 0.75, 1.08, 1.42.
  EXPECT_EQ(stretchRow(two, 4, dbREF, sfNearest), (std::vector<uint32_t>{A, A, A, B}));
  EXPECT_EQ(stretchRow(two, 4, dbASM, sfNearest), (std::vector<uint32_t>{A, A, A, B}));
  EXPECT_EQ(stretchRow(two, 4, dbMMX, sfNearest), (std::vector<uint32_t>{A, A, B, B}));

  // The same size is a plain copy in every backend.
  auto src = noisePage(7, 5, 8);
  // Noise may contain alpha 0, and the portable stretch skips such samples even in copy mode.
  // Opaque pixels make a plain copy the right expectation for every backend.
  for (int32_t i = 0; i < 35; ++i) src->pixels[i].a = 255;
  for (tDrawBackend b : kBackends) {
    auto p = solidPage(7, 5, colorBlack());
    viewOf(*p, dmCopy, b).StretchPage(*src, Rect(0, 0, 7, 5));
    EXPECT_EQ(firstDifference(*p, *src), "") << backendName(b);
  }
}

TEST(View, StretchPageBilinear) {
  tPage two(2, 1);
  two.pixels[0] = RGBA(0, 0, 0, 255);
  two.pixels[1] = RGBA(200, 200, 200, 255);
  // Portable: samples at -0.25 (clamped to 0), 0.25 and 0.75, with fractions 64 and 191 of 255
  // and weights summing to 255 * 255, so opaque turns 254.
  const std::vector<uint32_t> ref = {colorToDWord(RGBA(0, 0, 0, 254)), colorToDWord(RGBA(50, 50, 50, 254)),
                                     colorToDWord(RGBA(149, 149, 149, 254))};
  // The loss in alpha follows from the weights: (255 * 65025 + 65535) div 65536 = 254. The colours
  // follow the same rule, for instance (200 * 64 * 255 + 65535) div 65536 = 50.
  EXPECT_EQ(stretchRow(two, 3, dbREF, sfBilinear), ref);
  // Vector: 16.16 positions 0 (clamped), 0.5 and 1.0; fraction 128 gives weights 127 and 128.
  const std::vector<uint32_t> vec = {colorToDWord(RGBA(0, 0, 0, 255)), colorToDWord(RGBA(100, 100, 100, 255)),
                                     colorToDWord(RGBA(200, 200, 200, 255))};
  EXPECT_EQ(stretchRow(two, 3, dbMMX, sfBilinear), vec);
  // Any other filter draws magenta in the portable routine and the vector one alike.
  for (tDrawBackend b : kBackends)
    EXPECT_EQ(stretchRow(two, 2, b, 7), (std::vector<uint32_t>(2, 0xFFFF00FFu))) << backendName(b);
}

TEST(View, StretchPageTransparencyPerBackend) {
  tPage src(1, 1);
  // The colour 9 under alpha 0 tells the outcomes apart: white means the sample was skipped,
  // 0x00090909 means it was stored.
  src.pixels[0] = RGBA(9, 9, 9, 0);
  const uint32_t under = colorToDWord(colorWhite());
  // The portable routine leaves the destination alone under a transparent sample even when
  // copying; the vector copy stores every sample.
  EXPECT_EQ(stretchRow(src, 2, dbREF, sfNearest, dmCopy, colorWhite()), (std::vector<uint32_t>(2, under)));
  EXPECT_EQ(stretchRow(src, 2, dbMMX, sfNearest, dmCopy, colorWhite()), (std::vector<uint32_t>(2, 0x00090909u)));
  for (tDrawBackend b : kBackends)
    EXPECT_EQ(stretchRow(src, 2, b, sfNearest, dmBlend, colorWhite()), (std::vector<uint32_t>(2, under))) << backendName(b);
}

TEST(View, StretchIntoOnePixelShowsTheFirstColumnOrRow) {
  // (sw - 1) / (w - 1) has no value for w = 1; the destination shows the source's first column.
  auto src = noisePage(5, 4, 9);
  for (int32_t i = 0; i < 20; ++i) src->pixels[i].a = 255;
  for (tDrawBackend b : kBackends) {
    for (uint8_t f : {sfNearest, sfBilinear}) {
      SCOPED_TRACE(std::string(backendName(b)) + (f ? " bilinear" : " nearest"));
      auto col = solidPage(1, 4, colorTransparent());
      tView v = viewOf(*col, dmCopy, b);
      v.filter = f;
      // The source rectangle starts at column 1, so the expected column is the first of the
      // rectangle and not of the page. Four rows go to four rows, which keeps the vertical step at
      // 1.
      v.StretchPage(*src, Rect(0, 0, 1, 4), Rect(1, 0, 4, 4));
      auto row = solidPage(5, 1, colorTransparent());
      tView w = viewOf(*row, dmCopy, b);
      w.filter = f;
      w.StretchPage(*src, Rect(0, 0, 5, 1));
      auto dot = solidPage(1, 1, colorTransparent());
      tView d = viewOf(*dot, dmCopy, b);
      d.filter = f;
      // Both directions shrink to one pixel here, so neither step has a defined value and the
      // sample must come from the rectangle's corner (2, 3).
      d.StretchPage(*src, Rect(0, 0, 1, 1), Rect(2, 3, 3, 1));
      for (int32_t y = 0; y < 4; ++y) {
        const tColor want = src->GetPixel(1, y), got = col->GetPixel(0, y);
        if (f == sfNearest) {
          EXPECT_EQ(got, want) << y;
        } else {
          EXPECT_LE(std::abs(got.r - want.r), 1) << y;  // the portable weights lose one step
          EXPECT_LE(std::abs(got.g - want.g), 1) << y;
        }
      }
      if (f == sfNearest) {
        for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(row->GetPixel(x, 0), src->GetPixel(x, 0)) << x;
        EXPECT_EQ(dot->GetPixel(0, 0), src->GetPixel(2, 3));
      }
      // Opaque input gives 255, or 254 where the portable bilinear weights lose a step, so both
      // are accepted.
      EXPECT_GE(dot->GetPixel(0, 0).a, 254);
    }
  }
}

TEST(View, ClippedStretchSqueezesTheWholeSource) {
  tPage two(2, 1);
  two.pixels[0] = RGBA(10, 0, 0);
  two.pixels[1] = RGBA(20, 0, 0);
  for (tDrawBackend b : kBackends) {
    auto p = solidPage(4, 1, colorBlack());
    tView v = viewOf(*p, dmCopy, b);
    tChangeLog log;
    log.attach(v);
    // Only the destination is clipped, from 4 columns to 2, and the full source is then fitted
    // into what remains. DrawPage instead cuts the source along with the target. On dbMMX the
    // difference shows: the unclipped row would be A, A, B, B, whose visible half is B, B, while
    // this gives A, B.
    v.StretchPage(two, Rect(-2, 0, 4, 1));
    EXPECT_EQ(p->GetPixel(0, 0), two.pixels[0]) << backendName(b);
    EXPECT_EQ(p->GetPixel(1, 0), two.pixels[1]) << backendName(b);
    EXPECT_EQ(p->GetPixel(2, 0), colorBlack()) << backendName(b);
    ASSERT_EQ(log.rects.size(), 1u);
    EXPECT_EQ(log.rects[0], Rect(0, 0, 2, 1));
  }
}

TEST(View, DrawBorderedUsesFrameAndCentreModes) {
  auto src = noisePage(6, 5, 10);
  for (int32_t i = 0; i < 30; ++i) src->pixels[i].a = 255;
  auto p = solidPage(9, 8, colorBlack());
  tView v = MakeView(*p, dmBlend);
  tChangeLog log;
  log.attach(v);
  // The view is set to blend, but the frame is drawn with the third argument and the centre with
  // the fourth. A border of 2 on a 6 by 5 source leaves a centre of 2 by 1 pixels at (2, 2).
  v.DrawBordered(*src, tPoint{2, 1}, dmCopy, dmNone, 2);
  EXPECT_EQ(v.drawMode, dmBlend) << "the view's own mode is restored";
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 6; ++x) {
      const bool centre = x >= 2 && x < 4 && y >= 2 && y < 3;
      EXPECT_EQ(p->GetPixel(x + 2, y + 1), centre ? colorBlack() : src->GetPixel(x, y)) << x << "," << y;
    }
  // Centre in mode 0 reports nothing; then top, bottom, left, right.
  const std::vector<tRect> want = {Rect(2, 1, 6, 2), Rect(2, 4, 6, 2), Rect(2, 3, 2, 1), Rect(6, 3, 2, 1)};
  EXPECT_EQ(log.rects, want);
}

// Whatever the arguments, drawing stays inside the clip, on the page, and reports only
// rectangles inside the clip. The sanitizer checks the memory side.
TEST(View, DrawingNeverLeavesTheClip) {
  // The extreme values make sums such as x + width or position + origin leave the 32-bit range,
  // and the negative ones also serve as sizes. The small values are there so that some calls do
  // reach the page.
  const int32_t values[] = {INT32_MIN, INT32_MIN + 1, -100000, -17, -1, 0, 1, 2, 3, 5, 100000, INT32_MAX - 1, INT32_MAX};
  // The seed is fixed so that a run can be repeated. C++ leaves the evaluation order of call
  // arguments open, so another compiler may pair the picked values differently.
  std::mt19937 rng(12);
  auto pick = [&] { return values[rng() % std::size(values)]; };
  auto src = noisePage(5, 3, 13);
  tPage emptySrc;
  for (auto [w, h] : {std::pair{0, 0}, std::pair{1, 1}, std::pair{7, 6}, std::pair{0, 3}}) {
    for (tDrawBackend b : kBackends) {
      auto p = noisePage(w, h, 14);
      auto before = p->Clone();
      tView v = viewOf(*p, dmCopy, b);
      // The 7 by 6 page keeps a one-pixel border outside its clip, and the pixel check at the end
      // has its work there. The clip of the smaller pages contains them whole, so for those only
      // memory errors and reported rectangles can fail.
      v.clip = w > 2 ? Rect(1, 1, w - 2, h - 2) : Rect(-5, -5, 20, 20);  // a clip may exceed the page
      std::vector<tRect> changed;
      v.listenerTag = 1;
      auto heard = [&](const tRect& r, uint8_t) { changed.push_back(r); };
      v.listener = tChangeListener::Calling(heard);
      for (int i = 0; i < 400; ++i) {
        v.drawMode = uint8_t(rng() % 5);
        v.tint = rng() % 2 ? colorWhite() : dwordToColor(uint32_t(rng()));
        v.filter = uint8_t(rng() % 3);
        // About two rounds in three keep the origin at zero; an extreme origin in each round would
        // push nearly everything off the page.
        v.origin = rng() % 3 ? tPoint{0, 0} : tPoint{pick(), pick()};
        const tRect r = Rect(pick(), pick(), pick(), pick());
        const tPoint q{pick(), pick()};
        const tColor c = dwordToColor(uint32_t(rng()));
        const tPage& s = rng() % 4 ? *src : emptySrc;
        // Nine kinds of call take turns over 400 rounds, so each one runs 44 or 45 times per page
        // size and backend, with mode, tint, filter and origin chosen anew each time.
        switch (i % 9) {
          case 0: v.PutPixel(q, c); break;
          case 1: v.FillRect(r, c); break;
          case 2: v.HLine(q, pick(), c); break;
          case 3: v.VLine(q, pick(), c); break;
          case 4: v.FrameRect(r, c); break;
          case 5: v.DrawPage(s, q, r); break;
          case 6: v.StretchPage(s, r, Rect(pick(), pick(), pick(), pick())); break;
          // Sizes from 0 to 8 keep this stretch small, so it can land partly on the page, and they
          // include the empty rectangle.
          case 7: v.StretchPage(s, Rect(q.x, q.y, int32_t(rng() % 9), int32_t(rng() % 9))); break;
          case 8: v.DrawBordered(s, q, uint8_t(rng() % 4), uint8_t(rng() % 4), pick()); break;
        }
      }
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
          if (!v.clip.Contains(x, y)) {
            ASSERT_EQ(p->GetPixel(x, y), before->GetPixel(x, y)) << x << "," << y;
          }
      for (const tRect& r : changed) {
        // Intersect changes its first argument, so it works on a copy. A rectangle lies inside the
        // clip exactly when cutting it to the clip changes nothing.
        tRect in = r;
        Intersect(in, v.clip);
        ASSERT_EQ(in, r) << rectToStr(r) << " outside clip " << rectToStr(v.clip);
      }
    }
  }
}

}  // namespace
}  // namespace dustup

namespace dustup {
namespace {

using testing::addTestImage;
using testing::registerTestImages;

TEST(LoadImage, GoesThroughTheLoaderRegistry) {
  auto page = testing::noisePage(3, 2, 20);
  // The image must be registered before LoadImage runs, since the name refers to a test image and
  // not to a file on disk.
  addTestImage("pic.timg", *page);
  std::unique_ptr<tPage> loaded = LoadImage("pic.timg");
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(testing::firstDifference(*loaded, *page), "");
}

TEST(LoadImage, Failures) {
  // The test loader has to be present so that the missing image fails inside the loader. Without
  // it the second case would end like the first, with no loader found for the name.
  registerTestImages();
  try {
    LoadImage("x.png");
    FAIL();
  } catch (const tGeneralError& e) {
    EXPECT_EQ(e.message, "No image loader for file \"x.png\"");
  }
  // The loader's own exception travels on with the file name in front.
  try {
    LoadImage("missing.timg");
    FAIL();
  } catch (const tFileNotFoundError& e) {
    EXPECT_EQ(e.message, "missing.timg: no such test image");
  }
  // This loader succeeds but returns a plain resource, so the failure comes from the type check on
  // the loaded object and not from the lookup.
  registerLoader("tnotpage", [](const std::string&) { return std::make_unique<tResource>(); });
  try {
    LoadImage("a.tnotpage");
    FAIL();
  } catch (const tGeneralError& e) {
    EXPECT_EQ(e.message, "Resources is of invalid type");
  }
}

TEST(GFXLibrary, HoldsOnlyPagesAndPlaceholders) {
  auto page = testing::noisePage(2, 2, 21);
  addTestImage("dir/Title.timg", *page);
  // With false the library loads at once and addResource returns the page itself. With true, as
  // below, it returns a placeholder, and asking for the name yields the real page.
  tGFXLibrary library(false);
  tResource* r = library.addResource("dir/Title.timg");
  ASSERT_NE(dynamic_cast<tPage*>(r), nullptr);
  // The lookup name drops the directory and the extension and ignores case, so dir/Title.timg is
  // found as title.
  EXPECT_EQ(library.getByName("title"), r);
  tGFXLibrary lazy(true);
  EXPECT_NE(dynamic_cast<tLazyResource*>(lazy.addResource("dir/Title.timg")), nullptr);
  EXPECT_NE(dynamic_cast<tPage*>(lazy.getByName("title")), nullptr);
  registerLoader("tnotpage2", [](const std::string&) { return std::make_unique<tResource>(); });
  // The eager library is used because it loads during the call and so meets the wrong type at
  // once. The extension differs from the one in the LoadImage test, which keeps the two
  // registrations apart.
  EXPECT_THROW(library.addResource("b.tnotpage2"), tAssertionError);
}

}  // namespace
}  // namespace dustup
