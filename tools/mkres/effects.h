#pragma once
// The game's sound effects, synthesised: weapon launches, plasma, the laser, explosions,
// hits, dirt and the two interface clicks.
#include <cstdint>
#include <string>
#include <vector>

namespace dustup::mkres {

struct tEffect {
  std::string name;  // the name the game plays it by (the file name without ".a96")
  std::vector<int16_t> samples;  // mono, 44,100 Hz
};

std::vector<tEffect> buildEffects();

}  // namespace dustup::mkres
