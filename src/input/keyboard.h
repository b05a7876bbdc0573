#pragma once
// The keyboard as a table of held keys, indexed by set-1 scan code and kept current by this
// module's own handler on the keyboard interrupt (vector 9). A second path reads key events
// from the BIOS key buffer; it only receives keys while the handler chains to the BIOS.

#include <cstdint>

#include "platform/pc/scan_codes.h"

namespace dustup {

constexpr int kKeyTableSize = 226;

// While set (the default), the handler passes every keyboard interrupt on to the handler that
// was in place before it. The program body clears it before InitKeyboard.
void SetKeyboardChain(bool chain);

void InitKeyboard();
void CloseKeyboard();
// True while the handler is installed (KeyHeld answers only then).
bool KeyboardInstalled();
// Raises "Key query without keyboard init." while the handler is not installed.
bool KeyHeld(uint8_t scanCode);
bool AnyKeyHeld();

// Presses latched between frames, so that a key pressed and let go between two frames still counts
// once for the keys that act on a press. The handler latches every fresh press (not the keyboard's
// repeats); TakeKeyPresses, once a frame, makes the presses since the last call this frame's.
void TakeKeyPresses();
// The key went down since the frame before (it may be up again already).
bool KeyPressed(uint8_t scanCode);
bool AnyKeyPressed();
// The next key of the BIOS buffer (scan code high, character low), or 0; never waits.
uint16_t ReadKeyEvent();

// Module start and stop: the flags to their initial state; the stop runs CloseKeyboard.
void initKeyboardModule();
void closeKeyboardModule();

}  // namespace dustup
