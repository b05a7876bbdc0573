#pragma once
// The three entropy-coding profiles of the A96 transform mode: per profile the escape bases and
// run lengths, the band map, the table selection by context, and the symbol and next-state arrays
// of eight 256-state tANS tables (the last one codes runs of zeros). Decoder and encoder both read
// the expanded bytes; the layout is fixed because coded streams depend on it.
#include <cstdint>
#include <string>

namespace dustup {

constexpr int kA96Profiles = 3;
constexpr int kA96ProfileBytes = 6112;
constexpr int kA96ProfileBlobExpanded = kA96Profiles * kA96ProfileBytes;  // 18,336

constexpr int kA96Coefficients = 1024;
constexpr int kA96Bands = 24;
constexpr int kA96SumContexts = 8;
constexpr int kA96PreviousContexts = 5;
constexpr int kA96Contexts = kA96Bands * kA96SumContexts * kA96PreviousContexts;  // 960
constexpr int kA96Tables = 8;
constexpr int kA96RunTable = kA96Tables - 1;
constexpr int kA96States = 256;
constexpr int kA96StateBits = 8;
constexpr int kA96RunSymbols = 10;
constexpr uint8_t kA96EscapeNibble = 15;

// Byte offsets inside one profile.
constexpr int kA96EscapeBaseAt = 0;     // 16 bytes, the first kA96Tables used
constexpr int kA96RunLengthAt = 16;     // 16 bytes, the first kA96RunSymbols used
constexpr int kA96BandMapAt = 32;       // kA96Coefficients bytes
constexpr int kA96SelectionAt = 1056;   // kA96Contexts bytes
constexpr int kA96SymbolAt = 2016;      // kA96Tables x kA96States bytes
constexpr int kA96NextStateAt = 4064;   // kA96Tables x kA96States bytes

// The first coefficient position after each band; the same in every profile.
constexpr int kA96BandEnd[kA96Bands] = {5,   10,  15,  20,  26,  32,  38,  45,  53,  62,  72,  84,
                                        98,  115, 137, 163, 196, 234, 279, 332, 399, 492, 648, 1024};

// The selection entry of a coding context.
inline int a96ContextIndex(int band, int sumContext, int previousContext) {
  return (band * kA96SumContexts + sumContext) * kA96PreviousContexts + previousContext;
}

// All three profiles, kA96ProfileBlobExpanded bytes, expanded from the stored blob on first use
// and shared by every caller for the rest of the run.
const uint8_t* a96TransformProfiles();
inline const uint8_t* a96TransformProfile(int profile) {
  return a96TransformProfiles() + profile * kA96ProfileBytes;
}

// Why the bytes of one profile cannot code or decode streams, or empty when they can: selection
// entries beyond the tables, a next-state base whose range leaves the states, a run table with
// other symbols than runs and escapes or an escape base other than 1, a band map that differs
// from the band ends, a table whose states do not form a complete tANS code for its symbols
// (every magnitude below the escape base, or every run length, plus the escape).
std::string a96ProfileFault(const uint8_t* profile);

}  // namespace dustup
