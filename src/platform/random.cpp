#include "platform/random.h"

#include "platform/clock.h"

namespace dustup::platform {

namespace {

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

bool seeded = false;
tSplitMix values{0};
tSplitMix counter{0};
bool started = false;

void ensureStarted() {
  if (started) return;
  values.state = timeStampCounter() ^ 0x5DEECE66Dull;
  started = true;
}

}  // namespace

void seedRandom(uint64_t seed) {
  seeded = true;
  started = true;
  values.state = seed;
  counter.state = ~seed;
}

uint32_t randomBelow(uint32_t n) {
  ensureStarted();
  return uint32_t(((values.next() >> 32) * uint64_t(n)) >> 32);
}

uint64_t randomCounterBits() { return seeded ? counter.next() : timeStampCounter(); }

}  // namespace dustup::platform
