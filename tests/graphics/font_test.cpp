/*
 * Checks the measuring and drawing of text, text pictures, and the loading of fonts from
 * descriptors and grid images, against expected pixels, rects and error messages. Two hand-built
 * fonts feed the drawing tests: solid boxes whose drawn columns read as a string, and varying
 * coverage on which a blending difference shows. Small helpers draw on a black page and hand back
 * the page with the rect, or the exception's message. The loading tests register images in memory
 * under a path, and the loaders take their pixels from there. The default font is state shared
 * between tests, so the test that uses it resets it at both ends.
 */
#include "graphics/font.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include <unistd.h>

#include "foundation/debug.h"
#include "graphics/drawing_fixture.h"
#include "foundation/temp_dir.h"

namespace dustup {
namespace {

using testing::solidPage;

// Glyphs fill their boxes with full coverage and have different widths, so the drawn pattern
// tells which glyph landed where: a 1 wide, < 2, b 3, backslash 4, > 1, x 2, y 2. Each advances
// its width plus one.
std::unique_ptr<tFont> boxFont() {
  auto f = std::make_unique<tFont>();
  f->page = solidPage(32, 3, RGBA(255, 255, 255, 255));
  int32_t x = 0;
  for (auto [c, w] : {std::pair{'a', 1}, {'<', 2}, {'b', 3}, {'\\', 4}, {'>', 1}, {'x', 2}, {'y', 2}}) {
    f->glyphs[uint8_t(c)] = tGlyph{c, x, 0, w, 3, 0, 0, w + 1};
    // The next box starts where this one ends: a at column 0, < at 1, b at 3, and y last at 13, so
    // 15 of the page's 32 columns are used.
    x += w;
  }
  f->lineHeight = 3;
  return f;
}

// Which columns of row 0 were drawn, as a string of '#' and '.'.
std::string columns(const tPage& p) {
  std::string s;
  // Black background and a black shadow both read as '.', and so does a pixel with less than full
  // alpha.
  for (int32_t x = 0; x < p.width; ++x) s += p.GetPixel(x, 0).a == 255 && !(p.GetPixel(x, 0) == colorBlack()) ? '#' : '.';
  return s;
}

struct Rendered {
  std::unique_ptr<tPage> page;
  tRect rect;
};

// Copy mode stores the glyph's alpha on the page instead of mixing it in, so tests can read it
// back. Five rows leave room for a glyph of three and its shadow one lower.
Rendered render(const tFont& f, const std::string& text, tColor colour = colorWhite(), uint8_t mode = dmCopy) {
  Rendered r{solidPage(16, 5, colorBlack()), {}};
  r.rect = RenderText(&f, MakeView(*r.page, mode), 0, 0, text, colour);
  return r;
}

// An empty result means nothing was thrown, so a missing error shows up as a mismatch with the
// expected message.
std::string errorOf(const tFont& f, const std::string& text) {
  try {
    render(f, text);
  } catch (const Exception& e) {
    return e.message;
  }
  return "";
}

TEST(Font, EscapesAndAdvance) {
  auto f = boxFont();
  const Rendered r = render(*f, "a\\<b");
  // The pen goes 0, 2, 5, 9: a fills column 0, the escaped < columns 2 and 3, b columns 5 to 7.
  // The rect's width is the final pen position, which includes the gap after b.
  EXPECT_EQ(columns(*r.page), "#.##.###........");
  EXPECT_EQ(r.rect, Rect(0, 0, 9, 3));
  EXPECT_EQ(MeasureText(f.get(), "a\\<b"), Rect(0, 0, 9, 3));
  EXPECT_EQ(MeasureText(f.get(), 5, 7, "a"), Rect(5, 7, 2, 3));
  EXPECT_EQ(columns(*render(*f, "\\\\a").page), "####.#..........");
}

TEST(Font, ColourTags) {
  auto f = boxFont();
  const Rendered r = render(*f, "<RGB(255,0,0)>x</rgb>y", RGBA(0, 255, 0));
  EXPECT_EQ(r.page->GetPixel(0, 0), RGBA(255, 0, 0)) << "tags are not case-sensitive";
  // x advances 3, so y starts at column 3, where the closing tag has brought back the caller's
  // colour.
  EXPECT_EQ(r.page->GetPixel(3, 0), RGBA(0, 255, 0));
  EXPECT_EQ(render(*f, "<rgb(10,20,30,40)>x").page->GetPixel(0, 0), RGBA(10, 20, 30, 40));
  EXPECT_EQ(render(*f, "<rgb(266,20,30)>x").page->GetPixel(0, 0), RGBA(10, 20, 30)) << "low bytes";
  // An unknown tag is swallowed: it draws nothing, moves nothing and keeps the caller's colour.
  EXPECT_EQ(render(*f, "<sparkle>x", RGBA(1, 2, 3)).page->GetPixel(0, 0), RGBA(1, 2, 3));
}

TEST(Font, MarkupErrors) {
  auto f = boxFont();
  EXPECT_EQ(errorOf(*f, "<rgb(1,2)>x"), "Invalid format for RGB");
  EXPECT_EQ(errorOf(*f, "<rgb(1,2,3,4,5)>x"), "Invalid format for RGB");
  EXPECT_EQ(errorOf(*f, "a>b"), "Invalid character \">\"");
  // The position is one past the end of the text: 4 characters give 5, and the 11 below give 12.
  // The parentheses show the tag still open, in lower case.
  EXPECT_EQ(errorOf(*f, "<abc"), "Text \"<abc\" missing closing bracket at position 5 ()");
  EXPECT_EQ(errorOf(*f, "<Bold>x<abc"), "Text \"<Bold>x<abc\" missing closing bracket at position 12 (bold)");
  // Glyphs drawn before the error stay drawn.
  auto p = solidPage(16, 5, colorBlack());
  // The page is held by the test because the one inside render() is lost when the exception
  // unwinds.
  EXPECT_THROW(RenderText(f.get(), MakeView(*p, dmCopy), 0, 0, "ab>", colorWhite()), tGeneralError);
  EXPECT_EQ(columns(*p), "#.###...........");
}

TEST(Font, BoldShadowAndKerning) {
  auto f = boxFont();
  EXPECT_EQ(MeasureText(f.get(), "ab").w, 6);
  EXPECT_EQ(MeasureText(f.get(), "<bold>ab").w, 8) << "bold advances one more per character";
  // Bold widens the one-column a to two and its advance from 2 to 3, so the plain a lands at
  // column 3.
  EXPECT_EQ(columns(*render(*f, "<bold>a</bold>a").page), "##.#............");
  // The shadow is black with three quarters of the alpha, one pixel right and down.
  const Rendered s = render(*f, "<shadow>a", colorWhite());
  EXPECT_EQ(s.page->GetPixel(0, 0), colorWhite());
  EXPECT_EQ(s.page->GetPixel(1, 1), RGBA(0, 0, 0, 191));
  EXPECT_EQ(s.page->GetPixel(1, 0), colorBlack());
  EXPECT_EQ(s.rect.w, 2) << "the shadow does not move the pen";
  // Kerning is looked up by the left glyph, then the right: "ab" shrinks from 6 to 5 while "ba"
  // keeps its 6.
  f->kerning[uint8_t('a')][uint8_t('b')] = -1;
  EXPECT_EQ(MeasureText(f.get(), "ab").w, 5);
  EXPECT_EQ(MeasureText(f.get(), "ba").w, 6);
}

TEST(Font, EmptyTextAndAbsentFont) {
  auto f = boxFont();
  EXPECT_EQ(MeasureText(f.get(), ""), Rect(0, 0, 0, 3));
  // Without a font even the height is 0, whereas empty text in a real font keeps the line height.
  EXPECT_EQ(MeasureText(nullptr, "abc"), Rect(0, 0, 0, 0));
  auto p = solidPage(4, 4, colorBlack());
  EXPECT_EQ(RenderText(nullptr, MakeView(*p, dmCopy), 1, 1, "a", colorWhite()), Rect(0, 0, 0, 0));
  tFont empty;
  EXPECT_EQ(MeasureText(&empty, "abc"), Rect(0, 0, 0, -1)) << "an empty font measures 0 wide";
  EXPECT_EQ(RenderText(&empty, MakeView(*p, dmCopy), 0, 0, "abc", colorWhite()).w, 0);
}

// A font of soft glyphs (coverage varying over each box) with offsets, kerning and a gap.
std::unique_ptr<tFont> softFont() {
  auto f = std::make_unique<tFont>();
  f->page = std::make_unique<tPage>(24, 6, false);
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 24; ++x) *f->page->PixelAddr(x, y) = RGBA(255, 255, 255, (x * 37 + y * 91) % 256);
  f->glyphs[uint8_t('a')] = tGlyph{'a', 0, 0, 3, 5, 0, 1, 4};
  // With the kerning of 1 set below, b's box in "ab" starts at 4 + 1 + 1 = 6, while a ends at
  // column 2.
  f->glyphs[uint8_t('b')] = tGlyph{'b', 3, 0, 4, 6, 1, 0, 6};
  f->glyphs[uint8_t(' ')] = tGlyph{' ', 0, 0, 0, 0, 0, 0, 3};
  f->glyphs[uint8_t('c')] = tGlyph{'c', 7, 1, 5, 4, 0, 2, 5};
  f->glyphs[uint8_t('w')] = tGlyph{'w', 20, 0, 8, 6, 0, 0, 8};  // reaches past the font's page
  f->kerning[uint8_t('a')][uint8_t('b')] = 1;
  f->lineHeight = 6;
  return f;
}

// Drawn from its picture, a text gives RenderText's very pixels, over any background, through
// any origin and clip, in any colour; and the listener hears the very rects, in the same order.
TEST(Font, ATextPictureDrawsWhatRenderTextDraws) {
  auto f = softFont();
  struct Case {
    const char* text;
    tPoint at;
    tRect clip;
    tColor colour;
  };
  // The cases cover a negative position, a clip that cuts through the text, a glyph reaching past
  // the font's page, and a b whose 6 rows from y = 8 run off the 12-row page.
  const Case cases[] = {
      {"ab c", {1, 2}, Rect(0, 0, 40, 12), RGBA(200, 100, 50, 255)},
      {"cab", {-2, 3}, Rect(0, 0, 40, 12), colorWhite()},
      {"abcw", {3, 1}, Rect(5, 2, 9, 6), RGBA(0, 0, 0, 191)},
      {"b", {30, 8}, Rect(0, 0, 40, 12), RGBA(10, 250, 30, 128)},
  };
  for (const Case& c : cases) {
    tTextPicture picture;
    MakeTextPicture(picture, f.get(), c.text);
    ASSERT_NE(picture.page, nullptr) << c.text;
    tPage want(40, 12, false), got(40, 12, false);
    // The alpha varies as well, so blending is compared over opaque and translucent pixels alike.
    auto background = [](int32_t i) { return RGBA(i * 7 % 256, i * 13 % 256, i * 29 % 256, i * 3 % 256); };
    for (tPage* p : {&want, &got})
      for (int32_t i = 0; i < 40 * 12; ++i) p->pixels[i] = background(i);
    tView wantView = MakeView(want, dmBlend), gotView = MakeView(got, dmBlend);
    wantView.clip = gotView.clip = c.clip;
    wantView.origin = gotView.origin = tPoint{2, 1};
    std::vector<tRect> heard, wantHeard;
    gotView.listenerTag = wantView.listenerTag = 3;
    // Both recorders ignore the tag; only the rects and their order are compared.
    auto hear = [&](const tRect& r, uint8_t) { heard.push_back(r); };
    auto wantHear = [&](const tRect& r, uint8_t) { wantHeard.push_back(r); };
    gotView.listener = tChangeListener::Calling(hear);
    wantView.listener = tChangeListener::Calling(wantHear);
    RenderText(f.get(), wantView, c.at.x, c.at.y, c.text, c.colour);
    DrawTextPicture(picture, gotView, c.at.x, c.at.y, c.colour);
    EXPECT_EQ(heard, wantHeard) << c.text;
    for (int32_t y = 0; y < 12; ++y)
      for (int32_t x = 0; x < 40; ++x)
        ASSERT_EQ(got.GetPixel(x, y), want.GetPixel(x, y)) << c.text << " at (" << x << "," << y << ")";
  }
}

// Only RenderText draws markup, glyphs drawn over one another and nothing at all.
TEST(Font, ATextPictureHasNoPageWhereOnlyRenderTextCanDrawTheText) {
  auto f = softFont();
  // RenderText throws on the last text, but MakeTextPicture has to return normally with no page.
  for (const char* text : {"a<bold>b", "a\\<b", "", " ", "a>b"}) {
    tTextPicture picture;
    MakeTextPicture(picture, f.get(), text);
    EXPECT_EQ(picture.page, nullptr) << text;
  }
  // b's box covers columns 1 to 4; the pen after it moves from 6 to 3, which is where c's box
  // begins.
  f->kerning[uint8_t('b')][uint8_t('c')] = -3;  // c's box then starts inside b's
  tTextPicture overlapping;
  MakeTextPicture(overlapping, f.get(), "bc");
  EXPECT_EQ(overlapping.page, nullptr);
  tFont noPage;
  tTextPicture none;
  MakeTextPicture(none, &noPage, "ab");
  EXPECT_EQ(none.page, nullptr);
  MakeTextPicture(none, nullptr, "ab");
  EXPECT_EQ(none.page, nullptr);
}

class FontFiles : public ::testing::Test {
 protected:
  testing::tTempDir scratch;
  // Refers into scratch, so scratch has to be declared, and thereby constructed, first.
  const std::filesystem::path& dir = scratch.path;
  std::string path(const std::string& name) const { return (dir / name).string(); }
  // Binary mode keeps the line endings as given, and the temporary stream closes at the end of the
  // statement, so the text is on disk before a loader opens it.
  void write(const std::string& name, const std::string& text) const { std::ofstream(path(name), std::ios::binary) << text; }
};

TEST_F(FontFiles, LoadFontReadsImageAndDescriptor) {
  tPage img(4, 2);
  img.pixels[0] = RGBA(64, 0, 0, 255);
  img.pixels[1] = RGBA(255, 9, 9, 3);
  testing::addTestImage(path("f.p96"), img);
  // The file only has to exist for the name to be found; its content is no image, and the pixels
  // come from the one registered above.
  write("f.p96", "served from memory");
  // Mixes line endings, repeated spaces, a quoted value and ids too large for a byte, all of which
  // the load has to get through.
  write("f.fnt",
        "info face=\"Test\" size=8\r\n"
        "char id=65 x=1 y=2 width=3 height=4 xoffset=-1 yoffset=2 xadvance=5 page=0\r\n"
        "char id=66 letter=\"B\" x=7 width=2\r\n"
        "char id=73   x=0 y=0 width=1 height=9 xadvance=2\n"
        "char id=300 x=1 width=1\n"
        "kerning first=65 second=66 amount=-2\n"
        "kerning first=65 second=999 amount=4\n");
  auto f = LoadFont(path("f"), false);
  const tGlyph& a = f->glyphs[65];
  EXPECT_EQ(a.id, 65);
  EXPECT_EQ(a.x, 1);
  EXPECT_EQ(a.y, 2);
  EXPECT_EQ(a.width, 3);
  EXPECT_EQ(a.height, 4);
  EXPECT_EQ(a.xoffset, -1);
  EXPECT_EQ(a.yoffset, 2);
  EXPECT_EQ(a.xadvance, 5);
  EXPECT_EQ(f->glyphs[66].x, 7) << "a quoted value drops only its own pair";
  EXPECT_EQ(f->glyphs[66].width, 2);
  EXPECT_EQ(f->lineHeight, 9) << "the height of the letter I";
  EXPECT_EQ(f->kerning[65][66], -2);
  // 300 cut to a byte would be 44, so this shows that the oversized id was dropped and not wrapped
  // onto another glyph.
  EXPECT_EQ(f->glyphs[44].width, 0);
  // White with the red byte as coverage.
  EXPECT_EQ(f->page->GetPixel(0, 0), RGBA(255, 255, 255, 64));
  // The source's alpha of 3 and its green and blue of 9 have no influence.
  EXPECT_EQ(f->page->GetPixel(1, 0), RGBA(255, 255, 255, 255));
  auto soft = LoadFont(path("f"), true);
  // 64 / 255 is about 0.251, its root about 0.501, and times 255 that is about 127.7, which rounds
  // up to 128.
  EXPECT_EQ(soft->page->GetPixel(0, 0).a, 128) << "round(sqrt(64 / 255) * 255)";
}

TEST_F(FontFiles, LoadFontErrors) {
  try {
    LoadFont(path("none"), false);
    FAIL();
  } catch (const tGeneralError& e) {
    EXPECT_EQ(e.message, "File not found \"" + path("none") + ".[p96|bmp]\"");
  }
  testing::addTestImage(path("g.p96"), tPage(1, 1));
  // With the image in place the load gets as far as the descriptor, which is the file missing
  // here.
  write("g.p96", "x");
  try {
    LoadFont(path("g"), false);
    FAIL();
  } catch (const tGeneralError& e) {
    EXPECT_EQ(e.message, "Error loading " + path("g") + ".fnt");
  }
}

TEST(Font, LoadGridFont) {
  const tColor K = colorWhite();
  tPage img(12, 20);
  // White is the key colour that separates the boxes; a glyph is a block of other colours within
  // it.
  img.Fill(K);
  auto box = [&](int32_t x0, int32_t y0, int32_t w, int32_t h, tColor c) {
    for (int32_t y = y0; y < y0 + h; ++y)
      for (int32_t x = x0; x < x0 + w; ++x) img.pixels[y * 12 + x] = c;
  };
  box(1, 1, 3, 6, RGBA(100, 100, 100));  // character 32
  box(5, 1, 2, 6, RGBA(50, 60, 70));     // character 33
  box(8, 0, 1, 1, RGBA(1, 1, 1));        // no key colour above x = 8: the first row ends
  box(1, 8, 2, 5, RGBA(0, 0, 200));      // character 64
  box(4, 7, 1, 1, RGBA(1, 1, 1));        // the second row ends at x = 4
  box(1, 14, 1, 1, RGBA(2, 2, 2));       // the third row has no glyph
  testing::addTestImage("grid.timg", img);
  auto f = LoadGridFont("grid.timg");
  struct Want {
    int c, x, y, w, h;
  };
  // The second row starts at 64 although the first holds just two glyphs: a row stands for 32
  // codes however few it draws.
  for (Want g : {Want{32, 1, 1, 3, 6}, Want{33, 5, 1, 2, 6}, Want{64, 1, 8, 2, 5}}) {
    const tGlyph& got = f->glyphs[size_t(g.c)];
    EXPECT_EQ(got.x, g.x) << g.c;
    EXPECT_EQ(got.y, g.y) << g.c;
    EXPECT_EQ(got.width, g.w) << g.c;
    EXPECT_EQ(got.height, g.h) << g.c;
    EXPECT_EQ(got.xadvance, g.w) << g.c;
    EXPECT_EQ(got.id, 0) << g.c;
  }
  for (int c : {34, 65, 97}) EXPECT_EQ(f->glyphs[size_t(c)].width, 0) << c;
  EXPECT_EQ(f->lineHeight, -1);
  // Glyph pixels turn white with their brightest channel as coverage.
  EXPECT_EQ(f->page->GetPixel(1, 1), RGBA(255, 255, 255, 100));
  // The last row of character 33, coloured (50, 60, 70), so blue gives the coverage.
  EXPECT_EQ(f->page->GetPixel(5, 6), RGBA(255, 255, 255, 70));
  EXPECT_EQ(f->page->GetPixel(2, 12), RGBA(255, 255, 255, 200));
  EXPECT_EQ(f->page->GetPixel(8, 0), RGBA(1, 1, 1)) << "row 0 is not converted";
  // Grid glyphs advance by their bare width: 3 + 3 + 2 = 8. The height is the lineHeight of -1
  // that the loader leaves.
  EXPECT_EQ(MeasureText(f.get(), "  !"), Rect(0, 0, 8, -1));
}

TEST(Font, DefaultFont) {
  // Drops a default font left by an earlier test; otherwise nothing would be loaded and no warning
  // logged.
  closeFont();
  // Comparing against this count keeps an older log entry from passing for the new warning.
  const size_t before = logHistory().size();
  tFont* d = GetDefaultFont();  // no res\font.fnt where the tests run
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->page, nullptr);
  ASSERT_GT(logHistory().size(), before);
  EXPECT_EQ(logHistory().back().message, "Could not load default font.");
  EXPECT_EQ(logHistory().back().level, llWarning);
  EXPECT_EQ(GetDefaultFont(), d) << "loaded once";
  auto mine = boxFont();
  SetDefaultFont(mine.get());
  EXPECT_EQ(GetDefaultFont(), mine.get());
  // mine still owns its font, so the default is reset before mine goes out of scope and would
  // leave it dangling.
  closeFont();
}

}  // namespace
}  // namespace dustup
