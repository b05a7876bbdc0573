/*
 * Decides which input events reach the machine and reports those that do. The devices ask
 * admitInput about an event, and replayInput marks its own device calls with gReplaying so that
 * the same gate lets them through.
 */
#include "platform/pc/input_tap.h"

#include <utility>

#include "platform/pc/keyboard_controller.h"
#include "platform/pc/mouse_driver.h"
#include "platform/pc/window_focus.h"

namespace dustup::platform {

namespace {

std::function<void(const tInputEvent&)> gObserver;
std::function<bool(const tInputEvent&)> gDiverter;
bool gLive = true;
bool gReplaying = false;

}  // namespace

void setInputObserver(std::function<void(const tInputEvent&)> observer) { gObserver = std::move(observer); }

void setLiveInput(bool live) { gLive = live; }

void setInputDiverter(std::function<bool(const tInputEvent&)> diverter) { gDiverter = std::move(diverter); }

void replayInput(const tInputEvent& event) {
  gReplaying = true;
  switch (event.kind) {
    case tInputEvent::ieKeyByte: keyboardByte(event.byte); break;
    case tInputEvent::ieMouse: mouseMovedTo(event.x, event.y); break;
    case tInputEvent::ieButtons: mouseButtonsChanged(event.buttons); break;
    case tInputEvent::ieFocus: windowFocusChanged(event.focused); break;
  }
  gReplaying = false;
}

bool admitInput(const tInputEvent& event) {
  // A replayed event skips both tests. With gLive false a live event is refused before the
  // diverter sees it, and a refused event is not shown to the observer.
  if (!gReplaying && (!gLive || (gDiverter && !gDiverter(event)))) return false;
  if (gObserver) gObserver(event);
  return true;
}

}  // namespace dustup::platform
