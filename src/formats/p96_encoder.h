#pragma once
// Writes P96 images in all three body versions. Each patch's prediction mask starts from the
// per-pixel choice of the smaller residuals (or all-left, all-above) and is then improved one
// pixel at a time while the coded patch gets smaller.
#include <cstdint>
#include <string>

#include "compression/lz4_encoder.h"
#include "foundation/types.h"
#include "graphics/graph32.h"
#include "graphics/graph8.h"

namespace dustup {

constexpr int kP96AutoColorSpace = -1;

struct tP96Options {
  int minor = 7;          // body version 0.6, 0.7 or 0.8 (8-bit only)
  int bitsPerPixel = 32;  // 8 (the red byte is the grey level), 24 (alpha dropped) or 32
  // 0 RGB, 1 red-difference, 2 YCoCg (loses the chroma's lowest bit and alpha), or
  // kP96AutoColorSpace: whichever of them codes smallest without changing the image.
  int colorSpace = 0;
  tLz4Level level = lzHigh;
};

// A complete P96 file of the page (which is in colour space 0). Raises tValueError for options
// the format does not have and for images beyond its limits.
tBytes encodeP96(const tPage& page, const tP96Options& options);
// An 8-bit P96 file of the grey levels.
tBytes encodeP96_8(const tPage8& page, int minor);

}  // namespace dustup
