#pragma once
// LZ4 block decoding (the published block format: token, literal-length extension, literals,
// 16-bit offset, match-length extension).
#include <cstdint>

#include "foundation/types.h"

namespace dustup {

constexpr uint32_t MAX_BLOCK_SIZE = 0x400000;

// Decodes one block into dest (capacity bytes) and returns the decoded length. Never writes past
// the capacity: a block that needs more raises an error naming its full decoded length. With
// exact set, a block that decodes to fewer bytes than the capacity is an error too. Malformed
// blocks (offset 0, an offset before the output's start, runs past the source's end) are refused.
// A null or empty source decodes to length 0.
uint32_t lz4DecodeBlock(const uint8_t* source, uint32_t sourceLength, uint8_t* dest, uint32_t capacity,
                        bool exact);

// With a destination, decodes into it exactly; without, into a new MAX_BLOCK_SIZE array cut to
// the decoded length (with a warning: the guess is slow). An empty source gives an empty result.
void lz4DecodeInto(const tBytes& source, tBytes* destination, tBytes& result);

// Decodes a block that must produce exactly expectedSize bytes (0: size unknown).
void lz4Decode(const tBytes& source, uint32_t expectedSize, tBytes& result);

}  // namespace dustup
