#pragma once
// Names of the keys by their set-1 scan codes - the one key vocabulary inside the system.
// A code 0xE0nn is an extended key: the keyboard sends 0xE0 before nn.

#include <cstdint>
#include <string_view>

namespace dustup::platform {

// "Escape", "Space", "A", "F12", "Left", "[" ... (case-insensitive), or a number such as
// "0x39" or "57". False when the name is unknown or the number is no scan code.
bool scanCodeByName(std::string_view name, uint16_t& code);

}  // namespace dustup::platform
