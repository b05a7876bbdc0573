#pragma once
// The packed-integer span routines behind dbMMX: each pixel is four 16-bit lanes and sums use
// saturating adds. They give the same results as the portable routines where the drawing rules
// say so, and their own documented results elsewhere (stretching, template stamping).
#include <cstdint>

#include "graphics/graph32_ref.h"

namespace dustup {

extern const tCopySpan sse2CopySpans[4];
extern const tFillSpan sse2FillSpans[2];
void sse2FillOverSpan(tColor* d, const tColor* s, int32_t n, tColor c);

// The stretch in 16.16 fixed point from the float start and steps of the job.
void sse2Stretch(const tStretchJob& job);

}  // namespace dustup
