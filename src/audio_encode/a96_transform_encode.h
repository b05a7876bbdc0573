#pragma once
// The A96 transform-mode encoder: mid/side MDCT analysis with the decoder's windows and scale,
// block switching where transients are found, scale factors per band and block from a simple
// masking model, quantisation, and file frames of up to 64 blocks whose coefficient sections
// are tANS-coded with one of the three profiles (low, medium, high quality).
#include <cstdint>
#include <vector>

#include "audio_encode/a96_encode.h"
#include "audio/a96_profiles.h"

namespace dustup {

constexpr int kA96TransformBlocksPerFrame = 64;
constexpr double kA96DefaultQuality = 5;

// One transform block as the decoder receives it: its type (0 long, 1 long-start, 2 eight
// short, 3 long-stop), the scale factors of mid and side and their quantised coefficients
// (short blocks interleaved: coefficient j of short block w at 8 j + w).
struct tA96TransformBlock {
  uint8_t type = 0;
  int8_t scale[2][kA96Bands] = {};
  int16_t q[2][kA96Coefficients] = {};
};

// The profile a quality codes with: 0 below 3.5, 1 below 7, else 2.
int a96TransformProfileFor(double quality);

// The transform coefficients of every block of a sound (output frames + 2 blocks: block b + 1
// finishes output frame b), kept so that several qualities can be tried on them.
class tA96TransformAnalysis {
 public:
  explicit tA96TransformAnalysis(const tA96Input& in);
  std::vector<tA96TransformBlock> quantise(double quality) const;
  int32_t blocks() const { return int32_t(types.size()); }
  int32_t shortBlocks() const;

 private:
  std::vector<uint8_t> types;
  std::vector<float> coef;  // blocks x 2 channels x 1024
};

// Writes a complete version 0.9 joint-stereo transform stream.
tA96EncodeStats encodeA96Transform(const tA96Input& in, tStream& out, const tA96EncodeOptions& options);

}  // namespace dustup
