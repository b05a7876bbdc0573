/*
 * Talks to the mouse driver through interrupt 0x33 and shows the pointer with the S3 hardware
 * cursor. InitMouse writes the cursor shape to video memory, locks the memory used at interrupt
 * time and registers a real-mode callback. From then on callbackCode hands the driver's registers
 * to eventHandler, which stores position and buttons and moves the cursor; tMouse reads those
 * shared volatile values. Set the video mode before InitMouse, because the range and centre come
 * from the video driver's size.
 */
#include "input/mouse.h"

#include <memory>

#include "foundation/debug.h"
#include "foundation/utils.h"
#include "graphics/vesa_driver.h"
#include "graphics/vga_driver.h"
#include "platform/pc/dpmi.h"

namespace dustup {

const char* const kCursorPattern[16] = {
    "*...............", "**..............", "*#*.............", "*##*............",
    "*###*...........", "*####*..........", "*#####*.........", "*######*........",
    "*#######*.......", "*########*......", "*#########*.....", "*###********....",
    "*##*............", "*#*.............", "**..............", "*...............",
};

namespace {

// Written only by the event handler (interrupt time).
volatile uint16_t mouseX = 0;
volatile uint16_t mouseY = 0;
volatile uint16_t buttonWord = 0;
volatile uint32_t handlerInstalled = 0;
uint16_t callbackSegment = 0;
uint16_t callbackOffset = 0;
std::unique_ptr<tMouse> theMouse;

// Byte offset of the cursor shape in the frame buffer, 0x780 blocks of 1024 bytes. It must agree
// with the CRTC values written in InitMouse.
constexpr uint32_t kPatternStart = 0x780 * 1024;

platform::tRegisters mouseCall(uint16_t function, uint16_t cx = 0, uint16_t dx = 0,
                               uint16_t es = 0) {
  platform::tRegisters r;
  r.setAx(function);
  r.setCx(cx);
  r.setDx(dx);
  r.es = es;
  platform::simulateRealModeInterrupt(0x33, r);
  return r;
}

void eventHandler(uint16_t buttons, uint16_t x, uint16_t y) {
  buttonWord = buttons;
  mouseX = x;
  mouseY = y;
  S3SetCursorPosition(x, y);
}

// What the driver calls: the handler with its registers while it is installed. (The far return
// to the driver is the callback stand-in's part.)
void callbackCode(platform::tRegisters& r, void*) {
  // The flag gates events, so one that arrives while the handler is not installed changes neither
  // the state nor the cursor.
  if (handlerInstalled) eventHandler(r.bx(), r.cx(), r.dx());
}

void setPatternBit(uint16_t selector, uint32_t offset, uint8_t mask, bool on) {
  // A null pointer, as for an unmapped selector, skips the write.
  if (uint8_t* p = platform::selectorPointer(selector, offset, 1)) {
    *p = uint8_t(on ? *p | mask : *p & ~mask);
  }
}

void defineCursor() {
  S3SetCursorForeground(0xFFFFFFFFu);
  S3SetCursorBackground(0xFF000000u);
  tVideoDriver* d = GetDriver();
  const uint16_t selector = d ? d->GetFrameBuffer() : 0;
  for (uint32_t y = 0; y < 64; ++y) {
    for (uint32_t x = 0; x < 64; ++x) {
      uint8_t value = 1;
      if (x < 16 && y < 16) {
        switch (kCursorPattern[y][x]) {
          case '*': value = 0; break;
          case '#': value = 2; break;
          case '_': value = 3; break;
          default: value = 1; break;
        }
      }
      // Each group of 16 pixels takes four bytes: two for the low bit of the value, then two for
      // the high bit. For x = 17, y = 1 the group is 81 / 16 = 5, the byte 0 and the mask 0x40, so
      // the bits go to offsets 20 and 22 from kPatternStart.
      const uint32_t group = (64 * y + x) / 16;
      const uint32_t byte = (x % 16) / 8;
      const uint8_t mask = uint8_t(0x80 >> (x % 8));
      const uint32_t base = kPatternStart + 4 * group + byte;
      setPatternBit(selector, base, mask, value & 1);
      setPatternBit(selector, base + 2, mask, value & 2);
    }
  }
}

void lockState(bool lock) {
  const auto region = lock ? platform::lockLinearRegion : platform::unlockLinearRegion;
  region(const_cast<uint16_t*>(&mouseX), sizeof mouseX);
  region(const_cast<uint16_t*>(&mouseY), sizeof mouseY);
  region(const_cast<uint16_t*>(&buttonWord), sizeof buttonWord);
  region(const_cast<uint32_t*>(&handlerInstalled), sizeof handlerInstalled);
}

}  // namespace

int32_t tMouse::X() const { return mouseX; }
int32_t tMouse::Y() const { return mouseY; }
bool tMouse::LeftButton() const { return buttonWord & 1; }
bool tMouse::RightButton() const { return buttonWord & 2; }

void InitMouse() {
  logImportant("[init] Mouse");
  mouseCall(0x00);
  WriteCrtc(0x45, 1);
  // 0x07 and 0x80 are the high and low byte of 0x780, the block number behind kPatternStart;
  // change them together.
  WriteCrtc(0x4C, 0x07);
  WriteCrtc(0x4D, 0x80);
  defineCursor();

  const platform::tRegisters reset = mouseCall(0x00);
  if (reset.ax() != 0xFFFF) {
    raiseError(format("Microsoft compatible mouse not found code:%d", {int32_t(reset.ax())}));
  }
  // A driver may report two buttons as 0xFFFF instead of a count.
  const int32_t buttons = reset.bx() == 0xFFFF ? 2 : reset.bx();
  logNote(format(" -detected %d button mouse", {buttons}));
  // Set before the driver learns the callback address, so that the first event is not dropped.
  handlerInstalled = 1;
  // Code and data reached from the interrupt must stay in memory, as a page fault there could not
  // be served.
  platform::lockLinearRegion(reinterpret_cast<const void*>(&eventHandler), 1024);
  lockState(true);
  platform::lockLinearRegion(reinterpret_cast<const void*>(&callbackCode), 1024);
  platform::allocRealModeCallback(callbackCode, nullptr, callbackSegment, callbackOffset);
  mouseCall(0x0C, 0x7F, callbackOffset, callbackSegment);
  mouseCall(0x01);

  tVideoDriver* d = GetDriver();
  const uint16_t w = d ? d->Width() : 0;
  const uint16_t h = d ? d->Height() : 0;
  // Limits are inclusive: a width of 640 allows x from 0 to 639.
  mouseCall(0x07, 0, uint16_t(w - 1));
  mouseCall(0x08, 0, uint16_t(h - 1));
  mouseCall(0x04, uint16_t(w / 2), uint16_t(h / 2));
}

void CloseMouse() {
  logImportant("[close] Mouse");
  mouseCall(0x02);
  // An empty event mask stops the driver's calls before the callback they would go through is
  // freed.
  mouseCall(0x0C, 0, 0, 0);
  platform::freeRealModeCallback(callbackSegment, callbackOffset);
  if (handlerInstalled) {
    platform::unlockLinearRegion(reinterpret_cast<const void*>(&eventHandler), 1024);
    handlerInstalled = 0;
  }
  lockState(false);
  platform::unlockLinearRegion(reinterpret_cast<const void*>(&callbackCode), 1024);
  callbackSegment = callbackOffset = 0;
}

// Valid between initMouseModule and closeMouseModule, which create and destroy the object.
tMouse& GetMouse() { return *theMouse; }

void initMouseModule() {
  mouseX = 0;
  mouseY = 0;
  buttonWord = 0;
  handlerInstalled = 0;
  callbackSegment = callbackOffset = 0;
  theMouse = std::make_unique<tMouse>();
}

void closeMouseModule() {
  CloseMouse();
  theMouse.reset();
}

}  // namespace dustup
