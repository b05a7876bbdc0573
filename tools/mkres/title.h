#pragma once
// The 320 x 240 title picture: dusk over sand dunes, two tank columns and the name.
#include "image.h"

namespace dustup::mkres {

constexpr int kTitleWidth = 320, kTitleHeight = 240;

// sheet is the sprite sheet, whose tanks stand on the dunes.
tImage buildTitle(const tImage& sheet);

// The dusk sky of the title and the game, from violet at the top (s = 0) to the yellow glow
// of the horizon (s = 1).
tRGBA duskAt(float s);

}  // namespace dustup::mkres
