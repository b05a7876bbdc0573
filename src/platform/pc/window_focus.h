#pragma once
// Whether the machine's window has the keyboard, as input like the keys: a backend reports each
// change, a recording keeps it, a replay plays it back. While it is lost the game pauses.

namespace dustup::platform {

// The window is focused again after a reset.
void resetWindowFocus();
// A change of focus reaches the machine (through the input tap, so a replay holds the window's
// own back); the same state again is no event.
void windowFocusChanged(bool focused);
bool windowFocused();

}  // namespace dustup::platform
