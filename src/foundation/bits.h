#pragma once
// Bit streams: blocks of small integers coded with one of four kinds per block (sparse runs,
// all zero, Rice, fixed-width packing), read least significant bit first from a memory stream.
// The writer that produces them is compression_encode/bits_encode.h.
#include <cstdint>
#include <cstring>

#include "foundation/stream.h"
#include "foundation/types.h"

namespace dustup {

// Block kinds, as bits of an allowed-kinds mask.
enum tBlockKind : uint8_t { bkSparse = 0, bkZero = 1, bkRice = 2, bkPacked = 3 };
constexpr uint32_t kAllBlockKinds = 15;
constexpr uint32_t kNoSparseBlocks = 14;

// Value parameter m and run parameter k of the sparse kind, by header index.
constexpr uint8_t kSparsePairs[24][2] = {
    {0, 2}, {0, 1}, {1, 2}, {0, 3}, {1, 1}, {1, 3}, {2, 1}, {0, 0}, {2, 2}, {2, 0}, {4, 1}, {2, 3},
    {1, 0}, {0, 4}, {1, 4}, {3, 1}, {5, 1}, {4, 0}, {3, 0}, {3, 2}, {2, 4}, {4, 2}, {3, 3}, {5, 0}};

constexpr int kMaxRiceParameter = 7;

// The length in bits of the Rice(k) code of c as the blocks write it: codes longer than 8 bits
// are the 16-bit escape.
constexpr int riceCodeBits(uint32_t c, int k) {
  const uint32_t length = (c >> k) + 1 + uint32_t(k);
  return length <= 8 ? int(length) : 16;
}

// At least 57 bits of data (size bytes) from bit offset bitPos on, first bit lowest; bytes past
// the size read as zero.
inline uint64_t peekBits64(const uint8_t* data, uint64_t size, uint64_t bitPos) {
  uint64_t byte = bitPos >> 3;
  uint64_t w = 0;
  if (byte + 8 <= size) {
    std::memcpy(&w, data + byte, 8);
  } else {
    for (uint64_t i = 0; byte + i < size && i < 8; i++) w |= uint64_t(data[byte + i]) << (8 * i);
  }
  return w >> (bitPos & 7);
}

// The reader state. The stream position minus the held bits is always the bit offset of the
// next unconsumed bit: position * 8 - bitCount.
struct tBitReader {
  int32_t bitCount = 0;
  uint32_t bitBuffer = 0;
  tMemoryStream* stream = nullptr;
};

// Raises tValueError unless the stream is a memory stream.
void initBitReader(tBitReader& reader, tStream& stream);

// The next n bits (0..16) as an unsigned field, first bit lowest.
uint32_t readBits(tBitReader& reader, int n);

// Raises the error of a bit stream read past the end of its data.
[[noreturn]] void bitStreamEnds();

// Moves the stream back over the whole unconsumed bytes and empties the reader, so the next read
// starts at the byte after the last consumed bit.
void alignBitReader(tBitReader& reader);

// Decode one block of count values; return the block's kind. A block may not end past the stream's
// size: the readers fetch ahead of need, but a block whose bits run beyond the data is refused.
int readResidualBlock(tBitReader& reader, uint8_t* dest, int count, bool isSigned, uint32_t allowedKinds);
int readPackedBlock(tBitReader& reader, uint16_t* dest, int count, bool isSigned, uint32_t allowedKinds);
// readResidualBlock without a reader, for callers that keep a bit offset into data (size bytes)
// themselves; bitPos moves past the block. dest must have room for
// count + 8 values: the fast path stores eight at once.
int readResidualBlockAt(const uint8_t* data, uint32_t size, uint64_t& bitPos, uint8_t* dest, int count,
                        bool isSigned, uint32_t allowedKinds);

}  // namespace dustup
