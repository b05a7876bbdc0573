/*
 * Decodes one coded array at a time from a stream into 32-bit values. The first byte picks the
 * coding: readArray either loads a payload into the module's shared buffer and passes it to the
 * matching reader, or calls itself for a list of run-length codes and spreads them over a cleared
 * array. Rice codes are looked up in tables built once. Bad input raises an error and may leave
 * the output partly filled.
 */
#include "compression/vlc.h"

#include <algorithm>
#include <cstdint>
#include <array>
#include <memory>
#include <vector>

#include "foundation/bits.h"
#include "foundation/debug.h"
#include "foundation/utils.h"

namespace dustup {

namespace {

// Run-length forms may hold their codes in a run-length form again; real data never nests, and
// the limit keeps a run of such bytes from recursing without end.
constexpr int kMaxNesting = 4;

struct tRiceEntry {
  uint16_t value;
  uint8_t length;  // 0: no code starts here
  uint8_t escape;
};
using tRiceTables = std::array<std::array<tRiceEntry, 4096>, 16>;

std::unique_ptr<tRiceTables> buildRiceTables() {
  auto tables = std::make_unique<tRiceTables>();
  for (int k = 0; k < 16; k++) {
    auto& t = (*tables)[size_t(k)];
    t.fill(tRiceEntry{0, 0, 0});
    for (uint32_t v = 0; v < 4096; v++) {
      uint32_t q = v >> k;
      uint32_t length = q + 1 + uint32_t(k);
      // Longer codes get no entry. From k = 12 on no code fits, so those tables hold the escape
      // alone.
      if (length > uint32_t(kRiceWindow)) continue;
      // From the low end: q ones, a zero, then the k low bits of v. For k = 2 and v = 5, q is 1
      // and the remainder 1, giving 0101 in four bits; the loop below fills the 256 entries that
      // differ only in the eight bits above.
      uint32_t code = ((v - (q << k)) << (q + 1)) | ((1u << q) - 1);
      for (uint32_t j = 0; j < (1u << (kRiceWindow - length)); j++) {
        uint32_t index = code | (j << length);
        if (t[index].length != 0) {
          logWarning(format("Overlap at %d %d<-%d", {int(index), int(v), int(t[index].value)}));
        }
        t[index] = tRiceEntry{uint16_t(v), uint8_t(length), 0};
      }
    }
    // This index is free, since each ordinary code has a zero within the window.
    t[kRiceEscape] = tRiceEntry{0, uint8_t(kRiceWindow), 1};
  }
  return tables;
}

const tRiceTables& riceTables() {
  static const std::unique_ptr<tRiceTables> tables = buildRiceTables();
  return *tables;
}

// The one payload buffer of the module.
uint8_t payload[kMaxSegmentPayload];

[[noreturn]] void payloadShort() { throw tValueError("Segment payload ends before all its values"); }

// A group's top bit says that another follows. Byte 0x1A gives 2 with more to come, then 1 shifted
// by three: 10.
void readNibblesLowFirst(uint32_t length, uint32_t count, uint32_t* out) {
  uint64_t nibble = 0, nibbles = uint64_t(length) * 2;
  for (uint32_t i = 0; i < count; i++) {
    uint64_t value = 0;
    int shift = 0;
    for (;;) {
      if (nibble >= nibbles) payloadShort();
      uint32_t n = (payload[nibble >> 1] >> ((nibble & 1) * 4)) & 15;
      nibble++;
      if (shift > 31) throw tValueError("Segment value longer than 32 bits");
      value += uint64_t(n & 7) << shift;
      shift += 3;
      if (n < 8) break;
    }
    out[i] = uint32_t(value);
  }
}

// Here the top bit marks the last group. Adding one before each shift makes two groups start where
// one ends, at 8, so no value has two spellings: byte 0x08 gives (0 + 1) << 3 = 8.
void readNibblesHighFirst(uint32_t length, uint32_t count, uint32_t* out) {
  uint64_t nibble = 0, nibbles = uint64_t(length) * 2;
  for (uint32_t i = 0; i < count; i++) {
    uint64_t a = 0;
    for (;;) {
      if (nibble >= nibbles) payloadShort();
      uint32_t n = (payload[nibble >> 1] >> ((nibble & 1) == 0 ? 4 : 0)) & 15;
      nibble++;
      a |= n & 7;
      if ((n & 8) != 0) break;
      a = (a + 1) << 3;
      if (a > 0xFFFFFFFFu) throw tValueError("Segment value longer than 32 bits");
    }
    out[i] = uint32_t(a);
  }
}

// Needs no end check of its own: readArray derives the payload length from width and count.
void readFixed(uint32_t length, uint32_t width, uint32_t count, uint32_t* out) {
  const uint64_t mask = (uint64_t(1) << width) - 1;
  uint64_t pos = 0;
  for (uint32_t i = 0; i < count; i++, pos += width) out[i] = uint32_t(peekBits64(payload, length, pos) & mask);
}

void readRice(uint32_t length, int k, uint32_t count, uint32_t* out) {
  const auto& table = riceTables()[size_t(k)];
  const uint64_t bits = uint64_t(length) * 8;
  uint64_t pos = 0;
  for (uint32_t i = 0; i < count; i++) {
    uint64_t w = peekBits64(payload, length, pos);
    const tRiceEntry& e = table[w & kRiceEscape];
    if (e.length == 0) throw tValueError(format("Invalid Rice(%d) code in segment", {k}));
    if (e.escape != 0) {
      out[i] = uint32_t((w >> kRiceWindow) & 0xFFFF);
      pos += kRiceWindow + 16;
    } else {
      out[i] = e.value;
      pos += e.length;
    }
    if (pos > bits) payloadShort();
  }
}

// A byte through the checked block read: a memory stream's own byte read does not test the end.
uint8_t nextByte(tStream& stream) {
  uint8_t b;
  stream.readBlock(&b, 1);
  return b;
}

void readArray(tStream& stream, uint32_t count, uint32_t* buffer, int depth) {
  uint8_t b = nextByte(stream);
  if (b >= kSegmentRunLength) {
    if (depth >= kMaxNesting) throw tValueError("Run-length forms nested too deeply");
    uint32_t n = b - uint32_t(kSegmentRunLength);
    uint32_t codes[128];
    readArray(stream, n, codes, depth + 1);
    std::fill(buffer, buffer + count, 0u);
    uint64_t p = 0;
    for (uint32_t i = 0; i < n; i++) {
      // An odd code stores a value, an even one skips zeros: codes 4 and 3 skip three entries and
      // store 2. Zeros after the last value need no code, and a skip past the end raises nothing
      // unless a value follows.
      uint32_t u = codes[i];
      if ((u & 1) != 0) {
        if (p >= count) throw tValueError("Run-length codes pass the end of the array");
        buffer[p++] = (u >> 1) + 1;
      } else {
        p += uint64_t(u >> 1) + 1;
      }
    }
    return;
  }
  const uint32_t type = b;
  uint64_t length;
  if (type >= kSegmentFixed && type < kSegmentRice) {
    length = (uint64_t(type - kSegmentFixed) * count + 7) / 8;
  } else {
    length = 0;
    for (int shift = 0;; shift += 7) {
      uint8_t v = nextByte(stream);
      if (shift < 64) length |= uint64_t(v & 127) << shift;
      if (v < 128) break;
      if (shift > 35) throw tValueError("Segment length does not end");
    }
  }
  // Has to come before the read, as the payload buffer has a fixed size.
  if (length > kMaxSegmentPayload) {
    raiseErrorFmt("Segment too large (%, > %,)", {int64_t(length), int64_t(kMaxSegmentPayload)});
  }
  const uint32_t len = uint32_t(length);
  stream.readBlock(payload, len);
  if (type == kSegmentLowFirst) {
    readNibblesLowFirst(len, count, buffer);
  } else if (type == kSegmentHighFirst) {
    readNibblesHighFirst(len, count, buffer);
  } else if (type == kSegmentFixed) {
    std::fill(buffer, buffer + count, 0u);
  } else if (type > kSegmentFixed && type < kSegmentRice) {
    readFixed(len, type - kSegmentFixed, count, buffer);
  } else if (type >= kSegmentRice && type <= kSegmentRice + 15) {
    readRice(len, int(type - kSegmentRice), count, buffer);
  } else {
    raiseError("Invalid segment type " + std::to_string(type));
  }
}

}  // namespace

void initVlc() { riceTables(); }

// Even a count of 0 consumes the coding byte and whatever payload it announces.
void readSegmentArray(tStream& stream, uint32_t count, uint32_t* buffer) { readArray(stream, count, buffer, 0); }

tDWords readSegmentArray(tStream& stream, uint32_t count) {
  tDWords result(count);
  readArray(stream, count, result.data(), 0);
  return result;
}

}  // namespace dustup
