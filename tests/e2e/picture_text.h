#pragma once
// Texts in the program's pictures, found by drawing them here with the game's own font.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/run_program.h"
#include "formats/p96.h"
#include "graphics/font.h"
#include "graphics/graph32.h"

namespace dustup::e2e {

inline uint32_t rgb(tColor c) { return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b; }
inline uint32_t rgb(uint32_t pixel) { return pixel & 0xFFFFFF; }

// Where the text's pen starts in the picture, searched within `area`: every pixel that the font
// covers fully has one colour (`colour`, or any shared one when it is 0) and no other pixel of
// the text's box has it, leaving out the shadow's pixels one down and right of the glyphs. Text
// running past the picture's right edge is matched on its visible part, at least three quarters
// of it.
inline std::vector<tPoint> findTextIn(const tFont* font, const tPicture& shot, const tRect& area, const std::string& text,
                                 uint32_t colour) {
  const tRect box = MeasureText(font, text);
  tPage glyphs(box.w + 1, 10);
  RenderText(font, MakeView(glyphs, dmBlend), 0, 0, text, colorWhite());
  std::vector<tPoint> full, other;
  for (int32_t y = 0; y < glyphs.height; y++)
    for (int32_t x = 0; x < glyphs.width; x++) {
      const tColor c = glyphs.GetPixel(x, y);
      const bool shadow = x > 0 && y > 0 && rgb(glyphs.GetPixel(x - 1, y - 1)) != 0;
      if (rgb(c) == 0xFFFFFF) full.push_back({x, y});
      else if (rgb(c) == 0 && !shadow) other.push_back({x, y});
    }
  EXPECT_GT(full.size(), 2 * text.size()) << "the font drew \"" << text << "\"";
  std::vector<tPoint> found;
  for (int32_t oy = area.y; oy + glyphs.height <= area.y + area.h; oy++)
    for (int32_t ox = area.x; ox < area.x + area.w; ox++) {
      const uint32_t want = colour ? colour : rgb(shot.at(ox + full[0].x, oy + full[0].y));
      auto seen = [&](const tPoint& p) { return ox + p.x < shot.width; };
      size_t visible = 0;
      for (const tPoint& p : full) visible += seen(p);
      bool match = 4 * visible >= 3 * full.size();
      for (size_t i = 0; match && i < full.size(); i++)
        match = !seen(full[i]) || rgb(shot.at(ox + full[i].x, oy + full[i].y)) == want;
      for (size_t i = 0; match && i < other.size(); i++)
        match = !seen(other[i]) || rgb(shot.at(ox + other[i].x, oy + other[i].y)) != want;
      if (match) found.push_back({ox, oy});
    }
  return found;
}

// Tests that look for texts in the program's pictures, with the game's own font loaded once.
class GameFontTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    initP96();
    font = LoadGridFont(DUSTUP_BINARY_DIR "/res/netfont2.p96").release();
  }
  static void TearDownTestSuite() {
    delete font;
    font = nullptr;
  }
  static int32_t texts(const tPicture& shot, const tRect& area, const std::string& text, uint32_t colour) {
    return int32_t(findTextIn(font, shot, area, text, colour).size());
  }
  inline static tFont* font = nullptr;
};

}  // namespace dustup::e2e
