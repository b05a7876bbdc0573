#pragma once
// Turning symbol statistics into the bytes of an A96 transform profile: normalised frequencies,
// the spread of each symbol over the 256 states, the decode arrays, and the stored blob (delta
// coding, LZ4, a C++ source file).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/a96_profiles.h"
#include "foundation/types.h"

namespace dustup::a96tables {

// Fixed for streams already coded: the smallest escaped magnitude of each table per profile,
// and the zero-run lengths of the run table's symbols.
constexpr uint8_t kEscapeBases[kA96Profiles][kA96Tables] = {
    {4, 5, 7, 8, 4, 10, 2, 1}, {5, 6, 11, 13, 4, 15, 3, 1}, {3, 8, 13, 15, 15, 5, 7, 1}};
constexpr uint8_t kRunLengths[kA96RunSymbols] = {1, 2, 3, 4, 5, 6, 8, 12, 16, 24};

// Symbols a table codes: magnitudes 0..base-1 (run lengths for the run table) and the escape,
// which is always the last id.
inline int tableSymbols(int profile, int table) {
  return (table == kA96RunTable ? kA96RunSymbols : kEscapeBases[profile][table]) + 1;
}

struct tProfileDesign {
  std::array<uint8_t, kA96Contexts> selection{};
  // Per table, a count for every symbol id (any scale; zero is allowed).
  std::array<std::vector<double>, kA96Tables> counts;
};

// Frequencies summing to 256, each at least 1, chosen to code the counts in the fewest bits.
std::vector<int> normaliseCounts(const std::vector<double>& counts);

// The 6,112 bytes of one profile.
void writeProfile(int profile, const tProfileDesign& design, uint8_t* out);

// Delta-coded and LZ4-compressed, as the program stores the expanded profiles.
tBytes packProfiles(const uint8_t* expanded);
// The C++ source that defines the packed blob.
std::string blobSource(const tBytes& packed);

}  // namespace dustup::a96tables
