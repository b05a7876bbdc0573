#include "compression_encode/vlc_encode.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "compression_encode/bits_encode.h"
#include "foundation/debug.h"

namespace dustup {

namespace {

void putLeb128(tBytes& out, uint32_t n) {
  while (n >= 128) {
    out.push_back(uint8_t(n | 128));
    n >>= 7;
  }
  out.push_back(uint8_t(n));
}

void putPayloadSegment(tBytes& out, uint8_t type, const tBytes& body) {
  out.push_back(type);
  putLeb128(out, uint32_t(body.size()));
  out.insert(out.end(), body.begin(), body.end());
}

// Nibbles in stream order; lowFirst puts the first of each pair in the byte's low half.
tBytes packNibbles(const std::vector<uint8_t>& nibbles, bool lowFirst) {
  tBytes body((nibbles.size() + 1) / 2, 0);
  for (size_t i = 0; i < nibbles.size(); i++) {
    bool low = (i & 1) == 0 ? lowFirst : !lowFirst;
    body[i / 2] |= uint8_t(nibbles[i] << (low ? 0 : 4));
  }
  return body;
}

uint32_t leb128Bytes(uint32_t n) {
  uint32_t bytes = 1;
  for (; n >= 128; n >>= 7) bytes++;
  return bytes;
}

// Three-bit groups of a value, low group first (kSegmentLowFirst), and in the bijective coding
// (kSegmentHighFirst).
uint32_t lowGroups(uint32_t v) {
  uint32_t g = 1;
  for (v >>= 3; v != 0; v >>= 3) g++;
  return g;
}
uint32_t bijectiveGroups(uint64_t a) {
  uint32_t g = 1;
  for (; a >= 8; a = (a >> 3) - 1) g++;
  return g;
}

// The smallest plain segment (no run-length form) of the values: its type and size in bytes.
struct tSegmentPlan {
  uint8_t type = 0;
  uint32_t bytes = 0;  // 0: no coding holds the values
};

tSegmentPlan planPlainSegment(const tSegmentTally& tally) {
  tSegmentPlan best;
  auto consider = [&](uint8_t type, uint64_t payload, bool lengthStored) {
    if (payload > kMaxSegmentPayload) return;
    const uint32_t bytes = 1 + (lengthStored ? leb128Bytes(uint32_t(payload)) : 0) + uint32_t(payload);
    if (best.bytes == 0 || bytes < best.bytes) best = tSegmentPlan{type, bytes};
  };
  uint32_t width = 0;
  while (width < 32 && (uint64_t(tally.maxValue) >> width) != 0) width++;
  if (width <= 31) consider(uint8_t(kSegmentFixed + width), (uint64_t(width) * tally.count + 7) / 8, false);
  if (tally.maxValue <= 0xFFFF) {
    for (uint32_t k = 0; k < 16; k++) consider(uint8_t(kSegmentRice + k), (uint64_t(tally.rice[k]) + 7) / 8, true);
  }
  consider(kSegmentLowFirst, (uint64_t(tally.lowNibbles) + 1) / 2, true);
  consider(kSegmentHighFirst, (uint64_t(tally.bijectiveNibbles) + 1) / 2, true);
  return best;
}

// Appends the values as a plain segment of the planned type.
void putPlainSegment(tBytes& out, const uint32_t* values, uint32_t count, uint8_t type) {
  if (type >= kSegmentFixed && type < kSegmentRice) {
    const int width = type - kSegmentFixed;
    tBitWriter w;
    for (uint32_t i = 0; i < count; i++) w.writeBits(values[i], width);
    out.push_back(type);
    const tBytes& body = w.finish();
    out.insert(out.end(), body.begin(), body.end());
  } else if (type >= kSegmentRice) {
    const int k = type - kSegmentRice;
    tBitWriter w;
    for (uint32_t i = 0; i < count; i++) {
      uint32_t v = values[i], q = v >> k;
      if (q + 1 + uint32_t(k) <= uint32_t(kRiceWindow)) {
        w.writeBits((1u << q) - 1, int(q) + 1);  // q one-bits, then a zero
        w.writeBits(v & ((1u << k) - 1), k);
      } else {
        w.writeBits(kRiceEscape, kRiceWindow);
        w.writeBits(v, 16);
      }
    }
    putPayloadSegment(out, type, w.finish());
  } else {
    std::vector<uint8_t> nibbles;
    for (uint32_t i = 0; i < count; i++) {
      if (type == kSegmentLowFirst) {
        uint32_t v = values[i];
        do {  // three bits a nibble, low group first, bit 3 set while more follow
          nibbles.push_back(uint8_t((v & 7) | (v > 7 ? 8 : 0)));
          v >>= 3;
        } while (v != 0);
      } else {
        // Bijective groups, most significant first: v = (prefix + 1) * 8 + last.
        uint8_t groups[12];
        int g = 0;
        uint64_t a = values[i];
        for (;;) {
          groups[g++] = uint8_t(a & 7);
          if (a < 8) break;
          a = (a >> 3) - 1;
        }
        for (int j = g - 1; j >= 0; j--) nibbles.push_back(uint8_t(groups[j] | (j == 0 ? 8 : 0)));
      }
    }
    putPayloadSegment(out, type, packNibbles(nibbles, type == kSegmentLowFirst));
  }
}

// The run-length codes of a zero run and of a non-zero value; false where one does not fit in
// 32 bits (the code is then of no use).
inline bool zeroRunCode(uint64_t zeros, uint32_t& code) {
  code = uint32_t(zeros - 1) << 1;
  return zeros - 1 <= 0x7FFFFFFFu;
}
inline bool valueCode(uint32_t value, uint32_t& code) {
  code = ((value - 1) << 1) | 1;
  return value - 1 <= 0x7FFFFFFFu;
}

// The run-length codes of the values, or false when they need more than 127 codes.
bool runLengthCodes(const uint32_t* values, uint32_t count, std::vector<uint32_t>& codes) {
  uint32_t last = count;
  while (last > 0 && values[last - 1] == 0) last--;
  codes.clear();
  uint32_t i = 0;
  while (i < last) {
    if (codes.size() >= 127) return false;
    if (values[i] == 0) {
      uint32_t j = i;
      while (values[j] == 0) j++;
      uint32_t code;
      if (!zeroRunCode(j - i, code)) return false;
      codes.push_back(code);
      i = j;
    } else {
      uint32_t code;
      if (!valueCode(values[i], code)) return false;
      codes.push_back(code);
      i++;
    }
  }
  return true;
}

// The smaller of the plain segment and the run-length form (taken only when strictly smaller).
struct tArrayPlan {
  tSegmentPlan plain, inner;  // inner: the run-length form's segment of codes
  std::vector<uint32_t> codes;
  bool runLength = false;
  uint32_t bytes = 0;
};

tArrayPlan planArray(const uint32_t* values, uint32_t count) {
  tArrayPlan plan;
  tSegmentTally tally;
  for (uint32_t i = 0; i < count; i++) tally.add(values[i]);
  plan.plain = planPlainSegment(tally);
  if (plan.plain.bytes == 0) throw tValueError("Values too large for a segment");
  plan.bytes = plan.plain.bytes;
  if (runLengthCodes(values, count, plan.codes)) {
    tSegmentTally codes;
    for (uint32_t code : plan.codes) codes.add(code);
    plan.inner = planPlainSegment(codes);
    if (plan.inner.bytes != 0 && 1 + plan.inner.bytes < plan.bytes) {
      plan.runLength = true;
      plan.bytes = 1 + plan.inner.bytes;
    }
  }
  return plan;
}

}  // namespace

void writeSegmentArray(tStream& stream, const uint32_t* values, uint32_t count) {
  const tArrayPlan plan = planArray(values, count);
  tBytes out;
  if (plan.runLength) {
    out.push_back(uint8_t(kSegmentRunLength + plan.codes.size()));
    putPlainSegment(out, plan.codes.data(), uint32_t(plan.codes.size()), plan.inner.type);
  } else {
    putPlainSegment(out, values, count, plan.plain.type);
  }
  stream.writeBlock(out.data(), uint32_t(out.size()));
}

uint32_t segmentArrayBytes(const uint32_t* values, uint32_t count) { return segmentArrayBytes(segmentPart(values, count)); }

namespace {

// A value's Rice code length for each parameter (the escape's beyond the window).
constexpr uint32_t riceLength(uint32_t value, uint32_t k) {
  const uint32_t q = value >> k;
  return q < uint32_t(kRiceWindow) && q + 1 + k <= uint32_t(kRiceWindow) ? q + 1 + k : uint32_t(kRiceWindow) + 16;
}

// The lengths of small values, which encoders size most often, looked up.
constexpr uint32_t kTabledValues = 512;
constexpr auto kRiceLengths = [] {
  std::array<std::array<uint8_t, 16>, kTabledValues> table{};
  for (uint32_t v = 0; v < kTabledValues; v++) {
    for (uint32_t k = 0; k < 16; k++) table[v][k] = uint8_t(riceLength(v, k));
  }
  return table;
}();

}  // namespace

void tSegmentTally::add(uint32_t value) {
  if (value < kTabledValues) {
    for (int k = 0; k < 16; k++) rice[k] += kRiceLengths[value][size_t(k)];
  } else {
    for (uint32_t k = 0; k < 16; k++) rice[k] += riceLength(value, k);
  }
  lowNibbles += lowGroups(value);
  bijectiveNibbles += bijectiveGroups(value);
  count++;
  maxValue = std::max(maxValue, value);
}

tSegmentPart segmentPart(const uint32_t* values, uint32_t count) {
  tSegmentPart part;
  for (uint32_t i = 0; i < count; i++) part.values.add(values[i]);
  uint32_t first = 0, last = count;
  while (first < count && values[first] == 0) first++;
  while (last > first && values[last - 1] == 0) last--;
  part.leadingZeros = first;
  part.trailingZeros = first == count ? count : count - last;
  uint32_t code;
  for (uint32_t i = first; i < last;) {
    if (values[i] == 0) {
      uint32_t j = i;
      while (values[j] == 0) j++;
      part.codable = zeroRunCode(j - i, code) && part.codable;
      part.codes.add(code);
      i = j;
    } else {
      part.codable = valueCode(values[i], code) && part.codable;
      part.codes.add(code);
      i++;
    }
  }
  return part;
}

tSegmentPart joinParts(const tSegmentPart& first, const tSegmentPart& second) {
  const bool firstZero = first.leadingZeros == first.values.count, secondZero = second.leadingZeros == second.values.count;
  tSegmentPart part;
  part.values = first.values;
  part.values.add(second.values);
  part.codable = first.codable && second.codable;
  if (firstZero || secondZero) {
    part.codes = firstZero ? second.codes : first.codes;
    part.leadingZeros = firstZero ? first.values.count + second.leadingZeros : first.leadingZeros;
    part.trailingZeros = secondZero ? first.trailingZeros + second.values.count : second.trailingZeros;
    return part;
  }
  part.codes = first.codes;
  const uint64_t zeros = uint64_t(first.trailingZeros) + second.leadingZeros;
  if (zeros > 0) {
    uint32_t code;
    part.codable = zeroRunCode(zeros, code) && part.codable;
    part.codes.add(code);
  }
  part.codes.add(second.codes);
  part.leadingZeros = first.leadingZeros;
  part.trailingZeros = second.trailingZeros;
  return part;
}

uint32_t segmentArrayBytes(const tSegmentPart& part) {
  const tSegmentPlan plain = planPlainSegment(part.values);
  if (plain.bytes == 0) throw tValueError("Values too large for a segment");
  // The zeros the array starts with take a code; those it ends in take none.
  tSegmentTally codes = part.codes;
  bool codable = part.codable;
  if (part.leadingZeros > 0 && part.leadingZeros < part.values.count) {
    uint32_t code;
    codable = zeroRunCode(part.leadingZeros, code) && codable;
    codes.add(code);
  }
  if (codable && codes.count <= 127) {
    const tSegmentPlan inner = planPlainSegment(codes);
    if (inner.bytes != 0 && 1 + inner.bytes < plain.bytes) return 1 + inner.bytes;
  }
  return plain.bytes;
}

}  // namespace dustup
