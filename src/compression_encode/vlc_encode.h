#pragma once
// The writing side of the segment arrays of compression/vlc.h, and the sizes they would take.
#include <cstdint>

#include "compression/vlc.h"
#include "foundation/stream.h"

namespace dustup {

// Writes the values in whichever of the codings above is smallest.
void writeSegmentArray(tStream& stream, const uint32_t* values, uint32_t count);
// The number of bytes writeSegmentArray writes for the values, without writing them.
uint32_t segmentArrayBytes(const uint32_t* values, uint32_t count);

// What the size of a segment depends on, as sums over its values (and their largest): the sums
// of an array's parts size the whole array without going over its values again.
struct tSegmentTally {
  uint32_t rice[16] = {};  // the Rice codes' bits for each parameter
  uint32_t lowNibbles = 0, bijectiveNibbles = 0;  // nibbles of the two nibble codings
  uint32_t count = 0;
  uint32_t maxValue = 0;
  void add(uint32_t value);
  void add(const tSegmentTally& other) {
    for (int k = 0; k < 16; k++) rice[k] += other.rice[k];
    lowNibbles += other.lowNibbles;
    bijectiveNibbles += other.bijectiveNibbles;
    count += other.count;
    maxValue = maxValue > other.maxValue ? maxValue : other.maxValue;
  }
};

// A run of an array's values as its size sees them: the tally of the values, the tally of the
// run-length codes that lie wholly inside the run (its non-zero values and the zero runs between
// them), and the zeros it starts and ends with. Joined parts make the part of their values one
// after another, so an array can be sized with one part changed from the parts either side.
struct tSegmentPart {
  tSegmentTally values, codes;
  uint32_t leadingZeros = 0, trailingZeros = 0;  // both the part's count when it is all zero
  bool codable = true;  // whether the run-length form can hold its values
};
tSegmentPart segmentPart(const uint32_t* values, uint32_t count);
tSegmentPart joinParts(const tSegmentPart& first, const tSegmentPart& second);
// segmentArrayBytes of the part's values.
uint32_t segmentArrayBytes(const tSegmentPart& part);

}  // namespace dustup
