#pragma once
// The VGA registers of the emulated adapter: the CRT controller with the S3 extension registers
// (linear window, hardware cursor), the graphics controller and input status 1, whose bit 3 is
// set during the vertical retrace at the adapter's refresh rate.

#include <cstdint>

namespace dustup::platform {

void resetVgaPorts();

uint8_t crtcIndex();
void setCrtcIndex(uint8_t index);
uint8_t readCrtcData();
void writeCrtcData(uint8_t value);
uint8_t graphicsIndex();
void setGraphicsIndex(uint8_t index);
uint8_t readGraphicsData();
void writeGraphicsData(uint8_t value);
uint8_t inputStatus1();

// Register contents as the adapter holds them (no index change, no side effects).
uint8_t crtcRegister(uint8_t index);
uint8_t graphicsRegister(uint8_t index);

// The S3 linear window (CR58 bit 4): the video memory answers at its physical address.
bool s3LinearWindowOpen();

// The S3 hardware cursor as the registers describe it.
struct tHardwareCursor {
  bool enabled = false;         // CR45 bit 0
  uint16_t x = 0, y = 0;        // CR46/CR47, CR48/CR49
  uint32_t foreground = 0;      // CR4A colour stack, 0x00RRGGBB (first write is the high byte)
  uint32_t background = 0;      // CR4B colour stack
  uint32_t patternOffset = 0;   // CR4C/CR4D in 1 KiB units, as a byte offset in video memory
};
tHardwareCursor hardwareCursor();

}  // namespace dustup::platform
