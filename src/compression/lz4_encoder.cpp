#include "compression/lz4_encoder.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace dustup {

namespace {

constexpr uint32_t kMinMatch = 4;
constexpr uint32_t kLastLiterals = 5;   // the block's last bytes are always literals
constexpr uint32_t kMatchFindLimit = 12;  // no match starts this close to the end
constexpr uint32_t kMaxOffset = 65535;
constexpr int kHashLog = 16;
constexpr uint32_t kWindowMask = 0xFFFF;

inline uint32_t read32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline uint32_t hash4(const uint8_t* p) { return (read32(p) * 2654435761u) >> (32 - kHashLog); }

// Length of the common run of a and b, not reading at or past limit (b < limit, a < b).
inline uint32_t commonLength(const uint8_t* a, const uint8_t* b, const uint8_t* limit) {
  const uint8_t* start = b;
  while (b + 8 <= limit) {
    uint64_t x, y;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    uint64_t diff = x ^ y;
    if (diff != 0) return uint32_t(b - start) + uint32_t(__builtin_ctzll(diff) >> 3);
    a += 8;
    b += 8;
  }
  while (b < limit && *a == *b) {
    a++;
    b++;
  }
  return uint32_t(b - start);
}

struct tMatch {
  uint32_t length = 0;
  uint32_t offset = 0;
};

class tMatchFinder {
 public:
  tMatchFinder(const uint8_t* src, int depth)
      : src(src), head(size_t(1) << kHashLog, -1), chain(kWindowMask + 1, -1), depth(depth) {}

  // Adds every position below `upTo` not yet in the chains.
  void insertUpTo(uint32_t upTo) {
    for (; next < upTo; next++) {
      uint32_t h = hash4(src + next);
      chain[next & kWindowMask] = head[h];
      head[h] = int32_t(next);
    }
  }

  // Positions below pos are left out of the chains.
  void skipTo(uint32_t pos) { next = std::max(next, pos); }

  // The longest match for pos among the last `depth` candidates; matches end before `limit`.
  tMatch find(uint32_t pos, const uint8_t* limit) {
    insertUpTo(pos);
    tMatch best;
    int32_t c = head[hash4(src + pos)];
    uint32_t cur = read32(src + pos);
    for (int tries = depth; c >= 0 && tries > 0; tries--) {
      uint32_t offset = pos - uint32_t(c);
      if (offset > kMaxOffset) break;
      const uint8_t* cand = src + c;
      // A candidate can only win when it also matches at the current best length.
      if (read32(cand) == cur &&
          (best.length == 0 || (src + pos + best.length < limit && cand[best.length] == src[pos + best.length]))) {
        uint32_t len = commonLength(cand, src + pos, limit);
        if (len > best.length) {
          best = tMatch{len, offset};
          if (src + pos + len >= limit) break;
        }
      }
      c = chain[uint32_t(c) & kWindowMask];
    }
    if (best.length < kMinMatch) best = tMatch{};
    return best;
  }

 private:
  const uint8_t* src;
  std::vector<int32_t> head;
  std::vector<int32_t> chain;
  int depth;
  uint32_t next = 0;
};

void putLength(tBytes& out, uint32_t n) {
  while (n >= 255) {
    out.push_back(255);
    n -= 255;
  }
  out.push_back(uint8_t(n));
}

void putSequence(tBytes& out, const uint8_t* literals, uint32_t litLength, const tMatch* match) {
  uint32_t ml = match != nullptr ? match->length - kMinMatch : 0;
  uint8_t token = uint8_t((litLength >= 15 ? 15 : litLength) << 4);
  if (match != nullptr) token |= uint8_t(ml >= 15 ? 15 : ml);
  out.push_back(token);
  if (litLength >= 15) putLength(out, litLength - 15);
  out.insert(out.end(), literals, literals + litLength);
  if (match == nullptr) return;
  out.push_back(uint8_t(match->offset));
  out.push_back(uint8_t(match->offset >> 8));
  if (ml >= 15) putLength(out, ml - 15);
}

}  // namespace

uint32_t lz4CompressBound(uint32_t n) { return n + n / 255 + 16; }

tBytes lz4Compress(const uint8_t* source, uint32_t length, tLz4Level level) {
  tBytes out;
  out.reserve(lz4CompressBound(length));
  uint32_t anchor = 0;
  if (length > kMatchFindLimit) {
    const int depth = level == lzHigh ? 256 : 8;
    const int lazySteps = level == lzHigh ? 2 : 1;
    tMatchFinder finder(source, depth);
    const uint32_t lastStart = length - kMatchFindLimit;  // last position a match may start at
    const uint8_t* limit = source + length - kLastLiterals;
    uint32_t pos = 0;
    uint32_t misses = 0;
    while (pos <= lastStart) {
      tMatch m = finder.find(pos, limit);
      if (m.length == 0) {
        if (level == lzFast) {
          // The fast level strides over data that keeps finding nothing, indexing only where
          // it looked.
          finder.insertUpTo(pos + 1);
          pos += 1 + (misses++ >> 5);
          finder.skipTo(pos);
        } else {
          pos++;
        }
        continue;
      }
      misses = 0;
      // Lazy matching: a longer match one or two bytes on is worth a literal or two.
      for (int step = 0; step < lazySteps && pos + 1 <= lastStart; step++) {
        tMatch later = finder.find(pos + 1, limit);
        if (later.length <= m.length) break;
        m = later;
        pos++;
      }
      putSequence(out, source + anchor, pos - anchor, &m);
      pos += m.length;
      anchor = pos;
      // The fast level indexes only the last positions of a match.
      if (level == lzFast && pos > 2) finder.skipTo(pos - 2);
    }
  }
  putSequence(out, source + anchor, length - anchor, nullptr);
  return out;
}

}  // namespace dustup
