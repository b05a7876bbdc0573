#pragma once
// Hand-built A96 transform streams for the decoder tests: profile tables whose every state
// takes eight state bits (so any state can follow any other and a forward writer suffices), a
// coefficient-section writer that applies the context rules on its own, and frame and stream
// builders. Written independently of the encoder so the two cannot share a mistake.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

#include "a96_fixture.h"
#include "audio/a96_profiles.h"

namespace dustup::test {

// Bits least significant first, byte by byte.
class tByteBits {
 public:
  void put(uint64_t value, int n) {
    for (int i = 0; i < n; i++) {
      if (bits % 8 == 0) bytes.push_back(0);
      bytes.back() |= uint8_t(((value >> i) & 1) << (bits % 8));
      bits++;
    }
  }
  std::vector<uint8_t> bytes;
  uint64_t bits = 0;
};

// Three profiles. In every table state s holds symbol id (s + shift[t]) % ids: magnitudes (or
// run indices) 0..ids-2, the escape last, each with r = 8 and base 0. The run table's state
// 255 holds the unused nibble 10.
struct tHandProfiles {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(kA96ProfileBlobExpanded, 0);
  uint8_t* profile(int p) { return bytes.data() + p * kA96ProfileBytes; }

  explicit tHandProfiles(const std::function<int(int band, int sum, int prev)>& selection = nullptr) {
    const int runLengths[kA96RunSymbols] = {1, 2, 3, 4, 5, 6, 8, 12, 16, 24};
    for (int p = 0; p < kA96Profiles; p++) {
      uint8_t* t = profile(p);
      for (int k = 0; k < kA96Tables; k++) t[kA96EscapeBaseAt + k] = k == kA96RunTable ? 1 : uint8_t(3 + k % 3);
      for (int h = 0; h < kA96RunSymbols; h++) t[kA96RunLengthAt + h] = uint8_t(runLengths[h]);
      int band = 0;
      for (int i = 0; i < kA96Coefficients; i++) {
        while (i >= kA96BandEnd[band]) band++;
        t[kA96BandMapAt + i] = uint8_t(band);
      }
      for (int b = 0; b < kA96Bands; b++) {
        for (int sum = 0; sum < kA96SumContexts; sum++) {
          for (int prev = 0; prev < kA96PreviousContexts; prev++) {
            t[kA96SelectionAt + a96ContextIndex(b, sum, prev)] = uint8_t(selection ? selection(b, sum, prev) : 0);
          }
        }
      }
      for (int k = 0; k < kA96Tables; k++) {
        const int ids = ids_(t, k);
        for (int s = 0; s < kA96States; s++) {
          const int id = (s + 7 * k) % ids;
          uint8_t code = id == ids - 1 ? 0xF8 : uint8_t(id << 4 | 8);
          if (k == kA96RunTable && s == 255) code = 0xA8;
          t[kA96SymbolAt + k * kA96States + s] = code;
          t[kA96NextStateAt + k * kA96States + s] = 0;
        }
      }
    }
  }
  static int ids_(const uint8_t* t, int k) {
    return (k == kA96RunTable ? kA96RunSymbols : t[kA96EscapeBaseAt + k]) + 1;
  }
  // The first state of table k that holds the symbol byte code.
  static int stateOf(const uint8_t* t, int k, uint8_t code) {
    for (int s = 0; s < kA96States; s++) {
      if (t[kA96SymbolAt + k * kA96States + s] == code) return s;
    }
    return -1;
  }
};

// One coded symbol: its table and byte, and the bits that follow the state choice.
struct tHandSymbol {
  int table;
  uint8_t code;
  int sign;            // -1: none
  uint32_t magnitude;  // escapes: coded with the table's escape base
};

// The symbols of blockCount blocks of coefficients under a profile, by the context rules:
// sumContext from the capped magnitudes of the four positions before (this block only),
// previousContext from the context the previous block left at the position.
inline std::vector<tHandSymbol> handSymbols(const uint8_t* t, const std::vector<int16_t>& q, int blockCount) {
  std::vector<tHandSymbol> out;
  std::vector<int> prevContext(kA96Coefficients, 0);
  for (int b = 0; b < blockCount; b++) {
    const int16_t* v = q.data() + b * kA96Coefficients;
    std::vector<int> capped(kA96Coefficients, 0), context(kA96Coefficients, 0);
    auto cap = [&](int i) { return i < 0 ? 0 : capped[size_t(i)]; };
    int i = 0;
    while (i < kA96Coefficients) {
      const int band = t[kA96BandMapAt + i];
      const int sum = std::min(cap(i - 1) + cap(i - 2) + cap(i - 3) + cap(i - 4), 7);
      const int table = t[kA96SelectionAt + a96ContextIndex(band, sum, std::min(prevContext[size_t(i)], 4))];
      const int m = std::abs(int(v[i]));
      if (table == kA96RunTable && m == 0) {
        int zeros = 0;
        while (i + zeros < kA96BandEnd[band] && v[i + zeros] == 0) zeros++;
        int h = kA96RunSymbols - 1;
        while (t[kA96RunLengthAt + h] > zeros) h--;
        const int length = t[kA96RunLengthAt + h];
        out.push_back({table, uint8_t(h << 4 | 8), -1, 0});
        context[size_t(i)] = std::min(cap(i - 1), 4);
        i += length;
        continue;
      }
      const int base = t[kA96EscapeBaseAt + table];
      const bool escape = table == kA96RunTable || m >= base;
      out.push_back({table, escape ? uint8_t(0xF8) : uint8_t(m << 4 | 8), m != 0 ? int(v[i] < 0) : -1,
                     uint32_t(m)});
      capped[size_t(i)] = std::min(m, 7);
      context[size_t(i)] = std::min(cap(i - 1) + capped[size_t(i)], 4);
      i++;
    }
    prevContext = context;
  }
  return out;
}

// The bits of a coefficient section (without padding and guard) for the symbols.
inline tByteBits handSectionBits(const uint8_t* t, const std::vector<tHandSymbol>& symbols) {
  tByteBits bits;
  auto stateFor = [&](size_t j) {
    return j < symbols.size() ? tHandProfiles::stateOf(t, symbols[j].table, symbols[j].code) : 0;
  };
  bits.put(uint32_t(stateFor(0)), 8);
  for (size_t j = 0; j < symbols.size(); j++) {
    const tHandSymbol& s = symbols[j];
    if (s.sign >= 0 || (s.code >> 4) == 15) bits.put(uint32_t(std::max(s.sign, 0)), 1);
    bits.put(uint32_t(stateFor(j + 1)), 8);
    if ((s.code >> 4) == 15) {
      const uint32_t v = s.magnitude - t[kA96EscapeBaseAt + s.table] + 1;  // 2^k + offset
      int k = 0;
      while ((v >> (k + 1)) != 0) k++;
      bits.put(0, k);
      bits.put(1, 1);
      bits.put(v - (1u << k), k);
    }
  }
  return bits;
}

// A whole coefficient section: bits, zero padding to the byte, eight guard bytes.
inline std::vector<uint8_t> handSection(const uint8_t* t, const std::vector<int16_t>& q, int blockCount) {
  std::vector<uint8_t> bytes = handSectionBits(t, handSymbols(t, q, blockCount)).bytes;
  bytes.resize(bytes.size() + 8, 0);
  return bytes;
}

// A scale section in which every band of every block of both channels has the scale factor f
// (first value, then all-zero deltas as zero blocks).
inline std::vector<uint8_t> uniformScales(int f, int blockCount) {
  tByteBits bits;
  for (int c = 0; c < 2; c++) {
    bits.put(uint32_t(f + 4), 5);
    for (int left = kA96Bands * blockCount - 1; left > 0; left -= 256) bits.put(0b01, 2);
  }
  return bits.bytes;
}

// One transform frame's parts, assembled by payload().
struct tTransformFrame {
  std::vector<uint8_t> types;  // one per block
  std::vector<uint8_t> scales;
  std::vector<uint8_t> mid, side;
  std::vector<uint8_t> payload() const {
    std::vector<uint8_t> out;
    out.push_back(uint8_t(types.size()));
    putLE(out, scales.size(), 2);
    putLE(out, mid.size(), 2);
    putLE(out, side.size(), 2);
    std::vector<uint8_t> packed((2 * types.size() + 7) / 8, 0);
    for (size_t i = 0; i < types.size(); i++) packed[i / 4] |= uint8_t(types[i] << (2 * (i % 4)));
    out.insert(out.end(), packed.begin(), packed.end());
    out.insert(out.end(), scales.begin(), scales.end());
    out.insert(out.end(), mid.begin(), mid.end());
    out.insert(out.end(), side.begin(), side.end());
    return out;
  }
};

// A frame of the given block types with scale factor f everywhere and the coefficients of mid
// and side (blockCount x 1024 each; empty means all zero).
inline tTransformFrame handFrame(const uint8_t* t, std::vector<uint8_t> types, int f,
                                 std::vector<int16_t> mid = {}, std::vector<int16_t> side = {}) {
  const int count = int(types.size());
  mid.resize(size_t(count) * kA96Coefficients, 0);
  side.resize(size_t(count) * kA96Coefficients, 0);
  tTransformFrame frame;
  frame.types = std::move(types);
  frame.scales = uniformScales(f, count);
  frame.mid = handSection(t, mid, count);
  frame.side = handSection(t, side, count);
  return frame;
}

// A version 0.9 transform stream of these frames (profile in header byte 5).
inline std::vector<uint8_t> transformFile(const std::vector<tTransformFrame>& frames, int32_t sampleCount,
                                          int profile = 0) {
  tFixtureHeader h;
  h.minor = 9;
  h.mode = 4;
  h.chunkSize = 64;
  h.sampleCount = sampleCount;
  std::vector<tFixtureFrame> out;
  for (const auto& f : frames) {
    tFixtureFrame ff;
    ff.payload = f.payload();
    ff.b5 = uint8_t(profile);
    out.push_back(ff);
  }
  return a96File(h, out);
}

}  // namespace dustup::test
