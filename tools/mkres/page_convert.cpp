/*
 * Copies pictures pixel by pixel between tRGBA images and tColor pages of the same size, one
 * function for each direction.
 */
#include "page_convert.h"

namespace dustup::mkres {

std::unique_ptr<tPage> toPage(const tImage& img) {
  auto page = std::make_unique<tPage>(img.width, img.height);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      tRGBA c = img.at(x, y);
      // tColor is filled blue first, so this order must match the struct's; fromPage reads the
      // channels by name.
      page->pixels[size_t(y) * page->width + size_t(x)] =
          tColor{uint8_t(blueOf(c)), uint8_t(greenOf(c)), uint8_t(redOf(c)), uint8_t(alphaOf(c))};
    }
  return page;
}

tImage fromPage(const tPage& page) {
  tImage out(page.width, page.height);
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x) {
      tColor c = page.GetPixel(x, y);
      out.put(x, y, rgba(c.r, c.g, c.b, c.a));
    }
  return out;
}

}  // namespace dustup::mkres
