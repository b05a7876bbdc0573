#pragma once
// Writes X96 modules that loadX96 reads back: patterns raw or as an LZ4 block, whichever is
// smaller, and every sample in the coding the caller asks for.

#include "audio/x96.h"
#include "compression_encode/lz4_encoder.h"
#include "foundation/stream.h"

namespace dustup {

struct tX96WriteOptions {
  tX96SampleCoding samples = scLz4Delta;
  // For scA96: the encoder's smallest per-chunk shift (0 finest .. 14 coarsest).
  int a96MinShift = 2;
  // How hard the LZ4 blocks (patterns, delta-coded samples) are searched: every level gives a
  // block any LZ4 decoder reads; the fast one is for callers that save many songs quickly.
  tLz4Level lz4Level = lzHigh;
};

// Writes the song at the stream's position. A speed of 0 and a tempo below 32 are stored as the
// 6 and 125 the player uses for them; a song the format cannot hold (channels outside 1..32,
// more than 256 orders, rows outside 1..256, more than 255 samples in an instrument, a speed
// above 255) raises tValueError.
void saveX96(const tX96Song& song, tStream& output, const tX96WriteOptions& options = {});

}  // namespace dustup
