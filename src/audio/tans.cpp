#include "audio/tans.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "foundation/bits.h"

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
        e.magnitude = escapeBase[t];
      } else if (t == kA96RunTable) {
        e.kind = high < kA96RunSymbols ? kRun : kInvalid;
        e.bits = uint8_t(r);
        e.magnitude = high < kA96RunSymbols ? runLength[high] : 0;
      } else {
        e.kind = kNormal;
        e.sign = high != 0 ? 1 : 0;
        e.bits = uint8_t(e.sign + r);
        e.magnitude = uint8_t(high);
        e.capped = uint8_t(std::min(high, 7));
        e.capped8 = uint8_t(8 * e.capped);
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
  for (int v = 0; v < 15; v++) contextRow[v] = uint8_t(32 * std::min(v, 4));
  runEscapeBase = escapeBase[kA96RunTable];
}

tTansResult tTansDecoder::decode(const uint8_t* data, uint32_t size, int blockCount, int16_t* out,
                                 uint64_t& bitsUsed) {
  bitsUsed = 0;
  if (runEscapeBase != 1) return tTansResult::invalid;
  std::memset(previousRow, 0, sizeof previousRow);
  // buffer holds the bits from stream position start on, of which avail are still unconsumed
  // (at least that many valid); it is refilled a 64-bit word at a time.
  uint64_t start = 8;
  uint32_t state = uint32_t(peekBits64(data, size, 0) & 0xFF);
  uint64_t buffer = peekBits64(data, size, start);
  int avail = 56;
  for (int b = 0; b < blockCount; b++) {
    int16_t* q = out + size_t(b) * kA96Coefficients;
    // Capped magnitudes of the four positions before the current one (zero before position 0);
    // older = m2 + m3 + m4, ready before m1 is; shift = 8 m1.
    uint32_t m1 = 0, m2 = 0, m3 = 0, older = 0, shift = 0;
    for (int band = 0; band < kA96Bands; band++) {
      const uint8_t* rows = tableOf[band][0];
      const int end = bandStop[band];
      int i = bandStart[band];
      while (i < end) {
        if (avail < 16) {
          start += uint64_t(56 - avail);
          buffer = peekBits64(data, size, start);
          avail = 56;
        }
        // The tables for m1 = 0..7 at this position's previous context and older sum, then the
        // one that m1 picks.
        uint64_t choices;
        std::memcpy(&choices, rows + previousRow[i] + older, sizeof choices);
        const tEntry& e = entries[state][uint8_t(choices >> shift)];
        if (e.kind == kNormal) {
          const uint32_t negative = uint32_t(buffer) & e.sign;
          state = e.base + (uint32_t(buffer >> e.sign) & e.mask);
          buffer >>= e.bits;
          avail -= e.bits;
          q[i] = int16_t((int32_t(e.magnitude) ^ -int32_t(negative)) + int32_t(negative));
          previousRow[i] = contextRow[m1 + e.capped];
          older = m1 + m2 + m3;
          m3 = m2;
          m2 = m1;
          m1 = e.capped;
          shift = e.capped8;
          i++;
          continue;
        }
        if (e.kind == kRun) {
          const int length = e.magnitude;
          if (i + length > end) return tTansResult::invalid;
          state = e.base + (uint32_t(buffer) & e.mask);
          buffer >>= e.bits;
          avail -= e.bits;
          std::fill(q + i, q + i + length, int16_t(0));
          previousRow[i] = contextRow[m1];
          std::fill(previousRow + i + 1, previousRow + i + length, uint8_t(0));
          for (int k = 0; k < std::min(length, 4); k++) {
            older = m1 + m2 + m3;
            m3 = m2;
            m2 = m1;
            m1 = 0;
          }
          shift = 0;
          i += length;
          continue;
        }
        if (e.kind != kEscape) return tTansResult::invalid;
        const uint32_t negative = uint32_t(buffer) & 1;
        state = e.base + (uint32_t(buffer >> 1) & e.mask);
        uint64_t pos = start + uint64_t(56 - avail) + e.bits;
        // Exponential-Golomb: k zero bits, a one, then k bits of offset.
        const uint64_t g = peekBits64(data, size, pos);
        if ((g & 0xFFFFFF) == 0) return tTansResult::invalid;
        const int k = std::countr_zero(g);
        const uint32_t offset = uint32_t(g >> (k + 1)) & ((1u << k) - 1);
        pos += uint64_t(2 * k + 1);
        start = pos;
        buffer = peekBits64(data, size, start);
        avail = 56;
        const uint32_t magnitude = (1u << k) + offset + e.magnitude - 1;
        if (magnitude > 32767 + negative) return tTansResult::invalid;
        q[i] = int16_t(negative ? -int32_t(magnitude) : int32_t(magnitude));
        const uint32_t capped = std::min<uint32_t>(magnitude, 7);
        previousRow[i] = contextRow[m1 + capped];
        older = m1 + m2 + m3;
        m3 = m2;
        m2 = m1;
        m1 = capped;
        shift = 8 * capped;
        i++;
      }
    }
  }
  bitsUsed = start + uint64_t(56 - avail);
  return tTansResult::ok;
}

}  // namespace dustup
