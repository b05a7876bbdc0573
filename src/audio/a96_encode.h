#pragma once
// A96 encoders for the two predictive-family modes: companded delta (cmDelta) and per-frame LPC
// prediction (cmPredictive). They write containers of versions 0.6 to 0.8 with a frame
// directory, and the header-less frame sequence that tLA96Reader::openRaw reads.

#include <cstdint>
#include <vector>

#include "audio/a96.h"
#include "audio/sound.h"
#include "foundation/stream.h"

namespace dustup {

struct tA96EncodeOptions {
  tA96CodingMode mode = cmPredictive;
  // Container version minor: 6 (delta only), 7 (predictive only) or 8 (both).
  int versionMinor = 8;
  // The smallest per-chunk shift, 0..14: each step halves the resolution of quiet passages and
  // saves about a bit per sample there. 0 keeps every chunk as fine as 8 bits allow.
  int minShift = 2;
};

// Statistics of the last encode, for measurements.
struct tA96EncodeStats {
  int64_t payloadBits = 0;
  int64_t samples = 0;
  int32_t frames = 0;
  int32_t lpcChunks = 0;
  int32_t midSideChunks = 0;
};

// Writes a complete A96 file (header area, frame directory, frames) for a 16-bit or 8-bit
// sound at 44,100 Hz; mono sounds become one-slot mono (predictive) or two-slot mono (delta).
tA96EncodeStats encodeA96(const tSound& sound, tStream& out, const tA96EncodeOptions& options = {});
// Writes only the frames of a cmPredictive stream (stream type 0 for stereo, 2 for mono), as
// samples inside other files carry them.
tA96EncodeStats encodeA96Raw(const tSound& sound, tStream& out, int minShift = 2);

}  // namespace dustup
