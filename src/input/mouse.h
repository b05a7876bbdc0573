#pragma once
// The mouse: the driver reports every movement and button change to this module's event
// handler (through a real-mode callback), which keeps the latest position and buttons and moves
// the S3 hardware cursor - a white arrow with a black outline - there.

#include <cstdint>

namespace dustup {

class tMouse {
 public:
  int32_t X() const;
  int32_t Y() const;
  bool LeftButton() const;
  bool RightButton() const;
};

// Resets the driver, defines and enables the hardware cursor, installs the event handler,
// limits the range to the current video mode and centres the mouse. Raises "Microsoft
// compatible mouse not found code:%d" when no driver answers.
void InitMouse();
void CloseMouse();

// The one mouse object, created by the module's start.
tMouse& GetMouse();

// The 16 x 16 arrow: '.' transparent, '*' background colour, '#' foreground colour,
// '_' inverted screen.
extern const char* const kCursorPattern[16];

void initMouseModule();
// Runs CloseMouse.
void closeMouseModule();

}  // namespace dustup
