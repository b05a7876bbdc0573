#include "platform/pc/backend.h"

namespace dustup::platform {

namespace {
std::unique_ptr<tBackend> gBackend;
}

void setBackend(std::unique_ptr<tBackend> backend) {
  if (gBackend) gBackend->close();
  gBackend = std::move(backend);
}

tBackend* currentBackend() { return gBackend.get(); }

void idleCall() {
  if (gBackend) gBackend->frame();
}

void pumpEvents() {
  if (gBackend) gBackend->pumpEvents();
}

void presentAgain() {
  if (gBackend) gBackend->present();
}

}  // namespace dustup::platform
