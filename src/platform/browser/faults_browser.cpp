// Faults and backtraces in a browser: WebAssembly has no signals and no way to walk its own
// stack, so a fault ends the page's program through the browser, which reports it.
#include <exception>

#include "platform/process.h"

namespace dustup::platform {

std::vector<uintptr_t> captureBacktrace(int) { return {}; }

uintptr_t imageOffset(uintptr_t address) { return address; }

// The runtime's own handler is the one in place before anyone sets another.
bool foreignTerminateHandler(void (*ours)()) {
  static const std::terminate_handler runtime = std::get_terminate();
  const std::terminate_handler current = std::get_terminate();
  return current != nullptr && current != ours && current != runtime;
}

void installFaultHandler(tFaultHandler) {}

void removeFaultHandler() {}

}  // namespace dustup::platform
