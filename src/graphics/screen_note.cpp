#include "graphics/screen_note.h"

#include <cstring>

#include "graphics/screen.h"

namespace dustup {

tScreenNote::tScreenNote(tScreen& s) : screen(s) {}
tScreenNote::~tScreenNote() = default;

tView tScreenNote::copy(const tRect& rect) {
  const tPage& picture = screen.presented ? *screen.presented : *screen.canvas;
  if (!page || page->width != picture.width || page->height != picture.height)
    page = std::make_unique<tPage>(picture.width, picture.height, false);
  tRect r = rect;
  Intersect(r, picture.Bounds());
  if (r.isEmpty()) r = tRect{};
  for (int32_t y = r.y; y < r.y + r.h; y++)
    std::memcpy(page->PixelAddr(r.x, y), picture.PixelAddr(r.x, y), size_t(r.w) * sizeof(tColor));
  tView view = MakeView(*page, dmBlend);
  // Only the copied part holds the picture: the rest of the page is left from other notes.
  view.clip = r;
  return view;
}

void tScreenNote::send(const tRect& rect) {
  tPage* presented = screen.presented;
  screen.presented = page.get();
  screen.Upload(rect);
  screen.presented = presented;
}

}  // namespace dustup
