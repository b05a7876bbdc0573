#pragma once
// Test helpers for the adapter's hardware cursor: CRT controller registers, and a cursor that is
// a white 64 x 64 square (every pattern pixel the foreground).
#include <cstdint>

#include "platform/pc/pc.h"
#include "platform/pc/ports.h"

namespace dustup::platform {

inline void crtc(uint8_t index, uint8_t value) { outPortW(0x3D4, uint16_t(value << 8 | index)); }

// The square's pattern at 0x780 KiB of video memory, shown with its top-left at (x, y) (both
// below 256).
inline void showWhiteCursorSquare(uint8_t x, uint8_t y) {
  uint8_t* pattern = videoMemory() + 0x780 * 1024;
  for (int g = 0; g < 256; ++g) {
    pattern[4 * g] = pattern[4 * g + 1] = 0x00;
    pattern[4 * g + 2] = pattern[4 * g + 3] = 0xFF;
  }
  crtc(0x4C, 0x07);
  crtc(0x4D, 0x80);
  for (uint8_t b : {0xFF, 0xFF, 0xFF}) crtc(0x4A, b);
  crtc(0x47, x);
  crtc(0x49, y);
  crtc(0x45, 1);
}

}  // namespace dustup::platform
