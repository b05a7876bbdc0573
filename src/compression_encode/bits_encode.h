#pragma once
// The writing side of the bit streams of foundation/bits.h: bits appended least significant bit
// first, and blocks in the syntax the readers accept.
#include <cstdint>

#include "foundation/bits.h"
#include "foundation/types.h"

namespace dustup {

// Bits appended least significant first; bytes are complete once aligned or finished.
class tBitWriter {
 public:
  void writeBits(uint32_t value, int n);  // n = 0..32
  // Pads with zero bits to the next byte boundary.
  void alignToByte();
  uint64_t bitLength() const { return bits; }
  // The bytes written so far, the last one padded with zero bits.
  const tBytes& finish();
  tBytes bytes;

 private:
  uint64_t acc = 0;
  int accBits = 0;
  uint64_t bits = 0;
};

// Writers of the block syntax the readers accept; each picks the allowed kind (and parameters)
// that codes the values in the fewest bits and returns that kind. With isSigned the values are
// zig-zag mapped first, in 8-bit arithmetic for residual blocks and 16-bit for packed blocks.
int writeResidualBlock(tBitWriter& writer, const uint8_t* values, int count, bool isSigned,
                       uint32_t allowedKinds);
int writePackedBlock(tBitWriter& writer, const uint16_t* values, int count, bool isSigned,
                     uint32_t allowedKinds);

// The size in bits of the block writeResidualBlock would write, without writing it.
int residualBlockBits(const uint8_t* values, int count, bool isSigned, uint32_t allowedKinds);

}  // namespace dustup
