#pragma once
// The keyboard side of the emulated PC: the controller's data port 0x60, IRQ 1 raised on
// vector 9 once per scan-code byte, the BIOS keyboard handler that normally sits there (shift
// flags at 0x417, the 16-entry key buffer of the BIOS data area) and INT 16h reading that buffer.
// The default INT 1Bh (break) handler asks the program for its orderly stop.

#include <cstdint>

#include "platform/pc/registers.h"

namespace dustup::platform {

void resetKeyboardController();

// One byte from the keyboard (scan code set 1; 0xE0 prefixes included): latched at port 0x60,
// then IRQ 1 runs the handler on vector 9.
void keyboardByte(uint8_t code);
uint8_t keyboardDataPort();
// A key went down or up: its make or break byte, after the 0xE0 prefix for an extended key
// (code 0xE0nn; see scan_codes.h).
void keyEvent(uint16_t code, bool down);

// The BIOS handlers installed at power-on; the game's keyboard handler chains to the first.
void biosKeyboardHandler();
void biosBreakHandler();

void keyboardBiosInterrupt(tRegisters& registers);

constexpr uint32_t kBiosKeyboardFlags = 0x417;  // bit 0 right Shift, 1 left Shift, 2 Ctrl, 3 Alt

}  // namespace dustup::platform
