/*
 * Answers the video BIOS calls of the emulated card. videoBiosInterrupt picks the function by AH,
 * and the 4Fh group goes on to vbe, which picks by AL. The handlers read the adapter profile, keep
 * the mode in the shared gState and reply in the caller's registers, or in a block of conventional
 * memory that ES:DI points at. resetBios has to run before the controller information is asked
 * for, since it lays down the string and the mode list which that block points to.
 */
#include "platform/pc/bios.h"

#include <algorithm>
#include <cstring>

#include "platform/pc/pc.h"

namespace dustup::platform {

namespace {

// Where the video BIOS keeps what the controller information points at (its ROM at C000h).
constexpr uint16_t kRomSegment = 0xC000;
constexpr uint16_t kOemOffset = 0x0100;
constexpr uint16_t kModeListOffset = 0x0200;
// AL = 4Fh says the function exists; AH is 0 for success and 1 for failure.
constexpr uint16_t kVbeOk = 0x004F;
constexpr uint16_t kVbeFailed = 0x014F;

tVideoState gState;

void put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
  put16(p, uint16_t(v));
  put16(p + 2, uint16_t(v >> 16));
}

// Turns a real-mode address into a host pointer, so C000:0100 becomes linear 0xC0100. Returns null
// when the range runs past conventional memory; the sum is taken in 64 bits so that a large length
// cannot wrap.
uint8_t* realMode(uint16_t segment, uint16_t offset, uint32_t length) {
  const uint32_t linear = uint32_t(segment) * 16 + offset;
  if (uint64_t(linear) + length > kConventionalSize) return nullptr;
  return conventionalMemory() + linear;
}

const tAdapterMode* findMode(uint16_t number) {
  for (const tAdapterMode& m : adapter().modes) {
    if (m.number == number) return &m;
  }
  return nullptr;
}

// Rounds up to whole bytes: 15 bits take (15 + 7) / 8 = 2 bytes, and the 0 bits of text mode give
// 0.
uint32_t bytesPerPixel(uint8_t bits) { return (uint32_t(bits) + 7) / 8; }

// A mode the BIOS sets itself: no VBE mode, banked, shown from its start.
void setStandardMode(uint8_t mode, bool graphics, uint16_t width, uint16_t height, uint8_t bits, uint32_t bytesPerLine) {
  gState.biosMode = mode;
  gState.vbeMode = 0;
  gState.linear = false;
  gState.graphics = graphics;
  gState.width = width;
  gState.height = height;
  gState.bitsPerPixel = bits;
  gState.bytesPerLine = bytesPerLine;
  gState.startX = gState.startY = 0;
}

// A text line takes 160 bytes: 80 columns of a character and an attribute byte. A depth of 0 marks
// text for scanLineLength.
void setTextMode(uint8_t mode) { setStandardMode(mode, false, 80, 25, 0, 160); }

// Mode numbers other than these four leave the state as it was.
void setBiosMode(uint8_t mode) {
  if (mode == 0x13) {
    setStandardMode(mode, true, 320, 200, 8, 320);
  } else if (mode == 0x03 || mode == 0x02 || mode == 0x07) {
    setTextMode(mode);
  }
}

void controllerInfo(tRegisters& r) {
  const tAdapterProfile& a = adapter();
  uint8_t* block = realMode(r.es, r.di(), 34);
  if (!block) {
    r.setAx(kVbeFailed);
    return;
  }
  std::memcpy(block, "VESA", 4);
  put16(block + 4, a.vbeVersion);
  put16(block + 6, kOemOffset);
  put16(block + 8, kRomSegment);
  put32(block + 10, 0);  // capabilities: fixed 6-bit DAC, VGA compatible
  put16(block + 14, kModeListOffset);
  put16(block + 16, kRomSegment);
  // The size goes out in 64 KiB units: 4 MiB is 0x400000 >> 16 = 64.
  put16(block + 18, uint16_t(a.videoMemory >> 16));
  put16(block + 20, 0x0100);  // OEM software revision
  for (int i = 22; i < 34; i += 4) {  // vendor, product and revision strings: the OEM string
    put16(block + i, kOemOffset);
    put16(block + i + 2, kRomSegment);
  }
  r.setAx(kVbeOk);
}

// The mask drops the flag bits above the mode number. Both the mode and the block are checked
// before anything is written, so a failed call leaves the caller's memory alone.
void modeInfo(tRegisters& r) {
  const tAdapterMode* m = findMode(r.cx() & 0x1FF);
  uint8_t* block = realMode(r.es, r.di(), 256);
  if (!m || !block) {
    r.setAx(kVbeFailed);
    return;
  }
  std::memset(block, 0, 256);
  const uint32_t bpp = bytesPerPixel(m->bitsPerPixel);
  // Supported, colour, graphics, linear frame buffer available when an address is known.
  put16(block + 0, uint16_t(0x1B | (m->physBasePtr ? 0x80 : 0)));
  block[2] = 0x07;  // window A: relocatable, readable, writable
  put16(block + 4, 64);   // window granularity, KiB
  put16(block + 6, 64);   // window size, KiB
  put16(block + 8, 0xA000);
  put16(block + 16, uint16_t(m->width * bpp));
  put16(block + 18, m->width);
  put16(block + 20, m->height);
  block[22] = 8;
  block[23] = 16;
  block[24] = 1;
  block[25] = m->bitsPerPixel;
  block[26] = 1;
  block[27] = m->bitsPerPixel == 8 ? 4 : 6;  // packed pixel or direct colour
  const uint32_t pageBytes = m->width * bpp * m->height;
  const uint32_t pages = pageBytes ? adapter().videoMemory / pageBytes : 0;
  // The field holds the pages beyond the first in one byte. For 640 x 480 at 16 bits a page is
  // 614,400 bytes; 4 MiB holds 6 whole pages, so 5 is stored.
  block[29] = uint8_t(pages ? std::min<uint32_t>(0xFF, pages - 1) : 0);  // image pages beyond the first
  block[30] = 1;
  switch (m->bitsPerPixel) {
    // Size and position of the red, green and blue fields in turn. These must match how pixelAt in
    // the display code takes a pixel apart.
    case 15: block[31] = 5; block[32] = 10; block[33] = 5; block[34] = 5; block[35] = 5; block[36] = 0; break;
    case 16: block[31] = 5; block[32] = 11; block[33] = 6; block[34] = 5; block[35] = 5; block[36] = 0; break;
    case 24:
    case 32: block[31] = 8; block[32] = 16; block[33] = 8; block[34] = 8; block[35] = 8; block[36] = 0; break;
    default: break;
  }
  put32(block + 40, m->physBasePtr);
  r.setAx(kVbeOk);
}

void setVbeMode(tRegisters& r) {
  // Counted before any check, so refused calls and plain BIOS modes count too.
  ++gState.setModeCalls;
  const uint16_t bx = r.bx();
  // BX carries flags beside the number: bit 14 asks for the linear frame buffer, bit 15 keeps the
  // video memory. 0x4111 is mode 0x111, linear, with the memory cleared.
  const bool lfb = (bx & 0x4000) != 0;
  const bool keepMemory = (bx & 0x8000) != 0;
  const uint16_t number = bx & 0x1FF;
  if (number < 0x100) {
    setBiosMode(uint8_t(number));
    r.setAx(kVbeOk);
    return;
  }
  const tAdapterMode* m = findMode(number);
  // A refusal comes before the first change of the mode, so the picture shown so far stays valid.
  if (!m || m->refuse || (lfb && m->refuseLfb)) {
    r.setAx(kVbeFailed);
    return;
  }
  // Marks that no standard mode is active; function 0Fh then reports 0xFF.
  gState.biosMode = 0xFF;
  gState.vbeMode = number;
  gState.linear = lfb;
  gState.graphics = true;
  gState.width = m->width;
  gState.height = m->height;
  gState.bitsPerPixel = m->bitsPerPixel;
  gState.bytesPerLine = m->width * bytesPerPixel(m->bitsPerPixel);
  gState.startX = gState.startY = 0;
  if (!keepMemory && videoMemorySize() != 0) std::memset(videoMemory(), 0, videoMemorySize());
  r.setAx(kVbeOk);
}

void scanLineLength(tRegisters& r) {
  if (!gState.graphics || gState.bitsPerPixel == 0) {
    r.setAx(kVbeFailed);
    return;
  }
  const uint32_t bpp = bytesPerPixel(gState.bitsPerPixel);
  // The longest line is the one at which the mode's full height still fits the memory, and it is
  // capped because the reply goes out in 16-bit registers. With 4 MiB, 480 rows and 2 bytes per
  // pixel it is 8738 bytes, or 4369 pixels.
  const uint32_t maxBytes = std::min<uint32_t>(videoMemorySize() / std::max<uint16_t>(gState.height, 1), 0xFFFF);
  uint32_t limitPixels = maxBytes / bpp;
  if (adapter().maxScanLinePixels) limitPixels = std::min<uint32_t>(limitPixels, adapter().maxScanLinePixels);
  switch (r.bl()) {
    // BL = 0 gives the length in pixels and BL = 2 in bytes, rounded down to whole pixels: 1281
    // bytes at 2 per pixel become 1280. Requests over the limit are cut to it, and the reply tells
    // the caller what was really set.
    case 0: gState.bytesPerLine = std::min<uint32_t>(r.cx(), limitPixels) * bpp; break;
    case 2: gState.bytesPerLine = std::min<uint32_t>(r.cx(), limitPixels * bpp) / bpp * bpp; break;
    case 1: break;
    // Only reports the maximum; the current line length stays.
    case 3:
      r.setBx(uint16_t(limitPixels * bpp));
      r.setCx(uint16_t(limitPixels));
      r.setDx(uint16_t(videoMemorySize() / (limitPixels * bpp)));
      r.setAx(kVbeOk);
      return;
    default: r.setAx(kVbeFailed); return;
  }
  r.setBx(uint16_t(gState.bytesPerLine));
  r.setCx(uint16_t(gState.bytesPerLine / bpp));
  r.setDx(uint16_t(videoMemorySize() / gState.bytesPerLine));
  r.setAx(kVbeOk);
}

void displayStart(tRegisters& r) {
  switch (r.bl()) {
    case 0x00:
    // 80h is the form that waits for the vertical retrace; here both take effect at once.
    case 0x80:
      gState.startX = r.cx();
      gState.startY = r.dx();
      r.setAx(kVbeOk);
      break;
    case 0x01:
      r.setBx(0);
      r.setCx(gState.startX);
      r.setDx(gState.startY);
      r.setAx(kVbeOk);
      break;
    default: r.setAx(kVbeFailed); break;
  }
}

void vbe(tRegisters& r) {
  ++gState.vbeCalls;
  if (!adapter().hasVbe) return;  // no VBE BIOS: the call comes back untouched
  switch (r.al()) {
    case 0x00: controllerInfo(r); break;
    case 0x01: modeInfo(r); break;
    case 0x02: setVbeMode(r); break;
    // Reports the VBE mode with bit 14 set again if it is linear, or the standard mode number when
    // no VBE mode is active.
    case 0x03: r.setBx(gState.vbeMode ? uint16_t(gState.vbeMode | (gState.linear ? 0x4000 : 0)) : gState.biosMode); r.setAx(kVbeOk); break;
    case 0x06: scanLineLength(r); break;
    case 0x07: displayStart(r); break;
    default: r.setAx(kVbeFailed); break;
  }
}

}  // namespace

void resetBios() {
  gState = {};
  setTextMode(0x03);
  // The ROM data the controller information points at.
  const tAdapterProfile& a = adapter();
  uint8_t* oem = realMode(kRomSegment, kOemOffset, 256);
  std::memset(oem, 0, 256);
  // At most 255 of the 256 cleared bytes are filled, so the string stays zero-terminated.
  std::memcpy(oem, a.oemString.data(), std::min<size_t>(a.oemString.size(), 255));
  uint8_t* list = realMode(kRomSegment, kModeListOffset, 0x200);
  size_t n = 0;
  for (const tAdapterMode& m : a.modes) {
    // The list area holds 256 words, so 255 modes leave room for the 0xFFFF that ends it.
    if (n == 0xFF) break;
    put16(list + 2 * n++, m.number);
  }
  put16(list + 2 * n, 0xFFFF);
}

void videoBiosInterrupt(tRegisters& r) {
  switch (r.ah()) {
    // Bit 7 is the request to keep the video memory. It is dropped, since setting a standard mode
    // here clears nothing.
    case 0x00: setBiosMode(r.al() & 0x7F); break;
    case 0x0F:
      // AH is the column count and AL the mode: 0x5003 for 80-column text, 0x2813 for mode 13h.
      // The next line clears BH, the active page.
      r.setAx(uint16_t((gState.graphics ? 40 : gState.width) << 8 | gState.biosMode));
      r.ebx &= 0xFFFF00FFu;
      break;
    case 0x11:
      // The 8-line font gives 50 rows and the 16-line font 25. The height counts rows here, so
      // graphics modes are left out.
      if (!gState.graphics && (r.al() == 0x12 || r.al() == 0x02)) gState.height = 50;
      if (!gState.graphics && (r.al() == 0x14 || r.al() == 0x04)) gState.height = 25;
      break;
    case 0x4F: vbe(r); break;
    default: break;
  }
}

const tVideoState& videoState() { return gState; }

}  // namespace dustup::platform
