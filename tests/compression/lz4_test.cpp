#include "compression/lz4.h"

#include <gtest/gtest.h>
#include <lz4.h>
#include <lz4hc.h>

#include <random>
#include <string>
#include <vector>

#include "compression_encode/lz4_encoder.h"
#include "compression/mixed_data.h"
#include "foundation/debug.h"

namespace dustup {
namespace {

tBytes referenceCompress(const tBytes& src, bool high) {
  tBytes out(size_t(LZ4_compressBound(int(src.size()))));
  int n = high ? LZ4_compress_HC(reinterpret_cast<const char*>(src.data()), reinterpret_cast<char*>(out.data()),
                                 int(src.size()), int(out.size()), LZ4HC_CLEVEL_DEFAULT)
               : LZ4_compress_default(reinterpret_cast<const char*>(src.data()),
                                      reinterpret_cast<char*>(out.data()), int(src.size()), int(out.size()));
  out.resize(size_t(n));
  return out;
}

std::string errorOf(const tBytes& block, uint32_t capacity, bool exact) {
  tBytes dest(capacity + 1);
  try {
    lz4DecodeBlock(block.data(), uint32_t(block.size()), dest.data(), capacity, exact);
  } catch (const Exception& e) {
    return e.message;
  }
  return "";
}

TEST(Lz4Decode, HandBuiltBlocks) {
  // Literals only.
  tBytes lits{0x50, 'd', 'u', 's', 't', 'y'};
  tBytes out;
  lz4Decode(lits, 5, out);
  EXPECT_EQ(std::string(out.begin(), out.end()), "dusty");
  // One literal, then a match at offset 1 of length 10, then the empty final sequence.
  tBytes fill{0x16, 'A', 0x01, 0x00, 0x00};
  lz4Decode(fill, 11, out);
  EXPECT_EQ(std::string(out.begin(), out.end()), std::string(11, 'A'));
  // Offsets 2 and 3 overlap their own output; a long match uses the length extension.
  tBytes period{0x2F, 'a', 'b', 0x02, 0x00, 0x05, 0x30, 'x', 'y', 'z'};
  lz4Decode(period, 2 + 15 + 4 + 5 + 3, out);
  std::string expect;
  for (int i = 0; i < 26; i++) expect += "ab"[i % 2];
  EXPECT_EQ(std::string(out.begin(), out.end()), expect + "xyz");
  // Fewer than three bytes after the literals make the sequence the last one.
  tBytes trailing{0x20, 'h', 'i', 0x00, 0x00};
  lz4Decode(trailing, 2, out);
  EXPECT_EQ(std::string(out.begin(), out.end()), "hi");
}

// Appends a length's extension bytes (the part of it at or above 15).
void putLength(tBytes& block, size_t rest) {
  for (; rest >= 255; rest -= 255) block.push_back(255);
  block.push_back(uint8_t(rest));
}

TEST(Lz4Decode, OverlappingMatchesAtEveryDistanceFromTheEnd) {
  // A literal prefix, one match, then the final literals, into a destination of exactly the
  // decoded size (so any write past it is caught): the match's copy runs both where both buffers
  // have room to spare and where the last bytes are near.
  for (size_t prefix : {size_t(3), size_t(14), size_t(40)}) {
    for (size_t offset = 1; offset <= prefix; offset++) {
      for (size_t length : {4, 5, 15, 18, 19, 31, 33, 64, 100}) {
        for (size_t tail : {0, 1, 2, 3, 15, 40}) {
          SCOPED_TRACE(testing::Message() << prefix << " literals, offset " << offset << ", length " << length
                                          << ", " << tail << " final literals");
          tBytes block, expect;
          block.push_back(uint8_t(std::min<size_t>(prefix, 15) << 4 | std::min<size_t>(length - 4, 15)));
          if (prefix >= 15) putLength(block, prefix - 15);
          for (size_t i = 0; i < prefix; i++) expect.push_back(uint8_t('a' + i));
          block.insert(block.end(), expect.begin(), expect.end());
          block.push_back(uint8_t(offset));
          block.push_back(0);
          if (length - 4 >= 15) putLength(block, length - 4 - 15);
          for (size_t i = 0; i < length; i++) expect.push_back(expect[expect.size() - offset]);
          block.push_back(uint8_t(std::min<size_t>(tail, 15) << 4));
          if (tail >= 15) putLength(block, tail - 15);
          for (size_t i = 0; i < tail; i++) {
            block.push_back(uint8_t('A' + i));
            expect.push_back(uint8_t('A' + i));
          }
          tBytes out;
          lz4Decode(block, uint32_t(expect.size()), out);
          ASSERT_EQ(out, expect);
        }
      }
    }
  }
}

TEST(Lz4Decode, SizeMismatchesNameBothLengths) {
  // 99 bytes: one literal and a match of 98 (4 + 15 + 79).
  tBytes b99{0x1F, 'q', 0x01, 0x00, 79, 0x00};
  tBytes out;
  try {
    lz4Decode(b99, 100, out);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.message, "Supplied buffer did not match decode length, expected 100 but only had 99");
  }
  // 5000 bytes into 4096: the full length is reported and nothing past 4096 changes.
  tBytes src(5000);
  for (size_t i = 0; i < src.size(); i++) src[i] = uint8_t(i * 7 + i / 300);
  tBytes block = referenceCompress(src, false);
  tBytes dest(4096 + 64, 0xEE);
  try {
    lz4DecodeBlock(block.data(), uint32_t(block.size()), dest.data(), 4096, true);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.message, "Supplied buffer did not have enough bytes, wanted 5000 but only had 4096");
  }
  for (size_t i = 4096; i < dest.size(); i++) ASSERT_EQ(dest[i], 0xEE) << i;
  // Inexact decoding takes shorter blocks.
  tBytes roomy(200);
  EXPECT_EQ(lz4DecodeBlock(b99.data(), uint32_t(b99.size()), roomy.data(), 200, false), 99u);
}

TEST(Lz4Decode, TooSmallNamesTheFullLengthWhereverItOverflows) {
  // 'a' + 10 x 'a' (offset 1), 6 literals + 5 bytes at offset 6, 3 final literals: 25 bytes.
  const tBytes block{0x16, 'a', 0x01, 0x00, 0x61, 'w', 'x', 'y', 'z', '1', '2', 0x06, 0x00, 0x30, 'e', 'n', 'd'};
  const struct {
    const char* where;
    uint32_t capacity;
  } cases[] = {{"in the first match", 5}, {"in a run of literals", 14}, {"in a later match", 19},
               {"in the final literals", 23}, {"by one byte", 24}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    tBytes dest(c.capacity + 32, 0xEE);
    EXPECT_EQ(errorOf(block, c.capacity, false),
              "Supplied buffer did not have enough bytes, wanted 25 but only had " + std::to_string(c.capacity));
    try {
      lz4DecodeBlock(block.data(), uint32_t(block.size()), dest.data(), c.capacity, false);
    } catch (const Exception&) {
    }
    for (size_t i = c.capacity; i < dest.size(); i++) ASSERT_EQ(dest[i], 0xEE) << i;
  }
  tBytes out;
  lz4Decode(block, 25, out);
  EXPECT_EQ(std::string(out.begin(), out.end()), "aaaaaaaaaaawxyz12wxyz1end");
}

TEST(Lz4Decode, WithoutDestinationGuessesAndCuts) {
  tBytes src = mixedData(70000, 3);
  tBytes out;
  const size_t logged = logHistory().size();
  lz4DecodeInto(referenceCompress(src, true), nullptr, out);
  EXPECT_EQ(out, src);
  ASSERT_EQ(logHistory().size(), logged + 1);
  EXPECT_EQ(logHistory().back().message, "No LZ4 output buffer given so guessed size is MAX_BLOCK_SIZE, which is slow.");
  EXPECT_EQ(logHistory().back().level, llWarning);
  lz4DecodeInto(tBytes{}, nullptr, out);
  EXPECT_TRUE(out.empty());
}

TEST(Lz4Decode, RefusesMalformedBlocks) {
  const std::vector<std::pair<const char*, tBytes>> cases = {
      {"offset 0", {0x10, 'a', 0x00, 0x00, 0x00}},
      {"offset before the output", {0x10, 'a', 0x02, 0x00, 0x00}},
      {"literal run past the end", {0x50, 'a', 'b'}},
      {"literal extension past the end", {0xF0, 255, 255}},
      {"match extension past the end", {0x1F, 'a', 0x01, 0x00, 255, 255}},
      {"match ends the block", {0x10, 'a', 0x01, 0x00, 0x10}},
  };
  for (const auto& [name, block] : cases) {
    SCOPED_TRACE(name);
    EXPECT_NE(errorOf(block, 64, false), "");
  }
  // Every prefix of a real block either decodes or is refused, without touching memory outside.
  tBytes src = mixedData(3000, 9);
  tBytes block = referenceCompress(src, true);
  tBytes dest(src.size());
  for (size_t cut = 0; cut < block.size(); cut++) {
    try {
      lz4DecodeBlock(block.data(), uint32_t(cut), dest.data(), uint32_t(dest.size()), false);
    } catch (const Exception&) {
    }
  }
}

TEST(Lz4Peers, ReferenceBlocksDecodeExactly) {
  for (size_t n : {size_t(1), size_t(13), size_t(1000), size_t(65536), size_t(300001)}) {
    for (bool high : {false, true}) {
      SCOPED_TRACE(testing::Message() << n << (high ? " HC" : " default"));
      tBytes src = mixedData(n, uint32_t(n));
      tBytes out;
      lz4Decode(referenceCompress(src, high), uint32_t(n), out);
      EXPECT_EQ(out, src);
    }
  }
}

TEST(Lz4Peers, OurBlocksDecodeWithTheReference) {
  std::vector<tBytes> inputs = {tBytes{}, tBytes(5, 'x'), tBytes(12, 'y'), tBytes(13, 'z'), tBytes(100000, 0),
                                mixedData(65536, 1), mixedData(250000, 2)};
  tBytes random(40000);
  std::mt19937 rng(5);
  for (auto& b : random) b = uint8_t(rng());
  inputs.push_back(random);
  // A period of 2^16 repeats every position exactly one offset too far (the fast level keeps
  // positions modulo 2^16); a period one shorter is the farthest offset there is.
  tBytes chunk(65536);
  for (auto& b : chunk) b = uint8_t(rng());
  for (size_t period : {size_t(65536), size_t(65535)}) {
    tBytes repeated(3 * period + 100);
    for (size_t i = 0; i < repeated.size(); i++) repeated[i] = chunk[i % period];
    inputs.push_back(repeated);
  }
  // Log-like lines: matches that end at a changed digit and go on past it, found inside the
  // previous match and extended backwards into it.
  tBytes lines;
  for (int i = 0; lines.size() < 60000; i++) {
    const std::string line = "2027-01-04 12:" + std::to_string(10 + i % 50) + " user" + std::to_string(rng() % 40) +
                             " from 10.0." + std::to_string(rng() % 8) + "." + std::to_string(i % 200) + " ok\n";
    lines.insert(lines.end(), line.begin(), line.end());
  }
  inputs.push_back(lines);
  // Short blocks end in every way near the last positions a match may start and literals are copied from.
  for (size_t n = 14; n < 48; n += 3) {
    tBytes tail(random.begin(), random.begin() + std::ptrdiff_t(n));
    std::copy(tail.begin(), tail.begin() + std::ptrdiff_t(n / 2), tail.begin() + std::ptrdiff_t(n - n / 2));
    inputs.push_back(tail);
  }
  for (const tBytes& src : inputs) {
    for (tLz4Level level : {lzFast, lzHigh, lzMax}) {
      SCOPED_TRACE(testing::Message() << src.size() << " level " << int(level));
      tBytes block = lz4Compress(src, level);
      EXPECT_LE(block.size(), lz4CompressBound(uint32_t(src.size())));
      tBytes back(src.size() + 1);
      int n = LZ4_decompress_safe(reinterpret_cast<const char*>(block.data()), reinterpret_cast<char*>(back.data()),
                                  int(block.size()), int(back.size()));
      ASSERT_EQ(n, int(src.size()));
      back.resize(size_t(n));
      EXPECT_EQ(back, src);
      tBytes ours;
      lz4Decode(block, uint32_t(src.size()), ours);
      if (!src.empty()) {
        EXPECT_EQ(ours, src);
      }
    }
  }
  // Short blocks of two to four symbols end in every way: literal runs of every length, empty
  // ones among them, right before the last positions a match may start.
  std::mt19937 symbols(9);
  for (int i = 0; i < 4000; i++) {
    tBytes src(13 + symbols() % 48);
    const uint32_t alphabet = 2 + symbols() % 3;
    for (auto& b : src) b = uint8_t(symbols() % alphabet);
    for (tLz4Level level : {lzFast, lzHigh, lzMax}) {
      tBytes block = lz4Compress(src, level), back;
      lz4Decode(block, uint32_t(src.size()), back);
      ASSERT_EQ(back, src) << "level " << int(level) << ", block " << i;
    }
  }
  // The high level is no larger than the reference's HC at its default level (it comes about
  // 0.4 % smaller on these) nor than the fast one; the maximum level is no larger than the high.
  for (uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    tBytes src = mixedData(250000, seed);
    size_t fast = lz4Compress(src, lzFast).size(), high = lz4Compress(src, lzHigh).size();
    EXPECT_LE(high, fast);
    EXPECT_LE(high, referenceCompress(src, true).size());
    EXPECT_LE(lz4Compress(src, lzMax).size(), high);
  }
}

}  // namespace
}  // namespace dustup
