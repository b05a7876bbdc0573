/*
 * Holds the one current backend and forwards the idle, event and present calls to it; while none
 * is set, those calls do nothing.
 */
#include "platform/pc/backend.h"

namespace dustup::platform {

namespace {
std::unique_ptr<tBackend> gBackend;
}

void setBackend(std::unique_ptr<tBackend> backend) {
  // close() has to run first, because the assignment below destroys the old backend.
  if (gBackend) gBackend->close();
  gBackend = std::move(backend);
}

tBackend* currentBackend() { return gBackend.get(); }

int32_t padPlayer(const tPadPlan& plan, int32_t order, int32_t pads) {
  if (plan.players < 2) return 0;
  if (pads < 2) return 1;
  return order == 0 ? 0 : 1;
}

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
