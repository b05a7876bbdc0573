/*
 * Drives the emulated mouse driver through interrupt 0x33 and checks its answers, its position and
 * the events it delivers. A real-mode callback is allocated, installed with function 0x0C, fed by
 * host mouse changes, then removed and freed, in that order.
 */
#include "platform/pc/mouse_driver.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/pc/dpmi.h"
#include "platform/pc/pc.h"

namespace dustup::platform {
namespace {

tRegisters call(uint16_t ax, uint16_t cx = 0, uint16_t dx = 0, uint16_t es = 0) {
  tRegisters r;
  r.setAx(ax);
  r.setCx(cx);
  r.setDx(dx);
  r.es = es;
  simulateRealModeInterrupt(0x33, r);
  return r;
}

TEST(MouseDriver, ResetAnswersOnlyWhenADriverIsPresent) {
  tAdapterProfile p = defaultAdapterProfile();
  p.hasMouse = false;
  resetPC(p);
  EXPECT_EQ(call(0).ax(), 0);
  p.hasMouse = true;
  p.mouseButtons = 0xFFFF;
  resetPC(p);
  const tRegisters r = call(0);
  EXPECT_EQ(r.ax(), 0xFFFF);
  EXPECT_EQ(r.bx(), 0xFFFF);
}

struct tEvent {
  uint16_t conditions, buttons, x, y;
};
std::vector<tEvent> events;
void record(tRegisters& r, void*) { events.push_back({r.ax(), r.bx(), r.cx(), r.dx()}); }

TEST(MouseDriver, EventsReachTheCallbackClampedToTheRange) {
  resetPC();
  events.clear();
  uint16_t seg = 0, off = 0;
  ASSERT_TRUE(allocRealModeCallback(record, nullptr, seg, off));
  call(0);
  // Functions 7 and 8 set the horizontal and vertical limits, minimum in CX and maximum in DX.
  call(7, 0, 319);
  call(8, 0, 239);
  call(0x0C, 0x7F, off, seg);
  // Outside both limits: 500 becomes 319 and -20 becomes 0.
  mouseMovedTo(500, -20);
  mouseButtonsChanged(1);
  // The argument is the whole button state, not one button, so going from 1 to 2 releases left and
  // presses right in a single event.
  mouseButtonsChanged(2);
  mouseMovedTo(500, -20);  // no movement: no event
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].conditions, 0x01);
  EXPECT_EQ(events[0].x, 319);
  EXPECT_EQ(events[0].y, 0);
  EXPECT_EQ(events[1].conditions, 0x02);  // left pressed
  EXPECT_EQ(events[1].buttons, 1);
  EXPECT_EQ(events[2].conditions, 0x04 | 0x08);  // left released, right pressed
  // Function 4 clamps too, and does not report an event.
  call(4, 1000, 1000);
  EXPECT_EQ(mouseDriverState().x, 319);
  EXPECT_EQ(mouseDriverState().y, 239);
  EXPECT_EQ(events.size(), 3u);
  // Removing the handler (mask 0, address 0:0) stops the events.
  call(0x0C, 0, 0, 0);
  mouseMovedTo(10, 10);
  EXPECT_EQ(events.size(), 3u);
  EXPECT_TRUE(freeRealModeCallback(seg, off));
  tRegisters r;
  // A freed callback address can no longer be called.
  EXPECT_FALSE(callRealMode(seg, off, r));
}

}  // namespace
}  // namespace dustup::platform
