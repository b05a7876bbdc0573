#pragma once
// The grey source image the particle template's sixteen stamps are resampled from.
#include <cstdint>
#include <vector>

namespace dustup::mkres {

constexpr int kBlobSize = 64;

// kBlobSize x kBlobSize grey levels, row by row: bright in the middle, fading softly to
// black well before the edges so every resampled stamp is round.
std::vector<uint8_t> buildBlob();

}  // namespace dustup::mkres
