#pragma once
// The X96 player's mixing, as its other parts use it: the tables, built once, and the sample
// value at a channel's position.

#include <cstdint>

namespace dustup {

struct tX96Tables {
  int32_t sine[64];     // round(sin(2 pi i / 64) * 64)
  int32_t decay[256];   // round(e^(-(i + 1) / 44) * 65536): the declick tail's fade
  // The linear weights of s[i] and s[i + 1] for fraction f, as a pair of 16-bit values (low:
  // 16,384 - 64 f, high: 64 f) for the vector path's multiply-add.
  uint32_t weights[256];
};

const tX96Tables& x96Tables();

// The channel's sample value at its position: linear between s[i] and s[i + 1] with the top 8
// bits of the fraction as weight, or the nearest sample below.
inline int32_t x96SampleValue(const int16_t* s, int64_t pos, bool linear) {
  const int64_t i = pos >> 32;
  if (!linear) return s[i];
  const int32_t f = int32_t((pos >> 24) & 255);
  return (int32_t(s[i]) * (16384 - 64 * f) + int32_t(s[i + 1]) * (64 * f)) >> 14;
}

}  // namespace dustup
