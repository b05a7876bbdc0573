/*
 * Loads bitmap fonts, keeps the default one, and draws or measures marked-up text. RenderText
 * walks the text with a pen and passes each visible character to drawGlyph, which kerns, draws and
 * returns the moved pen. MeasureText makes the same walk on a view without a page, so measured and
 * drawn widths agree. For plain text, MakeTextPicture repeats that placement once and
 * DrawTextPicture replays the result in a single draw. The default font is the only state shared
 * between calls.
 */
#include "graphics/font.h"

#include <cmath>
#include <utility>
#include <vector>

#include "foundation/debug.h"
#include "foundation/list.h"
#include "foundation/stream.h"
#include "foundation/text_file.h"
#include "foundation/utils.h"

namespace dustup {

namespace {

std::unique_ptr<tFont> loadedDefault;  // the default font when this module loaded it
// What GetDefaultFont hands out: either the font owned by loadedDefault or one that belongs to a
// caller, which is never freed here.
tFont* defaultFont = nullptr;

// Key=value pairs of one descriptor line; a value that is not a number drops its pair.
struct tPairs {
  static constexpr int kMax = 16;
  std::pair<std::string, int32_t> items[kMax];
  int count = 0;
  // An absent key reads as 0, just like a stored 0, and of duplicate keys the first wins.
  int32_t get(const std::string& key) const {
    for (int i = 0; i < count; ++i)
      if (items[i].first == key) return items[i].second;
    return 0;
  }
};

// Scans words separated by spaces. In "char id=65 x=3" the word "char" has no '=' and is passed
// over, then id gives 65 and x gives 3.
tPairs parsePairs(const std::string& s) {
  tPairs pairs;
  const size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    while (i < n && s[i] == ' ') ++i;
    if (i >= n) break;
    const size_t start = i;
    while (i < n && s[i] != '=' && s[i] != ' ') ++i;
    if (i >= n || s[i] != '=') continue;
    // Keys are cut to 15 characters, so a longer name can't be looked up in full.
    const std::string key = s.substr(start, std::min<size_t>(i - start, 15));
    ++i;
    bool negative = false;
    if (i < n && s[i] == '-') {
      negative = true;
      ++i;
    }
    // The rest of a value that is not a number is skipped up to the next space, so that it isn't
    // read as a key.
    if (i >= n || s[i] < '0' || s[i] > '9') {
      while (i < n && s[i] != ' ') ++i;
      continue;
    }
    int64_t v = 0;
    // The cap is applied after each digit, so v * 10 never overflows 64 bits however long the
    // number is.
    for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i) v = std::min<int64_t>(v * 10 + (s[i] - '0'), INT32_MAX);
    // Pairs past the sixteenth are parsed but dropped.
    if (pairs.count < tPairs::kMax) pairs.items[pairs.count++] = {key, int32_t(negative ? -v : v)};
  }
  return pairs;
}

// Raises the middle of the coverage range and leaves both ends alone: 0 stays 0, 64 becomes 128
// and 255 stays 255.
uint8_t softened(uint8_t a) { return uint8_t(std::nearbyint(std::sqrt(float(a) / 255.0f) * 255.0f)); }

// Finds the glyph box whose top-left is (x, y): it must have the key colour just above it and
// reaches right and then down to the next key-coloured pixel.
tRect glyphBox(const tPage& page, int32_t x, int32_t y, tColor key) {
  // The zero-width box tells LoadGridFont that its row has no further glyph.
  if (!(page.GetPixel(x, y - 1) == key) || !page.PixelAddr(x, y)) return tRect{};
  int32_t right = x;
  while (right + 1 < page.width && !(page.GetPixel(right + 1, y) == key)) ++right;
  int32_t bottom = y;
  while (bottom + 1 < page.height && !(page.GetPixel(right, bottom + 1) == key)) ++bottom;
  return tRect{x, y, right - x + 1, bottom - y + 1};
}

// Draws with the colour as the view's tint; the caller's copy of its view, so that a glyph
// does not copy the view (and its listener) again.
int32_t drawGlyph(const tFont& font, tView& view, int32_t pen, uint8_t previous, tColor colour, uint8_t c,
                  int32_t y) {
  const tGlyph& g = font.glyphs[c];
  // Kerning stays in the returned pen, while the offsets move only the image. From pen 10, kerning
  // -1, xoffset 2 and xadvance 8 draw at 11 and return 17.
  pen += font.kerning[previous][c];
  if (view.page && font.page) {
    view.tint = colour;
    view.DrawPage(*font.page, tPoint{pen + g.xoffset, y + g.yoffset}, tRect{g.x, g.y, g.width, g.height});
  }
  return pen + g.xadvance;
}

}  // namespace

std::unique_ptr<tFont> LoadFont(const std::string& name, bool soften) {
  auto font = std::make_unique<tFont>();
  if (fileExists(name + ".p96")) font->page = LoadImage(name + ".p96");
  else if (fileExists(name + ".bmp")) font->page = LoadImage(name + ".bmp");
  else raiseError("File not found \"" + name + ".[p96|bmp]\"");
  tPage& page = *font->page;
  for (size_t i = 0; i < size_t(page.width) * page.height; ++i) {
    tColor& p = page.pixels[i];
    // The red channel becomes the coverage. With the colour white, the tint set in drawGlyph alone
    // decides the text's colour.
    p = tColor{255, 255, 255, soften ? softened(p.r) : p.r};
  }
  if (!fileExists(name + ".fnt")) raiseError("Error loading " + name + ".fnt");
  tTextFile text;
  loadTextFile(name + ".fnt", text);
  for (const tFastString& fs : text.lines) {
    const std::string line = fs.toString();
    if (line.find("char id=") != std::string::npos) {
      const tPairs p = parsePairs(line);
      const int32_t id = p.get("id");
      // The tables have 256 entries, so characters outside 0..255 are ignored rather than treated
      // as an error.
      if (id < 0 || id > 255) continue;
      font->glyphs[size_t(id)] = tGlyph{id, p.get("x"), p.get("y"), p.get("width"), p.get("height"),
                                        p.get("xoffset"), p.get("yoffset"), p.get("xadvance")};
    } else if (line.find("kerning first=") != std::string::npos) {
      const tPairs p = parsePairs(line);
      const int32_t first = p.get("first"), second = p.get("second");
      if (first < 0 || first > 255 || second < 0 || second > 255) continue;
      font->kerning[size_t(first)][size_t(second)] = int8_t(p.get("amount"));
    }
  }
  // Glyph 73 alone sets the line height; when the descriptor doesn't define it, the height is 0.
  font->lineHeight = font->glyphs[73].height;
  return font;
}

std::unique_ptr<tFont> LoadGridFont(const std::string& fileName) {
  auto font = std::make_unique<tFont>();
  font->page = LoadImage(fileName);
  tPage& page = *font->page;
  const tColor key = page.GetPixel(0, 0);
  // Each pair holds the code of a row's first glyph and the y of the glyph tops; codes then count
  // up by one along the row.
  const std::pair<int32_t, int32_t> rows[] = {{32, 1}, {64, 8}, {97, 15}};
  for (auto [first, y] : rows) {
    int32_t x = 1, c = first, h = 0;
    while (c < 256) {
      const tRect box = glyphBox(page, x, y, key);
      // A box over 32 pixels in either direction ends the row, just as a missing one does.
      if (box.w == 0 || box.w > 32 || box.h > 32) break;
      font->glyphs[size_t(c)] = tGlyph{0, box.x, box.y, box.w, box.h, 0, 0, box.w};
      h = box.h;
      // One key-coloured column separates neighbours: a box 5 wide at x = 1 puts the next at x =
      // 7.
      x += box.w + 1;
      ++c;
    }
    // The row's glyphs become white with their brightest channel as coverage.
    for (int32_t py = y; py <= y + h; ++py)
      for (int32_t px = 0; px <= x; ++px)
        if (tColor* p = page.PixelAddr(px, py)) *p = tColor{255, 255, 255, std::max({p->r, p->g, p->b})};
  }
  return font;
}

tFont* GetDefaultFont() {
  if (!defaultFont) {
    if (fileExists("res\\font.fnt")) {
      loadedDefault = LoadFont("res\\font", false);
    } else {
      logWarning("Could not load default font.");
      // The empty font has no page and zero advances, so text drawn with it leaves no mark and has
      // no width. It is kept like a loaded one, so the warning isn't repeated on each call.
      loadedDefault = std::make_unique<tFont>();
    }
    defaultFont = loadedDefault.get();
  }
  return defaultFont;
}

// After a null here the next GetDefaultFont loads again and frees the font loaded earlier, so
// pointers to that one must not be kept.
void SetDefaultFont(tFont* font) { defaultFont = font; }

void closeFont() {
  defaultFont = nullptr;
  loadedDefault.reset();
}

tRect RenderText(const tFont* font, const tView& view, int32_t x, int32_t y, const std::string& text,
                 tColor colour) {
  if (!font) return tRect{};
  int32_t pen = x;
  uint8_t previous = 0;
  tColor current = colour;
  bool shadow = false, bold = false, escape = false;
  std::string lastTag;
  // One copy serves the whole text. Its tint is replaced for each glyph, so a tint already set on
  // the caller's view has no effect.
  tView glyphView = view;
  auto emit = [&](uint8_t c) {
    if (shadow) {
      // The shadow goes first so that the glyph covers it, at three quarters of the current alpha:
      // 255 gives 191.
      const tColor s{0, 0, 0, uint8_t(current.a * 3 / 4)};
      drawGlyph(*font, glyphView, pen + 1, previous, s, c, y + 1);
      if (bold) drawGlyph(*font, glyphView, pen + 2, previous, s, c, y + 1);
    }
    if (bold) {
      // Bold draws the glyph twice, one pixel apart, and so advances one pixel more than plain
      // text. previous changes only afterwards, so both draws get the same kerning.
      drawGlyph(*font, glyphView, pen, previous, current, c, y);
      pen += 1;
    }
    pen = drawGlyph(*font, glyphView, pen, previous, current, c, y);
    previous = c;
  };
  size_t i = 0;
  while (i < text.size()) {
    const uint8_t c = uint8_t(text[i]);
    // The character after a backslash is drawn as it is, which is how '<', '>' and the backslash
    // itself get into the output. A backslash at the end draws nothing.
    if (escape) {
      emit(c);
      escape = false;
      ++i;
    } else if (c == '<') {
      const size_t close = text.find('>', i + 1);
      if (close == std::string::npos)
        raiseErrorFmt("Text \"%s\" missing closing bracket at position %d (%s)",
                      {text, int64_t(text.size()) + 1, lastTag});
      // Tags match in any letter case, and unknown ones are skipped without an error.
      const std::string tag = lowerCase(text.substr(i + 1, close - i - 1));
      if (tag.rfind("rgb(", 0) == 0) {
        tIntList list;
        // Cuts out what stands between the parentheses: "rgb(255,0,0)" has 12 characters, so 7 are
        // taken from position 4, giving "[255,0,0]".
        parseIntList(list, "[" + tag.substr(4, tag.size() - 5) + "]");
        if (list.count() != 3 && list.count() != 4) raiseError("Invalid format for RGB");
        // The list is in red, green, blue order. Without a fourth number the alpha is 255, not the
        // alpha of the caller's colour.
        current = tColor{uint8_t(list.get(2)), uint8_t(list.get(1)), uint8_t(list.get(0)),
                         uint8_t(list.count() == 4 ? list.get(3) : 255)};
      } else if (tag == "/rgb") {
        // Colours don't nest: the closing tag returns to the caller's colour, not to the one
        // before.
        current = colour;
      } else if (tag == "shadow" || tag == "/shadow") {
        shadow = tag == "shadow";
      } else if (tag == "bold" || tag == "/bold") {
        bold = tag == "bold";
      }
      lastTag = tag;
      i = close + 1;
    } else if (c == '>') {
      raiseError("Invalid character \">\"");
    } else if (c == '\\') {
      escape = true;
      ++i;
    } else {
      emit(c);
      ++i;
    }
  }
  return tRect{x, y, pen - x, font->lineHeight};
}

tRect MeasureText(const tFont* font, int32_t x, int32_t y, const std::string& text) {
  if (!font) return tRect{};
  return RenderText(font, tView{}, x, y, text, colorWhite());
}

tRect MeasureText(const tFont* font, const std::string& text) { return MeasureText(font, 0, 0, text); }

void MakeTextPicture(tTextPicture& picture, const tFont* font, const std::string& text) {
  picture.font = font;
  picture.text = text;
  // Cleared before any early return, so that a text which can't become a picture leaves no page or
  // boxes from the previous one.
  picture.page.reset();
  picture.boxes.clear();
  picture.offset = tPoint{0, 0};
  if (!font || !font->page) return;
  // The glyphs' boxes as RenderText places them, the pen starting at (0, 0).
  std::vector<tRect> boxes;
  boxes.reserve(text.size());
  tRect all{};
  int32_t pen = 0;
  uint8_t previous = 0;
  for (const char ch : text) {
    const uint8_t c = uint8_t(ch);
    if (c == '<' || c == '>' || c == '\\') return;
    const tGlyph& g = font->glyphs[c];
    pen += font->kerning[previous][c];
    const tRect box{pen + g.xoffset, g.yoffset, g.width, g.height};
    // Each box is compared with all earlier ones, so the cost grows with the square of the text's
    // length.
    for (const tRect& other : boxes) {
      tRect common = box;
      Intersect(common, other);
      if (!common.isEmpty()) return;
    }
    // Empty boxes are stored too, because the drawing loop below pairs boxes[i] with text[i].
    boxes.push_back(box);
    Unite(all, box);
    pen += g.xadvance;
    previous = c;
  }
  if (all.isEmpty()) return;
  picture.page = std::make_unique<tPage>(all.w, all.h, false);
  picture.page->Fill(colorTransparent());
  // Copy mode carries the coverage over unchanged; the blending waits until the picture itself is
  // drawn.
  const tView v = MakeView(*picture.page, dmCopy);
  for (size_t i = 0; i < boxes.size(); ++i) {
    const tGlyph& g = font->glyphs[uint8_t(text[i])];
    // Shifts the boxes so that their union starts at the page's corner. If all.x is -1, a box at
    // -1 lands in column 0, and the picture's offset of -1 puts it back when drawn.
    v.DrawPage(*font->page, tPoint{boxes[i].x - all.x, boxes[i].y - all.y}, tRect{g.x, g.y, g.width, g.height});
  }
  picture.offset = all.topLeft();
  picture.boxes = std::move(boxes);
}

void DrawTextPicture(const tTextPicture& picture, const tView& view, int32_t x, int32_t y, tColor colour) {
  if (!view.page || view.drawMode == dmNone) return;
  tView v = view;
  v.tint = colour;
  // Only the copy loses its tag; the notices for each glyph below go through the caller's view,
  // which still has its own.
  v.listenerTag = 0;
  v.DrawPage(*picture.page, tPoint{x + picture.offset.x, y + picture.offset.y});
  // The listener hears what drawing the glyphs one by one tells it: each glyph's box, clipped.
  for (const tRect& box : picture.boxes) {
    // The listener is given page coordinates, so the view's origin is added here as DrawPage does
    // for its own notice.
    tRect r{view.origin.x + x + box.x, view.origin.y + y + box.y, box.w, box.h};
    Intersect(r, view.clip);
    if (!r.isEmpty()) view.notify(r);
  }
}

}  // namespace dustup
