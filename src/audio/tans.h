#pragma once
// The entropy decoder of the A96 transform mode's coefficient sections: eight 256-state tANS
// tables per profile, one chosen for every coefficient by its band, the capped magnitudes of the
// four positions before it and the context the previous block left at its position. The last
// table codes runs of zeros. Symbol bytes are (magnitude << 4) | r, (run index << 4) | r in the
// run table, or 0xF0 | r for an escape followed by an exponential-Golomb magnitude; r is the
// number of state bits that select the next state above the entry's base.
//
// The working state (lookup tables derived from the profile, context records) lives in each
// decoder object, so several streams may decode at once.
#include <cstdint>

#include "audio/a96_profiles.h"

namespace dustup {

enum class tTansResult : uint8_t { ok, invalid };

class tTansDecoder {
 public:
  // Derives the lookup tables from one profile (kA96ProfileBytes in the layout of
  // a96_profiles.h) whose selection entries name tables 0..7 and whose next-state ranges stay
  // within the states, with the band ends the caller derived from its band map.
  void setProfile(const uint8_t* profile, const int32_t* bandEnd);

  // Decodes blockCount blocks of kA96Coefficients coefficients, one block after the other, from
  // the bits of data (size bytes; bits past the size read as zero). bitsUsed is the number of
  // bits the coefficients took, the initial state included. Refused as invalid: a run that
  // would pass the end of its band, a run-table symbol that is neither a run nor an escape, an
  // escape of 24 or more zero bits or one whose value does not fit 16 bits, and a run table
  // whose escape base is not 1.
  tTansResult decode(const uint8_t* data, uint32_t size, int blockCount, int16_t* out,
                     uint64_t& bitsUsed);
  // The fast symbol loop (on by default where the processor has BMI2's shifts), which also
  // steps over chains of zeros that take no bits in one go, or the plain one; both decode the
  // same.
  void setFastPath(bool on);
  static bool fastPathAvailable();

 private:
  friend struct tTansLoop;
  enum : uint8_t { kNormal = 0, kRun = 1, kEscape = 2, kInvalid = 3 };
  // One table state, ready for the symbol loop.
  struct tEntry {
    uint8_t base;  // next state = base + the state bits
    uint8_t mask;  // 2^r - 1
    uint8_t bits;  // sign bit (if any) plus state bits
    uint8_t sign;  // 1 when a sign bit comes first
    uint8_t kind;
    // Normal: the value and its negation as signed bytes, picked by the sign bit; run: its
    // length; escape: the table's escape base.
    uint8_t value[2];
    uint8_t capped8;  // 8 min(|value|, 7): where the next symbol's table is in its eight choices
  };
  // The entries of one state for all eight tables side by side.
  tEntry entries[kA96States][kA96Tables] = {};
  // Table of each (band, previous context 0..4, sum of the last four capped magnitudes 0..28):
  // the sum is capped here, so the loop does not. A row of sums is padded to 32, so that the
  // eight tables for sums s..s+7 load as one word before the last magnitude is known.
  uint8_t tableOf[kA96Bands][kA96PreviousContexts][32] = {};
  // At 8 v: min(v, 4) * 32, the row of the previous context that v = m'[i - 1] + m'[i] leaves.
  uint8_t contextRow[8 * 14 + 1] = {};
  int32_t bandStart[kA96Bands] = {};
  int32_t bandStop[kA96Bands] = {};
  // Where a zero that takes no bits is coded, the next state needs no bits either, so from a
  // given state a table decodes a fixed chain of such zeros before anything else. While the
  // context keeps choosing that table (the last four magnitudes zero, the same previous context)
  // the fast loop takes the whole chain at once: chainOrder[t] lays out each table's states so
  // that the state n zeros on from the one at `at` is chainOrder[t][at + n], for n up to
  // `length` (0 where the entry is anything else).
  struct tChain {
    uint8_t at;
    uint8_t length;
  };
  tChain chains[kA96States][kA96Tables] = {};
  uint8_t chainOrder[kA96Tables][kA96States] = {};
  void layChains(int table);
  uint8_t runEscapeBase = 1;
  bool fast = fastPathAvailable();
  // Context records: each position's context (as its row offset), one array as the previous
  // block left it and one being written for the next block. The fast loop compares and writes
  // them kChainSpan at a time, so each has that much room after the block.
  static constexpr int kChainSpan = 32;
  uint8_t records[2][kA96Coefficients + kChainSpan] = {};
};

}  // namespace dustup
