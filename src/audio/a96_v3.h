#pragma once
// The decoder of A96 transform-mode file frames: joint-stereo (mid/side) blocks of 1024
// coefficients or eight short blocks of 128, scale factors per band and block, tANS-coded
// quantised coefficients, dequantisation with overflow checks and the fixed-point switched IMDCT
// with overlap-add. The reader hands it one file frame at a time (loadFrame) and pulls one block
// of 1024 stereo sample frames at a time (decodeBlock); block b completes output frame b - 1.
#include <cstdint>
#include <memory>

#include "audio/a96.h"
#include "audio/a96_profiles.h"
#include "audio/imdct.h"
#include "audio/tans.h"
#include "foundation/stream.h"

namespace dustup {

constexpr int kA96MaxTransformBlocks = 64;
constexpr int kA96ScaleMin = -4;
constexpr int kA96ScaleMax = 27;

// Whether a block of type next may follow one of type previous (long 0, long-start 1, short 2,
// long-stop 3): 0 -> 0 or 1, 1 -> 2, 2 -> 2 or 3, 3 -> 0.
bool a96ValidTransition(uint8_t previous, uint8_t next);

// The coefficient of quantised value q under scale factor f (-4..27): q * 2^f, or q / 2^-f
// rounded half up. False when q * 2^f leaves the signed 32-bit range.
inline bool a96Dequantise(int32_t q, int32_t f, int32_t& x) {
  if (f < 0) {
    x = (q + (1 << (-f - 1))) >> -f;
    return true;
  }
  if (f > 16 && (q < -(1 << (31 - f)) || q > (1 << (31 - f)) - 1)) return false;
  x = int32_t(uint32_t(q) << f);
  return true;
}

// Left and right of one sample frame from mid and side: each sum saturated to 32 and then 16
// bits, which comes to saturating the exact sum to 16 bits.
inline tStereoFrame a96MidSide(int32_t mid, int32_t side) {
  const int64_t left = int64_t(mid) + side, right = int64_t(mid) - side;
  return {int16_t(left < -32768 ? -32768 : left > 32767 ? 32767 : left),
          int16_t(right < -32768 ? -32768 : right > 32767 ? 32767 : right)};
}

class tA96V3Decoder {
 public:
  // profiles: the three profiles' tables (kA96ProfileBlobExpanded bytes, kept by the caller);
  // null takes the program's built-in tables once the first frame names its profile.
  explicit tA96V3Decoder(const uint8_t* profiles = nullptr);

  void reset();
  // As reset, but the first block after it is not checked against a predecessor (after a seek).
  void restart();
  int32_t blocksRemaining() const { return blockCount - blocksRead; }
  // Parses one file frame's payload (length bytes) with the frame header's bytes 5, 6 and 7.
  void loadFrame(const uint8_t* payload, uint32_t length, uint8_t flags, uint8_t quant1, uint8_t quant2);
  // The next block's 1024 sample frames at dest; null decodes and drops them.
  void decodeBlock(tStereoFrame* dest);
  // The end-of-stream check: every block read, and no short-block sequence left open.
  void finish();
  // The vector paths (on by default where the processor has AVX2, and the entropy decoder's BMI2
  // shifts where it has those) or the plain ones; both give the same samples.
  void setVectorPaths(bool on);

  int32_t blockCount = 0;
  int32_t blocksRead = 0;
  int32_t profile = -1;
  uint8_t previousType = 0;
  bool checkTransitions = true;
  int32_t bandEnd[kA96Bands] = {};

 private:
  void loadProfile(int p);
  void readScales(const uint8_t* data, uint32_t length, int count);
  void readCoefficients(const uint8_t* data, uint32_t length, int count, int16_t* out);
  void dequantise(int channel, int32_t* x) const;

  const uint8_t* profileTables;
  tImdctContext longCtx, shortCtx;
  std::unique_ptr<tImdctSwitched> imdct;
  tTansDecoder tans;
  tMemoryStream scaleStream;
  // The current file frame: quantised coefficients, scale factors and block types.
  int16_t coefficients[2][kA96MaxTransformBlocks * kA96Coefficients] = {};
  int8_t scales[2][kA96MaxTransformBlocks][kA96Bands] = {};
  uint8_t blockTypes[kA96MaxTransformBlocks] = {};
  int32_t overlap[2][kA96Coefficients] = {};
  int32_t output[2][kA96Coefficients] = {};
  bool vectorMix = false;
};

}  // namespace dustup
