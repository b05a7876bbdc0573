#pragma once
// The game's small proportional typeface: characters 32..126, six rows high (five above the
// baseline and one for descenders).
#include <string>
#include <vector>

namespace dustup::mkres {

constexpr int kGlyphRows = 6;
constexpr int kFirstGlyph = 32;
constexpr int kLastGlyph = 126;

struct tGlyph {
  int width = 0;                // ink columns, without the spacing column
  std::vector<std::string> rows;  // kGlyphRows strings of width characters, '#' = ink
  bool ink(int x, int y) const { return rows[size_t(y)][size_t(x)] == '#'; }
};

// The glyph of a character in kFirstGlyph..kLastGlyph.
const tGlyph& glyphFor(int ch);

}  // namespace dustup::mkres
