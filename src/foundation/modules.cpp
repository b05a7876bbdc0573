/*
 * Keeps the started modules in one list that startModules appends to and stopModules empties from
 * the back.
 */
#include "foundation/modules.h"

namespace dustup {

namespace {
std::vector<tModule> started;
}

void startModules(const std::vector<tModule>& modules) {
  // Entries below this mark came from earlier calls; a failure here unwinds only what this call
  // started.
  const size_t before = started.size();
  try {
    for (const tModule& m : modules) {
      if (m.start) m.start();
      started.push_back(m);
    }
  } catch (...) {
    while (started.size() > before) {
      const tModule m = started.back();
      started.pop_back();
      if (m.stop) m.stop();
    }
    throw;
  }
}

void stopModules() {
  while (!started.empty()) {
    const tModule m = started.back();
    started.pop_back();
    if (m.stop) m.stop();
  }
}

std::vector<std::string> startedModules() {
  std::vector<std::string> names;
  for (const tModule& m : started) names.emplace_back(m.name);
  return names;
}

}  // namespace dustup
