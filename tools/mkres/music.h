#pragma once
// A dance track synthesised sample by sample: 32 bars of four-to-the-floor at about 129 beats
// per minute (drums, an offbeat bass, an arpeggio, a pad and a lead), rendered so that its end
// runs straight into its beginning. The A96 transform tables are trained on it and the codec
// benchmarks measure it; the game's own music is the tracker songs of song.h.
#include <cstdint>
#include <vector>

namespace dustup::mkres {

// Samples per sixteenth note: a multiple of the 1024-frame block so the loop is made of whole
// blocks.
constexpr int kStepSamples = 5 * 1024;
constexpr int kStepsPerBar = 16;
constexpr int kMusicBars = 32;
constexpr int kMusicFrames = kStepSamples * kStepsPerBar * kMusicBars;

// Interleaved left, right sample frames at 44,100 Hz, kMusicFrames of them.
std::vector<int16_t> buildMusic();

}  // namespace dustup::mkres
