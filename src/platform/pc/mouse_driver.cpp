/*
 * Keeps one driver state that two sides change: mouseDriverInterrupt serves the program's calls,
 * while mouseMovedTo and mouseButtonsChanged bring in device input. Device events must pass
 * admitInput, then update the state and let notify call the program's handler. The state is stored
 * before that call, so the handler finds the new position and buttons.
 */
#include "platform/pc/mouse_driver.h"

#include <algorithm>

#include "platform/pc/dpmi.h"
#include "platform/pc/input_tap.h"
#include "platform/lock.h"
#include "platform/pc/pc.h"

namespace dustup::platform {

namespace {

tMouseDriverState gMouse;

// Clears everything except the presence flag, the event handler included, and centres the pointer:
// (0 + 639 + 1) / 2 = 320 and (0 + 199 + 1) / 2 = 100.
void defaults() {
  const bool present = gMouse.present;
  gMouse = {};
  gMouse.present = present;
  gMouse.x = uint16_t((gMouse.minX + gMouse.maxX + 1) / 2);
  gMouse.y = uint16_t((gMouse.minY + gMouse.maxY + 1) / 2);
}

uint16_t clampX(int32_t x) { return uint16_t(std::clamp<int32_t>(x, gMouse.minX, gMouse.maxX)); }
uint16_t clampY(int32_t y) { return uint16_t(std::clamp<int32_t>(y, gMouse.minY, gMouse.maxY)); }

// Calls the program's event handler for the conditions that its mask selects.
void notify(uint16_t conditions) {
  if (!(conditions & gMouse.eventMask)) return;
  // The address 0:0 stands for no handler.
  if (!gMouse.handlerSegment && !gMouse.handlerOffset) return;
  tRegisters r;
  r.setAx(uint16_t(conditions & gMouse.eventMask));
  r.setBx(gMouse.buttons);
  r.setCx(gMouse.x);
  r.setDx(gMouse.y);
  callRealMode(gMouse.handlerSegment, gMouse.handlerOffset, r);
}

}  // namespace

void resetMouseDriver() {
  gMouse = {};
  // Set before defaults(), which carries the flag over.
  gMouse.present = adapter().hasMouse;
  defaults();
}

void mouseDriverInterrupt(tRegisters& r) {
  if (!gMouse.present) return;
  switch (r.ax()) {
    case 0x00:
      defaults();
      r.setAx(0xFFFF);
      r.setBx(adapter().mouseButtons);
      break;
    // Show and hide nest: after two hides, two shows are needed to get back to the same level.
    case 0x01: ++gMouse.cursorLevel; break;
    case 0x02: --gMouse.cursorLevel; break;
    case 0x03:
      r.setBx(gMouse.buttons);
      r.setCx(gMouse.x);
      r.setDx(gMouse.y);
      break;
    case 0x04:
      // Read as signed, so 0xFFFF is -1 and lands on the low end of the default range, not the
      // high one.
      gMouse.x = clampX(int16_t(r.cx()));
      gMouse.y = clampY(int16_t(r.dx()));
      break;
    case 0x07:
      // The two ends may come in either order. The position is then pulled into the new range
      // without notifying the handler.
      gMouse.minX = std::min(int16_t(r.cx()), int16_t(r.dx()));
      gMouse.maxX = std::max(int16_t(r.cx()), int16_t(r.dx()));
      gMouse.x = clampX(gMouse.x);
      break;
    case 0x08:
      gMouse.minY = std::min(int16_t(r.cx()), int16_t(r.dx()));
      gMouse.maxY = std::max(int16_t(r.cx()), int16_t(r.dx()));
      gMouse.y = clampY(gMouse.y);
      break;
    case 0x0C:
      gMouse.eventMask = r.cx();
      gMouse.handlerSegment = r.es;
      gMouse.handlerOffset = r.dx();
      break;
    default: break;
  }
}

void mouseMovedTo(int32_t x, int32_t y) {
  tInputEvent event;
  event.kind = tInputEvent::ieMouse;
  // Clamped only to fit the event's 16 bits; the program's range is applied further down.
  event.x = int16_t(std::clamp(x, -32768, 32767));
  event.y = int16_t(std::clamp(y, -32768, 32767));
  if (!admitInput(event)) return;
  tLockGuard guard;
  if (!gMouse.present) return;
  const uint16_t nx = clampX(x);
  const uint16_t ny = clampY(y);
  // Movement beyond the edge of the range ends here, after the observer has seen it.
  if (nx == gMouse.x && ny == gMouse.y) return;
  gMouse.x = nx;
  gMouse.y = ny;
  notify(0x01);
}

void mouseButtonsChanged(uint16_t buttons) {
  tInputEvent event;
  event.kind = tInputEvent::ieButtons;
  event.buttons = buttons;
  if (!admitInput(event)) return;
  tLockGuard guard;
  if (!gMouse.present) return;
  const uint16_t old = gMouse.buttons;
  gMouse.buttons = buttons & 7;
  uint16_t conditions = 0;
  for (int b = 0; b < 3; ++b) {
    const bool was = old >> b & 1;
    const bool is = gMouse.buttons >> b & 1;
    // Each button has a press and a release bit: left 2 and 4, right 8 and 16, middle 32 and 64.
    // Simultaneous changes share one handler call.
    if (is && !was) conditions = uint16_t(conditions | (2 << (2 * b)));
    if (!is && was) conditions = uint16_t(conditions | (4 << (2 * b)));
  }
  if (conditions) notify(conditions);
}

const tMouseDriverState& mouseDriverState() { return gMouse; }

}  // namespace dustup::platform
