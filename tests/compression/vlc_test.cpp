/*
 * Checks reading and writing of integer-array segments. Hand-made byte strings pin down the format
 * for the reader, malformed ones must throw, and random arrays go through writeSegmentArray and
 * back through readSegmentArray. A segment doesn't store its element count, so the caller passes
 * it in. The stream position is checked as well as the values, because data following a segment is
 * found only if the reader stops exactly at its end.
 */
#include "compression/vlc.h"
#include "compression_encode/vlc_encode.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "foundation/debug.h"

namespace dustup {
namespace {

// Writing leaves the position at the end, so the constructor rewinds for the reader to start at
// the first byte.
struct tSegment {
  tMemoryStream stream;
  explicit tSegment(const tBytes& bytes) {
    stream.writeBlock(bytes.data(), uint32_t(bytes.size()));
    stream.seek(0);
  }
};

// Packs fields of the given widths least significant bit first, independently of the writers.
tBytes packFields(const std::vector<std::pair<uint64_t, int>>& fields) {
  tBytes out;
  int n = 0;
  for (auto [value, width] : fields) {
    // n counts bits across all fields, so a field may straddle bytes. Widths of 3 holding 4, 7, 1
    // give 4 + (7 << 3) + (1 << 6) = 0x7C, and the ninth bit opens a second byte, 0x00.
    for (int b = 0; b < width; b++, n++) {
      if (n % 8 == 0) out.push_back(0);
      if ((value >> b) & 1) out.back() |= uint8_t(1 << (n % 8));
    }
  }
  return out;
}

tBytes concat(tBytes a, const tBytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(SegmentArray, HandBuiltSegments) {
  const uint32_t big1 = 0x7FFFFFFF, big2 = 0x12345678, big3 = 1;
  struct tCase {
    const char* name;
    tBytes bytes;
    std::vector<uint32_t> values;
  };
  // Plain packing has the header 0x10 + width and no length byte; the nibble and rice forms give
  // their payload length next. In the k=2 rice case, 0b0101 is remainder 01, a single 1 for the
  // quotient and a closing 0: (1 << 2) + 1 = 5. Twelve 1 bits announce a raw 16-bit value, here
  // 60.
  const std::vector<tCase> cases = {
      {"count 0 still reads the payload", {0x30, 0x02, 0xAB, 0xCD}, {}},
      {"width 0", {0x10}, {0, 0, 0, 0, 0}},
      {"width 31", concat({0x2F}, packFields({{big1, 31}, {big2, 31}, {big3, 31}})), {big1, big2, big3}},
      {"width 8 is plain bytes", {0x18, 9, 200, 0}, {9, 200, 0}},
      {"nibbles high first, bijective", {0x01, 0x01, 0x08}, {8}},
      {"nibbles high first, low nibble unused", {0x01, 0x01, 0xF0}, {7}},
      {"nibbles low first", {0x00, 0x01, 0x19}, {9}},
      {"nibbles low first share bytes", {0x00, 0x02, 0x1A, 0x03}, {2 + (1 << 3), 3, 0}},
      {"rice k=2 with escape", concat({0x32, 0x04}, packFields({{0b0101, 4}, {0xFFF, 12}, {60, 16}})), {5, 60}},
      {"rice k=12 escapes everything", concat({0x3C, 0x04}, packFields({{0xFFF, 12}, {4095, 16}})), {4095}},
      {"run-length codes 4, 7, 1", concat({0x83, 0x13}, packFields({{4, 3}, {7, 3}, {1, 3}})),
       {0, 0, 0, 4, 1, 0, 0, 0}},
      {"run-length form with no codes", {0x80, 0x10}, {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tSegment s(c.bytes);
    // The extra last element is a sentinel that shows a write beyond the requested count.
    std::vector<uint32_t> buffer(c.values.size() + 1, 0xDEADBEEF);
    readSegmentArray(s.stream, uint32_t(c.values.size()), buffer.data());
    EXPECT_EQ(std::vector<uint32_t>(buffer.begin(), buffer.end() - 1), c.values);
    EXPECT_EQ(buffer.back(), 0xDEADBEEF);
    EXPECT_EQ(s.stream.position, uint32_t(c.bytes.size()));
  }
}

TEST(SegmentArray, RefusesBadSegments) {
  {
    tSegment s({0x31, 0x81, 0x80, 0x08});  // LEB128 131,073
    try {
      readSegmentArray(s.stream, 4);
      ADD_FAILURE();
    } catch (const tGeneralError& e) {
      EXPECT_EQ(e.message, "Segment too large (131,073 > 131,072)");
    }
    // One header byte and three length bytes: the size is refused before any payload is read.
    EXPECT_EQ(s.stream.position, 4u);
  }
  {
    tSegment s({0x05, 0x02, 0xAA, 0xBB, 0x77});
    try {
      readSegmentArray(s.stream, 4);
      ADD_FAILURE();
    } catch (const tGeneralError& e) {
      EXPECT_EQ(e.message, "Invalid segment type 5");
    }
    // The two payload bytes are consumed before the type is refused, leaving only 0x77 unread.
    EXPECT_EQ(s.stream.position, 4u);
  }
  // In the 33-bit case, eleven nibbles of 0xF each carry three value bits and a continuation bit.
  const std::vector<std::pair<const char*, tBytes>> bad = {
      {"rice payload runs out", {0x30, 0x00}},
      {"rice escape runs out", {0x30, 0x02, 0xFF, 0x0F}},
      {"rice window with no code", {0x3B, 0x02, 0x01, 0x00}},
      {"nibbles run out", {0x00, 0x01, 0x88}},
      {"bijective nibbles run out", {0x01, 0x01, 0x00}},
      {"run-length walk past the end", {0x82, 0x12, 0x06}},
      {"nested run-length forms", {0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x10}},
      {"value wider than 32 bits", {0x00, 0x06, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
      {"stream ends in the payload", {0x31, 0x09, 0x00}},
  };
  for (const auto& [name, bytes] : bad) {
    SCOPED_TRACE(name);
    tSegment s(bytes);
    std::vector<uint32_t> buffer(2);
    EXPECT_THROW(readSegmentArray(s.stream, 2, buffer.data()), Exception);
  }
}

TEST(SegmentArray, WriterRoundTripsIsNoLargerThanPlainPackingAndKnowsItsSize) {
  std::mt19937 rng(11);
  for (int round = 0; round < 200; round++) {
    // The remainder picks the count and the quotient the value pattern, so 42 rounds cover each
    // pairing once. Round 10 gives 16 values, mostly zero.
    const uint32_t count = std::vector<uint32_t>{0, 1, 3, 16, 48, 64, 500}[size_t(round % 7)];
    std::vector<uint32_t> values(count);
    for (auto& v : values) {
      switch ((round / 7) % 6) {
        case 0: v = 0; break;
        case 1: v = rng() % 13 == 0 ? rng() % 200 : 0; break;
        case 2: v = rng() % 6; break;
        case 3: v = rng() % 70000; break;
        case 4: v = rng(); break;
        default: v = rng() % 3 == 0 ? (rng() % 2 ? 0xFFFFFFFFu : 0x80000000u) : rng() % 4; break;
      }
    }
    SCOPED_TRACE(testing::Message() << "round " << round);
    tMemoryStream out;
    writeSegmentArray(out, values.data(), count);
    uint32_t written = out.position;
    // A byte after the segment lets a reader that goes too far show up in the final position
    // check.
    out.writeByte(0x5A);
    out.seek(0);
    uint32_t maxValue = 0;
    for (uint32_t v : values) maxValue = std::max(maxValue, v);
    int width = 0;
    while (width < 32 && (uint64_t(maxValue) >> width) != 0) width++;
    // Width 32 has no plain form, as 0x10 + 32 is already a rice header. For 16 values up to 5,
    // width is 3 and the limit 1 + 6 = 7 bytes.
    if (width < 32) {
      EXPECT_LE(written, 1 + (uint64_t(width) * count + 7) / 8);
    }
    // Encoders choose between arrays by this size without writing them, also from parts of
    // the array joined (cut here at random places, so parts start, end or lie in zero runs).
    EXPECT_EQ(segmentArrayBytes(values.data(), count), written);
    tSegmentPart joined;
    for (uint32_t start = 0; start < count;) {
      // Parts hold one to nine values, so start always advances. With count 0 the default part
      // must still yield the written size.
      const uint32_t end = std::min(count, start + 1 + uint32_t(rng() % 9));
      joined = joinParts(joined, segmentPart(values.data() + start, end - start));
      start = end;
    }
    EXPECT_EQ(segmentArrayBytes(joined), written);
    tDWords back = readSegmentArray(out, count);
    EXPECT_EQ(back, values);
    EXPECT_EQ(out.position, written);
  }
}

}  // namespace
}  // namespace dustup
