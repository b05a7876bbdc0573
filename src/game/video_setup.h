#pragma once
// The video set-up of the program body: the VESA driver, the 320 x 240 true-colour mode and the
// screen with its background page.

#include "graphics/screen.h"

namespace dustup {

// Raises "Requires VESA 2.0 or greater." and "Requires 1MB video card." on adapters that do not
// qualify, and the driver's error when no true-colour mode of 320 x 240 can be set.
void SetUpVideo();

// The screen and its background page, created by SetUpVideo (nullptr before).
tScreen* GetScreen();
tPage* GetScreenBackground();

// Frees the screen and its background page (the driver stays current).
void FreeVideo();

}  // namespace dustup
