#pragma once
// The ordered list of the program's modules, started before the game and stopped after it.
#include <vector>

#include "foundation/modules.h"

namespace dustup {

const std::vector<tModule>& programModules();

}  // namespace dustup
