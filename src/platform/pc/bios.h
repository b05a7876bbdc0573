#pragma once
// The video BIOS of the emulated adapter (INT 10h): set and get mode (00h, 0Fh), the ROM fonts
// that give 50 or 25 text rows (1112h, 1114h), and the VBE functions 4F00h (controller
// information), 4F01h (mode information), 4F02h (set mode, with or without the linear frame
// buffer bit), 4F06h (scan line length) and 4F07h (display start), answering from the adapter
// profile. Without a VBE BIOS the 4Fxxh calls return with AX unchanged.

#include <cstdint>

#include "platform/pc/registers.h"

namespace dustup::platform {

void resetBios();
void videoBiosInterrupt(tRegisters& registers);

// What the adapter shows now, for the presenter and for tests.
struct tVideoState {
  uint8_t biosMode = 0x03;   // last mode set through function 00h
  uint16_t vbeMode = 0;      // 0: no VBE mode set
  bool linear = false;       // the VBE mode was set with the linear frame buffer bit
  bool graphics = false;
  uint16_t width = 80;       // pixels, or columns in text mode
  uint16_t height = 25;      // pixels, or rows in text mode
  uint8_t bitsPerPixel = 0;  // 0 in text mode
  uint32_t bytesPerLine = 160;
  uint16_t startX = 0;
  uint16_t startY = 0;
  uint32_t setModeCalls = 0;  // 4F02h calls since power-on
  uint32_t vbeCalls = 0;      // 4Fxxh calls of any kind since power-on
};
const tVideoState& videoState();

}  // namespace dustup::platform
