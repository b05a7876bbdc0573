/*
 * Turns quantised coefficients into the tANS-coded bytes of a section, or only measures how many
 * they take. One function walks the blocks and emits symbols, each tagged with the table its
 * context selects; the coder then runs over them backwards to find the state bits, and codeSection
 * writes them forwards. sectionBytes stops after the backward pass, so any change to what is
 * written must be mirrored in the bit count there. The symbol and state lists are scratch space
 * refilled by each call.
 */
#include "audio_encode/a96_entropy_encode.h"

#include <algorithm>
#include <cstdlib>

#include "compression_encode/bits_encode.h"
#include "foundation/bits.h"

namespace dustup {

namespace {

// Exp-Golomb bits of an escape magnitude m >= base: k zero bits, a one, k bits of offset.
inline int golombK(uint32_t magnitude, int base) {
  // Adding 1 keeps v at least 1, so k is the position of its top bit: magnitude 20 with base 15
  // gives v = 6 and k = 2.
  uint32_t v = magnitude - uint32_t(base) + 1;
  int k = 0;
  while ((v >> (k + 1)) != 0) k++;
  return k;
}

}  // namespace

void a96SectionSymbols(const uint8_t* profile, const int16_t* coefficients, int blockCount,
                       std::vector<tA96Symbol>& out) {
  const uint8_t* escapeBase = profile + kA96EscapeBaseAt;
  const uint8_t* runLength = profile + kA96RunLengthAt;
  const uint8_t* bandMap = profile + kA96BandMapAt;
  const uint8_t* selection = profile + kA96SelectionAt;
  // Context of each position as the previous block left it, then as this block sets it.
  uint8_t context[kA96Coefficients] = {};
  // The window w1..w4 restarts in each block while context carries over; position i is read before
  // it is overwritten, so it still describes the previous block.
  for (int b = 0; b < blockCount; b++) {
    const int16_t* q = coefficients + size_t(b) * kA96Coefficients;
    int w1 = 0, w2 = 0, w3 = 0, w4 = 0;  // capped magnitudes at i-1 .. i-4
    int i = 0;
    while (i < kA96Coefficients) {
      const int band = bandMap[i];
      const int sum = std::min(w1 + w2 + w3 + w4, kA96SumContexts - 1);
      const int ctx = a96ContextIndex(band, sum, std::min<int>(context[i], kA96PreviousContexts - 1));
      const int table = selection[ctx];
      const int magnitude = std::abs(int(q[i]));
      if (table == kA96RunTable && magnitude == 0) {
        int zeros = 1;
        const int end = std::min(kA96BandEnd[band], i + int(runLength[kA96RunSymbols - 1]));
        while (i + zeros < end && q[i + zeros] == 0) zeros++;
        // The first entry must not exceed 1, or h would drop below 0. With entries 1, 2, 4, 8,
        // five zeros give a run of 4, and the fifth is coded afresh with its own context.
        int h = kA96RunSymbols - 1;
        while (runLength[h] > zeros) h--;
        const int length = runLength[h];
        out.push_back({uint16_t(ctx), uint8_t(table), uint8_t(h), 0, uint16_t(length)});
        // The single-value rule below with magnitude 0; later positions of the run have a zero on
        // their left and so get 0.
        context[i] = uint8_t(std::min(w1, 4));
        for (int k = 1; k < length; k++) context[i + k] = 0;
        // The window of the last four positions fills with zeros.
        if (length >= 4) {
          w1 = w2 = w3 = w4 = 0;
        } else {
          for (int k = 0; k < length; k++) {
            w4 = w3;
            w3 = w2;
            w2 = w1;
            w1 = 0;
          }
        }
        i += length;
        continue;
      }
      // Zeros took the run branch, so with base 1 whatever the run table still codes here is an
      // escape.
      const int base = table == kA96RunTable ? 1 : escapeBase[table];
      const int escapeId = table == kA96RunTable ? kA96RunSymbols : base;
      const int id = magnitude < base ? magnitude : escapeId;
      out.push_back({uint16_t(ctx), uint8_t(table), uint8_t(id), uint8_t(q[i] < 0), uint16_t(magnitude)});
      const int m = std::min(magnitude, 7);
      // Must come before the shift, while w1 is still the left neighbour: w1 = 2 and m = 3 store
      // the cap, 4.
      context[i] = uint8_t(std::min(w1 + m, 4));
      w4 = w3;
      w3 = w2;
      w2 = w1;
      w1 = m;
      i++;
    }
  }
}

// Keeps the pointer, so the profile must outlive the coder.
tA96EntropyCoder::tA96EntropyCoder(const uint8_t* profile) : profile(profile) {
  for (int t = 0; t < kA96Tables; t++) {
    tTable& table = tables[t];
    const bool run = t == kA96RunTable;
    table.escapeBase = profile[kA96EscapeBaseAt + t];
    table.escapeId = run ? kA96RunSymbols : table.escapeBase;
    const uint8_t* code = profile + kA96SymbolAt + t * kA96States;
    const uint8_t* next = profile + kA96NextStateAt + t * kA96States;
    auto idOf = [&](uint8_t c) { return (c >> 4) == kA96EscapeNibble ? table.escapeId : (c >> 4); };
    for (int s = 0; s < kA96States; s++) table.freq[idOf(code[s])]++;
    for (int id = 1; id <= table.escapeId; id++) table.first[id] = uint16_t(table.first[id - 1] + table.freq[id - 1]);
    // State s holds occurrence (next + 256) >> r of its symbol, freq .. 2 freq - 1.
    for (int s = 0; s < kA96States; s++) {
      const int id = idOf(code[s]), r = code[s] & 15;
      // With freq 3, next 64 and r 6 give (64 + 256) >> 6 = 5, the last of occurrences 3 to 5,
      // hence slot first + 2.
      const int occurrence = (next[s] + kA96States) >> r;
      table.stateOf[table.first[id] + occurrence - table.freq[id]] = uint8_t(s);
    }
  }
}

uint64_t tA96EntropyCoder::reversePass(int& initialState) {
  const size_t n = symbols.size();
  stateBits.resize(n);
  stateValue.resize(n);
  uint64_t bits = kA96StateBits;
  uint32_t x = kA96States;  // state 0, plus 256
  // Backwards, because the state reached after coding symbol k is the one the decoder holds when
  // it reads k.
  for (size_t k = n; k-- > 0;) {
    const tA96Symbol& sym = symbols[k];
    const tTable& table = tables[sym.table];
    const uint32_t f = table.freq[sym.id];
    // Drops low bits until x >> r lies in f .. 2f - 1, which relies on f being at least 1. For f =
    // 3, x = 400: r = 7, occurrence 3, and 16 remains as the state bits.
    int r = 0;
    while ((x >> r) >= 2 * f) r++;
    stateBits[k] = uint8_t(r);
    stateValue[k] = uint16_t(x & ((1u << r) - 1));
    x = kA96States + table.stateOf[table.first[sym.id] + (x >> r) - f];
    bits += uint64_t(r);
    if (sym.table == kA96RunTable && sym.id < kA96RunSymbols) continue;
    if (sym.value != 0) bits += 1;
    if (sym.id == table.escapeId) bits += uint64_t(2 * golombK(sym.value, table.escapeBase) + 1);
  }
  initialState = int(x - kA96States);
  return bits;
}

uint32_t tA96EntropyCoder::sectionBytes(const int16_t* coefficients, int blockCount) {
  symbols.clear();
  a96SectionSymbols(profile, coefficients, blockCount, symbols);
  int initial;
  // Rounds up to whole bytes and adds the guard: 20 bits take 3 + 8 = 11 bytes.
  return uint32_t((reversePass(initial) + 7) / 8 + 8);
}

void tA96EntropyCoder::codeSection(const int16_t* coefficients, int blockCount, tBytes& out) {
  symbols.clear();
  a96SectionSymbols(profile, coefficients, blockCount, symbols);
  int initial;
  reversePass(initial);
  tBitWriter w;
  w.writeBits(uint32_t(initial), kA96StateBits);
  for (size_t k = 0; k < symbols.size(); k++) {
    const tA96Symbol& sym = symbols[k];
    const tTable& table = tables[sym.table];
    const bool isRun = sym.table == kA96RunTable && sym.id < kA96RunSymbols;
    if (!isRun && sym.value != 0) w.writeBits(sym.negative, 1);
    w.writeBits(stateValue[k], stateBits[k]);
    if (!isRun && sym.id == table.escapeId) {
      const int k2 = golombK(sym.value, table.escapeBase);
      const uint32_t v = uint32_t(sym.value) - uint32_t(table.escapeBase) + 1;
      // The top bit of v is implied by k2, so only the rest follows: v = 6 writes 4 in three bits,
      // then 2 in two.
      w.writeBits(1u << k2, k2 + 1);
      w.writeBits(v - (1u << k2), k2);
    }
  }
  const tBytes& bytes = w.finish();
  // Appends, leaving earlier sections in out intact; framePayload takes the growth as the
  // section's length.
  out.insert(out.end(), bytes.begin(), bytes.end());
  out.insert(out.end(), 8, uint8_t(0));
}

}  // namespace dustup
