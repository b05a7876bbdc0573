#pragma once
// The mouse driver of the emulated PC (INT 33h): reset (0), show and hide its cursor (1, 2),
// set the position (4), the horizontal and vertical range (7, 8) and the event handler (0Ch),
// which it calls through a real-mode address - a DPMI real-mode callback - with the condition
// mask in AX, the buttons in BX and the position in CX, DX. Without a driver INT 33h leaves the
// registers unchanged.

#include <cstdint>

#include "platform/pc/registers.h"

namespace dustup::platform {

void resetMouseDriver();
void mouseDriverInterrupt(tRegisters& registers);

// Device side, for backends: the pointer is at picture pixel (x, y) (clamped to the range the
// program set); the buttons are bit 0 left, bit 1 right, bit 2 middle.
void mouseMovedTo(int32_t x, int32_t y);
void mouseButtonsChanged(uint16_t buttons);

struct tMouseDriverState {
  bool present = false;
  uint16_t x = 0, y = 0;
  uint16_t buttons = 0;
  int16_t minX = 0, maxX = 639, minY = 0, maxY = 199;
  int32_t cursorLevel = -1;  // the driver's cursor shows at 0 and above
  uint16_t eventMask = 0;
  uint16_t handlerSegment = 0, handlerOffset = 0;
};
const tMouseDriverState& mouseDriverState();

}  // namespace dustup::platform
