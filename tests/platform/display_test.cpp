#include "platform/pc/display.h"

#include <gtest/gtest.h>

#include "platform/pc/bios.h"
#include "platform/pc/dpmi.h"
#include "platform/pc/pc.h"
#include "platform/pc/ports.h"

namespace dustup::platform {
namespace {

void vbeSetMode(uint16_t mode) {
  tRegisters r;
  r.setAx(0x4F02);
  r.setBx(mode);
  simulateRealModeInterrupt(0x10, r);
  ASSERT_EQ(r.ax(), 0x004F);
}

void crtc(uint8_t index, uint8_t value) { outPortW(0x3D4, uint16_t(value << 8 | index)); }

TEST(Display, TextModeShowsBlack) {
  resetPC();
  tFrame f;
  captureDisplay(f);
  EXPECT_EQ(f.width, 320u);
  EXPECT_EQ(f.height, 240u);
  EXPECT_EQ(f.pixels[0], 0xFF000000u);
}

TEST(Display, DepthsConvertToTrueColour) {
  struct tCase {
    uint16_t mode;
    std::vector<uint8_t> bytes;
    uint32_t expected;
  };
  const tCase cases[] = {
      {0x4154, {0x33, 0x22, 0x11, 0x00}, 0xFF112233u},  // 32 bits: B G R x
      {0x4153, {0x00, 0xF8}, 0xFFFF0000u},              // 16 bits: pure red
      {0x4153, {0xE0, 0x07}, 0xFF00FF00u},              // 16 bits: pure green (6 bits)
      {0x4152, {0x1F, 0x00}, 0xFF0000FFu},              // 15 bits: pure blue
      {0x4152, {0x00, 0x7C}, 0xFFFF0000u},              // 15 bits: pure red
  };
  for (const tCase& c : cases) {
    resetPC();
    vbeSetMode(c.mode);
    std::copy(c.bytes.begin(), c.bytes.end(), videoMemory());
    tFrame f;
    captureDisplay(f);
    ASSERT_EQ(f.width, 320u);
    ASSERT_EQ(f.height, 240u);
    EXPECT_EQ(f.pixels[0], c.expected) << std::hex << c.mode;
  }
}

TEST(Display, FollowsScanLineLengthAndDisplayStart) {
  resetPC();
  vbeSetMode(0x4154);
  tRegisters r;
  r.setAx(0x4F06);
  r.setBx(0);
  r.setCx(400);  // 400 pixels per line
  simulateRealModeInterrupt(0x10, r);
  ASSERT_EQ(r.cx(), 400);
  r = {};
  r.setAx(0x4F07);
  r.setCx(10);
  r.setDx(5);
  simulateRealModeInterrupt(0x10, r);
  // The pixel at (10, 5) of the logical screen is the top-left of the picture; (10, 6) below it.
  reinterpret_cast<uint32_t*>(videoMemory())[5 * 400 + 10] = 0x00ABCDEF;
  reinterpret_cast<uint32_t*>(videoMemory())[6 * 400 + 10] = 0x00123456;
  tFrame f;
  captureDisplay(f);
  EXPECT_EQ(f.pixels[0], 0xFFABCDEFu);
  EXPECT_EQ(f.pixels[320], 0xFF123456u);
}

TEST(Display, HardwareCursorFromPatternAndRegisters) {
  resetPC();
  vbeSetMode(0x4154);
  uint32_t* vm = reinterpret_cast<uint32_t*>(videoMemory());
  for (int i = 0; i < 320 * 240; ++i) vm[i] = 0x00102030;
  // Pattern at 0x780 KiB: all transparent (AND 1, XOR 0) except the first four pixels of the top
  // row: background, foreground, transparent, inverted.
  uint8_t* pattern = videoMemory() + 0x780 * 1024;
  for (int g = 0; g < 256; ++g) {
    pattern[4 * g] = pattern[4 * g + 1] = 0xFF;
    pattern[4 * g + 2] = pattern[4 * g + 3] = 0x00;
  }
  pattern[0] = 0b00111111;  // AND bits of pixels 0..7
  pattern[2] = 0b01010000;  // XOR bits
  crtc(0x4C, 0x07);
  crtc(0x4D, 0x80);
  for (uint8_t b : {0xFF, 0xFF, 0xFF}) crtc(0x4A, b);   // white foreground
  for (uint8_t b : {0x00, 0x00, 0x80}) crtc(0x4B, b);   // dark blue background
  crtc(0x46, 0x00);
  crtc(0x47, 100);
  crtc(0x48, 0x00);
  crtc(0x49, 50);
  tFrame f;
  captureDisplay(f);
  EXPECT_EQ(f.pixels[50 * 320 + 100], 0xFF102030u) << "cursor not enabled yet";
  crtc(0x45, 1);
  captureDisplay(f);
  const uint32_t* row = &f.pixels[50 * 320 + 100];
  EXPECT_EQ(row[0], 0xFF000080u);
  EXPECT_EQ(row[1], 0xFFFFFFFFu);
  EXPECT_EQ(row[2], 0xFF102030u);
  EXPECT_EQ(row[3], 0xFFEFDFCFu);
  EXPECT_EQ(row[4], 0xFF102030u);
}

}  // namespace
}  // namespace dustup::platform
