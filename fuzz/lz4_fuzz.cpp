// libFuzzer harness for the LZ4 block decoder. Input: a flags byte (bit 0: exact), the
// destination capacity as a 16-bit little-endian number, then the block. The destination is
// allocated to exactly its capacity so any write past it is caught. Blocks that decode are
// compressed again with our encoder at both levels and must come back unchanged.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "compression/lz4.h"
#include "compression_encode/lz4_encoder.h"
#include "foundation/debug.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace dustup;
  if (size < 3 || !acceptFuzzInput(size)) return 0;
  const bool exact = (data[0] & 1) != 0;
  const uint32_t capacity = uint32_t(data[1]) | uint32_t(data[2]) << 8;
  std::vector<uint8_t> dest(capacity);
  uint32_t n = 0;
  try {
    n = lz4DecodeBlock(data + 3, uint32_t(size - 3), dest.data(), capacity, exact);
  } catch (const Exception&) {
    return 0;
  }
  if (n > capacity || (exact && n != capacity)) std::abort();
  dest.resize(n);
  for (tLz4Level level : {lzFast, lzHigh}) {
    tBytes block = lz4Compress(dest, level);
    std::vector<uint8_t> back(n);
    if (lz4DecodeBlock(block.data(), uint32_t(block.size()), back.data(), n, true) != n || back != dest) std::abort();
  }
  return 0;
}
