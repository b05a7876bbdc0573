#pragma once
// Sprites: named rectangles of a page with how to place them, and sheets that cut a page into a
// grid of them.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/graph32.h"

namespace dustup {

class tIniReader;
class tIniWriter;

// Frame widths of a nine-piece panel.
struct tBorder {
  int32_t top = 0, left = 0, bottom = 0, right = 0;
};
// The border from its widths in the order left, top, right, bottom.
inline tBorder makeBorder(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return tBorder{top, left, bottom, right};
}

class tSprite {
 public:
  explicit tSprite(tPage* page);
  tSprite(tPage* page, const tRect& rect);
  ~tSprite();

  std::string tag = "sprite";
  tPage* page = nullptr;  // not owned
  // A drawing position p puts the rect's top-left at (p.x - cw div 2, p.y - ch div 2).
  int32_t cw = 0, ch = 0;
  tRect rect;  // in page coordinates
  tBorder border;
  int8_t centreMode = -1;  // draw mode of a panel's centre; -1 takes the view's

  void Draw(const tView& view, int32_t x, int32_t y) const;
  // Left to right mirrored, at the same place as Draw.
  void DrawMirrored(const tView& view, int32_t x, int32_t y) const;
  // Turned by angle degrees (clockwise on the screen) and scaled about the rect's centre, which
  // lands on (px, py).
  void DrawRotated(const tView& view, float px, float py, float angle, float scale) const;
  void StretchDraw(const tView& view, const tRect& dst) const;
  // The nine-piece panel: corners keep their size, edges and centre are stretched.
  void DrawFramed(const tView& view, const tRect& dst) const;
  // The pixel at (x, y) relative to the rect; false outside it.
  bool PixelAt(int32_t x, int32_t y, tColor& colour) const;
  // The same, transparent black outside the rect.
  tColor PixelAt(int32_t x, int32_t y) const;
  // Shrinks the rect to its visible (non-zero alpha) pixels keeping them in place.
  void Trim();

  tRect ShrinkByBorder(const tRect& r) const;
  int32_t BorderWidth() const { return border.left + border.right; }
  int32_t BorderHeight() const { return border.top + border.bottom; }

  // Configuration sections: "Tag", "Rect", and "Border" (optional when reading).
  void Save(tIniWriter& writer) const;
  void Load(tIniReader& reader);

 private:
  tPoint topLeft(int32_t x, int32_t y) const { return tPoint{x - cw / 2, y - ch / 2}; }
};

class tSpriteSheet {
 public:
  explicit tSpriteSheet(tPage* page);
  explicit tSpriteSheet(tPage& page) : tSpriteSheet(&page) {}

  tPage* page = nullptr;  // not owned
  std::vector<std::unique_ptr<tSprite>> sprites;  // row by row from the top, left to right

  // Cuts the page into cells of cw x ch; optionally centred and trimmed.
  void Slice(uint16_t cw, uint16_t ch, bool centre, bool trim);
  // Takes the sprite over and points it at the sheet's page.
  void Add(std::unique_ptr<tSprite> sprite);
  // The sprite at index, null outside the sheet.
  tSprite* Sprite(int32_t index) const {
    return index >= 0 && size_t(index) < sprites.size() ? sprites[size_t(index)].get() : nullptr;
  }
};

}  // namespace dustup
