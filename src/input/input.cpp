/*
 * Keeps the shared mouse state of this frame and the last.
 */
#include "input/input.h"

#include <memory>

#include "input/mouse.h"

namespace dustup {

namespace {
std::unique_ptr<tInput> theInput;
}

void tInput::Update() {
  // Saved before the mouse is read; otherwise ButtonWentDown could never be true.
  previousX = x;
  previousY = y;
  previousLeft = left;
  previousRight = right;
  const tMouse& m = GetMouse();
  x = m.X();
  y = m.Y();
  left = m.LeftButton();
  right = m.RightButton();
}

tInput& GetInput() { return *theInput; }

void initInputModule() { theInput = std::make_unique<tInput>(); }
void closeInputModule() { theInput.reset(); }

}  // namespace dustup
