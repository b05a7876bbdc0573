#pragma once
// A96 encoders: the two predictive-family modes, companded delta (cmDelta) and per-frame LPC
// prediction (cmPredictive), in containers of versions 0.6 to 0.8 with a frame directory or as
// the header-less frame sequence that tLA96Reader::openRaw reads; and the transform mode
// (cmTransform, version 0.9), whose encoder lives in a96_transform_encode.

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
  // cmTransform: quality 0..10 (fractions allowed), or, when bitrate is above 0, the quality
  // that meets that many kilobits per second of stereo audio.
  double quality = 5;
  int bitrate = 0;
  // cmTransform: the three profiles to code with (kA96ProfileBlobExpanded bytes, the layout the
  // decoder's transformProfiles take), or null for the built-in ones.
  const uint8_t* transformProfiles = nullptr;
};

// Statistics of the last encode, for measurements.
struct tA96EncodeStats {
  int64_t payloadBits = 0;
  int64_t samples = 0;
  int32_t frames = 0;
  int32_t lpcChunks = 0;
  int32_t midSideChunks = 0;
  // cmTransform: transform blocks, those of them that are short, the profile, the quality used.
  int32_t blocks = 0;
  int32_t shortBlocks = 0;
  int32_t profile = 0;
  double quality = 0;
};

// A sound's samples as float left and right channels (mono sounds fill both; 8-bit samples are
// scaled to 16-bit values).
struct tA96Input {
  std::vector<float> left, right;
  bool stereo = false;
  int32_t length = 0;
};
tA96Input a96ReadInput(const tSound& sound);

// The 128-byte header area of a container: tag "LA96", version 0.versionMinor, frame size 1024.
void writeA96HeaderArea(tStream& out, int versionMinor, uint8_t streamType, uint8_t codingMode, int32_t frameCount,
                        int32_t sampleCount, int16_t chunkSize);

// Writes a complete A96 file (header area, frame directory, frames) for a 16-bit or 8-bit
// sound at 44,100 Hz; mono sounds become one-slot mono (predictive) or two-slot mono (delta).
tA96EncodeStats encodeA96(const tSound& sound, tStream& out, const tA96EncodeOptions& options = {});
// Writes only the frames of a cmPredictive stream (stream type 0 for stereo, 2 for mono), as
// samples inside other files carry them.
tA96EncodeStats encodeA96Raw(const tSound& sound, tStream& out, int minShift = 2);

}  // namespace dustup
