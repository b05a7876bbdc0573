#pragma once
// The arithmetic both A96 predictive-family directions share: zigzag bytes, the 12-bit LPC
// coefficient field, chunk reconstruction and the delta mode's square-law expansion. The decoder
// uses it to rebuild samples, the encoder to track exactly what the decoder will rebuild.

#include <cstdint>

namespace dustup {

// Zigzag byte b: (b shr 1) xor -(b and 1), so 0, 1, 2, 3 .. stand for 0, -1, 1, -2 ..
inline int8_t zigzag8(uint8_t b) { return int8_t(uint8_t((b >> 1) ^ uint8_t(-(b & 1)))); }
inline uint8_t unzigzag8(int8_t v) {
  return uint8_t((uint8_t(v) << 1) ^ uint8_t(v >> 7));
}

// A 12-bit two's complement field.
inline int16_t lpcCoefFromField(uint32_t field) {
  field &= 0xFFF;
  return int16_t(field >= 2048 ? int32_t(field) - 4096 : int32_t(field));
}

struct tA96ChunkParams {
  int shift = 0;   // 0..14: output scale 2^shift
  int mode = 0;    // 0..3: times the codes are integrated; 4: LPC prediction
  int8_t init = 0; // starting value for modes 0..3
};

// Rebuilds one channel's 256 8-bit values of a chunk from its residual codes. bothIntegrate is
// set when both channels of a stereo chunk use mode 1: then the first code adds to init instead
// of being replaced by it.
void a96Reconstruct(const tA96ChunkParams& params, bool bothIntegrate, int lpcOrder, int lpcShift,
                    const int16_t* lpcCoef, const int8_t* residual, int8_t* out);

// The LPC prediction of value i from the values before it in the chunk (zero before its start).
inline int32_t a96Predict(const int8_t* x, int i, int order, int shift, const int16_t* coef) {
  int32_t sum = 0;
  for (int k = 1; k <= order; k++) {
    if (i - k >= 0) sum += int32_t(coef[k - 1]) * int32_t(x[i - k]);
  }
  return sum >> shift;
}

// Square-law expansion of a delta-mode value: sign(x) * ((|x|^2 + 2|x|) shr 3).
int32_t a96ExpandDelta(int8_t x);
// (va shl sa) + (vb shl sb) when sum, else (va shl sa) - (vb shl sb), saturated to 16 bits,
// for any shift 0..255.
int16_t a96DeltaOutput(int32_t va, int sa, int32_t vb, int sb, bool sum);

}  // namespace dustup
