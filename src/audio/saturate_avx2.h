#pragma once
// Saturating signed 32-bit sums for the AVX2 paths of the transform decoder, which has no such
// instruction: where a sum leaves the int32 range it is held at the limit on the side of a.
#if defined(__x86_64__)
#include <immintrin.h>

#include <cstdint>

namespace dustup {

__attribute__((target("avx2"))) inline __m256i saturateOverflow(__m256i a, __m256i sum, __m256i overflow) {
  const __m256i limit = _mm256_xor_si256(_mm256_srai_epi32(a, 31), _mm256_set1_epi32(INT32_MAX));
  return _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(sum), _mm256_castsi256_ps(limit),
                                              _mm256_castsi256_ps(overflow)));
}

// a + b in eight lanes, saturated.
__attribute__((target("avx2"))) inline __m256i addSaturated32(__m256i a, __m256i b) {
  const __m256i s = _mm256_add_epi32(a, b);
  return saturateOverflow(a, s, _mm256_and_si256(_mm256_xor_si256(s, a), _mm256_xor_si256(s, b)));
}

// a - b in eight lanes, saturated.
__attribute__((target("avx2"))) inline __m256i subSaturated32(__m256i a, __m256i b) {
  const __m256i s = _mm256_sub_epi32(a, b);
  return saturateOverflow(a, s, _mm256_and_si256(_mm256_xor_si256(a, b), _mm256_xor_si256(s, a)));
}

}  // namespace dustup
#endif
