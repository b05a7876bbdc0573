#pragma once
// The two font files: the three-row grid image the game loads as its font, and a descriptor
// font (text descriptor plus glyph image) that serves as the engine's default.
#include <string>

#include "image.h"

namespace dustup::mkres {

// The rows of the grid image: first character and the y of its glyph row.
struct tGridRow {
  int first, last, y;
};
extern const tGridRow kGridRows[3];

// Black glyph boxes with near-white ink, separated by the key colour that also sits at (0, 0).
// The key is opaque white: the loader turns each glyph row and the row under it white, with
// alpha from the brightest channel, and the key must survive that to mark the next row.
tImage buildGridFont();
constexpr tRGBA kGridKey = rgba(255, 255, 255);

struct tDescriptorFont {
  tImage image;            // white ink on black: the loader takes coverage from red
  std::string descriptor;  // the text of font.fnt
};
// imageName is the file the descriptor names as its page.
tDescriptorFont buildDescriptorFont(const std::string& imageName);

// Draws text in the typeface straight from its design, for the preview pictures.
// Returns the pen position after the text.
int drawText(tImage& img, int x, int y, const std::string& text, tRGBA colour, int scale = 1);
// How far drawText moves the pen for text at scale 1.
int textWidth(const std::string& text);

}  // namespace dustup::mkres
