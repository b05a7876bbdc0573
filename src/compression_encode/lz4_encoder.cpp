#include "compression_encode/lz4_encoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <utility>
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
inline uint64_t read64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
inline uint32_t hash4(const uint8_t* p, int bits = kHashLog) { return (read32(p) * 2654435761u) >> (32 - bits); }

// Where the common run of a and b ends, seen from b: the first byte differing from a's, or limit
// (b < limit, a < b). A pointer rather than a length keeps the next position one step nearer.
inline const uint8_t* commonEnd(const uint8_t* a, const uint8_t* b, const uint8_t* limit) {
  const size_t n = size_t(limit - b);
  size_t i = 0;
  if (n >= 8) {
    // Most matches end within their first eight bytes: that exit stays short; longer ones are
    // compared 16 bytes a step.
    if (const uint64_t diff = read64(a) ^ read64(b)) return b + (__builtin_ctzll(diff) >> 3);
    for (i = 8; i + 16 <= n; i += 16) {
      if (const uint64_t diff = read64(a + i) ^ read64(b + i)) return b + i + (__builtin_ctzll(diff) >> 3);
      if (const uint64_t diff = read64(a + i + 8) ^ read64(b + i + 8))
        return b + i + 8 + (__builtin_ctzll(diff) >> 3);
    }
    if (i + 8 <= n) {
      if (const uint64_t diff = read64(a + i) ^ read64(b + i)) return b + i + (__builtin_ctzll(diff) >> 3);
      i += 8;
    }
  }
  while (i < n && a[i] == b[i]) i++;
  return b + i;
}
inline uint32_t commonLength(const uint8_t* a, const uint8_t* b, const uint8_t* limit) {
  return uint32_t(commonEnd(a, b, limit) - b);
}

struct tMatch {
  uint32_t length = 0;
  uint32_t offset = 0;
};

// Hash chains of the positions by their first four bytes and, beside them, by longer prefixes:
// once the best match has k - 1 bytes, only candidates that share k bytes can beat it, so the
// search goes on along the sparser chain of k-byte prefixes (every position on it that is newer
// than the current candidate was on the shorter chains already). A rank in the four-byte chain
// (its bucket's count of positions) keeps the depth limit exactly as the four-byte walk alone
// would count it, so the matches found are the same, found sooner. Prefixes up to 12 bytes are
// hashed from their bytes; longer ones (up to the length that ends a search, so that repeated
// content does not walk thousands of candidates that fail at the best length) by a hash that
// rolls from one position to the next.
class tMatchFinder {
 public:
  // The search ends after `depth` candidates or at a match of niceLength bytes. Positions are
  // below length.
  tMatchFinder(const uint8_t* src, uint32_t length, uint32_t depth, uint32_t niceLength)
      : src(src),
        length(length),
        slotMask(std::min(kWindowMask, std::bit_ceil(std::max(length, 2u)) - 1)),
        longBits(std::clamp(int(std::bit_width(length)), 10, kHashLog)),
        count(size_t(1) << kHashLog, 0),
        rank(size_t(slotMask) + 1, 0),
        depth(depth),
        niceLength(niceLength) {
    while (levels < kMaxLevels && kLevelBytes[levels] <= std::max(niceLength, kLevelBytes[kShortLevels - 1])) levels++;
    for (int l = 0; l < levels; l++) {
      heads[l].assign(size_t(1) << (l == 0 ? kHashLog : longBits), -1);
      chains[l].assign(size_t(slotMask) + 1, -1);
    }
    // The rolling hashes start at position 0.
    for (int l = kShortLevels; l < levels; l++) {
      const uint32_t n = kLevelBytes[l];
      uint64_t power = 1, h = 0;
      for (uint32_t i = 0; i < n; i++) {
        if (i + 1 < n) power *= kRollBase;
        if (i < length) h = h * kRollBase + src[i];
      }
      leading[l] = power;
      rolling[l] = h;
    }
  }

  // Adds every position below `upTo` not yet in the chains. Reads 12 bytes at each.
  void insertUpTo(uint32_t upTo) {
    for (; next < upTo; next++) {
      const uint32_t slot = next & slotMask;
      const uint8_t* p = src + next;
      rank[slot] = count[hash4(p)]++;
      for (int l = 0; l < kShortLevels; l++) link(l, hashLevel(l, p), slot);
      for (int l = kShortLevels; l < levels; l++) {
        const uint32_t n = kLevelBytes[l];
        if (next + n > length) break;
        link(l, rollingBucket(l), slot);
        if (next + n < length) rolling[l] = (rolling[l] - leading[l] * p[0]) * kRollBase + p[n];
      }
    }
  }

  // The longest match for pos among the last `depth` candidates; matches end before `limit`.
  tMatch find(uint32_t pos, const uint8_t* limit) {
    insertUpTo(pos);
    tMatch best;
    const uint32_t h = hash4(src + pos);
    const uint32_t newest = count[h] - 1;  // the rank of the chain's first candidate
    int32_t c = heads[0][h];
    const uint32_t cur = read32(src + pos);
    // The levels whose prefixes the bytes from pos hold.
    int top = levels;
    while (top > kShortLevels && pos + kLevelBytes[top - 1] > length) top--;
    int level = 0;
    uint32_t tries = 0;  // candidates seen on the four-byte chain
    while (c >= 0) {
      const uint32_t offset = pos - uint32_t(c), slot = uint32_t(c) & slotMask;
      if (offset > kMaxOffset) break;
      const uint8_t* cand = src + c;
      const bool same4 = read32(cand) == cur;
      // Every position of the four-byte chain counts towards the depth; on a longer chain, the
      // ones that share four bytes are in that chain too and carry its rank.
      if (level == 0 ? tries++ >= depth : same4 && newest - rank[slot] >= depth) break;
      // A candidate can only win when it also matches at the current best length.
      if (same4 &&
          (best.length == 0 || (src + pos + best.length < limit && cand[best.length] == src[pos + best.length]))) {
        const uint32_t len = commonLength(cand, src + pos, limit);
        if (len > best.length) {
          best = tMatch{len, offset};
          if (src + pos + len >= limit || len >= niceLength) break;
          if (level + 1 < top && len + 1 >= kLevelBytes[level + 1]) {
            while (level + 1 < top && len + 1 >= kLevelBytes[level + 1]) level++;
            if (len < kLevelBytes[level]) {
              // This candidate is not on the chain of its length plus one: that chain is taken
              // from its start, past the positions the walk has seen.
              int32_t d = heads[level][level < kShortLevels ? hashLevel(level, src + pos) : rollingBucket(level)];
              while (d >= c) d = chains[level][uint32_t(d) & slotMask];
              c = d;
              continue;
            }
          }
        }
      }
      c = chains[level][slot];
    }
    if (best.length < kMinMatch) best = tMatch{};
    return best;
  }

 private:
  static constexpr int kShortLevels = 7;
  static constexpr int kMaxLevels = 14;
  static constexpr uint32_t kLevelBytes[kMaxLevels] = {4, 5, 6, 7, 8, 10, 12, 16, 32, 64, 128, 256, 512, 1024};
  static_assert(kLevelBytes[0] == kMinMatch && kLevelBytes[kShortLevels - 1] <= 12);
  static constexpr uint64_t kRollBase = 0x100000001B3ull;

  // The hash of a short level's prefix: exactly its first kLevelBytes[l] bytes.
  uint32_t hashLevel(int l, const uint8_t* p) const {
    const uint32_t n = kLevelBytes[l];
    if (l == 0) return hash4(p);
    const uint64_t head = n >= 8 ? read64(p) : read64(p) << (64 - 8 * n);
    const uint64_t mixed = n > 8 ? head * 0xC2B2AE3D27D4EB4Full + (read32(p + 8) << (96 - 8 * n)) : head;
    return uint32_t((mixed * 0x9E3779B97F4A7C15ull) >> (64 - longBits));
  }
  // The bucket of a long level's prefix at the next position to insert.
  uint32_t rollingBucket(int l) const { return uint32_t((rolling[l] * 0x9E3779B97F4A7C15ull) >> (64 - longBits)); }

  void link(int l, uint32_t bucket, uint32_t slot) {
    int32_t& h = heads[l][bucket];
    chains[l][slot] = h;
    h = int32_t(next);
  }

  const uint8_t* src;
  uint32_t length;
  uint32_t slotMask;  // chains hold the last window of positions, or all of a shorter source
  int longBits;       // hash bits of the longer prefixes
  int levels = 0;     // the levels in use
  std::vector<uint32_t> count;  // positions ever put in each four-byte bucket
  std::vector<uint32_t> rank;   // a position's count in its four-byte bucket
  std::array<std::vector<int32_t>, kMaxLevels> heads, chains;
  std::array<uint64_t, kMaxLevels> rolling{}, leading{};  // a long level's hash at `next`, its first byte's weight
  uint32_t depth;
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
constexpr uint32_t kSkipTrigger = 6;  // the search stride grows by one every 2^6 misses

// Five bytes hashed, read as the low bytes of a little-endian word.
inline uint32_t hash5(const uint8_t* p) {
  return uint32_t(((read64(p) << 24) * 889523592379ull) >> (64 - kFastHashLog));
}

// A literal run's or a match's length beyond its 4-bit field.
inline uint8_t* putExtension(uint8_t* op, uint32_t n) {
  for (; n >= 255; n -= 255) *op++ = 255;
  *op++ = uint8_t(n);
  return op;
}

// Greedy parsing with one candidate per hash: a position whose first four bytes equal its
// candidate's starts a match, extended forwards and backwards; data that keeps finding nothing
// is crossed in growing strides. The table keeps only the low 16 bits of each position: their
// difference modulo 2^16 is an offset a match can use, and an entry older than the window just
// names a nearer candidate, which its bytes then confirm or not. Half-width entries keep twice
// the entries in the same part of the first-level cache.
// Needs length > kMatchFindLimit and out of lz4CompressBound(length) bytes. Literal runs are
// copied in steps of 16 bytes, at least one even for an empty run, where that reads no further
// than the source's end: the run must end at most 16 bytes before it. The output then holds at
// most its input plus 1/255 plus a token, so the up to 16 bytes written past the run stay inside
// the bound.
uint32_t compressFast(const uint8_t* src, uint32_t length, uint8_t* out) {
  uint16_t table[size_t(1) << kFastHashLog];
  std::memset(table, 0, sizeof table);  // every entry names position 0 until written
  const uint8_t* const lastStart = src + length - kMatchFindLimit;
  const uint8_t* const matchLimit = src + length - kLastLiterals;
  const uint8_t* const sourceEnd = src + length;
  const uint8_t* anchor = src;
  const uint8_t* ip = src + 1;
  uint8_t* op = out;
  for (;;) {
    // Search, hashing the next position before the current candidate is compared.
    const uint8_t* match;
    {
      const uint8_t* next = ip;
      uint32_t h = hash5(ip);
      uint32_t step = 1, attempts = 1 << kSkipTrigger;
      for (;;) {
        ip = next;
        next += step;
        step = attempts++ >> kSkipTrigger;
        if (next > lastStart) goto lastLiterals;
        const uint32_t pos = uint32_t(ip - src);
        const uint32_t offset = (pos - table[h]) & kMaxOffset;
        table[h] = uint16_t(pos);
        h = hash5(next);
        if (offset != 0 && read32(ip - offset) == read32(ip)) {
          match = ip - offset;
          break;
        }
      }
    }
    while (ip > anchor && match > src && ip[-1] == match[-1]) {
      ip--;
      match--;
    }
    {
      const uint32_t litLength = uint32_t(ip - anchor);
      uint8_t* token = op++;
      if (litLength >= 15) {
        *token = 15 << 4;
        op = putExtension(op, litLength - 15);
      } else {
        *token = uint8_t(litLength << 4);
      }
      if (sourceEnd - ip >= 16) {
        uint8_t* const end = op + litLength;
        do {
          std::memcpy(op, anchor, 16);
          op += 16;
          anchor += 16;
        } while (op < end);
        op = end;
      } else {
        std::memcpy(op, anchor, litLength);
        op += litLength;
      }
      // Matches follow one another as long as the position after each finds one at once.
      for (;;) {
        const uint32_t offset = uint32_t(ip - match);
        op[0] = uint8_t(offset);
        op[1] = uint8_t(offset >> 8);
        op += 2;
        const uint8_t* const end = commonEnd(match + kMinMatch, ip + kMinMatch, matchLimit);
        const uint32_t extra = uint32_t(end - ip) - kMinMatch;
        ip = end;
        if (extra >= 15) {
          *token |= 15;
          op = putExtension(op, extra - 15);
        } else {
          *token |= uint8_t(extra);
        }
        anchor = ip;
        if (ip > lastStart) goto lastLiterals;
        table[hash5(ip - 2)] = uint16_t(ip - 2 - src);
        const uint32_t pos = uint32_t(ip - src);
        const uint32_t h = hash5(ip);
        const uint32_t nextOffset = (pos - table[h]) & kMaxOffset;
        table[h] = uint16_t(pos);
        if (nextOffset == 0 || read32(ip - nextOffset) != read32(ip)) break;
        match = ip - nextOffset;
        token = op++;
        *token = 0;
      }
    }
    ip++;
  }
lastLiterals:
  tSequenceWriter writer(op, uint32_t(out + lz4CompressBound(length) - op), sourceEnd);
  writer.put(anchor, uint32_t(sourceEnd - anchor), 0, 0);
  return uint32_t(op - out + writer.size());
}

// Extension bytes of a literal run or of a match length beyond its four.
inline uint32_t extensionBytes(uint32_t n) { return n < 15 ? 0 : 1 + (n - 15) / 255; }

// How far the parse searches. A match of `sufficient` bytes is not parsed inside: with tail 0 it
// is taken whole and the search goes on at its end; otherwise every shorter length of it is
// tried as well and the search goes on `tail` bytes before its end, where a match that reaches
// past it can start (one starting earlier is the same match with a longer prefix of this one).
struct tParseSettings {
  uint32_t depth;       // candidates per position
  uint32_t niceLength;  // a match this long ends the search
  uint32_t sufficient;
  uint32_t tail;
};
// The maximum level, for data that is compressed once and read often: on data of repeated
// patterns (flat pictures) it finds the matches that cut a long run short for a longer one.
constexpr tParseSettings kMaxParse{16384, 1024, 1024, 32};

// Parsing for the fewest bytes: a pass from the front finds, for every position, the cheapest
// way to reach it with a match ending there (from the cheapest literal run before each match's
// start, the run's cost carried forward one literal at a time), trying every length of the
// longest match found at each position; the cheapest end is then followed back.
uint32_t compressMax(const uint8_t* src, uint32_t length, uint8_t* out, const tParseSettings& settings) {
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
  tMatchFinder finder(src, length, settings.depth, settings.niceLength);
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
    const bool sufficient = m.length >= settings.sufficient;
    const uint32_t shortest = sufficient && settings.tail == 0 ? m.length : kMinMatch;
    for (uint32_t l = shortest; l <= m.length; l++) {
      const uint32_t cost = base + extensionBytes(l - kMinMatch);
      if (cost < best[j + l]) {
        best[j + l] = cost;
        matchStart[j + l] = j;
        matchOffset[j + l] = uint16_t(m.offset);
      }
    }
    if (sufficient) {
      // Continue from the long match's end, or from its tail.
      j += m.length - settings.tail - 1;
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


// The high level's match finder: two hash chains of the positions, by their first four bytes and
// by their first six, each link the distance back to the previous position of its bucket (0: none
// within the window). Positions are at most length - 12, so eight bytes can be read at each. The
// tables grow with the source up to the window, so that a short one does not clear them whole,
// with more heads than positions (fewer positions of other prefixes on a chain to walk past); a
// short block has no six-byte chain, its searches past five bytes walk the four-byte one.
class tChainFinder {
 public:
  tChainFinder(const uint8_t* src, uint32_t length)
      : src(src),
        bits(std::clamp(int(std::bit_width(length)), 10, kHashLog)),
        slotMask(std::min(kWindowMask, std::bit_ceil(std::max(length, 2u)) - 1)),
        head(size_t(1) << bits, -1),
        chain(size_t(slotMask) + 1, 0),
        wide(length > kOneChainUpTo),
        wideHead(wide ? size_t(1) << bits : 0, -1),
        wideChain(wide ? size_t(slotMask) + 1 : 0, 0) {}

  // Adds every position below `upTo` not yet in the chains.
  void insertUpTo(uint32_t upTo) {
    for (; next < upTo; next++) {
      link(head[hash4(src + next, bits)], chain);
      if (wide) link(wideHead[hashWide(read64(src + next))], wideChain);
    }
  }

  // Leaves pos out of the chains (a position deep inside a match repeats older bytes).
  void pass(uint32_t pos) {
    insertUpTo(pos);
    next = pos + 1;
  }

  struct tFound {
    uint32_t back;    // bytes the match reaches before pos
    uint32_t length;  // from pos
    uint32_t offset;
  };
  static constexpr int kMaxFound = 4;

  // The matches for pos longer than `known` bytes (0 to 5) among `depth` candidates, each
  // extended backwards no further than `lowest`: for each reach backwards the longest, none of
  // them reaching both further back and further on than another; into `found`, returning how
  // many. Matches end before limit; one of niceLength bytes ends the search.
  int find(uint32_t pos, const uint8_t* limit, uint32_t known, uint32_t depth, uint32_t niceLength, uint32_t lowest,
           tFound* found) {
    insertUpTo(pos);
    const uint8_t* const ip = src + pos;
    if (ip + known >= limit) return 0;
    const bool onWide = wide && known + 1 >= kWide;
    const int32_t c = onWide ? wideHead[hashWide(read64(ip))] : head[hash4(ip, bits)];
    if (c < 0 || pos - uint32_t(c) > kMaxOffset) return 0;
    const uint16_t* links = onWide ? wideChain.data() : chain.data();
    // A candidate shares the first four bytes and the four that end one past `known`.
    const uint32_t cur = read32(ip);
    const uint32_t edge = known < 3 ? 0 : known - 3;
    const uint32_t edgeBytes = read32(ip + edge);
    int n = 0;
    for (uint32_t offset = pos - uint32_t(c), tries = 0; tries < depth; tries++) {
      const uint8_t* cand = ip - offset;
      if (read32(cand + edge) == edgeBytes && read32(cand) == cur) {
        const uint32_t len = commonLength(cand, ip, limit);
        const uint32_t most = std::min(pos - lowest, pos - offset);
        uint32_t back = 0;
        while (back < most && cand[-int32_t(back) - 1] == ip[-int32_t(back) - 1]) back++;
        bool covered = false;
        for (int i = 0; i < n; i++) covered |= found[i].back >= back && found[i].length >= len;
        if (!covered) {
          int kept = 0;
          for (int i = 0; i < n; i++)
            if (back < found[i].back || len < found[i].length) found[kept++] = found[i];
          n = kept;
          if (n < kMaxFound) found[n++] = tFound{back, len, offset};
        }
        if (ip + len >= limit || len >= niceLength) break;
      }
      const uint32_t step = links[(pos - offset) & slotMask];
      offset += step;
      if (step == 0 || offset > kMaxOffset) break;
    }
    return n;
  }

 private:
  static constexpr uint32_t kWide = 6;
  // A block this short keeps only the four-byte chain (its chains are short enough to walk).
  static constexpr uint32_t kOneChainUpTo = 4u << 10;
  uint32_t hashWide(uint64_t bytes) const {
    return uint32_t(((bytes << (64 - 8 * kWide)) * 0x9E3779B97F4A7C15ull) >> (64 - bits));
  }
  void link(int32_t& h, std::vector<uint16_t>& links) {
    const uint32_t distance = h < 0 ? 0 : next - uint32_t(h);
    links[next & slotMask] = uint16_t(distance > kMaxOffset ? 0 : distance);
    h = int32_t(next);
  }

  const uint8_t* src;
  int bits;           // hash bits of both chains' heads
  uint32_t slotMask;  // the chains hold the last window of positions, or all of a shorter source
  std::vector<int32_t> head;
  std::vector<uint16_t> chain;
  bool wide;
  std::vector<int32_t> wideHead;
  std::vector<uint16_t> wideChain;
  uint32_t next = 0;
};

// How far the high level searches.
constexpr uint32_t kFreshDepth = 128;       // candidates where no match reaches
constexpr uint32_t kInsideDepth = 32;       // candidates for a match past the end of the current one
constexpr uint32_t kLazyDepth = 4;          // candidates for one past it, one byte after its start
constexpr uint32_t kChainSufficient = 256;  // a match this long is taken whole
constexpr uint32_t kChainNice = 1024;       // a match this long ends a search
constexpr uint32_t kPassFrom = 16;          // positions with this much of a match left stay out of the chains
constexpr uint32_t kRecent = 256;           // positions kept for extending a match backwards
constexpr uint32_t kBack = 64;              // how far a match is extended backwards

// The high level: parsing for the fewest bytes over few searches. A match found at j carries on
// to j + 1 one byte shorter. Inside it, a search looks only for matches past its end, and only
// where the chain's prefix takes in the byte after it, so that every candidate goes past: with
// three bytes or fewer left on the four-byte chain, with five left on the six-byte one; a match
// starting further back is found there too, extended backwards. One byte after a new match's
// start, a short search looks for one going past it (from there a backward extension would not
// reach). A pass from the front keeps, for every position, the cheapest way to reach it with a
// match ending there; each match is tried from the cheapest start it reaches back to; the
// cheapest end is then followed back.
uint32_t compressChain(const uint8_t* src, uint32_t length, uint8_t* out) {
  tSequenceWriter writer(out, lz4CompressBound(length), src + length);
  if (length <= kMatchFindLimit) {
    writer.put(src, length, 0, 0);
    return uint32_t(writer.size());
  }
  constexpr uint32_t kNone = 0xFFFFFFFF;
  // The fewest bytes for src[0, k) with a match (or nothing) ending at k, and that match's start,
  // offset and the start of the literal run before it: written with the cost, read only along
  // the chosen path.
  struct tStep {
    uint32_t start;
    uint32_t run;
    uint16_t offset;
  };
  std::vector<uint32_t> costs(size_t(length) + 1, kNone);
  const std::unique_ptr<tStep[]> steps(new tStep[size_t(length) + 1]);
  costs[0] = 0;
  // The cheapest cost of reaching each of the last positions and the start of its literal run.
  std::array<uint32_t, kRecent> reach, runStart;
  tChainFinder finder(src, length);
  const uint32_t lastStart = length - kMatchFindLimit;
  const uint8_t* limit = src + length - kLastLiterals;
  uint32_t runCost = kNone, run = 0;  // the cheapest literal run reaching the current position
  // The run reaching j: one literal more than the run reaching j - 1 (a run of 15, 270, 525, ...
  // literals takes one more length byte), or a new one after a match ending at j.
  auto advanceRun = [&](uint32_t j) {
    if (runCost != kNone) runCost += 1 + (j - run >= 15 && (j - run - 15) % 255 == 0);
    if (costs[j] != kNone && (runCost == kNone || costs[j] <= runCost)) {
      runCost = costs[j];
      run = j;
    }
  };
  // Every end a match from `start` reaches past j, or only its whole length.
  auto tryMatch = [&](uint32_t j, uint32_t start, uint32_t end, uint32_t offset, bool whole) {
    const uint32_t base = reach[start % kRecent] + 3;  // token and offset
    const uint32_t from = runStart[start % kRecent];
    for (uint32_t e = whole ? end : std::max(start + kMinMatch, j + 1); e <= end; e++) {
      const uint32_t cost = base + extensionBytes(e - start - kMinMatch);
      if (cost < costs[e]) {
        costs[e] = cost;
        steps[e] = tStep{start, from, uint16_t(offset)};
      }
    }
  };
  uint32_t reachable = 0;        // the first of the recent positions that were reached
  tMatch carried;                // the last match, one byte shorter for each step since
  uint32_t carriedEnd = 0;       // where it ends
  uint32_t carriedCost = kNone;  // the cost at the start it was last tried from
  uint32_t carriedFound = 0;     // where it was found
  for (uint32_t j = 0; j <= lastStart; j++) {
    advanceRun(j);
    carried = carriedEnd > j ? tMatch{carriedEnd - j, carried.offset} : tMatch{};
    if (runCost == kNone) {
      reachable = j + 1;
      continue;
    }
    reach[j % kRecent] = runCost;
    runStart[j % kRecent] = run;
    const uint32_t left = carried.length;
    const bool nearEnd = left <= 3 || left == 5;
    if (nearEnd || j == carriedFound + 1) {
      tChainFinder::tFound found[tChainFinder::kMaxFound];
      const uint32_t lowest = std::max(j > kBack ? j - kBack : 0, reachable);
      const int n = finder.find(j, limit, left, left == 0 ? kFreshDepth : nearEnd ? kInsideDepth : kLazyDepth,
                                  kChainNice, lowest, found);
      for (int i = 0; i < n; i++) {
        // From the cheapest start it reaches back to.
        uint32_t start = j;
        for (uint32_t k = j - found[i].back; k < j; k++)
          if (reach[k % kRecent] < reach[start % kRecent]) start = k;
        const bool whole = found[i].length >= kChainSufficient;
        tryMatch(j, start, j + found[i].length, found[i].offset, whole);
        if (found[i].length > carried.length) {
          carried = tMatch{found[i].length, found[i].offset};
          carriedEnd = j + found[i].length;
          carriedFound = j;
          carriedCost = reach[start % kRecent];
        }
      }
      if (carried.length >= kChainSufficient) {
        // Continue from the long match's end.
        j = carriedEnd - 1;
        runCost = kNone;
        carriedEnd = 0;
        reachable = j + 1;
        continue;
      }
      if (carried.length != left) continue;
    } else if (left >= kPassFrom) {
      finder.pass(j);
    }
    // The same match: worth trying from here only if this start is cheaper.
    if (left >= kMinMatch && runCost < carriedCost) {
      tryMatch(j, j, carriedEnd, carried.offset, false);
      carriedCost = runCost;
    }
  }
  // The cheapest end of the last match: the run reaching the block's end starts there.
  for (uint32_t j = lastStart + 1; j <= length - kLastLiterals; j++) advanceRun(j);
  // Follow the matches back from that end, then write them front to back.
  std::vector<std::pair<uint32_t, tStep>> path;
  for (uint32_t k = run; k > 0; k = steps[k].run) path.emplace_back(k, steps[k]);
  uint32_t anchor = 0;
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    const auto& [k, n] = *it;
    writer.put(src + anchor, n.start - anchor, k - n.start, n.offset);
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
  out.resize(level == lzFast   ? lz4CompressFastInto(source, length, out.data())
             : level == lzHigh ? compressChain(source, length, out.data())
                               : compressMax(source, length, out.data(), kMaxParse));
  return out;
}

}  // namespace dustup
