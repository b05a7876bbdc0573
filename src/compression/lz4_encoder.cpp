#include "compression/lz4_encoder.h"

#include <algorithm>
#include <array>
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
  // The search ends after `depth` candidates or at a match of niceLength bytes.
  tMatchFinder(const uint8_t* src, int depth, uint32_t niceLength)
      : src(src), head(size_t(1) << kHashLog, -1), chain(kWindowMask + 1, -1), depth(depth), niceLength(niceLength) {}

  // Adds every position below `upTo` not yet in the chains.
  void insertUpTo(uint32_t upTo) {
    for (; next < upTo; next++) {
      uint32_t h = hash4(src + next);
      chain[next & kWindowMask] = head[h];
      head[h] = int32_t(next);
    }
  }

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
          if (src + pos + len >= limit || len >= niceLength) break;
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
  uint32_t niceLength;
  uint32_t next = 0;
};

// Sequences written straight into a buffer of the worst-case size, from a source that ends at
// sourceEnd (the fixed copy of short literal runs may read only up to there).
class tSequenceWriter {
 public:
  tSequenceWriter(uint8_t* out, uint32_t capacity, const uint8_t* sourceEnd)
      : start(out), op(out), end(out + capacity), sourceEnd(sourceEnd) {}
  void put(const uint8_t* literals, uint32_t litLength, uint32_t matchLength, uint32_t offset) {
    uint8_t* token = op++;
    const uint32_t ml = matchLength == 0 ? 0 : matchLength - kMinMatch;
    *token = uint8_t((litLength >= 15 ? 15 : litLength) << 4);
    if (litLength >= 15) putLength(litLength - 15);
    if (litLength <= 16 && end - op >= 16 && sourceEnd - literals >= 16) {
      std::memcpy(op, literals, 16);  // short runs in one fixed copy; the rest is overwritten
    } else if (litLength != 0) {
      std::memcpy(op, literals, litLength);
    }
    op += litLength;
    if (matchLength == 0) return;
    *token |= uint8_t(ml >= 15 ? 15 : ml);
    *op++ = uint8_t(offset);
    *op++ = uint8_t(offset >> 8);
    if (ml >= 15) putLength(ml - 15);
  }
  size_t size() const { return size_t(op - start); }

 private:
  void putLength(uint32_t n) {
    for (; n >= 255; n -= 255) *op++ = 255;
    *op++ = uint8_t(n);
  }
  uint8_t* start;
  uint8_t* op;
  uint8_t* end;
  const uint8_t* sourceEnd;
};

constexpr int kFastHashLog = 13;

// Five bytes hashed, read as the low bytes of a little-endian word.
inline uint32_t hash5(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return uint32_t(((v << 24) * 889523592379ull) >> (64 - kFastHashLog));
}

// Greedy parsing with one candidate per hash: a position whose first four bytes equal its
// candidate's starts a match, extended forwards and backwards; data that keeps finding nothing
// is crossed in growing strides. Needs length > kMatchFindLimit and reads up to 8 bytes at a
// position at most length - kMatchFindLimit.
uint32_t compressFast(const uint8_t* src, uint32_t length, uint8_t* out) {
  std::array<uint32_t, size_t(1) << kFastHashLog> table{};
  tSequenceWriter writer(out, lz4CompressBound(length), src + length);
  const uint32_t lastStart = length - kMatchFindLimit;
  const uint8_t* limit = src + length - kLastLiterals;
  uint32_t anchor = 0;
  uint32_t ip = 1;
  table[hash5(src)] = 0;
  while (ip <= lastStart) {
    // Search: strides grow by one for every 64 positions without a match.
    // The next position's hash is made before the current candidate is compared.
    uint32_t candidate = 0;
    uint32_t attempts = 1 << 6;
    uint32_t h = hash5(src + ip);
    for (;;) {
      candidate = table[h];
      table[h] = ip;
      const uint32_t next = ip + (attempts++ >> 6);
      const uint32_t nextHash = next <= lastStart ? hash5(src + next) : 0;
      if (ip - candidate <= kMaxOffset && read32(src + candidate) == read32(src + ip)) break;
      ip = next;
      if (ip > lastStart) break;
      h = nextHash;
    }
    if (ip > lastStart) break;
    while (ip > anchor && candidate > 0 && src[ip - 1] == src[candidate - 1]) {
      ip--;
      candidate--;
    }
    // Matches follow one another as long as the position after each finds one at once.
    for (;;) {
      const uint32_t ml = kMinMatch + commonLength(src + candidate + kMinMatch, src + ip + kMinMatch, limit);
      writer.put(src + anchor, ip - anchor, ml, ip - candidate);
      ip += ml;
      anchor = ip;
      if (ip > lastStart) break;
      table[hash5(src + ip - 2)] = ip - 2;
      const uint32_t h = hash5(src + ip);
      candidate = table[h];
      table[h] = ip;
      if (ip - candidate > kMaxOffset || read32(src + candidate) != read32(src + ip)) break;
    }
    ip++;
  }
  writer.put(src + anchor, length - anchor, 0, 0);
  return uint32_t(writer.size());
}

// Extension bytes of a literal run or of a match length beyond its four.
inline uint32_t extensionBytes(uint32_t n) { return n < 15 ? 0 : 1 + (n - 15) / 255; }

// A match this long is taken as it is: parsing inside it could save a byte or two at most.
constexpr uint32_t kSufficientLength = 256;

// Parsing for the fewest bytes: a pass from the front finds, for every position, the cheapest
// way to reach it with a match ending there (from the cheapest literal run before each match's
// start, the run's cost carried forward one literal at a time), trying every length of the
// longest match found at each position; the cheapest end is then followed back.
uint32_t compressHigh(const uint8_t* src, uint32_t length, uint8_t* out) {
  tSequenceWriter writer(out, lz4CompressBound(length), src + length);
  if (length <= kMatchFindLimit) {
    writer.put(src, length, 0, 0);
    return uint32_t(writer.size());
  }
  constexpr uint32_t kNone = 0xFFFFFFFF;
  // best[k]: the fewest bytes for src[0, k) with a match (or nothing) ending at k.
  std::vector<uint32_t> best(size_t(length) + 1, kNone);
  std::vector<uint32_t> matchStart(size_t(length) + 1, 0);
  std::vector<uint16_t> matchOffset(size_t(length) + 1, 0);
  std::vector<uint32_t> runStart(size_t(length) + 1, 0);  // where the literals before a match start
  best[0] = 0;
  tMatchFinder finder(src, 4096, 96);
  const uint32_t lastStart = length - kMatchFindLimit;
  const uint8_t* limit = src + length - kLastLiterals;
  uint32_t runCost = kNone, run = 0;  // the cheapest literal run reaching the current position
  for (uint32_t j = 0; j <= lastStart; j++) {
    // The run reaching j: one literal more than the run reaching j - 1, or a new one at j.
    if (runCost != kNone) {
      runCost += 1 + extensionBytes(j - run) - extensionBytes(j - 1 - run);
    }
    if (best[j] != kNone && (runCost == kNone || best[j] <= runCost)) {
      runCost = best[j];
      run = j;
    }
    if (runCost == kNone) continue;
    runStart[j] = run;
    const tMatch m = finder.find(j, limit);
    if (m.length == 0) continue;
    const uint32_t base = runCost + 3;  // token and offset
    const uint32_t shortest = m.length >= kSufficientLength ? m.length : kMinMatch;
    for (uint32_t l = shortest; l <= m.length; l++) {
      const uint32_t cost = base + extensionBytes(l - kMinMatch);
      if (cost < best[j + l]) {
        best[j + l] = cost;
        matchStart[j + l] = j;
        matchOffset[j + l] = uint16_t(m.offset);
      }
    }
    if (m.length >= kSufficientLength) {
      // Continue from the long match's end only.
      j += m.length - 1;
      runCost = kNone;
    }
  }
  // The cheapest end of the last match, with the final literals after it.
  uint32_t end = 0, endCost = kNone;
  for (uint32_t e = 0; e <= length - kLastLiterals; e++) {
    if (best[e] == kNone) continue;
    const uint32_t cost = best[e] + 1 + (length - e) + extensionBytes(length - e);
    if (cost < endCost) {
      endCost = cost;
      end = e;
    }
  }
  // Follow the matches back from that end, then write them front to back.
  std::vector<uint32_t> ends;
  for (uint32_t k = end; k > 0; k = runStart[matchStart[k]]) ends.push_back(k);
  uint32_t anchor = 0;
  for (auto it = ends.rbegin(); it != ends.rend(); ++it) {
    const uint32_t k = *it, j = matchStart[k];
    writer.put(src + anchor, j - anchor, k - j, matchOffset[k]);
    anchor = k;
  }
  writer.put(src + anchor, length - anchor, 0, 0);
  return uint32_t(writer.size());
}

}  // namespace

uint32_t lz4CompressBound(uint32_t n) { return n + n / 255 + 16; }

uint32_t lz4CompressFastInto(const uint8_t* source, uint32_t length, uint8_t* out) {
  if (length > kMatchFindLimit) return compressFast(source, length, out);
  tSequenceWriter writer(out, lz4CompressBound(length), source + length);
  writer.put(source, length, 0, 0);
  return uint32_t(writer.size());
}

tBytes lz4Compress(const uint8_t* source, uint32_t length, tLz4Level level) {
  tBytes out(lz4CompressBound(length));
  out.resize(level == lzFast ? lz4CompressFastInto(source, length, out.data())
                             : compressHigh(source, length, out.data()));
  return out;
}

}  // namespace dustup
