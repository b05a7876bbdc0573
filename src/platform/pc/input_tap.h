#pragma once
// The input that reaches the emulated PC, as events a recording can keep and play back: the
// key bytes latched at port 0x60, pointer positions, mouse button masks and the window's focus. Backends deliver live
// input; while a replay plays, live input is held back and only the replay's events reach the
// machine (the break request of a closed window or Ctrl-C is not input and still stops the run).

#include <cstdint>
#include <functional>

namespace dustup::platform {

struct tInputEvent {
  enum tKind : uint8_t { ieKeyByte = 0, ieMouse = 1, ieButtons = 2, ieFocus = 3 };
  tKind kind = ieKeyByte;
  uint8_t byte = 0;      // ieKeyByte: the set-1 byte
  int16_t x = 0, y = 0;  // ieMouse: the pointer's pixel
  uint16_t buttons = 0;  // ieButtons: bit 0 left, bit 1 right, bit 2 middle
  bool focused = true;   // ieFocus: the window has the keyboard
};

// Called with every event that reaches the machine, live or replayed; empty: none.
void setInputObserver(std::function<void(const tInputEvent&)> observer);
// False holds the backends' input back.
void setLiveInput(bool live);
// Called with every live event before it reaches the machine; false keeps it back (the caller
// may deliver it later with replayInput). Empty: every live event goes through.
void setInputDiverter(std::function<bool(const tInputEvent&)> diverter);
// Delivers one recorded event to the machine, whether live input is held back or not.
void replayInput(const tInputEvent& event);

// For the keyboard controller, the mouse driver and the window focus: whether an event may reach the machine now
// (telling the observer when it does).
bool admitInput(const tInputEvent& event);

}  // namespace dustup::platform
