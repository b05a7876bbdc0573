#include "platform/pc/display.h"

#include <algorithm>
#include <cstring>

#include "platform/pc/bios.h"
#include "platform/lock.h"
#include "platform/pc/pc.h"
#include "platform/pc/vga_ports.h"

namespace dustup::platform {

namespace {

constexpr uint32_t kOpaque = 0xFF000000u;

// Repeats the top bits in the low ones so that full scale stays full: 31 becomes 248 | 7 = 255 and
// 0 stays 0. expand6 does the same for 63.
uint32_t expand5(uint32_t v) { return v << 3 | v >> 2; }
uint32_t expand6(uint32_t v) { return v << 2 | v >> 4; }

uint32_t pixelAt(const uint8_t* p, uint8_t bits) {
  switch (bits) {
    case 32: return kOpaque | (uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
    case 24: return kOpaque | (uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
    case 16: {
      const uint32_t w = uint32_t(p[0] | p[1] << 8);
      return kOpaque | expand5(w >> 11) << 16 | expand6((w >> 5) & 63) << 8 | expand5(w & 31);
    }
    case 15: {
      const uint32_t w = uint32_t(p[0] | p[1] << 8);
      return kOpaque | expand5((w >> 10) & 31) << 16 | expand5((w >> 5) & 31) << 8 | expand5(w & 31);
    }
    case 8: return kOpaque | uint32_t(p[0]) * 0x010101u;  // no palette kept: grey levels
    default: return kOpaque;
  }
}

// The 64 x 64 two-plane pattern: per group of 16 pixels an AND word then an XOR word, first
// byte pixels 0..7 with the most significant bit first. Drawn into a picture of width x height
// pixels whose rows lie pitch pixels apart.
void drawCursor(uint32_t* dst, size_t pitch, uint32_t width, uint32_t height, const tHardwareCursor& c) {
  const uint8_t* vm = videoMemory();
  const uint32_t size = videoMemorySize();
  if (uint64_t(c.patternOffset) + 1024 > size) return;
  const uint32_t fg = kOpaque | c.foreground;
  const uint32_t bg = kOpaque | c.background;
  for (uint32_t y = 0; y < 64; ++y) {
    const uint32_t sy = c.y + y;
    if (sy >= height) break;
    for (uint32_t x = 0; x < 64; ++x) {
      const uint32_t sx = c.x + x;
      if (sx >= width) break;
      const uint32_t group = (64 * y + x) / 16;
      const uint32_t inGroup = x % 16;
      const uint8_t* word = vm + c.patternOffset + 4 * group;
      const uint32_t byte = inGroup / 8;
      const uint8_t bit = uint8_t(0x80 >> (inGroup % 8));
      const bool andBit = word[byte] & bit;
      const bool xorBit = word[2 + byte] & bit;
      uint32_t& px = dst[sy * pitch + sx];
      if (!andBit) {
        px = xorBit ? fg : bg;
      } else if (xorBit) {
        px = kOpaque | (~px & 0x00FFFFFFu);
      }
    }
  }
}

// The picture's size in the current mode: a text mode shows as 320 x 240.
void sizeOf(const tVideoState& v, uint32_t& width, uint32_t& height) {
  width = v.graphics ? v.width : 320;
  height = v.graphics ? v.height : 240;
}

// Writes the picture into rows pitch pixels apart, then the cursor over it. A 32-bit row that
// lies wholly in video memory is copied as it is, with its fourth bytes set to 0xFF when opaque
// is set and else left as video memory holds them.
void render(uint32_t* dst, size_t pitch, bool withCursor, bool opaque) {
  const tVideoState& v = videoState();
  uint32_t width, height;
  sizeOf(v, width, height);
  if (!v.graphics) {
    for (uint32_t y = 0; y < height; ++y) std::fill_n(dst + y * pitch, width, kOpaque);
    return;
  }
  const uint32_t bpp = (uint32_t(v.bitsPerPixel) + 7) / 8;
  const uint8_t* vm = v.bitsPerPixel == 8 && !v.vbeMode ? conventionalMemory() + 0xA0000 : videoMemory();
  const uint64_t limit = v.bitsPerPixel == 8 && !v.vbeMode ? 0x10000 : videoMemorySize();
  const uint64_t start = uint64_t(v.startY) * v.bytesPerLine + uint64_t(v.startX) * bpp;
  for (uint32_t y = 0; y < height; ++y) {
    uint32_t* out = dst + y * pitch;
    const uint64_t row = start + uint64_t(y) * v.bytesPerLine;
    if (v.bitsPerPixel == 32 && row + uint64_t(width) * 4 <= limit) {
      if (opaque) {
        const uint8_t* in = vm + row;
        for (uint32_t x = 0; x < width; ++x) {
          uint32_t px;
          std::memcpy(&px, in + 4 * x, 4);
          out[x] = px | kOpaque;
        }
      } else {
        std::memcpy(out, vm + row, size_t(width) * 4);
      }
      continue;
    }
    for (uint32_t x = 0; x < width; ++x) {
      const uint64_t at = row + uint64_t(x) * bpp;
      out[x] = at + bpp <= limit ? pixelAt(vm + at, v.bitsPerPixel) : kOpaque;
    }
  }
  const tHardwareCursor c = hardwareCursor();
  if (withCursor && c.enabled) drawCursor(dst, pitch, width, height, c);
}

}  // namespace

void captureDisplay(tFrame& f, bool withCursor) {
  tLockGuard guard;
  sizeOf(videoState(), f.width, f.height);
  f.pixels.resize(size_t(f.width) * f.height);
  render(f.pixels.data(), f.width, withCursor, true);
}

void displaySize(uint32_t& width, uint32_t& height) {
  tLockGuard guard;
  sizeOf(videoState(), width, height);
}

bool captureDisplayInto(uint32_t* dst, size_t pitch, uint32_t width, uint32_t height, bool withCursor) {
  tLockGuard guard;
  uint32_t w, h;
  sizeOf(videoState(), w, h);
  if (w != width || h != height) return false;
  render(dst, pitch, withCursor, false);
  return true;
}

}  // namespace dustup::platform
