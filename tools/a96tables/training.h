#pragma once
// Designing a profile from measured statistics: our own synthesised material is coded at the
// profile's qualities, the coefficient symbols are counted per coding context, and the contexts
// are shared out among the tables (and the run table) so that the material codes in the fewest
// bits.
#include <cstdio>
#include <vector>

#include "audio_encode/a96_transform_encode.h"
#include "profile_tables.h"

namespace dustup::a96tables {

// The training material, analysed once: the game's music, the codec test signals and a dense
// mix, all generated.
std::vector<tA96TransformAnalysis> trainingMaterial();

// The design of profile 0, 1 or 2 from the material. With a log, prints what it measured.
tProfileDesign designProfile(int profile, const std::vector<tA96TransformAnalysis>& material, std::FILE* log);

}  // namespace dustup::a96tables
