/*
 * Holds the register file behind the emulated adapter's index and data ports. A caller sets an
 * index and then reads or writes data through it; the direct accessors look at the same arrays
 * without moving that index. The cursor colours also go into separate byte stacks, from which
 * hardwareCursor builds its description.
 */
#include "platform/pc/vga_ports.h"

#include <array>
#include <cmath>

#include "platform/pc/pc.h"

namespace dustup::platform {

namespace {

constexpr double kRetraceShare = 0.05;  // part of each refresh period spent in the retrace

std::array<uint8_t, 256> gCrtc{};
std::array<uint8_t, 16> gGraphics{};
uint8_t gCrtcIndex = 0;
uint8_t gGraphicsIndex = 0;
// The cursor colour registers are three-byte stacks: successive writes fill successive bytes,
// and reading CR45 resets the stack position.
std::array<uint8_t, 3> gCursorFg{};
std::array<uint8_t, 3> gCursorBg{};
uint8_t gFgPos = 0;
uint8_t gBgPos = 0;

// The bytes 0x12, 0x34, 0x56, written in that order, give 0x00123456.
uint32_t stackColour(const std::array<uint8_t, 3>& s) {
  return uint32_t(s[0]) << 16 | uint32_t(s[1]) << 8 | s[2];
}

}  // namespace

void resetVgaPorts() {
  gCrtc.fill(0);
  gGraphics.fill(0);
  gGraphics[8] = 0xFF;
  gCrtcIndex = gGraphicsIndex = 0;
  gCursorFg.fill(0xFF);
  gCursorBg.fill(0);
  gFgPos = gBgPos = 0;
}

uint8_t crtcIndex() { return gCrtcIndex; }
void setCrtcIndex(uint8_t index) { gCrtcIndex = index; }

uint8_t readCrtcData() {
  if (gCrtcIndex == 0x45) gFgPos = gBgPos = 0;
  return gCrtc[gCrtcIndex];
}

void writeCrtcData(uint8_t value) {
  switch (gCrtcIndex) {
    case 0x4A:
      gCursorFg[gFgPos] = value;
      // Wraps after three bytes, so a fourth write replaces the high byte again.
      gFgPos = uint8_t((gFgPos + 1) % 3);
      break;
    case 0x4B:
      gCursorBg[gBgPos] = value;
      gBgPos = uint8_t((gBgPos + 1) % 3);
      break;
    default: break;
  }
  // Colour bytes are stored here too, so reading the register back gives the last byte written,
  // not the whole colour.
  gCrtc[gCrtcIndex] = value;
}

uint8_t graphicsIndex() { return gGraphicsIndex; }
void setGraphicsIndex(uint8_t index) { gGraphicsIndex = index & 0x0F; }
uint8_t readGraphicsData() { return gGraphics[gGraphicsIndex]; }
void writeGraphicsData(uint8_t value) { gGraphics[gGraphicsIndex] = value; }

// The retrace is the last twentieth of each period: at 60 Hz, about 0.83 ms of 16.67 ms. It
// follows pcTime alone, so polling does not advance it.
uint8_t inputStatus1() {
  const double hz = adapter().refreshHz > 0 ? adapter().refreshHz : 60.0;
  const double phase = pcTime() * hz;
  const bool retrace = phase - std::floor(phase) >= 1.0 - kRetraceShare;
  // Bit 3: vertical retrace; bit 0: display disabled (true during any blanking).
  return retrace ? 0x09 : 0x00;
}

uint8_t crtcRegister(uint8_t index) { return gCrtc[index]; }
uint8_t graphicsRegister(uint8_t index) { return gGraphics[index & 0x0F]; }

bool s3LinearWindowOpen() { return (gCrtc[0x58] & 0x10) != 0; }

tHardwareCursor hardwareCursor() {
  tHardwareCursor c;
  c.enabled = (gCrtc[0x45] & 1) != 0;
  // Three high bits and eight low bits: 0x02 and 0x80 give 0x280, which is 640.
  c.x = uint16_t((gCrtc[0x46] & 0x07) << 8 | gCrtc[0x47]);
  c.y = uint16_t((gCrtc[0x48] & 0x07) << 8 | gCrtc[0x49]);
  c.foreground = stackColour(gCursorFg);
  c.background = stackColour(gCursorBg);
  c.patternOffset = uint32_t((gCrtc[0x4C] & 0x0F) << 8 | gCrtc[0x4D]) * 1024;
  return c;
}

}  // namespace dustup::platform
