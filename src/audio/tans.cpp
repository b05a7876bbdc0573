#include "audio/tans.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "foundation/bits.h"
#include "platform/sysinfo.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace dustup {

void tTansDecoder::setProfile(const uint8_t* profile, const int32_t* bandEnd) {
  const uint8_t* escapeBase = profile + kA96EscapeBaseAt;
  const uint8_t* runLength = profile + kA96RunLengthAt;
  const uint8_t* selection = profile + kA96SelectionAt;
  for (int t = 0; t < kA96Tables; t++) {
    for (int s = 0; s < kA96States; s++) {
      const uint8_t code = profile[kA96SymbolAt + t * kA96States + s];
      const int high = code >> 4, r = code & 15;
      tEntry e{};
      e.base = profile[kA96NextStateAt + t * kA96States + s];
      e.mask = uint8_t((1u << r) - 1);
      if (high == kA96EscapeNibble) {
        e.kind = kEscape;
        e.sign = 1;
        e.bits = uint8_t(1 + r);
        e.value[0] = escapeBase[t];
      } else if (t == kA96RunTable) {
        e.kind = high < kA96RunSymbols ? kRun : kInvalid;
        e.bits = uint8_t(r);
        e.value[0] = high < kA96RunSymbols ? runLength[high] : 0;
      } else {
        e.kind = kNormal;
        e.sign = high != 0 ? 1 : 0;
        e.bits = uint8_t(e.sign + r);
        e.value[0] = uint8_t(high);
        e.value[1] = uint8_t(-high);
        e.capped8 = uint8_t(8 * std::min(high, 7));
      }
      entries[s][t] = e;
    }
  }
  for (int band = 0; band < kA96Bands; band++) {
    bandStart[band] = band == 0 ? 0 : bandEnd[band - 1];
    bandStop[band] = bandEnd[band];
    for (int p = 0; p < kA96PreviousContexts; p++) {
      for (int sum = 0; sum < 29; sum++) {
        tableOf[band][p][sum] = selection[a96ContextIndex(band, std::min(sum, kA96SumContexts - 1), p)];
      }
    }
  }
  for (int a = 0; a < 8; a++) {
    for (int c = 0; c < 8; c++) contextRow[8 * (a + c)] = uint8_t(32 * std::min(a + c, 4));
  }
  for (int t = 0; t < kA96Tables; t++) layChains(t);
  runEscapeBase = escapeBase[kA96RunTable];
}

void tTansDecoder::layChains(int table) {
  // A zero without bits leads to its base state. In a real tANS table no two such states lead to
  // the same state and none leads back to itself, so the chains are disjoint paths laid out one
  // after the other from the states nothing leads to; a state some other path already took ends
  // a chain early (the loop then decodes on one symbol at a time), and states on a cycle are laid
  // out last.
  bool zero[kA96States];
  int leadsIn[kA96States] = {};
  for (int s = 0; s < kA96States; s++) {
    const tEntry& e = entries[s][table];
    zero[s] = e.kind == kNormal && e.bits == 0 && e.value[0] == 0;
    if (zero[s]) leadsIn[e.base]++;
  }
  bool laid[kA96States] = {};
  int at = 0;
  auto lay = [&](int s) {
    while (!laid[s]) {
      laid[s] = true;
      chainOrder[table][at] = uint8_t(s);
      chains[s][table].at = uint8_t(at++);
      if (!zero[s]) break;
      s = entries[s][table].base;
    }
  };
  for (int s = 0; s < kA96States; s++) {
    if (leadsIn[s] == 0) lay(s);
  }
  for (int s = 0; s < kA96States; s++) lay(s);
  for (int p = kA96States - 1; p >= 0; p--) {
    const int s = chainOrder[table][p];
    const bool follows = p + 1 < kA96States && chainOrder[table][p + 1] == entries[s][table].base;
    chains[s][table].length =
        zero[s] && follows ? uint8_t(std::min(chains[chainOrder[table][p + 1]][table].length + 1, 255)) : 0;
  }
}

// The symbol loop: the plain one one symbol at a time, the fast one (with BMI2's shifts) also
// taking chains of zeros whole.
struct tTansLoop {
  template <bool kChains>
  [[gnu::always_inline]] static inline tTansResult run(tTansDecoder& d, const uint8_t* data, uint32_t size,
                                                       int blockCount, int16_t* out, uint64_t& bitsUsed);
};

namespace {

uint64_t loadLittle64(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// The eight bytes from byte bytePos on, those past the size read as zero.
[[gnu::noinline]] uint64_t boundedWord(const uint8_t* data, uint32_t size, uint64_t bytePos) {
  return peekBits64(data, size, bytePos * 8);
}

// The exponential-Golomb number at bit pos (k zero bits, a one, then k bits of offset): its
// value 2^k + offset and the position after it. False for 24 or more zero bits.
[[gnu::noinline]] bool golomb(const uint8_t* data, uint32_t size, uint64_t& pos, uint32_t& value) {
  const uint64_t g = peekBits64(data, size, pos);
  if ((g & 0xFFFFFF) == 0) return false;
  const int k = std::countr_zero(g);
  value = (1u << k) + (uint32_t(g >> (k + 1)) & ((1u << k) - 1));
  pos += uint64_t(2 * k + 1);
  return true;
}

#if defined(__x86_64__)
// How many of the kChainSpan records from p on equal the first (1..kChainSpan).
uint32_t equalRecords(const uint8_t* p) {
  const __m128i first = _mm_set1_epi8(char(p[0]));
  const uint32_t low = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), first)));
  const uint32_t high =
      uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), first)));
  return uint32_t(std::countr_one(low | high << 16));
}
#endif

}  // namespace

// The bit buffer holds the stream from bit bytePos * 8 - avail on: its low avail bits are those
// bits, the bits above them zero or the stream's own next bits. A refill tops it up to at least
// 56 bits once fewer than 16 are left, more than any symbol but an escape takes; only the reads
// within eight bytes of the end take the bounded path, where bits past the size read as zero.
template <bool kChains>
inline tTansResult tTansLoop::run(tTansDecoder& d, const uint8_t* data, uint32_t size, int blockCount,
                                  int16_t* out, uint64_t& bitsUsed) {
  using tEntry = tTansDecoder::tEntry;
  const uint64_t fastLimit = size >= 8 ? size - 8 : 0;
  uint64_t bytePos = 1;
  uint32_t state = uint32_t(peekBits64(data, size, 0) & 0xFF);
  uint64_t buffer = 0;
  uint32_t avail = 0;
  // The records the previous block left, and those this block leaves for the next.
  uint8_t* previous = d.records[0];
  uint8_t* next = d.records[1];
  for (int b = 0; b < blockCount; b++) {
    int16_t* q = out + size_t(b) * kA96Coefficients;
    // Chains of zeros are not stored one by one.
    if constexpr (kChains) std::memset(q, 0, kA96Coefficients * sizeof *q);
    // s1..s3: eight times the capped magnitudes m1..m3 of the three positions before the current
    // one (zero before position 0), s1 also where m1's table is among the eight choices;
    // older = m2 + m3 + m4, ready before m1 is.
    uint32_t s1 = 0, s2 = 0, s3 = 0, older = 0;
    for (int band = 0; band < kA96Bands; band++) {
      const uint8_t* rows = d.tableOf[band][0];
      const size_t end = size_t(d.bandStop[band]);
      size_t i = size_t(d.bandStart[band]);
      while (i < end) {
        if (avail < 16) {
          const uint64_t word =
              bytePos <= fastLimit ? loadLittle64(data + bytePos) : boundedWord(data, size, bytePos);
          buffer |= word << avail;
          bytePos += (63 - avail) >> 3;
          avail |= 56;
        }
        // The tables for m1 = 0..7 at this position's previous context and older sum, then the
        // one that m1 picks.
        const uint64_t choices = loadLittle64(rows + previous[i] + older);
        const uint32_t table = uint8_t(choices >> s1);
#if defined(__x86_64__)
        if constexpr (kChains) {
          // With the last four magnitudes zero, each zero of a chain leaves the context as it
          // was, so the table stays the same as long as the previous context does.
          if ((s1 | older) == 0) {
            const tTansDecoder::tChain chain = d.chains[state][table];
            if (chain.length != 0) {
              const size_t n = std::min({size_t(chain.length), size_t(equalRecords(previous + i)), end - i});
              state = d.chainOrder[table][chain.at + n];
              std::memset(next + i, 0, tTansDecoder::kChainSpan);
              i += n;
              continue;
            }
          }
        }
#endif
        const tEntry& e = d.entries[state][table];
        if (e.kind == tTansDecoder::kNormal) [[likely]] {
          const uint32_t negative = uint32_t(buffer) & e.sign;
          state = e.base + (uint32_t(buffer >> e.sign) & e.mask);
          buffer >>= e.bits;
          avail -= e.bits;
          q[i] = int8_t(e.value[negative]);
          next[i] = d.contextRow[s1 + e.capped8];
          older = (s1 + s2 + s3) >> 3;
          s3 = s2;
          s2 = s1;
          s1 = e.capped8;
          i++;
          continue;
        }
        if (e.kind == tTansDecoder::kRun) {
          const size_t length = e.value[0];
          if (i + length > end) return tTansResult::invalid;
          state = e.base + (uint32_t(buffer) & e.mask);
          buffer >>= e.bits;
          avail -= e.bits;
          std::fill(q + i, q + i + length, int16_t(0));
          next[i] = d.contextRow[s1];
          std::fill(next + i + 1, next + i + length, uint8_t(0));
          // Runs are at least one long; from four on, the history is all zeros.
          older = length == 1 ? (s1 + s2 + s3) >> 3 : length == 2 ? (s1 + s2) >> 3 : length == 3 ? s1 >> 3 : 0;
          s3 = length == 1 ? s2 : length == 2 ? s1 : 0;
          s2 = length == 1 ? s1 : 0;
          s1 = 0;
          i += length;
          continue;
        }
        if (e.kind != tTansDecoder::kEscape) return tTansResult::invalid;
        const uint32_t negative = uint32_t(buffer) & 1;
        state = e.base + (uint32_t(buffer >> 1) & e.mask);
        uint64_t pos = bytePos * 8 - avail + e.bits;
        uint32_t magnitude = 0;
        if (!golomb(data, size, pos, magnitude)) return tTansResult::invalid;
        // The buffer starts again at pos, with its low 56 - pos % 8 bits counted.
        buffer = peekBits64(data, size, pos);
        avail = 56 - uint32_t(pos & 7);
        bytePos = (pos >> 3) + 7;
        magnitude += e.value[0] - 1u;
        if (magnitude > 32767 + negative) return tTansResult::invalid;
        q[i] = int16_t(negative ? -int32_t(magnitude) : int32_t(magnitude));
        const uint32_t capped8 = 8 * std::min<uint32_t>(magnitude, 7);
        next[i] = d.contextRow[s1 + capped8];
        older = (s1 + s2 + s3) >> 3;
        s3 = s2;
        s2 = s1;
        s1 = capped8;
        i++;
      }
    }
    std::swap(previous, next);
  }
  bitsUsed = bytePos * 8 - avail;
  return tTansResult::ok;
}

namespace {

tTansResult decodePlain(tTansDecoder& d, const uint8_t* data, uint32_t size, int blockCount, int16_t* out,
                        uint64_t& bitsUsed) {
  return tTansLoop::run<false>(d, data, size, blockCount, out, bitsUsed);
}

#if defined(__x86_64__)
__attribute__((target("bmi2"))) tTansResult decodeFast(tTansDecoder& d, const uint8_t* data, uint32_t size,
                                                       int blockCount, int16_t* out, uint64_t& bitsUsed) {
  return tTansLoop::run<true>(d, data, size, blockCount, out, bitsUsed);
}
#endif

}  // namespace

bool tTansDecoder::fastPathAvailable() {
  return platform::hasBmi2();
}

void tTansDecoder::setFastPath(bool on) { fast = on && fastPathAvailable(); }

tTansResult tTansDecoder::decode(const uint8_t* data, uint32_t size, int blockCount, int16_t* out,
                                 uint64_t& bitsUsed) {
  bitsUsed = 0;
  if (runEscapeBase != 1) return tTansResult::invalid;
  std::memset(records, 0, sizeof records);
#if defined(__x86_64__)
  if (fast) return decodeFast(*this, data, size, blockCount, out, bitsUsed);
#endif
  return decodePlain(*this, data, size, blockCount, out, bitsUsed);
}

}  // namespace dustup
