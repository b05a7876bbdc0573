#pragma once
// The game's sprite sheet: tanks, the helicopter, projectiles, HUD icons and the HUD strip.
#include "image.h"

namespace dustup::mkres {

constexpr int kSheetSize = 256;
constexpr int kCell = 16;

// Where the HUD strip lies on the sheet.
constexpr int kHudX = 0, kHudY = 208, kHudWidth = 128, kHudHeight = 16;

// Barrel elevation in degrees of the five frames of a ground chassis: frame k is chosen for
// elevations that round to k * 18 degrees, the last one for everything from 63 up (drawn at 72
// so the longest gun keeps its rim inside the cell).
extern const float kFrameElevation[5];

tImage buildSpriteSheet();

}  // namespace dustup::mkres
