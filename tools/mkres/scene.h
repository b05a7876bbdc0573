#pragma once
// A made-up moment of a battle, drawn from the generated sprites, template and font: what a
// player will see, for the preview pictures.
#include <vector>

#include "image.h"

namespace dustup::mkres {

// sheet: the sprite sheet; blob: the template source (kBlobSize squared grey levels).
tImage buildScene(const tImage& sheet, const std::vector<uint8_t>& blob);

}  // namespace dustup::mkres
