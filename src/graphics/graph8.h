#pragma once
// Pages of one byte per pixel (grey levels, coverage), optionally with a margin of spare pixels
// around the image so filters may read a little outside it.
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/resource.h"
#include "graphics/graph32.h"

namespace dustup {

class tPage8 : public tResource {
 public:
  tPage8();
  tPage8(int32_t w, int32_t h, uint8_t fill, int32_t margin = 0);
  ~tPage8() override;
  tPage8(const tPage8&) = delete;
  tPage8& operator=(const tPage8&) = delete;

  uint8_t* block = nullptr;  // the whole memory, margins included
  uint16_t width = 0;
  uint16_t height = 0;
  uint16_t stride = 0;  // bytes from one row to the next
  uint16_t margin = 0;  // rows above and below, and at least as many bytes left and right
  uint8_t* pixels = nullptr;  // pixel (0, 0) inside the block

  // Every byte of the block, margins included.
  void Fill(uint8_t value);
  void PutPixel(int32_t x, int32_t y, uint8_t value);
  uint8_t GetPixel(int32_t x, int32_t y) const {
    return uint32_t(x) < width && uint32_t(y) < height ? pixels[size_t(y) * stride + x] : 0;
  }
  // New size without margin, cleared to 0; nothing happens when the size is unchanged.
  void SetSize(int32_t w, int32_t h);
  // One byte of every pixel of a 32-bit page: 0 blue, 1 green, 2 red, 3 alpha.
  void CopyChannel(const tPage& page, int32_t channel);
  // Writes each byte v as the colour (v, v, v, v) at page position (x, y) + (column, row) in
  // draw modes 1 and 2; origin and clip are not applied. A tinted view is refused.
  void Draw(const tView& view, int32_t x, int32_t y) const;

 private:
  size_t blockSize() const;
  void releaseBlock();
};

// The image's grey levels: (red + green + blue) div 3 of each pixel.
std::unique_ptr<tPage8> LoadPage8Grey(const std::string& fileName);

}  // namespace dustup
