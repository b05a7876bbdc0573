/*
 * Keeps one focus flag, which a reported change sets only after the input tap admits it.
 */
#include "platform/pc/window_focus.h"

#include "platform/pc/input_tap.h"

namespace dustup::platform {

namespace {

bool gFocused = true;

}  // namespace

void resetWindowFocus() { gFocused = true; }

void windowFocusChanged(bool focused) {
  if (focused == gFocused) return;
  tInputEvent event;
  event.kind = tInputEvent::ieFocus;
  event.focused = focused;
  // A refused event leaves the flag as it was.
  if (!admitInput(event)) return;
  gFocused = focused;
}

bool windowFocused() { return gFocused; }

}  // namespace dustup::platform
