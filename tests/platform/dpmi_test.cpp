/*
 * Checks the emulated DPMI services: DOS memory reached by segment and by selector, and selectors
 * laid over the physical frame buffer. selectorPointer yields a host pointer only when the whole
 * range lies within the limit and something answers at that address; otherwise it yields null.
 */
#include "platform/pc/dpmi.h"

#include <gtest/gtest.h>

#include "platform/pc/pc.h"
#include "platform/pc/ports.h"

namespace dustup::platform {
namespace {

TEST(Dpmi, DosBlocksAreReachableFromBothSides) {
  resetPC();
  tDosBlock a, b;
  ASSERT_TRUE(allocDosMemory(100, a));
  ASSERT_TRUE(allocDosMemory(512, b));
  EXPECT_GE(b.segment, a.segment + 7);  // 100 bytes round up to 7 paragraphs
  const uint8_t data[3] = {1, 2, 3};
  ASSERT_TRUE(copyToDos(a.segment, 10, data, 3));
  uint8_t* p = selectorPointer(a.selector, 10, 3);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[2], 3);
  // The limit covers the rounded size, 7 * 16 = 112 bytes, so offset 111 is the last one that
  // resolves.
  EXPECT_EQ(selectorPointer(a.selector, 112, 1), nullptr) << "past the limit of the 112-byte block";
  EXPECT_NE(selectorPointer(a.selector, 111, 1), nullptr);
  EXPECT_TRUE(freeDosMemory(a.selector));
  EXPECT_FALSE(freeDosMemory(a.selector));
  EXPECT_EQ(selectorPointer(a.selector, 0, 1), nullptr);
  tDosBlock c;
  ASSERT_TRUE(allocDosMemory(16, c));
  EXPECT_EQ(c.segment, a.segment) << "first fit reuses the freed gap";
  // 0xFFFF * 16 + 0x20 = 0x100010, which lies beyond the first MiB.
  EXPECT_FALSE(copyToDos(0xFFFF, 0x20, data, 3));
  EXPECT_FALSE(allocDosMemory(0x100000, c));
}

TEST(Dpmi, FrameBufferAppearsAtItsPhysicalAddress) {
  tAdapterProfile p = defaultAdapterProfile();
  resetPC(p);
  const uint32_t linear = mapPhysical(p.lfbAddress, p.videoMemory);
  const uint16_t sel = allocDescriptor();
  ASSERT_TRUE(setSegmentBase(sel, linear));
  // A limit is the last valid offset, not the size, hence the - 1. The two-byte access at that
  // offset below therefore crosses it.
  ASSERT_TRUE(setSegmentLimit(sel, p.videoMemory - 1));
  uint8_t* fb = selectorPointer(sel, 0, p.videoMemory);
  EXPECT_EQ(fb, videoMemory());
  EXPECT_EQ(selectorPointer(sel, p.videoMemory - 1, 2), nullptr);
  // Elsewhere nothing answers.
  const uint32_t other = mapPhysical(0xD0000000u, 4096);
  ASSERT_TRUE(setSegmentBase(sel, other));
  EXPECT_EQ(selectorPointer(sel, 0, 1), nullptr);
  EXPECT_TRUE(unmapPhysical(linear));
  EXPECT_FALSE(unmapPhysical(linear));
  EXPECT_FALSE(setSegmentBase(0x1234, 0)) << "not a selector in use";
}

TEST(Dpmi, S3WindowGatesTheApertureWhenTheProfileSaysSo) {
  tAdapterProfile p = defaultAdapterProfile();
  p.lfbNeedsS3Window = true;
  resetPC(p);
  const uint16_t sel = allocDescriptor();
  setSegmentBase(sel, mapPhysical(p.lfbAddress, p.videoMemory));
  setSegmentLimit(sel, p.videoMemory - 1);
  EXPECT_EQ(selectorPointer(sel, 0, 4), nullptr);
  // The low byte selects the register and the high byte is its value. The selector needs no new
  // setup, because the window is checked at each lookup.
  outPortW(0x3D4, 0x1358);  // CR58 = 0x13: linear window on, 4 MiB
  EXPECT_EQ(selectorPointer(sel, 0, 4), videoMemory());
}

}  // namespace
}  // namespace dustup::platform
