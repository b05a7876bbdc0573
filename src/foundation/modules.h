#pragma once
// Module start and stop: the program passes its modules in start order; they stop in reverse.
// Nothing starts in a static constructor, so a test can start and stop modules again.
#include <string>
#include <vector>

namespace dustup {

struct tModule {
  const char* name;
  void (*start)();  // may be null
  void (*stop)();   // may be null
};

// Starts each module in order. When one fails, the ones already started stop (in reverse) and
// the error travels on.
void startModules(const std::vector<tModule>& modules);
// Stops every started module, last started first.
void stopModules();
// Names of the started modules, in start order.
std::vector<std::string> startedModules();

}  // namespace dustup
