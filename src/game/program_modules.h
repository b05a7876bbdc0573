#pragma once
// The ordered list of the program's modules, started before the game and stopped after it.
#include <vector>

#include "foundation/modules.h"

namespace dustup {

const std::vector<tModule>& programModules();
// The same list in two: the world's modules, the last ones, whose start draws from the random
// generators, and those before them. A network game starts the first part, waits for the other
// side with its window open, and starts the world once the host's seed is known.
std::vector<tModule> modulesBeforeTheWorld();
std::vector<tModule> worldModules();

}  // namespace dustup
