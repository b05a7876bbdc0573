#pragma once
// Writes P96 images in all three body versions. In version 0.7 each patch's prediction mask is
// the one whose block takes the fewest bytes among the masks that are best for each Rice
// parameter, for fixed-width packing and for the sparse kind (a shortest path over the pixels for
// its parameters and for those next to them); version 0.6 improves a few candidate masks one
// pixel at a time. The body is compressed at the LZ4 encoder's maximum level.
#include <cstdint>
#include <string>

#include "compression_encode/lz4_encoder.h"
#include "foundation/types.h"
#include "graphics/graph32.h"
#include "graphics/graph8.h"

namespace dustup {

constexpr int kP96AutoColorSpace = -1;
constexpr int kP96AutoDepth = 0;
constexpr int kP96AutoVersion = 0;

struct tP96Options {
  // Body version 0.6, 0.7 or 0.8 (8-bit only), or kP96AutoVersion: whichever of them codes
  // smallest (which takes the time of encoding in each).
  int minor = 7;
  // 8 (the red byte is the grey level), 24 (alpha dropped), 32, or kP96AutoDepth: the smallest
  // of them that keeps the picture (8 for opaque grey, 24 for opaque colour).
  int bitsPerPixel = 32;
  // 0 RGB, 1 red-difference, 2 YCoCg (loses the chroma's lowest bit and alpha), or
  // kP96AutoColorSpace: whichever of them codes smallest without changing the image.
  int colorSpace = 0;
  tLz4Level level = lzMax;
  // With kP96AutoVersion: a version that decodes faster is taken in place of the smallest when
  // the smallest would save less than this share of its size (0: always the smallest).
  double fasterWithin = 0;
};

// What an automatic choice took: the version, depth and colour space written and the file's
// size, beside the version that codes smallest and its size (as ranked, before the body is
// compressed at the final level).
struct tP96Choice {
  int minor = 0, bitsPerPixel = 0, colorSpace = 0;
  size_t bytes = 0;
  int smallestMinor = 0;
  size_t rankedBytes = 0, smallestRankedBytes = 0;
};

// The smallest depth that keeps the page: 8 for opaque grey, 24 for opaque colour, else 32.
int p96LosslessDepth(const tPage& page);

// A complete P96 file of the page (which is in colour space 0). Raises tValueError for options
// the format does not have and for images beyond its limits.
tBytes encodeP96(const tPage& page, const tP96Options& options, tP96Choice* choice = nullptr);
// An 8-bit P96 file of the grey levels, in the given version or kP96AutoVersion (with
// fasterWithin as in tP96Options).
tBytes encodeP96_8(const tPage8& page, int minor, double fasterWithin = 0, tP96Choice* choice = nullptr);

}  // namespace dustup
