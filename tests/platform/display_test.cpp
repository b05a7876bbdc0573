#include "platform/pc/display.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/pc/bios.h"
#include "platform/pc/dpmi.h"
#include "platform/pc/pc.h"
#include "platform/pc/ports.h"
#include "hardware_cursor.h"

namespace dustup::platform {
namespace {

void vbeSetMode(uint16_t mode) {
  tRegisters r;
  r.setAx(0x4F02);
  r.setBx(mode);
  simulateRealModeInterrupt(0x10, r);
  ASSERT_EQ(r.ax(), 0x004F);
}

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

// Into a target with longer rows: 32-bit rows are copied whole with video memory's fourth bytes
// (the row that runs past the end of video memory and those beyond it as captureDisplay gives
// them), the cursor drawn over, the padding untouched; other depths and text mode come as
// captureDisplay gives them; a target of another size is left alone.
TEST(Display, IntoATargetWithLongerRowsAsCapturedSaveTheFourthByte) {
  constexpr size_t kPitch = 336;
  constexpr uint32_t kUntouched = 0xDEADBEEF;
  std::vector<uint32_t> target;
  auto check = [&](bool cursor) {
    target.assign(kPitch * 240, kUntouched);
    ASSERT_TRUE(captureDisplayInto(target.data(), kPitch, 320, 240, cursor));
    tFrame f;
    captureDisplay(f, cursor);
    for (uint32_t y = 0; y < 240; ++y) {
      for (uint32_t x = 0; x < 320; ++x)
        ASSERT_EQ(target[y * kPitch + x] | 0xFF000000u, f.pixels[y * 320 + x]) << x << "," << y;
      for (size_t x = 320; x < kPitch; ++x) ASSERT_EQ(target[y * kPitch + x], kUntouched) << x << "," << y;
    }
  };

  resetPC();
  vbeSetMode(0x4154);
  uint32_t* vm = reinterpret_cast<uint32_t*>(videoMemory());
  const uint32_t words = videoMemorySize() / 4;
  for (uint32_t i = 0; i < words; ++i) vm[i] = i * 0x9E3779B1u;
  // 320 pixels a line; the picture starts 100 pixels into the line 100 lines before the end of
  // video memory: one of its rows runs past the end, the rows after it lie beyond.
  tRegisters r;
  r.setAx(0x4F07);
  r.setCx(100);
  r.setDx(uint16_t(videoMemorySize() / 1280 - 100));
  simulateRealModeInterrupt(0x10, r);
  ASSERT_EQ(r.ax(), 0x004F);
  check(false);
  const uint64_t size = videoMemorySize(), line = size / 1280 - 100;
  EXPECT_EQ(target[0], vm[line * 320 + 100]);  // the fourth byte as video memory holds it
  EXPECT_EQ(target[5 * kPitch + 7], vm[(line + 5) * 320 + 107]);
  // The row that runs past the end: video memory's pixels, then black; the rows after it black.
  const uint64_t y = (size - 401) / 1280 - line, start = (line + y) * 1280 + 400;
  ASSERT_LT(y + 1, 240u);
  ASSERT_GT(start + 1280, size);
  EXPECT_EQ(target[y * kPitch] | 0xFF000000u, vm[start / 4] | 0xFF000000u);
  EXPECT_EQ(target[y * kPitch + 319], 0xFF000000u);
  EXPECT_EQ(target[(y + 1) * kPitch], 0xFF000000u);

  // The cursor over the picture: a white square at (20, 10).
  r = {};
  r.setAx(0x4F07);
  simulateRealModeInterrupt(0x10, r);
  showWhiteCursorSquare(20, 10);
  check(true);
  EXPECT_EQ(target[10 * kPitch + 20], 0xFFFFFFFFu);

  std::vector<uint32_t> other(640 * 480, kUntouched);
  EXPECT_FALSE(captureDisplayInto(other.data(), 640, 640, 480, false));
  EXPECT_EQ(other[0], kUntouched);

  resetPC();
  vbeSetMode(0x4153);
  for (uint32_t i = 0; i < 320 * 240 / 2; ++i) vm[i] = i * 0x9E3779B1u;
  check(false);
  resetPC();
  check(false);
}

}  // namespace
}  // namespace dustup::platform
