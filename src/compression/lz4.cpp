#include "compression/lz4.h"

#include <bit>
#include <cstring>

#include "foundation/debug.h"
#include "foundation/utils.h"

namespace dustup {

namespace {

[[noreturn]] void malformed(const char* what) { raiseError(format("Malformed LZ4 block: %s", {what})); }

// Adds the extension bytes of a 15 nibble: each byte adds its value, 255 means another follows.
inline size_t readLength(const uint8_t*& ip, const uint8_t* iend, size_t length) {
  for (;;) {
    if (ip >= iend) malformed("a length runs past the end of the source");
    uint8_t b = *ip++;
    length += b;
    if (b != 255) return length;
  }
}

// Steps over the match of a sequence (ip at its offset) without copying it; returns the decoded
// length after it.
uint64_t skipMatch(const uint8_t*& ip, const uint8_t* iend, uint64_t produced, unsigned token) {
  const size_t offset = size_t(ip[0]) | size_t(ip[1]) << 8;
  ip += 2;
  size_t ml = token & 15;
  if (ml == 15) ml = readLength(ip, iend, ml);
  if (offset == 0 || offset > produced) malformed("a match offset reaches before the output");
  return produced + ml + 4;
}

// Walks the rest of a block without writing, from a token where `produced` bytes would have
// been decoded, so that a block too large for its destination is reported with its full length.
uint64_t measureRest(const uint8_t* ip, const uint8_t* iend, uint64_t produced) {
  for (;;) {
    if (ip >= iend) malformed("the block ends without its last literals");
    unsigned token = *ip++;
    size_t lit = token >> 4;
    if (lit == 15) lit = readLength(ip, iend, lit);
    if (lit > size_t(iend - ip)) malformed("a literal run passes the end of the source");
    produced += lit;
    ip += lit;
    if (iend - ip < 3) return produced;
    produced = skipMatch(ip, iend, produced, token);
  }
}

[[noreturn]] void tooLarge(uint64_t wanted, uint32_t capacity) {
  raiseErrorFmt("Supplied buffer did not have enough bytes, wanted %d but only had %d",
                {int64_t(wanted), int64_t(capacity)});
}

// A match offset: 16 bits, little-endian.
static_assert(std::endian::native == std::endian::little, "offsets are loaded as native 16-bit words");
inline size_t load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline void copy16(uint8_t* d, const uint8_t* s) { std::memcpy(d, s, 16); }

// Copies whole 32-byte pieces covering n bytes: up to 31 bytes past n are read and written.
inline void copyWide(uint8_t* d, const uint8_t* s, size_t n) {
  for (size_t i = 0; i < n; i += 32) {
    copy16(d + i, s + i);
    copy16(d + i + 16, s + i + 16);
  }
}

// Copies a match of ml bytes at distance offset (at most produced, the bytes before op) in
// 16-byte pieces, writing up to 31 bytes past ml (and at least 16 bytes): the bytes past ml
// continue the match's own pattern.
inline void copyMatchWide(uint8_t* op, size_t offset, size_t ml, size_t produced) {
  const uint8_t* match = op - offset;
  if (offset >= 16) {
    // Each piece reads bytes that are already final, however near the pieces lie; two a step.
    for (size_t i = 0; i < ml; i += 32) {
      copy16(op + i, match + i);
      copy16(op + i + 16, match + i + 16);
    }
    return;
  }
  // A short period: the first 16 bytes of the match, made in two registers from bytes before op
  // (a load reaching into op's bytes would wait for the earlier over-copies still writing them),
  // then stored again at every whole number of periods that a 16-byte piece holds.
  static constexpr uint64_t kRepeat[8] = {0, 0x0101010101010101, 0x0001000100010001, 0x0001000001000001,
                                          0x0000000100000001, 0x0000010000000001, 0x0001000000000001,
                                          0x0100000000000001};
  static constexpr uint8_t kPhase[8] = {0, 0, 0, 2, 0, 3, 2, 1};  // 8 mod the period
  uint64_t head, tail;
  if (offset >= 8) {
    // Bytes 8..15: the period's bytes from 8 on (the end of the 8 before op), then its start.
    uint64_t last;
    std::memcpy(&head, match, 8);
    std::memcpy(&last, op - 8, 8);
    tail = offset == 8 ? head : last >> (8 * (16 - offset)) | head << (8 * (offset - 8));
  } else {
    uint64_t period;
    if (produced >= 8) {
      std::memcpy(&period, op - 8, 8);
      period >>= 8 * (8 - offset);
    } else {
      // At the very start: the load reaches into op's bytes, the mask drops them.
      std::memcpy(&period, match, 8);
      period &= ~uint64_t(0) >> (8 * (8 - offset));
    }
    head = period * kRepeat[offset];
    // Bytes 8..15 start at phase 8 mod offset: the head shifted down by the phase, its top
    // filled from the head shifted up by the rest of a period (both agree where they meet).
    const unsigned phase = kPhase[offset];
    tail = phase == 0 ? head : head >> (8 * phase) | head << (8 * (offset - phase));
  }
  static constexpr uint8_t kStride[16] = {0, 16, 16, 15, 16, 15, 12, 14, 8, 9, 10, 11, 12, 13, 14, 15};
  const size_t stride = kStride[offset];
  for (size_t i = 0; i < ml; i += stride) {
    std::memcpy(op + i, &head, 8);
    std::memcpy(op + i + 8, &tail, 8);
  }
}

// Copies a match of ml bytes at distance offset (1 <= offset <= produced, the bytes before op)
// into the room bytes at op, never writing past them.
inline void copyMatch(uint8_t* op, size_t offset, size_t ml, size_t room, size_t produced) {
  if (room >= ml + 32) {
    copyMatchWide(op, offset, ml, produced);
    return;
  }
  // Near the end: the wide copy as far as its over-copy stays inside the match, then bytes.
  size_t done = 0;
  if (ml > 32) {
    done = ml - 32;
    copyMatchWide(op, offset, done, produced);
  }
  const uint8_t* match = op - offset;
  for (size_t i = done; i < ml; i++) op[i] = match[i];
}

// With at least kSource source bytes left at a token and kRoom bytes of room in the output, a
// sequence's fixed-size copies cannot cross either end.
constexpr size_t kSource = 32;
constexpr size_t kRoom = 48;

// Where the fast loop leaves a sequence to the checked one: at its token, after its literal
// length (lit), or at its match (offset, ml).
enum tHandOver { hoToken, hoLiterals, hoMatch };
struct tCursor {
  const uint8_t* ip;
  uint8_t* op;
  unsigned token;
  size_t lit, offset, ml;
};

// Decodes sequences while ip < ifast and op < ofast, with no end checks but the ones of long
// runs; anything unusual (a malformed sequence, a run that reaches near an end) is handed over.
// Text spends its time here rather than in the copies: most sequences have fewer than 15
// literals and a match of at most 18 bytes at an offset of 8 or more, and take two branches
// besides the loop's.
tHandOver decodeFast(tCursor& c, uint8_t* const dest, const uint8_t* const iend, uint8_t* const oend,
                     const uint8_t* const ifast, uint8_t* const ofast) {
  const uint8_t* ip = c.ip;
  uint8_t* op = c.op;
  unsigned token = 0;
  size_t lit = 0, offset = 0, ml = 0;
  tHandOver stop = hoToken;
  while (ip < ifast && op < ofast) [[likely]] {
    token = *ip;
    lit = token >> 4;
    if (lit != 15) [[likely]] {
      // 16 bytes fit on both sides; the ones past the run are overwritten later. At least 17
      // source bytes remain after the run: this is not the last sequence.
      copy16(op, ip + 1);
      offset = load16(ip + 1 + lit);
      // One addition from this token to the next one's address: that chain bounds the loop.
      ip += lit + 3;
      op += lit;
    } else {
      ip++;
      lit = readLength(ip, iend, lit);
      if (lit + kSource > size_t(iend - ip) || lit + kSource > size_t(oend - op)) {
        stop = hoLiterals;
        break;
      }
      if (lit >= 64) std::memcpy(op, ip, lit); else copyWide(op, ip, lit);
      op += lit;
      ip += lit;
      offset = load16(ip);
      ip += 2;
    }
    ml = token & 15;
    if (ml != 15) [[likely]] {
      ml += 4;
      // Up to 18 bytes from 8 <= offset <= bytes decoded, with one branch. Each 8-byte piece
      // reads bytes the pieces before it have finished.
      if (((ptrdiff_t(offset) - 8) | (ptrdiff_t(op - dest) - ptrdiff_t(offset))) >= 0) [[likely]] {
        const uint8_t* match = op - offset;
        std::memcpy(op, match, 8);
        std::memcpy(op + 8, match + 8, 8);
        std::memcpy(op + 16, match + 16, 2);
        op += ml;
        continue;
      }
    } else {
      // A long match: in text its length takes one extension byte (at least 15 source bytes
      // remain here).
      if (*ip != 255) [[likely]] {
        ml = size_t(*ip++) + 19;
      } else {
        ml = readLength(ip, iend, ml) + 4;
      }
    }
    if (offset - 1 < size_t(op - dest) && ml + 32 <= size_t(oend - op)) {
      copyMatchWide(op, offset, ml, size_t(op - dest));
      op += ml;
      continue;
    }
    stop = hoMatch;
    break;
  }
  c.ip = ip;
  c.op = op;
  if (stop != hoToken) {
    c.token = token;
    c.lit = lit;
    c.offset = offset;
    c.ml = ml;
  }
  return stop;
}

}  // namespace

uint32_t lz4DecodeBlock(const uint8_t* source, uint32_t sourceLength, uint8_t* dest, uint32_t capacity,
                        bool exact) {
  uint64_t n = 0;
  if (source != nullptr && sourceLength != 0) {
    const uint8_t* const iend = source + sourceLength;
    uint8_t* const oend = dest + capacity;
    // The fast loop runs while ip < ifast and op < ofast (never when a buffer is too small).
    const bool roomy = sourceLength >= kSource && capacity >= kRoom;
    const uint8_t* const ifast = roomy ? iend - kSource + 1 : source;
    uint8_t* const ofast = roomy ? oend - kRoom + 1 : dest;
    tCursor c{source, dest, 0, 0, 0, 0};
    for (;;) {
      const tHandOver from = decodeFast(c, dest, iend, oend, ifast, ofast);
      const uint8_t* ip = c.ip;
      uint8_t* op = c.op;
      size_t offset = c.offset, ml = c.ml;
      if (from != hoMatch) {
        unsigned token = c.token;
        size_t lit = c.lit;
        if (from == hoToken) {
          if (ip >= iend) malformed("the block ends without its last literals");
          token = *ip++;
          lit = token >> 4;
          if (lit == 15) lit = readLength(ip, iend, lit);
        }
        const size_t inLeft = size_t(iend - ip);
        if (lit > inLeft) malformed("a literal run passes the end of the source");
        const bool last = inLeft - lit < 3;
        if (lit > size_t(oend - op)) {
          uint64_t produced = uint64_t(op - dest) + lit;
          if (!last) {
            const uint8_t* next = ip + lit;
            produced = measureRest(next, iend, skipMatch(next, iend, produced, token));
          }
          tooLarge(produced, capacity);
        }
        if (lit != 0) std::memcpy(op, ip, lit);
        op += lit;
        if (last) {
          // The final sequence: literals only.
          n = uint64_t(op - dest);
          break;
        }
        ip += lit;
        offset = load16(ip);
        ip += 2;
        ml = token & 15;
        if (ml == 15) ml = readLength(ip, iend, ml);
        ml += 4;
      }
      if (offset == 0 || offset > size_t(op - dest)) malformed("a match offset reaches before the output");
      const size_t room = size_t(oend - op);
      if (ml > room) tooLarge(measureRest(ip, iend, uint64_t(op - dest) + ml), capacity);
      copyMatch(op, offset, ml, room, size_t(op - dest));
      c.ip = ip;
      c.op = op + ml;
    }
  }
  if (n > capacity) tooLarge(n, capacity);
  if (exact && n < capacity) {
    raiseErrorFmt("Supplied buffer did not match decode length, expected %d but only had %d",
                  {int64_t(capacity), int64_t(n)});
  }
  return uint32_t(n);
}

void lz4DecodeInto(const tBytes& source, tBytes* destination, tBytes& result) {
  if (source.empty()) {
    result.clear();
    return;
  }
  if (destination == nullptr) {
    logWarning("No LZ4 output buffer given so guessed size is MAX_BLOCK_SIZE, which is slow.");
    tBytes out(MAX_BLOCK_SIZE);
    uint32_t n = lz4DecodeBlock(source.data(), uint32_t(source.size()), out.data(), MAX_BLOCK_SIZE, false);
    out.resize(n);
    result = std::move(out);
    return;
  }
  lz4DecodeBlock(source.data(), uint32_t(source.size()), destination->data(), uint32_t(destination->size()),
                 true);
  if (&result != destination) result = *destination;
}

void lz4Decode(const tBytes& source, uint32_t expectedSize, tBytes& result) {
  if (expectedSize == 0) {
    lz4DecodeInto(source, nullptr, result);
    return;
  }
  tBytes out(expectedSize);
  lz4DecodeInto(source, &out, out);
  result = std::move(out);
}

}  // namespace dustup
