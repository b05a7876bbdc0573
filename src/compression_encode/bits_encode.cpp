/*
 * Packs blocks of integers into a bit stream in whichever allowed coding takes the fewest bits.
 * codeBlock maps signed values to unsigned ones, planBlock sizes the candidate codings, and
 * emitBlock sends the winner through a tBitSink, which without a writer only counts. Planned sizes
 * and emitted bits have to agree, so a change to one side needs the same change on the other.
 */
#include "compression_encode/bits_encode.h"

#include <algorithm>
#include <array>
#include <vector>

#include "foundation/debug.h"

namespace dustup {

namespace {

// Maps 0, -1, 1, -2 to 0, 1, 2, 3, so small magnitudes stay small. For -1, 0x1FE ^ 0xFF = 0x101,
// which the outer cast cuts to 1.
inline uint32_t zigzag8(uint8_t v) { return uint8_t((v << 1) ^ uint8_t(int8_t(v) >> 7)); }
inline uint32_t zigzag16(uint16_t v) { return uint16_t((v << 1) ^ uint16_t(int16_t(v) >> 15)); }

// Counts bits, or writes them.
struct tBitSink {
  tBitWriter* writer = nullptr;
  int total = 0;
  void put(uint32_t value, int n) {
    total += n;
    if (writer != nullptr) writer->writeBits(value, n);
  }
  // Emits q ones, a zero, then k remainder bits: c = 5 with k = 1 becomes 1011 in four bits, read
  // from the right. A code over 8 bits is replaced by eight ones and c in 8 bits, so such a c must
  // not exceed 255.
  void rice(uint32_t c, int k) {
    uint32_t q = c >> k;
    if (q + 1 + uint32_t(k) <= 8) {
      uint32_t r = c & ((1u << k) - 1);
      put(((1u << q) - 1) | (r << (q + 1)), int(q) + 1 + k);
    } else {
      put(0xFF | ((c & 0xFF) << 8), 16);
    }
  }
};

// The events of the sparse kind for a block: values (code = value - 1, with or without a flag)
// and zero runs (code = length - 1), in stream order.
struct tSparseEvent {
  uint16_t code;
  bool isRun;
  bool flagged;
};

// Returns false when a value cannot be coded (above 256).
bool sparseEvents(const uint32_t* u, int count, tSparseEvent* events, int& n) {
  n = 0;
  int i = 0;
  while (i < count) {
    if (u[i] != 0) {
      if (u[i] > 256) return false;
      events[n++] = {uint16_t(u[i] - 1), false, true};
      i++;
      continue;
    }
    int j = i;
    while (j < count && u[j] == 0) j++;
    int length = j - i;
    while (length > 256) {
      events[n++] = {255, true, true};
      length -= 256;
    }
    events[n++] = {uint16_t(length - 1), true, true};
    i = j;
    // A run under 256 that stops before the block's end must be followed by a value, so that value
    // needs no flag. After a full 256 more zeros could follow, and the flag stays. 300 zeros and a
    // 7 give runs of 256 and 44, then an unflagged 7.
    if (j < count && length < 256) {
      if (u[j] > 256) return false;
      events[n++] = {uint16_t(u[j] - 1), false, false};
      i = j + 1;
    }
  }
  return true;
}

enum tChoice : uint8_t { chSparsePair, chSparseEscape, chSparseShort, chZero, chRice, chPacked };

struct tPlan {
  // 1 << 30 means that nothing fits yet; planBlock raises an error if it is still there at the
  // end.
  int bits = 1 << 30;
  tChoice choice = chPacked;
  int kind = bkPacked;
  int a = 0;  // pair index, m, or width
  int b = 0;  // k for the escaped sparse header
};

// Chooses the smallest coding of the (already zig-zag mapped) values among the allowed kinds.
tPlan planBlock(const uint32_t* u, int count, uint32_t allowedKinds, bool residual,
                tSparseEvent* events, int& eventCount) {
  tPlan best;
  auto consider = [&](int bits, tChoice choice, int kind, int a, int b) {
    // Strictly smaller, so on a tie the coding considered first wins.
    if (bits < best.bits) best = tPlan{bits, choice, kind, a, b};
  };
  uint32_t maxValue = 0;
  for (int i = 0; i < count; i++) maxValue = std::max(maxValue, u[i]);

  if ((allowedKinds & (1u << bkZero)) != 0 && maxValue == 0) consider(2, chZero, bkZero, 0, 0);
  if ((allowedKinds & (1u << bkPacked)) != 0) {
    int width = 0;
    while (width < 16 && (maxValue >> width) != 0) width++;
    if ((maxValue >> width) == 0 && (!residual || width <= 8)) {
      consider(4 + riceCodeBits(uint32_t(width), 0) + count * width, chPacked, bkPacked, width, 0);
    }
  }
  // The Rice escape carries 8 bits, which limits this kind to 255; sparse values reach 256 because
  // they are stored less one.
  if ((allowedKinds & (1u << bkRice)) != 0 && maxValue <= 255) {
    for (int m = 0; m <= kMaxRiceParameter; m++) {
      int bits = 3 + riceCodeBits(uint32_t(m), 0);
      for (int i = 0; i < count; i++) bits += riceCodeBits(u[i], m);
      consider(bits, chRice, bkRice, m, 0);
    }
  }
  eventCount = 0;
  if ((allowedKinds & (1u << bkSparse)) != 0 && sparseEvents(u, count, events, eventCount)) {
    int flags = 0;
    // Sums per parameter, values and runs apart, let each pairing of m and k below be sized by
    // additions instead of another pass over the events.
    int valueBits[8] = {}, runBits[8] = {};
    for (int e = 0; e < eventCount; e++) {
      flags += events[e].flagged ? 1 : 0;
      int* target = events[e].isRun ? runBits : valueBits;
      for (int p = 0; p <= kMaxRiceParameter; p++) target[p] += riceCodeBits(events[e].code, p);
    }
    // Index 23 is the last whose Rice code with k = 2 fits in 8 bits (5 + 1 + 2), which leaves
    // eight ones free to announce an explicit m and k.
    for (int index = 0; index < 24; index++) {
      int m = kSparsePairs[index][0], k = kSparsePairs[index][1];
      consider(1 + riceCodeBits(uint32_t(index), 2) + flags + valueBits[m] + runBits[k], chSparsePair,
               bkSparse, index, 0);
    }
    for (int m = 0; m <= kMaxRiceParameter; m++) {
      for (int k = 0; k <= kMaxRiceParameter; k++) {
        consider(1 + 8 + riceCodeBits(uint32_t(m), 0) + riceCodeBits(uint32_t(k), 0) + flags + valueBits[m] +
                     runBits[k],
                 chSparseEscape, bkSparse, m, k);
      }
    }
    if (residual) consider(5 + flags + valueBits[1] + runBits[0], chSparseShort, bkSparse, 1, 0);
  }
  if (best.bits == (1 << 30)) throw tValueError("No allowed block kind can code these values");
  return best;
}

void emitBlock(tBitSink& sink, const tPlan& plan, const uint32_t* u, int count,
               const tSparseEvent* events, int eventCount) {
  int m = 0, k = 0;
  switch (plan.choice) {
    case chZero:
      sink.rice(bkZero, 0);
      return;
    case chPacked:
      sink.rice(bkPacked, 0);
      sink.rice(uint32_t(plan.a), 0);
      for (int i = 0; i < count; i++) sink.put(u[i], plan.a);
      return;
    case chRice:
      sink.rice(bkRice, 0);
      sink.rice(uint32_t(plan.a), 0);
      for (int i = 0; i < count; i++) sink.rice(u[i], plan.a);
      return;
    case chSparsePair:
      sink.rice(bkSparse, 0);
      sink.rice(uint32_t(plan.a), 2);
      m = kSparsePairs[plan.a][0];
      k = kSparsePairs[plan.a][1];
      break;
    case chSparseEscape:
      sink.rice(bkSparse, 0);
      sink.put(0xFF, 8);
      sink.rice(uint32_t(plan.a), 0);
      sink.rice(uint32_t(plan.b), 0);
      m = plan.a;
      k = plan.b;
      break;
    case chSparseShort:
      sink.put(0x0F, 5);
      m = 1;
      k = 0;
      break;
  }
  for (int e = 0; e < eventCount; e++) {
    // A set flag announces a run, a clear one a value; unflagged events are values by position.
    if (events[e].flagged) sink.put(events[e].isRun ? 1 : 0, 1);
    sink.rice(events[e].code, events[e].isRun ? k : m);
  }
}

template <class T>
int codeBlock(tBitWriter* writer, const T* values, int count, bool isSigned, uint32_t allowedKinds,
              int* kindOut) {
  constexpr bool residual = sizeof(T) == 1;
  count = std::max(count, 0);
  // Blocks of up to 256 values (all the formats use) are planned on the stack.
  std::array<uint32_t, 256> smallValues;
  std::array<tSparseEvent, 512> smallEvents;
  std::vector<uint32_t> largeValues;
  std::vector<tSparseEvent> largeEvents;
  uint32_t* u = smallValues.data();
  tSparseEvent* events = smallEvents.data();
  if (count > 256) {
    largeValues.resize(size_t(count));
    largeEvents.resize(size_t(count) * 2);
    u = largeValues.data();
    events = largeEvents.data();
  }
  for (int i = 0; i < count; i++) {
    if constexpr (residual) {
      u[i] = isSigned ? zigzag8(values[i]) : values[i];
    } else {
      u[i] = isSigned ? zigzag16(values[i]) : values[i];
    }
  }
  // Every event codes at least one value, and a value after a run shares nothing: at most two
  // events per value.
  int eventCount = 0;
  // Planning raises its error before anything is emitted, so a refused block leaves the writer as
  // it was.
  tPlan plan = planBlock(u, count, allowedKinds, residual, events, eventCount);
  tBitSink sink;
  sink.writer = writer;
  emitBlock(sink, plan, u, count, events, eventCount);
  if (kindOut != nullptr) *kindOut = plan.kind;
  return sink.total;
}

}  // namespace

void tBitWriter::writeBits(uint32_t value, int n) {
  if (n <= 0) return;
  // Shifting a 32-bit one by 32 is undefined in C++, hence the separate case. At most 7 bits wait
  // in acc between calls, so 7 + 32 fit in its 64.
  uint64_t v = n >= 32 ? value : (value & ((1u << n) - 1));
  acc |= v << accBits;
  accBits += n;
  bits += uint64_t(n);
  while (accBits >= 8) {
    bytes.push_back(uint8_t(acc));
    acc >>= 8;
    accBits -= 8;
  }
}

void tBitWriter::alignToByte() {
  // The padding counts towards bitLength; at a byte boundary nothing is written.
  if (accBits > 0) writeBits(0, 8 - accBits);
}

// Returns the writer's own array, which later writes extend from the byte boundary.
const tBytes& tBitWriter::finish() {
  alignToByte();
  return bytes;
}

int writeResidualBlock(tBitWriter& writer, const uint8_t* values, int count, bool isSigned,
                       uint32_t allowedKinds) {
  int kind = 0;
  codeBlock(&writer, values, count, isSigned, allowedKinds, &kind);
  return kind;
}

int writePackedBlock(tBitWriter& writer, const uint16_t* values, int count, bool isSigned,
                     uint32_t allowedKinds) {
  int kind = 0;
  codeBlock(&writer, values, count, isSigned, allowedKinds, &kind);
  return kind;
}

// Plans the block in full and raises the same error when no allowed kind fits.
int residualBlockBits(const uint8_t* values, int count, bool isSigned, uint32_t allowedKinds) {
  return codeBlock<uint8_t>(nullptr, values, count, isSigned, allowedKinds, nullptr);
}

}  // namespace dustup
