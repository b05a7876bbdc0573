#pragma once
// The replay's wiring into the program: the options a recording or a replay implies, and the
// tap the frame loop plays it through.
#include <memory>

#include "game/frame_loop.h"
#include "game/options.h"
#include "game/replay.h"

namespace dustup {

// A recording needs a seed (one from the clock when none is given); a replay brings its own
// seed, frame time and picture kind, and its own input, read here into `replay`. Options that
// do not go with them raise tUserError.
tOptions replayOptions(tOptions options, tReplay& replay);
// The recorder or the player of --record and --replay; null without them.
std::unique_ptr<tFrameTap> replayTap(const tOptions& options, tReplay* replay);

}  // namespace dustup
