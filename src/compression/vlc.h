#pragma once
// Arrays of unsigned integers stored as one segment in the most compact of several codings
// (nibble groups, fixed widths, Rice codes), or as a run-length form whose codes place non-zero
// values between runs of zeros.
#include <cstdint>

#include "foundation/stream.h"
#include "foundation/types.h"

namespace dustup {

constexpr uint32_t kMaxSegmentPayload = 131072;

// Builds the Rice tables now rather than on first use.
void initVlc();

// Reads count values into buffer (which holds at least count entries) and leaves the stream just
// behind the coded array. The reader keeps one payload buffer for the whole program: it is not
// re-entrant.
void readSegmentArray(tStream& stream, uint32_t count, uint32_t* buffer);
tDWords readSegmentArray(tStream& stream, uint32_t count);

// Writes the values in whichever of the codings above is smallest.
void writeSegmentArray(tStream& stream, const uint32_t* values, uint32_t count);
// The number of bytes writeSegmentArray writes for the values, without writing them.
uint32_t segmentArrayBytes(const uint32_t* values, uint32_t count);

}  // namespace dustup
