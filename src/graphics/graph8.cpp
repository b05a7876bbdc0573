/*
 * Keeps images of one byte per pixel, fills them from a file or from one channel of a 32-bit page,
 * and draws them as grey into a view. An image may have a margin around it: block is the start of
 * the owned memory, pixels points to the top left image byte inside it, and stride leads from row
 * to row.
 */
#include "graphics/graph8.h"

#include <algorithm>
#include <cstring>

#include "foundation/debug.h"
#include "foundation/utils.h"

namespace dustup {

namespace {
// Each page with a margin starts at a different 1 KB offset inside its 4 KB page.
uint32_t pageColour = 0;
}  // namespace

tPage8::tPage8() = default;

tPage8::tPage8(int32_t w, int32_t h, uint8_t fill, int32_t m) {
  width = uint16_t(std::clamp(w, 0, 0xFFFF));
  height = uint16_t(std::clamp(h, 0, 0xFFFF));
  margin = uint16_t(std::clamp(m, 0, 0xFFFF));
  int32_t pad = 0;
  if (margin == 0) {
    stride = width;
  } else {
    pad = (margin + 7) & ~7;
    // Rows stay multiples of 8 bytes: width 100 and margin 5 give pad 8 and stride 120, so pixels
    // begins 608 bytes into the block.
    stride = uint16_t(std::min((width + pad + margin + 7) & ~7, 0xFFF8));
  }
  void* p = nullptr;
  getMemPage(p, uint32_t(blockSize()), pageColour++);
  block = static_cast<uint8_t*>(p);
  pixels = block + size_t(margin) * stride + pad;
  Fill(fill);
}

tPage8::~tPage8() { releaseBlock(); }

size_t tPage8::blockSize() const { return size_t(height + 2 * margin) * stride; }

void tPage8::releaseBlock() {
  void* p = block;
  freeMemAligned(p);
  block = pixels = nullptr;
}

void tPage8::Fill(uint8_t value) {
  if (block) std::memset(block, value, blockSize());
}

void tPage8::PutPixel(int32_t x, int32_t y, uint8_t value) {
  if (uint32_t(x) < width && uint32_t(y) < height) pixels[size_t(y) * stride + x] = value;
}

void tPage8::SetSize(int32_t w, int32_t h) {
  // An equal size keeps contents and margin; another size gives a zeroed page without a margin.
  if (w == width && h == height) return;
  releaseBlock();
  width = uint16_t(std::clamp(w, 0, 0xFFFF));
  height = uint16_t(std::clamp(h, 0, 0xFFFF));
  margin = 0;
  stride = width;
  void* p = nullptr;
  getMemAligned(p, uint32_t(blockSize()), 8);
  block = pixels = static_cast<uint8_t*>(p);
  Fill(0);
}

void tPage8::CopyChannel(const tPage& page, int32_t channel) {
  SetSize(page.width, page.height);
  const int32_t c = std::clamp(channel, 0, 3);
  for (int32_t y = 0; y < height; ++y) {
    const tColor* s = page.pixels + size_t(y) * page.width;
    // Rows step by stride, not width, because SetSize leaves a page of equal size alone and its
    // margin may still be there.
    uint8_t* d = pixels + size_t(y) * stride;
    for (int32_t x = 0; x < width; ++x) d[x] = reinterpret_cast<const uint8_t*>(s + x)[c];
  }
}

// Stores the grey value in all four channels, alpha included; dmBlend does the same as dmCopy. x
// and y are page coordinates, and the view's origin and clip play no part. The listener gets the
// full rectangle even when parts fell outside.
void tPage8::Draw(const tView& view, int32_t x, int32_t y) const {
  if (!(view.tint == colorWhite())) throw tValueError("Only simple draw contexts supports by page8");
  if (view.page && (view.drawMode == dmCopy || view.drawMode == dmBlend)) {
    // The image is meant to lie inside the target; any part that does not is left out.
    const tPage& dst = *view.page;
    for (int32_t r = 0; r < height; ++r) {
      const int64_t py = int64_t(y) + r;
      if (py < 0 || py >= dst.height) continue;
      const uint8_t* s = pixels + size_t(r) * stride;
      for (int32_t c = 0; c < width; ++c) {
        const int64_t px = int64_t(x) + c;
        if (px >= 0 && px < dst.width) dst.pixels[size_t(py) * dst.width + size_t(px)] = tColor{s[c], s[c], s[c], s[c]};
      }
    }
  }
  view.notify(tRect{x, y, width, height});
}

std::unique_ptr<tPage8> LoadPage8Grey(const std::string& fileName) {
  std::unique_ptr<tPage> image = LoadImage(fileName);
  auto grey = std::make_unique<tPage8>(image->width, image->height, 0);
  for (int32_t y = 0; y < image->height; ++y) {
    for (int32_t x = 0; x < image->width; ++x) {
      const tColor p = image->pixels[size_t(y) * image->width + x];
      // Plain average, rounded down and without alpha: 10, 20 and 31 give 20.
      grey->pixels[size_t(y) * grey->stride + x] = uint8_t((p.r + p.g + p.b) / 3);
    }
  }
  return grey;
}

}  // namespace dustup
