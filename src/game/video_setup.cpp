/*
 * Brings up the display in one pass and owns the resulting screen and background page in two
 * file-level pointers, so what the getters return is borrowed and dangles after FreeVideo.
 */
#include "game/video_setup.h"

#include <memory>

#include "foundation/debug.h"
#include "graphics/vesa_driver.h"

namespace dustup {

namespace {
std::unique_ptr<tScreen> screen;
std::unique_ptr<tPage> background;
}  // namespace

void SetUpVideo() {
  SetDriver(std::make_unique<tVesaDriver>());
  auto* vesa = static_cast<tVesaDriver*>(GetDriver());
  if (vesa->Version() < 2.0f) raiseError("Requires VESA 2.0 or greater.");
  if (vesa->VideoMemorySize() < 1048576) raiseError("Requires 1MB video card.");
  vesa->SetTrueColourMode(320, 240, 32);
  FreeVideo();
  screen = std::make_unique<tScreen>(1);
  background = std::make_unique<tPage>(screen->CanvasWidth(), screen->CanvasHeight());
  screen->background = background.get();
  screen->presentationMode = 1;
}

tScreen* GetScreen() { return screen.get(); }
tPage* GetScreenBackground() { return background.get(); }

void FreeVideo() {
  // The screen goes first because it holds a raw pointer to the background page.
  screen.reset();
  background.reset();
}

}  // namespace dustup
