#pragma once
// The per-frame input state: this frame's and the previous frame's mouse position and buttons,
// so that a fresh press can be told from a held button.

#include <cstdint>

namespace dustup {

class tInput {
 public:
  int32_t x = 0, y = 0;
  bool left = false, right = false;
  int32_t previousX = 0, previousY = 0;
  bool previousLeft = false, previousRight = false;

  // Once per frame: the current values become the previous ones and the mouse is read.
  void Update();
  // The left button is down now and was not at the update before.
  bool ButtonWentDown() const { return left && !previousLeft; }
};

// The program-wide input state, created by the module's start.
tInput& GetInput();

void initInputModule();
void closeInputModule();

}  // namespace dustup
