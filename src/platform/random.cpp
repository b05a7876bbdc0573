/*
 * Keeps the sequence behind randomBelow, started from the time-stamp counter on first use unless
 * seedRandom has set it.
 */
#include "platform/random.h"

namespace dustup::platform {

namespace {

using detail::tSplitMix;

tSplitMix values{0};
bool started = false;

void ensureStarted() {
  if (started) return;
  values.state = timeStampCounter() ^ 0x5DEECE66Dull;
  started = true;
}

}  // namespace

void seedRandom(uint64_t seed) {
  detail::counterSeeded = true;
  started = true;
  values.state = seed;
  detail::counterSequence.state = ~seed;
}

void unseedCounterBits() { detail::counterSeeded = false; }

uint32_t randomBelow(uint32_t n) {
  ensureStarted();
  // Scales the upper 32 bits by n: 0x80000000 with n = 10 gives 5.
  return uint32_t(((values.next() >> 32) * uint64_t(n)) >> 32);
}

}  // namespace dustup::platform
