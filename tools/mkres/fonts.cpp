#include "fonts.h"

#include <algorithm>
#include <sstream>

#include "glyphs.h"

namespace dustup::mkres {

const tGridRow kGridRows[3] = {{32, 63, 1}, {64, 96, 8}, {97, 126, 15}};

namespace {

constexpr tRGBA kInk = rgba(255, 255, 255);
// In the grid image the ink must differ from the white key; its brightest channel is still
// full, so it loads as full coverage.
constexpr tRGBA kGridInk = rgba(255, 255, 254);
constexpr tRGBA kPaper = rgba(0, 0, 0);

// A glyph's box: its ink plus one blank column of spacing on the right.
int boxWidth(int ch) { return glyphFor(ch).width + 1; }

void drawGlyphBox(tImage& img, int x, int y, int ch, tRGBA ink) {
  const tGlyph& g = glyphFor(ch);
  for (int r = 0; r < kGlyphRows; ++r)
    for (int c = 0; c < g.width + 1; ++c) img.put(x + c, y + r, (c < g.width && g.ink(c, r)) ? ink : kPaper);
}

// Right end of a row laid out from x = 1: where the first box after the row would start.
int rowEnd(const tGridRow& row, int extraOnLast) {
  int x = 1;
  for (int ch = row.first; ch <= row.last; ++ch) x += boxWidth(ch) + (ch == row.last ? extraOnLast : 0) + 1;
  return x;
}

}  // namespace

tImage buildGridFont() {
  // A row ends where the pixel above the next box position is not the key colour. That
  // pixel lies on the key row under the previous glyph row, so it must not sit below one
  // of that row's last columns; widen a row's last box until it does not.
  int extra[3] = {0, 0, 0};
  auto lastColumns = [&](int r) {
    std::vector<int> cols;
    int x = 1;
    for (int ch = kGridRows[r].first; ch <= kGridRows[r].last; ++ch) {
      int w = boxWidth(ch) + (ch == kGridRows[r].last ? extra[r] : 0);
      cols.push_back(x + w - 1);
      x += w + 1;
    }
    return cols;
  };
  for (int r = 1; r < 3; ++r)
    for (;;) {
      auto above = lastColumns(r - 1);
      if (std::find(above.begin(), above.end(), rowEnd(kGridRows[r], extra[r])) == above.end()) break;
      ++extra[r];
    }
  int width = 0;
  for (int r = 0; r < 3; ++r) width = std::max(width, rowEnd(kGridRows[r], extra[r]) + 1);
  width = (width + 7) / 8 * 8;
  tImage img(width, kGridRows[2].y + kGlyphRows + 1, kGridKey);
  for (int r = 0; r < 3; ++r) {
    const tGridRow& row = kGridRows[r];
    int x = 1;
    for (int ch = row.first; ch <= row.last; ++ch) {
      drawGlyphBox(img, x, row.y, ch, kGridInk);
      int w = boxWidth(ch);
      if (ch == row.last)
        for (int e = 0; e < extra[r]; ++e)
          for (int j = 0; j < kGlyphRows; ++j) img.put(x + w + e, row.y + j, kPaper);
      x += w + (ch == row.last ? extra[r] : 0) + 1;
    }
    img.put(x, row.y - 1, kPaper);  // no key above: the row stops here
  }
  return img;
}

tDescriptorFont buildDescriptorFont(const std::string& imageName) {
  constexpr int kImageWidth = 128;
  struct tPlaced {
    int ch, x, y;
  };
  std::vector<tPlaced> placed;
  int x = 1, y = 1;
  for (int ch = kFirstGlyph; ch <= kLastGlyph; ++ch) {
    int w = boxWidth(ch);
    if (x + w + 1 > kImageWidth) {
      x = 1;
      y += kGlyphRows + 1;
    }
    placed.push_back({ch, x, y});
    x += w + 1;
  }
  int height = y + kGlyphRows + 1;
  height = (height + 7) / 8 * 8;
  tDescriptorFont out;
  out.image = tImage(kImageWidth, height, kPaper);
  for (const tPlaced& p : placed) drawGlyphBox(out.image, p.x, p.y, p.ch, kInk);

  // Pairs whose shapes leave a hole between them.
  static const char* const kPairs[] = {"Ta", "Te", "To", "Tr", "Ty", "Yo", "Ya", "LT", "Vo", "P."};
  std::ostringstream s;
  s << "info face=\"Dustup Small\" size=6 bold=0 italic=0 charset=\"\" unicode=0 stretchH=100 "
       "smooth=0 aa=1 padding=0,0,0,0 spacing=1,1\n";
  s << "common lineHeight=" << kGlyphRows + 1 << " base=5 scaleW=" << kImageWidth << " scaleH=" << height
    << " pages=1 packed=0\n";
  s << "page id=0 file=\"" << imageName << "\"\n";
  s << "chars count=" << placed.size() << "\n";
  for (const tPlaced& p : placed)
    s << "char id=" << p.ch << " x=" << p.x << " y=" << p.y << " width=" << boxWidth(p.ch)
      << " height=" << kGlyphRows << " xoffset=0 yoffset=0 xadvance=" << boxWidth(p.ch) << " page=0 chnl=15\n";
  s << "kernings count=" << std::size(kPairs) << "\n";
  for (const char* pair : kPairs)
    s << "kerning first=" << int(pair[0]) << " second=" << int(pair[1]) << " amount=-1\n";
  out.descriptor = s.str();
  return out;
}

int textWidth(const std::string& text) {
  int w = 0;
  for (char c : text) {
    int ch = (unsigned char)c;
    w += glyphFor(ch < kFirstGlyph || ch > kLastGlyph ? '?' : ch).width + 1;
  }
  return w;
}

int drawText(tImage& img, int x, int y, const std::string& text, tRGBA colour, int scale) {
  for (char c : text) {
    int ch = (unsigned char)c;
    if (ch < kFirstGlyph || ch > kLastGlyph) ch = '?';
    const tGlyph& g = glyphFor(ch);
    for (int r = 0; r < kGlyphRows; ++r)
      for (int k = 0; k < g.width; ++k)
        if (g.ink(k, r)) img.fillRect(x + k * scale, y + r * scale, scale, scale, colour);
    x += (g.width + 1) * scale;
  }
  return x;
}

}  // namespace dustup::mkres
