/*
 * Appends randomly chosen pieces until at least n bytes are there, then cuts the excess, so the
 * result has exactly n bytes and ends wherever the last piece happens to be cut.
 */
#pragma once
// Mixed test data for the compressors: text-like words, random bytes, long runs and short
// repeating periods, in pieces.
#include <cstdint>
#include <random>
#include <string>

#include "foundation/types.h"

namespace dustup {

inline tBytes mixedData(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  const char* words[] = {"tank ", "blast ", "dirt ", "lava ", "plasma ", "nuke ", "the ", "of "};
  tBytes out;
  while (out.size() < n) {
    switch (rng() % 4) {
      case 0:
        for (int i = 0; i < 40; i++) {
          const char* w = words[rng() % 8];
          out.insert(out.end(), w, w + std::char_traits<char>::length(w));
        }
        break;
      case 1:
        for (int i = 0; i < 300; i++) out.push_back(uint8_t(rng()));
        break;
      case 2:
        out.insert(out.end(), 100 + rng() % 400, uint8_t(rng()));
        break;
      default: {
        uint8_t pattern[7];
        // The period runs from 2 to 7, so the index below stays within the seven pattern bytes,
        // all of which are drawn whatever the period.
        size_t period = 2 + rng() % 6;
        for (auto& p : pattern) p = uint8_t(rng());
        for (int i = 0; i < 500; i++) out.push_back(pattern[size_t(i) % period]);
        break;
      }
    }
  }
  // Even n = 1 draws a whole piece first; n = 0 skips the loop and returns nothing.
  out.resize(n);
  return out;
}

}  // namespace dustup
