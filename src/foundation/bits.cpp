#include "foundation/bits.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "foundation/debug.h"
#include "foundation/utils.h"

namespace dustup {

namespace {

// One entry per 8-bit window: the Rice(k) code that starts it (value, length), or length 0 when
// the window starts no complete code of at most eight bits. The window 0xFF is the escape.
struct tRiceEntry {
  uint8_t value;
  uint8_t length;
};
using tRiceTable = std::array<tRiceEntry, 256>;

constexpr std::array<tRiceTable, 8> buildRiceTables() {
  std::array<tRiceTable, 8> tables{};
  for (int k = 0; k < 8; k++) {
    for (int w = 0; w < 255; w++) {
      int q = 0;
      while (q < 8 && ((w >> q) & 1) != 0) q++;
      int length = q + 1 + k;
      if (length > 8) continue;
      int r = (w >> (q + 1)) & ((1 << k) - 1);
      tables[size_t(k)][size_t(w)] = tRiceEntry{uint8_t((q << k) + r), uint8_t(length)};
    }
  }
  return tables;
}
constexpr std::array<tRiceTable, 8> kRice = buildRiceTables();

inline uint8_t unzigzag8(uint32_t u) { return uint8_t((u >> 1) ^ (0u - (u & 1))); }
inline uint16_t unzigzag16(uint32_t u) { return uint16_t((u >> 1) ^ (0u - (u & 1))); }
inline uint32_t zigzag8(uint8_t v) { return uint8_t((v << 1) ^ uint8_t(int8_t(v) >> 7)); }
inline uint32_t zigzag16(uint16_t v) { return uint16_t((v << 1) ^ uint16_t(int16_t(v) >> 15)); }

// A Rice(k) code, or the escape (eight one-bits) followed by an 8-bit literal, at the bottom of
// w; its length is added to `consumed`.
template <class T>
inline uint32_t riceCode(uint64_t w, int k, T& consumed) {
  const tRiceEntry& e = kRice[size_t(k)][w & 0xFF];
  if (e.length != 0) {
    consumed += e.length;
    return e.value;
  }
  if ((w & 0xFF) == 0xFF) {
    consumed += 16;
    return uint32_t((w >> 8) & 0xFF);
  }
  throw tValueError(format("Invalid Rice(%d) code in bit stream", {k}));
}

// Reads at an absolute bit offset into the stream's bytes. Bytes past the stream's size read as
// zero; the caller refuses a block that ended beyond the size.
struct tCursor {
  const uint8_t* data;
  uint64_t size;
  uint64_t pos;

  uint64_t peek() const { return peekBits64(data, size, pos); }
  uint32_t get(int n) {
    uint32_t v = uint32_t(peek() & ((uint64_t(1) << n) - 1));
    pos += uint64_t(n);
    return v;
  }
  uint32_t rice(int k) { return riceCode(peek(), k, pos); }
};

tCursor openCursor(const tBitReader& reader) {
  if (reader.stream == nullptr) throw tValueError("Bit reader has no stream");
  const tMemoryStream& s = *reader.stream;
  int64_t offset = int64_t(s.position) * 8 - reader.bitCount;
  if (offset < 0) throw tValueError("Bit reader state is corrupt");
  return tCursor{static_cast<const uint8_t*>(s.data), s.size, uint64_t(offset)};
}

// Puts the cursor back into the reader: the stream stops at the byte holding the next bit and the
// rest of that byte is held in the buffer.
void closeCursor(tBitReader& reader, const tCursor& c) {
  if (c.pos > c.size * 8) throw tValueError("Bit stream read past the end of its data");
  uint64_t byte = (c.pos + 7) >> 3;
  int held = int(byte * 8 - c.pos);
  reader.stream->position = uint32_t(byte);
  reader.bitCount = held;
  reader.bitBuffer = held == 0 ? 0 : uint32_t(c.data[byte - 1]) >> (8 - held);
}

template <class T>
inline T mapValue(uint32_t v, bool isSigned) {
  if constexpr (sizeof(T) == 1) {
    return isSigned ? unzigzag8(v & 0xFF) : uint8_t(v);
  } else {
    return isSigned ? unzigzag16(v & 0xFFFF) : uint16_t(v);
  }
}

// Rice(k) codes that follow a flag bit: the entry for an 8-bit window whose lowest bit is the
// flag is the code in the seven bits above it, its length counting the flag (length 0: the code
// does not fit, or is the escape).
constexpr std::array<tRiceTable, 8> buildFlaggedTables() {
  std::array<tRiceTable, 8> tables{};
  for (int k = 0; k < 8; k++) {
    for (int w = 0; w < 256; w++) {
      const tRiceEntry& e = kRice[size_t(k)][size_t(w >> 1)];
      if (e.length != 0 && e.length + 1 <= 8 && (w >> 1) != 0x7F)
        tables[size_t(k)][size_t(w)] = tRiceEntry{e.value, uint8_t(e.length + 1)};
    }
  }
  return tables;
}
constexpr std::array<tRiceTable, 8> kFlaggedRice = buildFlaggedTables();

// Bits taken from one 64-bit look at the stream (at least 57 valid bits), looked at again once
// fewer than `need` are left; the cursor moves only when the window does.
template <int need>
struct tWindow {
  tCursor& c;
  uint64_t bits;
  int used = 0;
  explicit tWindow(tCursor& cursor) : c(cursor), bits(cursor.peek()) {}
  ~tWindow() { c.pos += uint64_t(used); }
  uint64_t peek() {
    if (used > 57 - need) {
      c.pos += uint64_t(used);
      used = 0;
      bits = c.peek();
    }
    return bits >> used;
  }
  void skip(int n) { used += n; }
  // A Rice(k) code or the escape with its literal, from a peeked w.
  uint32_t rice(uint64_t w, int k) { return riceCode(w, k, used); }
};

template <class T, bool isSigned>
void readSparseAs(tCursor& c, T* dest, int count, int m, int k) {
  // A flag, a run of up to 16 bits and a value of up to 16 bits: 33 bits at most per step.
  tWindow<33> win(c);
  int i = 0;
  while (i < count) {
    uint64_t w = win.peek();
    if ((w & 1) == 0) {
      const tRiceEntry& e = kFlaggedRice[size_t(m)][w & 0xFF];
      if (e.length != 0) {
        win.skip(e.length);
      } else {
        win.skip(1);
        dest[i++] = mapValue<T>(win.rice(w >> 1, m) + 1, isSigned);
        continue;
      }
      dest[i++] = mapValue<T>(uint32_t(e.value) + 1, isSigned);
      continue;
    }
    const tRiceEntry& e = kFlaggedRice[size_t(k)][w & 0xFF];
    int run;
    if (e.length != 0) {
      run = int(e.value) + 1;
      win.skip(e.length);
      w >>= e.length;
    } else {
      const int before = win.used;
      win.skip(1);
      run = int(win.rice(w >> 1, k)) + 1;
      w >>= (win.used - before);
    }
    const int stored = std::min(run, count - i);
    std::fill(dest + i, dest + i + stored, T(0));
    i += stored;
    if (i < count && run < 256) dest[i++] = mapValue<T>(win.rice(w, m) + 1, isSigned);
  }
}

template <class T>
void readSparse(tCursor& c, T* dest, int count, bool isSigned, int m, int k) {
  if (m > kMaxRiceParameter || k > kMaxRiceParameter) {
    throw tValueError(format("Tried to decode RLE with k=%d, but max of %d is supported",
                             {std::max(m, k), kMaxRiceParameter}));
  }
  if (isSigned) {
    readSparseAs<T, true>(c, dest, count, m, k);
  } else {
    readSparseAs<T, false>(c, dest, count, m, k);
  }
}

template <class T, bool isSigned>
void readRiceAs(tCursor& c, T* dest, int count, int m) {
  tWindow<16> win(c);
  for (int i = 0; i < count; i++) dest[i] = mapValue<T>(win.rice(win.peek(), m), isSigned);
}

template <class T>
void readRiceValues(tCursor& c, T* dest, int count, bool isSigned, int m) {
  if (m > kMaxRiceParameter) {
    throw tValueError(format("Tried to decode RLE with k=%d, but max of %d is supported",
                             {m, kMaxRiceParameter}));
  }
  if (isSigned) {
    readRiceAs<T, true>(c, dest, count, m);
  } else {
    readRiceAs<T, false>(c, dest, count, m);
  }
}

template <class T>
void readPackedValues(tCursor& c, T* dest, int count, bool isSigned, int width) {
  if (width == 0) {
    std::fill(dest, dest + count, T(0));
    return;
  }
  const uint64_t mask = (uint64_t(1) << width) - 1;
  const int perPeek = 57 / width;
  int i = 0;
  while (i < count) {
    uint64_t w = c.peek();
    int n = std::min(perPeek, count - i);
    if (isSigned) {
      for (int j = 0; j < n; j++, w >>= width) dest[i + j] = mapValue<T>(uint32_t(w & mask), true);
    } else {
      for (int j = 0; j < n; j++, w >>= width) dest[i + j] = T(w & mask);
    }
    c.pos += uint64_t(n) * uint64_t(width);
    i += n;
  }
}

void checkAllowed(uint32_t kind, uint32_t allowedKinds) {
  if (kind > 31 || ((allowedKinds >> kind) & 1) == 0) {
    throw tValueError(format("Bit mode %d is not allowed in this stream", {int(kind)}));
  }
}

template <class T>
int readBlock(tBitReader& reader, T* dest, int count, bool isSigned, uint32_t allowedKinds) {
  constexpr bool residual = sizeof(T) == 1;
  tCursor c = openCursor(reader);
  uint32_t kind = c.rice(0);
  bool shortSparse = false;
  if (residual) {
    // Four one-bits and a zero: the sparse kind with (m, k) = (1, 0) and no further header.
    if (kind == 4) {
      shortSparse = true;
      kind = bkSparse;
    } else if (kind > 3) {
      throw tValueError("Invalid block type");
    }
    checkAllowed(kind, allowedKinds);
  } else {
    checkAllowed(kind, allowedKinds);
    if (kind > 3) throw tValueError("Invalid block type");
  }
  count = std::max(count, 0);
  switch (kind) {
    case bkSparse: {
      int m = 1, k = 0;
      if (!shortSparse) {
        if ((c.peek() & 0xFF) == 0xFF) {
          c.pos += 8;
          m = int(c.rice(0));
          k = int(c.rice(0));
        } else {
          uint32_t index = c.rice(2);
          if (index >= 24) throw tValueError(format("Invalid sparse parameter index %d", {int(index)}));
          m = kSparsePairs[index][0];
          k = kSparsePairs[index][1];
        }
      }
      readSparse(c, dest, count, isSigned, m, k);
      break;
    }
    case bkZero:
      std::fill(dest, dest + count, T(0));
      break;
    case bkRice:
      readRiceValues(c, dest, count, isSigned, int(c.rice(0)));
      break;
    default: {
      int width = int(c.rice(0));
      if (residual && width > 8) {
        throw tValueError(format("Packed width %d does not fit a byte segment", {width}));
      }
      if (width > 16) throw tValueError(format("Packed width %d does not fit a word segment", {width}));
      readPackedValues(c, dest, count, isSigned, width);
      break;
    }
  }
  closeCursor(reader, c);
  return int(kind);
}

// ---- writing ----

// Counts bits, or writes them.
struct tBitSink {
  tBitWriter* writer = nullptr;
  int total = 0;
  void put(uint32_t value, int n) {
    total += n;
    if (writer != nullptr) writer->writeBits(value, n);
  }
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
    int valueBits[8] = {}, runBits[8] = {};
    for (int e = 0; e < eventCount; e++) {
      flags += events[e].flagged ? 1 : 0;
      int* target = events[e].isRun ? runBits : valueBits;
      for (int p = 0; p <= kMaxRiceParameter; p++) target[p] += riceCodeBits(events[e].code, p);
    }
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
  tPlan plan = planBlock(u, count, allowedKinds, residual, events, eventCount);
  tBitSink sink;
  sink.writer = writer;
  emitBlock(sink, plan, u, count, events, eventCount);
  if (kindOut != nullptr) *kindOut = plan.kind;
  return sink.total;
}

}  // namespace

void initBitReader(tBitReader& reader, tStream& stream) {
  auto* memory = dynamic_cast<tMemoryStream*>(&stream);
  if (memory == nullptr) throw tValueError("Only memory streams supported for bit stream");
  reader.stream = memory;
  reader.bitCount = 0;
  reader.bitBuffer = 0;
}

uint32_t readBits(tBitReader& reader, int n) {
  if (n < 0 || n > 16) throw tValueError(format("Cannot read %d bits at once", {n}));
  tCursor c = openCursor(reader);
  uint32_t v = c.get(n);
  closeCursor(reader, c);
  return v;
}

void alignBitReader(tBitReader& reader) {
  reader.stream->position -= uint32_t(reader.bitCount / 8);
  reader.bitCount = 0;
  reader.bitBuffer = 0;
}

int readResidualBlock(tBitReader& reader, uint8_t* dest, int count, bool isSigned, uint32_t allowedKinds) {
  return readBlock(reader, dest, count, isSigned, allowedKinds);
}

int readPackedBlock(tBitReader& reader, uint16_t* dest, int count, bool isSigned, uint32_t allowedKinds) {
  return readBlock(reader, dest, count, isSigned, allowedKinds);
}

void tBitWriter::writeBits(uint32_t value, int n) {
  if (n <= 0) return;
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
  if (accBits > 0) writeBits(0, 8 - accBits);
}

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

int residualBlockBits(const uint8_t* values, int count, bool isSigned, uint32_t allowedKinds) {
  return codeBlock<uint8_t>(nullptr, values, count, isSigned, allowedKinds, nullptr);
}

}  // namespace dustup
