#pragma once
// A screen over a VESA mode of 320 x 240 on a fresh emulated PC, and what video memory holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "graphics/screen.h"
#include "graphics/vesa_driver.h"
#include "platform/pc/pc.h"

namespace dustup {

class ScreenTest : public ::testing::Test {
 protected:
  void setMode(uint16_t bpp) {
    platform::resetPC();
    SetDriver(std::make_unique<tVesaDriver>());
    ASSERT_TRUE(GetDriver()->SetMode(320, 240, bpp));
    screen = std::make_unique<tScreen>(1);
  }
  void TearDown() override {
    screen.reset();
    ReleaseFrameBuffer();
    SetDriver(nullptr);
  }
  uint32_t video32(int x, int y) const {
    uint32_t v;
    std::memcpy(&v, platform::videoMemory() + (size_t(y) * 320 + x) * 4, 4);
    return v;
  }
  uint16_t video16(int x, int y) const {
    const uint8_t* p = platform::videoMemory() + (size_t(y) * 320 + x) * 2;
    return uint16_t(p[0] | p[1] << 8);
  }
  std::unique_ptr<tScreen> screen;
};

}  // namespace dustup
