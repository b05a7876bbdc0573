#pragma once
// The host's pseudo-random generator and the counter bits that the byte generator mixes.
// Unseeded, the generator starts from the clock and the counter bits are the time-stamp
// counter's; after seedRandom both come from generators started at the seed, so a run repeats.
#include <cstdint>

#include "platform/clock.h"

namespace dustup::platform {

void seedRandom(uint64_t seed);
// The counter bits come from the host's cycle counter again, as when unseeded; randomBelow's
// generator goes on with its sequence. For measuring what the draws cost in play.
void unseedCounterBits();

// Uniform integer in [0, n); 0 for n = 0.
uint32_t randomBelow(uint32_t n);

namespace detail {

// splitmix64: small, fast and the same on every build.
struct tSplitMix {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
};

// Set by seedRandom. Here rather than in the source so that the byte generator, drawn from
// thousands of times by one explosion, inlines.
inline bool counterSeeded = false;
inline tSplitMix counterSequence{0};

}  // namespace detail

// The low bits of the time-stamp counter, or of a seeded sequence after seedRandom.
inline uint64_t randomCounterBits() {
  return detail::counterSeeded ? detail::counterSequence.next() : cycleCounter();
}

}  // namespace dustup::platform
