#pragma once
// Arrays of unsigned integers stored as one segment in the most compact of several codings
// (nibble groups, fixed widths, Rice codes), or as a run-length form whose codes place non-zero
// values between runs of zeros. The writer is compression_encode/vlc_encode.h.
#include <cstdint>

#include "foundation/stream.h"
#include "foundation/types.h"

namespace dustup {

constexpr uint32_t kMaxSegmentPayload = 131072;
// A Rice code of a segment is at most this many bits; longer ones are the escape (all ones)
// followed by the value in 16 bits.
constexpr int kRiceWindow = 12;
constexpr uint32_t kRiceEscape = (1u << kRiceWindow) - 1;

// Builds the Rice tables now rather than on first use.
void initVlc();

// Reads count values into buffer (which holds at least count entries) and leaves the stream just
// behind the coded array. The reader keeps one payload buffer for the whole program: it is not
// re-entrant.
void readSegmentArray(tStream& stream, uint32_t count, uint32_t* buffer);
tDWords readSegmentArray(tStream& stream, uint32_t count);

}  // namespace dustup
