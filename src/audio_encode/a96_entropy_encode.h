#pragma once
// The entropy coder of the A96 transform mode's coefficient sections, the writing side of the
// context-adaptive 256-state tANS decoder. Symbols are found by walking the coefficients with
// exactly the decoder's contexts; they are then coded in reverse, which gives the state bits of
// every symbol, and written forward in the order the decoder reads them.
#include <cstdint>
#include <vector>

#include "audio/a96_profiles.h"
#include "foundation/types.h"

namespace dustup {

// One coded symbol of a coefficient section.
struct tA96Symbol {
  uint16_t context;  // the selection entry that chose the table
  uint8_t table;
  uint8_t id;        // magnitude, or run-length index in the run table; the escape is the last id
  uint8_t negative;  // sign of a nonzero magnitude
  uint16_t value;    // magnitude (normal and escape symbols) or the zero-run length
};

// The symbols of blockCount blocks of 1024 quantised coefficients (|q| <= 32767), blocks one
// after the other, coded with the given profile's band map, selection and escape bases. Where
// the run table is selected, a zero starts the longest run of the table that stays inside the
// band; a nonzero value there is an escape.
void a96SectionSymbols(const uint8_t* profile, const int16_t* coefficients, int blockCount,
                       std::vector<tA96Symbol>& out);

class tA96EntropyCoder {
 public:
  // The encoding tables are derived from the profile's decode arrays, which must be sound
  // (a96ProfileFault returns nothing).
  explicit tA96EntropyCoder(const uint8_t* profile);

  // The whole coefficient section: coded bits, zero padding to a byte, the 8-byte zero guard.
  void codeSection(const int16_t* coefficients, int blockCount, tBytes& out);
  // Its length in bytes, without writing it.
  uint32_t sectionBytes(const int16_t* coefficients, int blockCount);

 private:
  struct tTable {
    int escapeId = 0;
    int escapeBase = 1;
    uint16_t freq[16] = {};
    uint16_t first[16] = {};  // where each symbol's states start in stateOf
    uint8_t stateOf[kA96States] = {};
  };
  const uint8_t* profile;
  tTable tables[kA96Tables];
  std::vector<tA96Symbol> symbols;
  std::vector<uint8_t> stateBits;   // per symbol, reverse pass
  std::vector<uint16_t> stateValue;

  // Runs the reverse pass over the symbols; returns the section's bit count and the initial
  // state.
  uint64_t reversePass(int& initialState);
};

}  // namespace dustup
