#pragma once
// Our LZ4 block compressor: greedy parsing over a hash table at the fast level, hash chains and
// parsing for the fewest bytes at the high and maximum levels. Its blocks follow the
// block format's end rules (the last five bytes are literals, no match starts in the last twelve),
// so any LZ4 block decoder reads them.
#include <cstdint>

#include "foundation/types.h"

namespace dustup {

enum tLz4Level : uint8_t {
  lzFast = 0,  // one candidate per hash, greedy, strides over data without matches
  lzHigh = 1,  // the cheapest parse over matches carried on and searched near their ends
  lzMax = 2,   // the cheapest parse over the longest match at every position, deep chains: much
               // slower, a little smaller (for data written once and read often)
};

// The worst-case compressed size of n bytes.
uint32_t lz4CompressBound(uint32_t n);

tBytes lz4Compress(const uint8_t* source, uint32_t length, tLz4Level level = lzHigh);
// The fast level into a caller's buffer of at least lz4CompressBound(length) bytes; returns the
// block's size.
uint32_t lz4CompressFastInto(const uint8_t* source, uint32_t length, uint8_t* out);
inline tBytes lz4Compress(const tBytes& source, tLz4Level level = lzHigh) {
  return lz4Compress(source.data(), uint32_t(source.size()), level);
}

}  // namespace dustup
