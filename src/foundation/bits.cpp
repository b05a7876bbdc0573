#include "foundation/bits.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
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
  if (c.pos > c.size * 8) bitStreamEnds();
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

// Bit sources for the block loops: `buf` holds `count` valid bits, next bit lowest; refill()
// leaves at least 56. The checked source reads bytes past the data as zero; the unchecked one
// reads eight bytes at a time and is used only where the block cannot reach the data's end.
struct tCheckedBits {
  const uint8_t* data;
  uint64_t size;
  uint64_t pos;  // bit offset of buf's bit 0
  uint64_t buf = 0;
  uint32_t count = 0;
  void refill() {
    buf = peekBits64(data, size, pos);
    count = 57;
  }
  void consume(uint32_t n) {
    buf >>= n;
    count -= n;
    pos += n;
  }
  uint64_t position() const { return pos; }
};

struct tUncheckedBits {
  const uint8_t* data;
  const uint8_t* next;  // the byte after the bits held
  uint64_t buf = 0;
  uint32_t count = 0;
  tUncheckedBits(const uint8_t* d, uint64_t pos) : data(d), next(d + (pos >> 3)) {
    refill();
    consume(uint32_t(pos & 7));
  }
  void refill() {
    uint64_t w;
    std::memcpy(&w, next, 8);
    buf |= w << count;
    next += (63 - count) >> 3;
    count |= 56;
  }
  void consume(uint32_t n) {
    buf >>= n;
    count -= n;
  }
  uint64_t position() const { return uint64_t(next - data) * 8 - count; }
};

// The most bits a block of n values can take (header and the longest codes per value), and the
// bytes past its start an unchecked source may read for it.
inline uint64_t blockReadReach(int n) { return (64 + 33 * uint64_t(n)) / 8 + 24; }

// Several codes in one lookup. For a 12-bit window, `values` holds the values of the complete
// codes at its start, already mapped (bytes 0-6, eight bytes stored at once), and `shape` their
// count (high nibble, 0 when no code fits) and their length in bits (low nibble). The sparse
// kind's runs count as their zeros. The small shape table alone decides how far the bits move,
// so the chain from one lookup to the next stays in the first-level cache.
constexpr int kMultiBits = 12;
constexpr uint32_t kMultiMask = (1u << kMultiBits) - 1;
constexpr int kMultiMaxValues = 7;
struct tMultiTable {
  std::array<uint8_t, 1u << kMultiBits> shape;
  std::array<uint64_t, 1u << kMultiBits> values;
};

// A Rice(k) code within the low `avail` bits of w, or false (too long, escape, none).
inline bool shortRice(uint32_t w, int k, int avail, uint32_t& value, int& length) {
  const tRiceEntry& e = kRice[size_t(k)][w & 0xFF];
  if (e.length == 0 || e.length > avail) return false;
  value = e.value;
  length = e.length;
  return true;
}

// unit(w, avail, out, n) decodes one unit from the low avail bits of w into out[n...], returns its
// length in bits, or 0 when none fits (or it would pass kMultiMaxValues values). Each window's
// first unit is decoded once; the units after it are those first units of the window's rest:
// the codes are prefix-free, so a unit found in the rest filled up with zero bits that ends
// within the real bits is the unit the real bits hold.
template <class Unit>
std::unique_ptr<tMultiTable> buildMultiTable(Unit unit) {
  struct tFirst {
    uint64_t values;
    uint8_t count, length;
  };
  std::vector<tFirst> first(size_t(kMultiMask) + 1);
  for (uint32_t w = 0; w <= kMultiMask; w++) {
    uint8_t out[kMultiMaxValues + 8] = {};
    int n = 0;
    const int length = unit(w, kMultiBits, out, n);
    uint64_t e = 0;
    for (int i = 0; i < n; i++) e |= uint64_t(out[i]) << (8 * i);
    first[w] = tFirst{e, uint8_t(length == 0 ? 0 : n), uint8_t(length)};
  }
  auto table = std::make_unique<tMultiTable>();
  for (uint32_t w = 0; w <= kMultiMask; w++) {
    uint64_t e = 0;
    int n = 0, used = 0;
    while (true) {
      const tFirst& f = first[w >> used];
      if (f.count == 0 || used + f.length > kMultiBits || n + f.count > kMultiMaxValues) break;
      e |= f.values << (8 * n);
      n += f.count;
      used += f.length;
    }
    table->values[w] = e;
    table->shape[w] = uint8_t(n == 0 ? 0 : n << 4 | used);
  }
  return table;
}

// A table costs about as much to make as decoding some ten thousand values one code at a time
// saves, so a parameter set gets one only once it has decoded that many; it is then kept for
// the program's run, and read without taking the lock once published.
constexpr uint64_t kValuesBeforeTable = 16384;

template <size_t N, class Make>
const tMultiTable* cachedTable(size_t index, int count, Make make) {
  static std::array<std::atomic<const tMultiTable*>, N> ready{};
  static std::array<std::atomic<uint64_t>, N> decoded{};
  static std::array<std::unique_ptr<tMultiTable>, N> tables;
  static std::mutex building;
  if (const tMultiTable* t = ready[index].load(std::memory_order_acquire)) return t;
  if (decoded[index].fetch_add(uint64_t(count), std::memory_order_relaxed) < kValuesBeforeTable) return nullptr;
  std::lock_guard<std::mutex> lock(building);
  if (tables[index] == nullptr) {
    tables[index] = make();
    ready[index].store(tables[index].get(), std::memory_order_release);
  }
  return tables[index].get();
}

// The sparse kind's units: a flag 0 and a value code, or a flag 1, a run code and a value code.
const tMultiTable* sparseTable(int m, int k, bool isSigned, int count) {
  return cachedTable<128>(size_t((m * 8 + k) * 2 + (isSigned ? 1 : 0)), count, [=] {
    return buildMultiTable([=](uint32_t w, int avail, uint8_t* out, int& n) {
      if (avail < 2) return 0;
      uint32_t run = 0, value = 0;
      int runLength = 0, valueLength = 0;
      if ((w & 1) == 0) {
        if (!shortRice(w >> 1, m, avail - 1, value, valueLength) || n + 1 > kMultiMaxValues) return 0;
        out[n++] = mapValue<uint8_t>(value + 1, isSigned);
        return 1 + valueLength;
      }
      if (!shortRice(w >> 1, k, avail - 1, run, runLength)) return 0;
      if (!shortRice(w >> (1 + runLength), m, avail - 1 - runLength, value, valueLength)) return 0;
      if (n + int(run) + 2 > kMultiMaxValues) return 0;
      for (uint32_t j = 0; j <= run; j++) out[n++] = 0;
      out[n++] = mapValue<uint8_t>(value + 1, isSigned);
      return 1 + runLength + valueLength;
    });
  });
}

// The Rice kind's units: one Rice(m) code, the value itself.
const tMultiTable* riceTable(int m, bool isSigned, int count) {
  return cachedTable<16>(size_t(m * 2 + (isSigned ? 1 : 0)), count, [=] {
    return buildMultiTable([=](uint32_t w, int avail, uint8_t* out, int& n) {
      uint32_t value = 0;
      int length = 0;
      if (n + 1 > kMultiMaxValues || !shortRice(w, m, avail, value, length)) return 0;
      out[n++] = mapValue<uint8_t>(value, isSigned);
      return length;
    });
  });
}

// Applies multi-code lookups while they fit below `limit` values; returns false when the next
// codes need the one-code path (or the block is complete). Needs at least 48 bits in the source.
template <class Bits, class T>
inline bool multiSteps(Bits& b, const tMultiTable& table, T* dest, int& i, int limit) {
  if constexpr (sizeof(T) == 1) {
    for (int step = 0; step < 4; step++) {
      const uint32_t w = uint32_t(b.buf & kMultiMask);
      const uint32_t shape = table.shape[w];
      const int n = int(shape >> 4);
      if (n == 0 || i + n > limit) return false;
      std::memcpy(dest + i, &table.values[w], 8);
      i += n;
      b.consume(shape & 15);
    }
    return true;
  } else {
    return false;
  }
}

// The values (up to 8 more than count) may be written when `slack`: a multi-code lookup stores
// eight bytes at once.
template <class T, bool isSigned, bool slack, class Bits>
void readSparseAs(Bits& b, T* dest, int count, int m, int k) {
  const tMultiTable* table = sizeof(T) == 1 ? sparseTable(m, k, isSigned, count) : nullptr;
  const int limit = slack ? count : count - 8;
  int i = 0;
  while (i < count) {
    if (table != nullptr) {
      b.refill();
      if (multiSteps(b, *table, dest, i, limit)) continue;
      if (i >= count) break;
    }
    b.refill();
    // One event: a flag, a run of up to 16 bits and a value of up to 16 bits.
    uint64_t w = b.buf;
    if ((w & 1) == 0) {
      const tRiceEntry& e = kFlaggedRice[size_t(m)][w & 0xFF];
      if (e.length != 0) {
        b.consume(e.length);
        dest[i++] = mapValue<T>(uint32_t(e.value) + 1, isSigned);
      } else {
        uint32_t used = 1;
        const uint32_t v = riceCode(w >> 1, m, used);
        b.consume(used);
        dest[i++] = mapValue<T>(v + 1, isSigned);
      }
      continue;
    }
    const tRiceEntry& e = kFlaggedRice[size_t(k)][w & 0xFF];
    uint32_t used = e.length;
    int run;
    if (e.length != 0) {
      run = int(e.value) + 1;
    } else {
      used = 1;
      run = int(riceCode(w >> 1, k, used)) + 1;
    }
    w >>= used;
    const int stored = std::min(run, count - i);
    std::fill(dest + i, dest + i + stored, T(0));
    i += stored;
    if (i < count && run < 256) dest[i++] = mapValue<T>(riceCode(w, m, used) + 1, isSigned);
    b.consume(used);
  }
}

template <class T, bool slack, class Bits>
void readSparse(Bits& b, T* dest, int count, bool isSigned, int m, int k) {
  if (m > kMaxRiceParameter || k > kMaxRiceParameter) {
    throw tValueError(format("Tried to decode RLE with k=%d, but max of %d is supported",
                             {std::max(m, k), kMaxRiceParameter}));
  }
  if (isSigned) {
    readSparseAs<T, true, slack>(b, dest, count, m, k);
  } else {
    readSparseAs<T, false, slack>(b, dest, count, m, k);
  }
}

template <class T, bool isSigned, bool slack, class Bits>
void readRiceAs(Bits& b, T* dest, int count, int m) {
  const tMultiTable* table = sizeof(T) == 1 ? riceTable(m, isSigned, count) : nullptr;
  const int limit = slack ? count : count - 8;
  // Without a table, three codes of up to 16 bits per refill.
  const int singles = table != nullptr ? 1 : 3;
  int i = 0;
  while (i < count) {
    if (table != nullptr) {
      b.refill();
      if (multiSteps(b, *table, dest, i, limit)) continue;
    }
    b.refill();
    for (int j = 0; j < singles && i < count; j++) {
      uint32_t used = 0;
      dest[i++] = mapValue<T>(riceCode(b.buf, m, used), isSigned);
      b.consume(used);
    }
  }
}

template <class T, bool slack, class Bits>
void readRiceValues(Bits& b, T* dest, int count, bool isSigned, int m) {
  if (m > kMaxRiceParameter) {
    throw tValueError(format("Tried to decode RLE with k=%d, but max of %d is supported",
                             {m, kMaxRiceParameter}));
  }
  if (isSigned) {
    readRiceAs<T, true, slack>(b, dest, count, m);
  } else {
    readRiceAs<T, false, slack>(b, dest, count, m);
  }
}

// Runs a value loop over the unchecked source when the block cannot reach the data's end, else
// over the checked one.
template <class Loop>
void withBits(tCursor& c, int count, Loop loop) {
  if ((c.pos >> 3) + blockReadReach(count) <= c.size) {
    tUncheckedBits b(c.data, c.pos);
    loop(b);
    c.pos = b.position();
  } else {
    tCheckedBits b{c.data, c.size, c.pos};
    loop(b);
    c.pos = b.position();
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

template <class T, bool slack>
int readBlockAt(tCursor& c, T* dest, int count, bool isSigned, uint32_t allowedKinds) {
  constexpr bool residual = sizeof(T) == 1;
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
      withBits(c, count, [&](auto& b) { readSparse<T, slack>(b, dest, count, isSigned, m, k); });
      break;
    }
    case bkZero:
      std::fill(dest, dest + count, T(0));
      break;
    case bkRice: {
      const int m = int(c.rice(0));
      withBits(c, count, [&](auto& b) { readRiceValues<T, slack>(b, dest, count, isSigned, m); });
      break;
    }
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
  return int(kind);
}

template <class T>
int readBlock(tBitReader& reader, T* dest, int count, bool isSigned, uint32_t allowedKinds) {
  tCursor c = openCursor(reader);
  const int kind = readBlockAt<T, false>(c, dest, count, isSigned, allowedKinds);
  closeCursor(reader, c);
  return kind;
}

}  // namespace

void bitStreamEnds() { throw tValueError("Bit stream read past the end of its data"); }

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

int readResidualBlockAt(const uint8_t* data, uint32_t size, uint64_t& bitPos, uint8_t* dest, int count,
                        bool isSigned, uint32_t allowedKinds) {
  tCursor c{data, size, bitPos};
  const int kind = readBlockAt<uint8_t, true>(c, dest, count, isSigned, allowedKinds);
  if (c.pos > uint64_t(size) * 8) bitStreamEnds();
  bitPos = c.pos;
  return kind;
}

}  // namespace dustup
