#include "compression/lz4.h"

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

// Walks the rest of a block without writing, from a point where `produced` bytes would have been
// decoded, so that a block too large for its destination is reported with its full length.
uint64_t measureRest(const uint8_t* ip, const uint8_t* iend, uint64_t produced, size_t pendingMatch,
                     size_t pendingOffset) {
  if (pendingMatch != 0) {
    if (pendingOffset == 0 || pendingOffset > produced) malformed("a match offset reaches before the output");
    produced += pendingMatch;
  }
  for (;;) {
    if (ip >= iend) malformed("the block ends without its last literals");
    unsigned token = *ip++;
    size_t lit = token >> 4;
    if (lit == 15) lit = readLength(ip, iend, lit);
    if (lit > size_t(iend - ip)) malformed("a literal run passes the end of the source");
    produced += lit;
    ip += lit;
    if (iend - ip < 3) return produced;
    size_t offset = size_t(ip[0]) | size_t(ip[1]) << 8;
    ip += 2;
    size_t ml = token & 15;
    if (ml == 15) ml = readLength(ip, iend, ml);
    if (offset == 0 || offset > produced) malformed("a match offset reaches before the output");
    produced += ml + 4;
  }
}

[[noreturn]] void tooLarge(uint64_t wanted, uint32_t capacity) {
  raiseErrorFmt("Supplied buffer did not have enough bytes, wanted %d but only had %d",
                {int64_t(wanted), int64_t(capacity)});
}

inline void copy8(uint8_t* d, const uint8_t* s) { std::memcpy(d, s, 8); }
inline void copy16(uint8_t* d, const uint8_t* s) { std::memcpy(d, s, 16); }

// Copies a match of ml bytes at distance offset; room is the space left after op.
inline void copyMatch(uint8_t* op, size_t offset, size_t ml, size_t room) {
  const uint8_t* match = op - offset;
  if (offset == 1) {
    std::memset(op, match[0], ml);
    return;
  }
  if (room >= ml + 16) {
    if (offset >= 16) {
      for (size_t i = 0; i < ml; i += 16) copy16(op + i, match + i);
      return;
    }
    if (offset >= 8) {
      for (size_t i = 0; i < ml; i += 8) copy8(op + i, match + i);
      return;
    }
    // A short period: copy bytes until a multiple of the period of at least eight lies behind,
    // then copy eight at a time from that distance (the pattern repeats with it).
    size_t period = offset * ((8 + offset - 1) / offset);
    size_t head = period - offset < ml ? period - offset : ml;
    for (size_t i = 0; i < head; i++) op[i] = match[i];
    for (size_t i = head; i < ml; i += 8) copy8(op + i, op + i - period);
    return;
  }
  for (size_t i = 0; i < ml; i++) op[i] = match[i];
}

}  // namespace

uint32_t lz4DecodeBlock(const uint8_t* source, uint32_t sourceLength, uint8_t* dest, uint32_t capacity,
                        bool exact) {
  uint64_t n = 0;
  if (source != nullptr && sourceLength != 0) {
    const uint8_t* ip = source;
    const uint8_t* const iend = source + sourceLength;
    uint8_t* op = dest;
    uint8_t* const oend = dest + capacity;
    for (;;) {
      if (ip >= iend) malformed("the block ends without its last literals");
      unsigned token = *ip++;
      size_t lit = token >> 4;
      // The common short sequence (up to 14 literals, a match of up to 18 bytes at a distance of
      // 8 or more) with room to spare on both sides: fixed-size copies, no length loops.
      if (lit != 15 && (token & 15) != 15 && iend - ip >= 19 && oend - op >= 48) {
        copy16(op, ip);
        const size_t offset = size_t(ip[lit]) | size_t(ip[lit + 1]) << 8;
        const size_t produced = size_t(op - dest) + lit;
        if (offset >= 8 && offset <= produced) {
          op += lit;
          ip += lit + 2;
          const uint8_t* match = op - offset;
          if (offset >= 16) {
            copy16(op, match);
            copy16(op + 16, match + 16);
          } else {
            copy8(op, match);
            copy8(op + 8, match + 8);
            copy8(op + 16, match + 16);
          }
          op += (token & 15) + 4;
          continue;
        }
      }
      if (lit == 15) lit = readLength(ip, iend, lit);
      size_t inLeft = size_t(iend - ip);
      if (lit > inLeft) malformed("a literal run passes the end of the source");
      size_t room = size_t(oend - op);
      if (lit > room) tooLarge(measureRest(ip + lit, iend, uint64_t(op - dest) + lit, 0, 0), capacity);
      if (inLeft - lit < 3) {
        // The final sequence: literals only.
        if (lit != 0) std::memcpy(op, ip, lit);
        op += lit;
        break;
      }
      if (inLeft >= lit + 16 && room >= lit + 16) {
        // Whole 16-byte pieces: the over-copy lands in bytes that later sequences overwrite.
        for (size_t i = 0; i < lit; i += 16) copy16(op + i, ip + i);
      } else if (lit != 0) {
        std::memcpy(op, ip, lit);
      }
      op += lit;
      ip += lit;
      size_t offset = size_t(ip[0]) | size_t(ip[1]) << 8;
      ip += 2;
      size_t ml = token & 15;
      if (ml == 15) ml = readLength(ip, iend, ml);
      ml += 4;
      if (offset == 0 || offset > size_t(op - dest)) malformed("a match offset reaches before the output");
      room = size_t(oend - op);
      if (ml > room) tooLarge(measureRest(ip, iend, uint64_t(op - dest), ml, offset), capacity);
      copyMatch(op, offset, ml, room);
      op += ml;
    }
    n = uint64_t(op - dest);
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
