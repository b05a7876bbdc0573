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
// A segment's first byte: its coding. Below 128 a payload follows (its length first, except for
// the fixed widths, whose length the count gives).
// Nibbles: three-bit groups, low group first, packed low half first; or the bijective
// coding, packed high half first.
constexpr uint8_t kSegmentLowFirst = 0x00;
constexpr uint8_t kSegmentHighFirst = 0x01;
constexpr uint8_t kSegmentFixed = 0x10;      // + the width 0..31 (0: all values zero)
constexpr uint8_t kSegmentRice = 0x30;       // + the Rice parameter 0..15
constexpr uint8_t kSegmentRunLength = 128;   // + the number of run-length codes, 0..127
constexpr uint32_t kRiceEscape = (1u << kRiceWindow) - 1;

// Builds the Rice tables now rather than on first use.
void initVlc();

// Reads count values into buffer (which holds at least count entries) and leaves the stream just
// behind the coded array. The reader keeps one payload buffer for the whole program: it is not
// re-entrant.
void readSegmentArray(tStream& stream, uint32_t count, uint32_t* buffer);
tDWords readSegmentArray(tStream& stream, uint32_t count);

}  // namespace dustup
