#pragma once
// The 320 x 240 title picture: dusk over sand dunes, two tank columns and the name.
#include "image.h"

namespace dustup::mkres {

constexpr int kTitleWidth = 320, kTitleHeight = 240;

// sheet is the sprite sheet, whose tanks stand on the dunes.
tImage buildTitle(const tImage& sheet);

}  // namespace dustup::mkres
