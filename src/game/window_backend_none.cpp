// Builds without a window backend run headless only.
#include "game/backend_setup.h"

namespace dustup {

std::string windowBackendVersion() { return "no window backend (headless only)"; }

std::unique_ptr<platform::tBackend> openWindowBackend(const tBackendOptions&, std::string& error) {
  error = "this build has no window backend";
  return nullptr;
}

}  // namespace dustup
