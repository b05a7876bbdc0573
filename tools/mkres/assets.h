#pragma once
// Everything mkres makes, in memory, before it is encoded.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "effects.h"
#include "fonts.h"
#include "image.h"
#include "song.h"

namespace dustup::mkres {

// A song and the loop of it the game plays (interleaved stereo).
struct tMusicTrack {
  std::string name;
  std::unique_ptr<tX96Song> song;
  std::vector<int16_t> pcm;
};

struct tAssets {
  tImage sheet;
  tImage title;
  tImage icon;  // the window's icon: the helicopter at twice its size
  tImage gridFont;
  tDescriptorFont descriptorFont;
  std::vector<uint8_t> blob;  // kBlobSize x kBlobSize grey
  std::vector<tEffect> effects;
  std::vector<tMusicTrack> music;  // dance1 (the title) and battle1
};

tAssets buildAssets();

}  // namespace dustup::mkres
