#pragma once
// Bitmap fonts: glyph images as white pixels with coverage in alpha, 256 glyph boxes and a
// kerning table, with a small markup for colour, shadow and bold.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/graph32.h"

namespace dustup {

struct tGlyph {
  int32_t id = 0, x = 0, y = 0, width = 0, height = 0, xoffset = 0, yoffset = 0, xadvance = 0;
};

class tFont {
 public:
  std::unique_ptr<tPage> page;  // may be absent
  std::array<tGlyph, 256> glyphs{};
  std::array<std::array<int8_t, 256>, 256> kerning{};  // [previous][character]
  int32_t lineHeight = -1;
};

// The descriptor font: image name + ".p96" (or ".bmp") and descriptor name + ".fnt". With
// soften the coverage a becomes round(sqrt(a / 255) * 255).
std::unique_ptr<tFont> LoadFont(const std::string& name, bool soften);
// A grid image whose glyphs stand in three rows separated by the key colour at (0, 0).
std::unique_ptr<tFont> LoadGridFont(const std::string& fileName);

// The font set with SetDefaultFont, else "res\font" loaded once (an empty font when missing).
tFont* GetDefaultFont();
// Not owned; the caller keeps it alive until it is replaced or the module closes.
void SetDefaultFont(tFont* font);
// Module stop: forgets the default font and frees the one loaded here.
void closeFont();

// Draws the marked-up text with its pen starting at (x, y) and returns (x, y, advance, line
// height). A view without a page only measures; an absent font does nothing.
tRect RenderText(const tFont* font, const tView& view, int32_t x, int32_t y, const std::string& text,
                 tColor colour);
tRect MeasureText(const tFont* font, const std::string& text);

// A plain text's glyphs drawn once into a page of their own, transparent between them. Blended
// with a colour as its tint it gives the very pixels RenderText gives with that colour, in one
// draw instead of one per glyph: each page pixel comes from at most one glyph, and a transparent
// pixel blends to nothing.
struct tTextPicture {
  const tFont* font = nullptr;
  std::string text;
  std::unique_ptr<tPage> page;  // none when only RenderText can draw the text
  tPoint offset;                // where the page lies from the pen's start
  std::vector<tRect> boxes;     // each glyph's box from the pen's start, in the text's order
};
// The picture of the text. It has no page for an empty text, one with markup, or one whose glyph
// boxes overlap (drawn one over another, they blend otherwise than one page does).
void MakeTextPicture(tTextPicture& picture, const tFont* font, const std::string& text);
// What RenderText (picture's font, view, x, y, picture's text, colour) draws, for a picture with
// a page and a view that blends; the listener hears of each glyph as RenderText's draws tell it.
void DrawTextPicture(const tTextPicture& picture, const tView& view, int32_t x, int32_t y, tColor colour);
tRect MeasureText(const tFont* font, int32_t x, int32_t y, const std::string& text);

}  // namespace dustup
