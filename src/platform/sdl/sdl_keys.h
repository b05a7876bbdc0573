#pragma once
// SDL scancodes (physical key positions, whatever the layout) to PC set-1 scan codes; 0xE0nn
// for the extended keys, 0 for keys the PC keyboard does not have.

#include <SDL.h>

#include <cstdint>

namespace dustup::platform {

uint16_t sdlToSet1(SDL_Scancode scancode);

}  // namespace dustup::platform
