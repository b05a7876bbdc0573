/*
 * Unpacks the built-in entropy-coding profiles on first use and checks that a profile can drive
 * the coder. The check goes from the shared maps to the individual tables and stops at the first
 * fault, so later tests can rely on earlier ones.
 */
#include "audio/a96_profiles.h"

#include <vector>

#include "audio/a96_profile_blob.h"
#include "compression/lz4.h"

namespace dustup {

const uint8_t* a96TransformProfiles() {
  // A function-local static is built once, even with several threads calling, and the returned
  // pointer stays valid until the program ends.
  static const tBytes expanded = [] {
    tBytes packed(kA96ProfileBlob, kA96ProfileBlob + kA96ProfileBlobSize), bytes;
    lz4Decode(packed, kA96ProfileBlobExpanded, bytes);
    // Must run forward, as each byte builds on the one just restored: 5, 2, 255 becomes 5, 7, 6.
    // The first byte is stored as it is.
    for (size_t i = 1; i < bytes.size(); i++) bytes[i] = uint8_t(bytes[i] + bytes[i - 1]);
    return bytes;
  }();
  return expanded.data();
}

// Returns a description of the first fault, or an empty string when there is none. The profile
// must have its full length, since sizes are not checked here.
std::string a96ProfileFault(const uint8_t* profile) {
  const uint8_t* escapeBase = profile + kA96EscapeBaseAt;
  const uint8_t* runLength = profile + kA96RunLengthAt;
  const uint8_t* bandMap = profile + kA96BandMapAt;
  const uint8_t* selection = profile + kA96SelectionAt;
  int band = 0;
  for (int i = 0; i < kA96Coefficients; i++) {
    while (i >= kA96BandEnd[band]) band++;
    if (bandMap[i] != band) return "band map differs from the band ends at position " + std::to_string(i);
  }
  for (int i = 0; i < kA96Contexts; i++) {
    if (selection[i] >= kA96Tables) return "selection entry " + std::to_string(i) + " names no table";
  }
  if (escapeBase[kA96RunTable] != 1) return "run table escape base is not 1";
  for (int h = 0; h < kA96RunSymbols; h++) {
    // Strict growth lets the encoder find the longest fitting run by stepping down from the last
    // entry.
    if (runLength[h] == 0 || (h > 0 && runLength[h] <= runLength[h - 1])) return "run lengths do not grow";
  }
  for (int t = 0; t < kA96Tables; t++) {
    const std::string name = "table " + std::to_string(t) + ": ";
    const int base = escapeBase[t];
    // The base is also the escape's id in ordinary tables, and the encoder's arrays have 16
    // entries.
    if (base < 1 || base > 15) return name + "escape base outside 1..15";
    const bool run = t == kA96RunTable;
    // Symbol ids: magnitudes (or run nibbles) 0..n-1, then the escape as id n.
    const int n = run ? kA96RunSymbols : base;
    std::vector<int> count(size_t(n + 1), 0);
    std::vector<std::vector<int>> occurrences(size_t(n + 1));
    for (int s = 0; s < kA96States; s++) {
      const uint8_t code = profile[kA96SymbolAt + t * kA96States + s];
      const int next = profile[kA96NextStateAt + t * kA96States + s];
      const int hi = code >> 4, r = code & 15;
      // Reading r bits can reach next + 2^r - 1, which must stay a state: r = 5 allows next up to
      // 224.
      if (r > kA96StateBits || next + (1 << r) - 1 > 255) {
        return name + "next-state range of state " + std::to_string(s) + " leaves the states";
      }
      int id;
      if (hi == kA96EscapeNibble) {
        id = n;
      } else if (hi < n) {
        id = hi;
      } else {
        return name + "state " + std::to_string(s) + " holds a symbol the table cannot have";
      }
      // The state's place among its symbol's states, as the encoder finds it again.
      const int occurrence = (next + 256) >> r;
      if ((occurrence << r) != next + 256) return name + "misaligned next-state base at state " + std::to_string(s);
      count[size_t(id)]++;
      occurrences[size_t(id)].push_back(occurrence);
    }
    for (int id = 0; id <= n; id++) {
      const int f = count[size_t(id)];
      // The encoder could not code such a symbol at all.
      if (f == 0) return name + "symbol " + std::to_string(id) + " has no state";
      std::vector<bool> seen(size_t(2 * f), false);
      for (int o : occurrences[size_t(id)]) {
        // The f occurrences must fill f .. 2f - 1 once each; with no value outside or repeated,
        // none can be absent. Three states need exactly 3, 4 and 5.
        if (o < f || o >= 2 * f || seen[size_t(o)]) return name + "states of symbol " + std::to_string(id) + " do not form a tANS code";
        seen[size_t(o)] = true;
      }
    }
  }
  return "";
}

}  // namespace dustup
