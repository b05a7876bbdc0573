/*
 * Pins the bit reader and the block codecs built on it. Some tests spell out a block bit by bit
 * through bitsToBytes and check its values, kind and end; others let tBitWriter encode random
 * blocks and read them back. tReaderFixture puts the bytes in a memory stream and tells how many
 * bits were used. That position matters because blocks follow one another with no stored length,
 * so a reader that stops one bit off spoils the next block.
 */
#include "foundation/bits.h"
#include "compression_encode/bits_encode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "foundation/debug.h"
#include "foundation/temp_dir.h"

namespace dustup {
namespace {

// Bytes from a string of bits in stream order (first bit = bit 0 of the first byte); spaces are
// ignored. Built independently of tBitWriter so the readers are pinned by hand.
tBytes bitsToBytes(const std::string& bits) {
  tBytes out;
  int n = 0;
  for (char ch : bits) {
    if (ch == ' ') continue;
    // A new byte starts at every eighth bit, and n counts bits but not spaces: "1110 1" gives the
    // single byte 0x17. Unused bits of the last byte stay 0.
    if (n % 8 == 0) out.push_back(0);
    if (ch == '1') out.back() |= uint8_t(1 << (n % 8));
    n++;
  }
  return out;
}

struct tReaderFixture {
  tMemoryStream stream;
  tBitReader reader;
  explicit tReaderFixture(const tBytes& bytes, bool slack = true) {
    stream.writeBlock(bytes.data(), uint32_t(bytes.size()));
    // The zero bytes leave room to load ahead of the last block; tests about the very end of the
    // data turn them off.
    if (slack) {
      const uint8_t zeros[16] = {};
      stream.writeBlock(zeros, 16);
    }
    stream.seek(0);
    initBitReader(reader, stream);
  }
  // The stream position counts bytes already loaded, and bitCount the bits of them still waiting
  // in the reader, so the difference is what was consumed.
  int64_t bitOffset() const { return int64_t(stream.position) * 8 - reader.bitCount; }
};

TEST(BitReader, HandBuiltBlocksDecodeAndStopAtTheirLastBit) {
  struct tCase {
    const char* name;
    std::string bits;
    int count;
    bool isSigned;
    int kind;
    std::vector<int> values;  // as stored in an 8-bit destination
  };
  // A block opens with its kind as ones closed by a zero, and fixed-width fields have their low
  // bit first: in the packed case 110 is 3. Signed values are folded as 0, -1, 1, -2, so the Rice
  // codes 0, 10 and 110 give 0, 255 and 1. Eight ones announce a literal byte, here 255 for -128.
  // In a sparse block a 1 starts a run of zeros and a 0 a value, both stored less one: 110 is a
  // run of 3, and the 10 after it is the value 2, which needs no flag.
  const std::vector<tCase> cases = {
      {"zero kind", "10", 16, false, bkZero, std::vector<int>(16, 0)},
      {"packed width 3", "1110 1110 100 010 110 001 101", 5, false, bkPacked, {1, 2, 3, 4, 5}},
      {"signed rice m=0 with escape", "110 0 0 10 110 11111111 11111111", 4, true, bkRice,
       {0, 255, 1, 128}},
      // Pair index 7 is (m, k) = (0, 0): Rice(2) code 1 0 11.
      {"sparse run then value", "0 1011 1 110 10", 4, false, bkSparse, {0, 0, 0, 2}},
      {"sparse value escape of 256", "0 1011 0 11111111 11111111", 1, false, bkSparse, {0}},
      {"short sparse header (1,0)", "11110 0 100", 1, false, bkSparse, {3}},
      {"sparse escaped header m=2 k=1", "0 11111111 110 10 0 11000", 1, false, bkSparse, {9}},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tBytes bytes = bitsToBytes(c.bits);
    tReaderFixture f(bytes);
    std::vector<uint8_t> dest(size_t(c.count) + 4, 0xAA);
    EXPECT_EQ(readResidualBlock(f.reader, dest.data(), c.count, c.isSigned, kAllBlockKinds), c.kind);
    int bitLength = 0;
    for (char ch : c.bits) bitLength += ch != ' ';
    EXPECT_EQ(f.bitOffset(), bitLength);
    for (int i = 0; i < c.count; i++) EXPECT_EQ(dest[size_t(i)], c.values[size_t(i)]) << i;
    EXPECT_EQ(dest[size_t(c.count)], 0xAA) << "wrote past count";
  }
}

TEST(BitReader, ZeroBlockFirstByteHasLowBitsOne) {
  EXPECT_EQ(bitsToBytes("10")[0] & 3, 1);
}

TEST(BitReader, PackedWidthEightSixteenValuesTakesExactly128PayloadBits) {
  // Kind 3, width 8 as the escape plus literal 8, then 16 bytes.
  std::string bits = "1110 11111111 00010000";
  for (int i = 0; i < 16; i++) {
    for (int b = 0; b < 8; b++) bits += ((i * 17 + 3) >> b) & 1 ? '1' : '0';
  }
  tReaderFixture f(bitsToBytes(bits));
  uint8_t dest[16];
  EXPECT_EQ(readResidualBlock(f.reader, dest, 16, false, kAllBlockKinds), bkPacked);
  // 4 bits of kind, 16 for the escaped width and 16 * 8 of values.
  EXPECT_EQ(f.bitOffset(), 4 + 16 + 128);
  for (int i = 0; i < 16; i++) EXPECT_EQ(dest[i], uint8_t(i * 17 + 3));
}

// The run is stored as 255, one less than its length. It fills the block, so no value follows and
// the block ends after 1 + 4 + 1 + 16 = 22 bits.
TEST(BitReader, SparseRunOf256FillsTheBlockAndEnds) {
  tReaderFixture f(bitsToBytes("0 1011 1 11111111 11111111"));
  std::vector<uint8_t> dest(256, 0xAA);
  EXPECT_EQ(readResidualBlock(f.reader, dest.data(), 256, true, kAllBlockKinds), bkSparse);
  EXPECT_EQ(f.bitOffset(), 22);
  for (uint8_t v : dest) ASSERT_EQ(v, 0);
}

// The literal 255 stands for 256. In 16 bits that is 256 unsigned and unfolds to 128 signed. In a
// byte it is cut to 0 before the sign is unfolded, so both forms give 0.
TEST(BitReader, SparseValue256InSixteenBitDestinations) {
  const std::string bits = "0 1011 0 11111111 11111111";
  for (bool isSigned : {false, true}) {
    tReaderFixture f(bitsToBytes(bits));
    uint16_t v = 0;
    readPackedBlock(f.reader, &v, 1, isSigned, kAllBlockKinds);
    EXPECT_EQ(v, isSigned ? 128 : 256);
    tReaderFixture g(bitsToBytes(bits));
    uint8_t b = 0xAA;
    readResidualBlock(g.reader, &b, 1, isSigned, kAllBlockKinds);
    EXPECT_EQ(b, 0);
  }
}

TEST(BitReader, PackedBlocksTakeSixteenBitFieldsSigned) {
  // Width 16 (escape, literal 16), two fields 0xFFFF and 0x0004: signed they are -32768 and 2.
  tReaderFixture f(bitsToBytes("1110 11111111 00001000 1111111111111111 0010000000000000"));
  uint16_t v[2];
  readPackedBlock(f.reader, v, 2, true, kAllBlockKinds);
  EXPECT_EQ(v[0], 0x8000);
  EXPECT_EQ(v[1], 2);
}

TEST(BitReader, RefusesBadHeaders) {
  struct tCase {
    const char* name;
    std::string bits;
    bool residual;
    uint32_t allowed;
    std::string message;
  };
  // The kind number is the count of leading ones, so 111110 is 5. The residual reader takes the
  // short sparse form 11110 but reports it as kind 0, so a mask without sparse refuses both forms.
  const std::vector<tCase> cases = {
      {"rice m=8", "110 11111111 00010000", true, 15,
       "Tried to decode RLE with k=8, but max of 7 is supported"},
      {"kind 5 residual", "111110", true, 15, "Invalid block type"},
      {"kind 5 packed", "111110", false, 15, "Bit mode 5 is not allowed in this stream"},
      {"short sparse pattern in packed", "11110", false, 15, "Bit mode 4 is not allowed in this stream"},
      {"sparse not allowed", "0 1011 1 0", true, kNoSparseBlocks, "Bit mode 0 is not allowed in this stream"},
      {"short sparse not allowed", "11110 0 0", true, kNoSparseBlocks,
       "Bit mode 0 is not allowed in this stream"},
      {"residual width 9", "1110 11111111 10010000", true, 15, "Packed width 9 does not fit a byte segment"},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tReaderFixture f(bitsToBytes(c.bits));
    uint8_t b[4];
    uint16_t w[4];
    try {
      if (c.residual) {
        readResidualBlock(f.reader, b, 4, false, c.allowed);
      } else {
        readPackedBlock(f.reader, w, 4, false, c.allowed);
      }
      ADD_FAILURE() << "accepted";
    } catch (const tValueError& e) {
      EXPECT_EQ(e.message, c.message);
    }
  }
}

TEST(BitReader, RefusesABlockThatRunsPastTheData) {
  // A packed block of 16 bytes cut after three bytes, with no slack behind it.
  tBytes bytes = bitsToBytes("1110 11111111 00010000 10101010 10101010 1010");
  tReaderFixture f(bytes, false);
  uint8_t dest[16];
  // The block needs 4 + 16 + 128 = 148 bits and the data holds 40. For the empty stream below,
  // starting the reader must still work, as that happens outside EXPECT_THROW; the read is what
  // throws.
  EXPECT_THROW(readResidualBlock(f.reader, dest, 16, false, kAllBlockKinds), tValueError);
  tReaderFixture g(tBytes{}, false);
  EXPECT_THROW(readResidualBlock(g.reader, dest, 16, false, kAllBlockKinds), tValueError);
}

TEST(BitReader, TakesOnlyMemoryStreams) {
  const testing::tTempDir dir;
  const std::string name = dir.file("stream.bin");
  std::FILE* f = std::fopen(name.c_str(), "wb");
  std::fputs("bits", f);
  std::fclose(f);
  {
    tFileStream file(name, 0);
    tBitReader reader;
    try {
      initBitReader(reader, file);
      ADD_FAILURE();
    } catch (const tValueError& e) {
      EXPECT_EQ(e.message, "Only memory streams supported for bit stream");
    }
  }
}

TEST(BitReader, BitsAndAlignment) {
  tReaderFixture f(tBytes{0xB5, 0x3C, 0xFF, 0x01});
  EXPECT_EQ(readBits(f.reader, 3), 5u);  // 0xB5 = 1011 0101, low bits first
  // These 7 bits cross a byte: the upper five of 0xB5 are 10110, or 0x16, and the low two of 0x3C
  // are 0 and go above them.
  EXPECT_EQ(readBits(f.reader, 7), 0x16u | (0u << 5));
  EXPECT_EQ(f.bitOffset(), 10);
  alignBitReader(f.reader);
  // Alignment drops the last 6 bits of the second byte. The stream position must then name the
  // next unread byte, however far the reader had loaded.
  EXPECT_EQ(f.stream.position, 2u);
  EXPECT_EQ(readBits(f.reader, 16), 0x01FFu);
}

// Values drawn from a few shapes: all zero, sparse, small, wide, and the extremes.
std::vector<uint16_t> sampleBlock(std::mt19937& rng, int shape, int count, int maxBits) {
  std::vector<uint16_t> v(size_t(count), 0);
  std::uniform_int_distribution<int> any(0, (1 << maxBits) - 1);
  for (auto& x : v) {
    switch (shape) {
      case 0: x = 0; break;
      case 1: x = (rng() % 9 == 0) ? uint16_t(any(rng)) : 0; break;
      case 2: x = uint16_t(rng() % 5); break;
      case 3: x = uint16_t(any(rng)); break;
      case 4: x = uint16_t((rng() & 1) ? (1 << maxBits) - 1 : 0); break;
      default: x = uint16_t(rng() % 40 == 0 ? any(rng) : rng() % 2); break;
    }
  }
  return v;
}

TEST(BitWriter, BlocksRoundTripThroughTheReadersAndPickTheSmallestKind) {
  std::mt19937 rng(7);
  // Every mask includes bkPacked, which can hold any values, so the writer is left with a kind
  // that works.
  const uint32_t masks[] = {15, 14, 1u << bkPacked, 1u << bkRice | 1u << bkPacked, 1u << bkSparse | 1u << bkPacked};
  for (int round = 0; round < 300; round++) {
    // Shape, sign and mask repeat together every 6 * 2 * 5 = 60 rounds. The 7 counts share no
    // factor with 60, so no combination comes twice in 300 rounds.
    const int count = std::vector<int>{1, 5, 16, 64, 256, 300, 700}[size_t(round % 7)];
    const int shape = round % 6;
    const bool isSigned = (round / 6) % 2 == 1;
    const uint32_t mask = masks[size_t(round / 12) % 5];
    SCOPED_TRACE(::testing::Message() << "round " << round << " count " << count << " shape " << shape);

    // 8-bit residual blocks.
    std::vector<uint16_t> wide = sampleBlock(rng, shape, count, 8);
    std::vector<uint8_t> bytes(wide.begin(), wide.end());
    tBitWriter w8;
    w8.writeBits(5, 3);  // start off a byte boundary
    int kind = writeResidualBlock(w8, bytes.data(), count, isSigned, mask);
    EXPECT_NE((mask >> kind) & 1, 0u);
    EXPECT_EQ(int(w8.bitLength()) - 3, residualBlockBits(bytes.data(), count, isSigned, mask));
    // Each kind paired with bkPacked is a subset of mask, so the choice from the whole mask must
    // not cost more. The zero kind is compared only for shape 0, whose blocks are all zero.
    for (int single = 0; single < 4; single++) {
      if (((mask >> single) & 1) == 0) continue;
      if (single == bkZero && shape != 0) continue;
      EXPECT_LE(residualBlockBits(bytes.data(), count, isSigned, mask),
                residualBlockBits(bytes.data(), count, isSigned, 1u << single | 1u << bkPacked));
    }
    // Noted before finish() hands over whole bytes: the reader must stop on this bit, not at the
    // end of the byte.
    const int64_t end8 = int64_t(w8.bitLength());
    {
      tReaderFixture f(w8.finish());
      EXPECT_EQ(readBits(f.reader, 3), 5u);
      std::vector<uint8_t> back(static_cast<size_t>(count));
      EXPECT_EQ(readResidualBlock(f.reader, back.data(), count, isSigned, mask), kind);
      EXPECT_EQ(back, bytes);
      EXPECT_EQ(f.bitOffset(), end8);
    }

    // 16-bit packed blocks with fields up to 16 bits.
    std::vector<uint16_t> words = sampleBlock(rng, shape, count, 16);
    tBitWriter w16;
    kind = writePackedBlock(w16, words.data(), count, isSigned, mask);
    const int64_t end16 = int64_t(w16.bitLength());
    tReaderFixture f(w16.finish());
    std::vector<uint16_t> back(static_cast<size_t>(count));
    EXPECT_EQ(readPackedBlock(f.reader, back.data(), count, isSigned, mask), kind);
    EXPECT_EQ(back, words);
    EXPECT_EQ(f.bitOffset(), end16);
  }
}

// Enough blocks of picture-like residuals (small signed values, zero runs, a few escapes) that
// the common sparse and Rice parameter sets pass from one-code decoding to their multi-code
// tables part way through; every block must decode to its values either way, through the
// reader and through the offset form up to the data's very end.
TEST(BitReader, ManyBlocksDecodeAlikeBeforeAndAfterTheirTablesExist) {
  std::mt19937 rng(11);
  std::geometric_distribution<int> magnitude(0.35);
  const int blocks = 1200, count = 64;
  std::vector<uint8_t> values(size_t(blocks) * count);
  tBitWriter w;
  std::vector<int64_t> ends;
  for (int b = 0; b < blocks; b++) {
    uint8_t* v = values.data() + size_t(b) * count;
    const uint32_t zeros = b % 4 == 0 ? 60 : uint32_t(b % 4) * 10;
    for (int i = 0; i < count; i++) {
      // About one nonzero value in 50 gets 120 added, which makes it costly for small parameters.
      // Negative values are stored as two's complement bytes: -3 becomes 253.
      const int m = rng() % 100 < zeros ? 0 : 1 + magnitude(rng) + (rng() % 50 == 0 ? 120 : 0);
      v[i] = uint8_t(rng() & 1 ? m : -m);
    }
    writeResidualBlock(w, v, count, true, kAllBlockKinds);
    // Each block starts on a whole byte, so ends holds aligned positions and both readers must
    // align after each block too.
    w.alignToByte();
    ends.push_back(int64_t(w.bitLength()));
  }
  const tBytes bytes = w.finish();
  // Without slack the last block ends where the data does, so loading ahead must not fail there.
  tReaderFixture f(bytes, false);
  uint64_t at = 0;
  std::vector<uint8_t> viaReader(static_cast<size_t>(count)), viaOffset(static_cast<size_t>(count) + 8);
  for (int b = 0; b < blocks; b++) {
    SCOPED_TRACE(::testing::Message() << "block " << b);
    const std::vector<uint8_t> expected(values.begin() + b * count, values.begin() + (b + 1) * count);
    readResidualBlock(f.reader, viaReader.data(), count, true, kAllBlockKinds);
    alignBitReader(f.reader);
    ASSERT_EQ(viaReader, expected);
    ASSERT_EQ(f.bitOffset(), ends[size_t(b)]);
    // The call moves at, a bit offset, to the end of the block; the next line rounds it up to a
    // byte, so 150 becomes 157 / 8 * 8 = 152.
    readResidualBlockAt(bytes.data(), uint32_t(bytes.size()), at, viaOffset.data(), count, true, kAllBlockKinds);
    at = (at + 7) / 8 * 8;
    ASSERT_TRUE(std::equal(expected.begin(), expected.end(), viaOffset.begin()));
    ASSERT_EQ(int64_t(at), ends[size_t(b)]);
  }
}

}  // namespace
}  // namespace dustup
