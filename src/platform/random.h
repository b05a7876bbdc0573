#pragma once
// The host's pseudo-random generator and the counter bits that the byte generator mixes.
// Unseeded, the generator starts from the clock and the counter bits are the time-stamp
// counter's; after seedRandom both come from generators started at the seed, so a run repeats.
#include <cstdint>

namespace dustup::platform {

void seedRandom(uint64_t seed);

// Uniform integer in [0, n); 0 for n = 0.
uint32_t randomBelow(uint32_t n);

// The low bits of the time-stamp counter, or of a seeded sequence after seedRandom.
uint64_t randomCounterBits();

}  // namespace dustup::platform
