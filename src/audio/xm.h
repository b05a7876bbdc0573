#pragma once
// Extended Module (XM) import: builds the same song the X96 loader builds, so that the X96
// player plays both. Cells keep their layout; headers, packed patterns, envelopes, delta-coded
// samples and loop types are converted.

#include <memory>

#include "audio/x96.h"
#include "foundation/stream.h"

namespace dustup {

// True when at least 60 bytes remain and they start with the XM id; the position is kept.
bool isXM(tStream& input);

// Reads a whole XM file from the stream's position; raises tValueError on a fault it cannot
// play around, and logs warnings for the ones it can.
std::unique_ptr<tX96Song> importXM(tStream& input);

}  // namespace dustup
