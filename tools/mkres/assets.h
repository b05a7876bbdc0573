#pragma once
// Everything mkres makes, in memory, before it is encoded.
#include <cstdint>
#include <vector>

#include "effects.h"
#include "fonts.h"
#include "image.h"

namespace dustup::mkres {

struct tAssets {
  tImage sheet;
  tImage title;
  tImage icon;  // the window's icon: the helicopter at twice its size
  tImage gridFont;
  tDescriptorFont descriptorFont;
  std::vector<uint8_t> blob;  // kBlobSize x kBlobSize grey
  std::vector<tEffect> effects;
  std::vector<int16_t> music;  // interleaved stereo
};

tAssets buildAssets();

}  // namespace dustup::mkres
