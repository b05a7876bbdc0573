#pragma once
// What the adapter puts on the monitor: the visible part of the video memory in the current
// mode's depth, scan line length and display start, with the S3 hardware cursor drawn over it,
// as 0xFFRRGGBB pixels. A text mode shows as a black 320 x 240 picture.

#include <cstdint>
#include <vector>

namespace dustup::platform {

struct tFrame {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint32_t> pixels;  // width * height, rows top first
};

// withCursor: what the monitor shows; without it, video memory alone (for saved pictures).
void captureDisplay(tFrame& frame, bool withCursor = true);

}  // namespace dustup::platform
