#pragma once
// The browser's names of the physical keys (KeyboardEvent.code, "KeyA", "ArrowUp", "Numpad7")
// as the set-1 scan codes the keyboard controller takes, for the whole keyboard.
#include <cstdint>
#include <string_view>

namespace dustup::platform {

// 0 for a key the PC keyboard does not have.
uint16_t browserCodeToSet1(std::string_view code);

}  // namespace dustup::platform
