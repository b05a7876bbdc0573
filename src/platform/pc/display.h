#pragma once
// What the adapter puts on the monitor: the visible part of the video memory in the current
// mode's depth, scan line length and display start, with the S3 hardware cursor drawn over it,
// as 0xFFRRGGBB pixels. A text mode shows as a black 320 x 240 picture.

#include <cstddef>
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

// The size of the picture captureDisplay would give now.
void displaySize(uint32_t& width, uint32_t& height);

// The picture as captureDisplay gives it, written into a target of width x height pixels whose
// rows lie pitch pixels apart (a streaming texture), except that in 32-bit modes the fourth byte
// of each pixel is left as video memory holds it (the target ignores it): such rows are copied
// whole. Writes nothing and returns false when the picture has another size.
bool captureDisplayInto(uint32_t* dst, size_t pitch, uint32_t width, uint32_t height, bool withCursor);

}  // namespace dustup::platform
