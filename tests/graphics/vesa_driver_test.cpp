/*
 * Runs the VESA driver against a simulated PC whose graphics card is described by a profile. A
 * typical test adjusts a profile, hands it to platform::resetPC, constructs a tVesaDriver and sets
 * a mode. Results are then checked from both sides: the driver's getters and log messages, and the
 * simulated card's video state and registers. The frame-buffer mapping and the current driver are
 * reached through free functions, so the fixture clears them after each test.
 */
#include "graphics/vesa_driver.h"

#include <gtest/gtest.h>

#include "foundation/debug.h"
#include "platform/pc/bios.h"
#include "platform/pc/dpmi.h"
#include "platform/pc/pc.h"
#include "platform/pc/vga_ports.h"

namespace dustup {
namespace {

using platform::tAdapterMode;
using platform::tAdapterProfile;

// A profile with just the modes given; everything else as the default card.
tAdapterProfile profileWith(std::vector<tAdapterMode> modes) {
  // Each mode is given as number, width, height, bits per pixel and frame-buffer address. The
  // order matters, as the driver moves on to a later entry when an earlier one is refused.
  tAdapterProfile p = platform::defaultAdapterProfile();
  p.modes = std::move(modes);
  return p;
}

std::string errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.message;
  }
  // A missing exception comes back as text, so the comparison in the test fails and shows it.
  return "(no error)";
}

// True when the log has an entry with exactly this text.
bool logged(const std::string& text) {
  for (const tLogEntry& e : logHistory()) {
    if (e.message == text) return true;
  }
  return false;
}

class VesaDriverTest : public ::testing::Test {
 protected:
  // This also runs when an ASSERT has ended the test body early.
  void TearDown() override {
    ReleaseFrameBuffer();
    SetDriver(nullptr);
  }
};

TEST_F(VesaDriverTest, NoVbeBiosLeavesThePreparedBlock) {
  tAdapterProfile p = platform::defaultAdapterProfile();
  p.hasVbe = false;
  platform::resetPC(p);
  tVesaDriver d;
  EXPECT_FLOAT_EQ(d.Version(), 0.0f);
  EXPECT_EQ(d.VideoMemorySize(), 0u);
  // A caller writes "VBE2" into the block to ask for the VBE 2.0 fields, and a BIOS that answers
  // replaces it with "VESA". Finding it unchanged shows that nothing replied.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.ControllerInfo().data()), 4), "VBE2");
}

TEST_F(VesaDriverTest, VersionWordsAndDescription) {
  // The low byte, read as a decimal number, supplies the digits after the point: 0x15 is 21, so
  // 0x0215 is 2.21 and not 2 + 21 / 10 = 4.1.
  const std::pair<uint16_t, float> cases[] = {{0x0102, 1.2f}, {0x0200, 2.0f}, {0x0300, 3.0f}, {0x0215, 2.21f}};
  for (const auto& [word, version] : cases) {
    tAdapterProfile p = platform::defaultAdapterProfile();
    p.vbeVersion = word;
    platform::resetPC(p);
    tVesaDriver d;
    EXPECT_FLOAT_EQ(d.Version(), version) << std::hex << word;
  }
  platform::resetPC();
  tVesaDriver d;
  EXPECT_EQ(d.Description(), "VESA 2.0, 4096KB, \"S3 Incorporated. Trio64\"");
  EXPECT_EQ(d.ModeList()[0], 0x101);
  // 0xFFFF is the end marker of a VBE mode list.
  EXPECT_EQ(d.ModeList()[10], 0xFFFF);
}

TEST_F(VesaDriverTest, OemNameTakesFiveBytesThenStopsAtZero) {
  tAdapterProfile p = platform::defaultAdapterProfile();
  // The explicit length keeps the zeros inside the string. The first five bytes, "AB\0CD", are
  // taken whatever they hold; after them "EF" is read up to the next zero, which makes 7.
  p.oemString = std::string("AB\0CDEF\0GH", 10);
  platform::resetPC(p);
  EXPECT_EQ(tVesaDriver().OemName(), std::string("AB\0CDEF", 7));
  p.oemString = std::string(40, 'x');
  platform::resetPC(p);
  // Without a zero to stop at, the name is cut at 32 bytes.
  EXPECT_EQ(tVesaDriver().OemName(), std::string(32, 'x'));
}

TEST_F(VesaDriverTest, TrueColourTries24Before32) {
  // The 32-bit mode comes first in the list, so ending up in 0x121 cannot be due to list order.
  platform::resetPC(profileWith({{0x120, 320, 240, 32, 0xE0000000u}, {0x121, 320, 240, 24, 0xE0000000u}}));
  tVesaDriver d;
  d.SetTrueColourMode(320, 240, 32);
  EXPECT_EQ(d.BitsPerPixel(), 24);
  EXPECT_EQ(platform::videoState().vbeMode, 0x121);
  EXPECT_TRUE(platform::videoState().linear);
  EXPECT_EQ(d.Width(), 320);
  EXPECT_EQ(d.LogicalHeight(), 240);
  EXPECT_FALSE(d.IsTextMode());
  EXPECT_NE(d.GetFrameBuffer(), 0);
}

TEST_F(VesaDriverTest, TrueColourWithALowerLimitNeverTriesDeeperModes) {
  platform::resetPC(profileWith({{0x120, 320, 240, 32, 0xE0000000u}, {0x121, 320, 240, 24, 0xE0000000u}}));
  tVesaDriver d;
  EXPECT_EQ(errorOf([&] { d.SetTrueColourMode(320, 240, 16); }),
            "Could not set true color video mode (320x240) [maxBPP=16]");
  // The request fails before any set-mode call, so the card keeps the mode it was in.
  EXPECT_EQ(platform::videoState().setModeCalls, 0u);
}

TEST_F(VesaDriverTest, EmptyModeListFailsEverySetMode) {
  platform::resetPC(profileWith({}));
  tVesaDriver d;
  // SetMode reports an unavailable mode by returning false, where SetTrueColourMode raises.
  EXPECT_FALSE(d.SetMode(320, 240, 32));
  EXPECT_FALSE(d.SetMode(640, 480, 8));
}

TEST_F(VesaDriverTest, RequestLargerThanVideoMemoryNeverCallsTheBios) {
  tAdapterProfile p = profileWith({{0x112, 640, 480, 32, 0xE0000000u}});
  p.videoMemory = 1 << 20;
  platform::resetPC(p);
  tVesaDriver d;
  // Read after construction, so that only calls made by SetMode can raise the count.
  const uint32_t before = platform::videoState().vbeCalls;
  EXPECT_FALSE(d.SetMode(640, 480, 32));  // 1,228,800 bytes
  EXPECT_EQ(platform::videoState().vbeCalls, before);
}

TEST_F(VesaDriverTest, ModeRefusedWithTheLfbBitIsSetWithoutIt) {
  tAdapterMode m{0x154, 320, 240, 32, 0xE0000000u};
  m.refuseLfb = true;
  platform::resetPC(profileWith({m}));
  tVesaDriver d;
  ASSERT_TRUE(d.SetMode(320, 240, 32));
  // $4154 is mode 0x154 with bit 14, the request for a linear frame buffer. In ax, 4F means the
  // function is supported and 01 that the call failed.
  EXPECT_TRUE(logged("VBE set mode $4154 refused (ax=014F); retrying without the LFB bit"));
  EXPECT_FALSE(platform::videoState().linear);
  // The mapping still uses the address from the mode's entry, although the mode was set without
  // the bit.
  EXPECT_EQ(FrameBufferMapping().physical, 0xE0000000u);
  uint8_t* fb = platform::selectorPointer(d.GetFrameBuffer(), 0, 320 * 240 * 4);
  EXPECT_EQ(fb, platform::videoMemory());
}

TEST_F(VesaDriverTest, ModeRefusedInAnyFormTriesTheNextEntry) {
  tAdapterMode bad{0x154, 320, 240, 32, 0xE0000000u};
  bad.refuse = true;
  platform::resetPC(profileWith({bad, {0x155, 320, 240, 32, 0xE0000000u}}));
  tVesaDriver d;
  ASSERT_TRUE(d.SetMode(320, 240, 32));
  EXPECT_EQ(platform::videoState().vbeMode, 0x155);
  // The three calls are 0x154 with the LFB bit, 0x154 without it, and 0x155 with it.
  EXPECT_EQ(platform::videoState().setModeCalls, 3u);
  EXPECT_TRUE(logged("VBE set mode $0154 refused (ax=014F)"));
}

TEST_F(VesaDriverTest, Vbe12FindsTheFrameBufferThroughPciAndOpensTheS3Window) {
  tAdapterProfile p = profileWith({{0x154, 320, 240, 32, 0}});
  p.vbeVersion = 0x0102;
  p.lfbAddress = 0xF4000000u;
  // The low four bits of a memory BAR are flags, so 0xF4000008 stands for address 0xF4000000. The
  // mode itself gives address 0, which is why the driver has to look here.
  p.pciBar0 = 0xF4000008u;
  p.lfbNeedsS3Window = true;
  platform::resetPC(p);
  tVesaDriver d;
  ASSERT_TRUE(d.SetMode(320, 240, 32));
  EXPECT_TRUE(logged("VBE 1.2: LFB from pci BAR0 at $F4000000"));
  EXPECT_EQ(FrameBufferMapping().physical, 0xF4000000u);
  // The upper half of the address, 0xF400, is split over two registers: 0xF4 here and 0x00 in the
  // next.
  EXPECT_EQ(platform::crtcRegister(0x59), 0xF4);
  EXPECT_EQ(platform::crtcRegister(0x5A), 0x00);
  EXPECT_EQ(platform::crtcRegister(0x58), 0x13);  // window on, 4 MiB window code
  EXPECT_EQ(platform::crtcRegister(0x31) & 9, 9);
  EXPECT_EQ(platform::crtcRegister(0x66) & 1, 1);
  EXPECT_EQ(platform::graphicsRegister(8), 0xFF);
  EXPECT_EQ(platform::crtcRegister(0x38), 0) << "locked again";
  EXPECT_EQ(platform::selectorPointer(d.GetFrameBuffer(), 0, 4), platform::videoMemory());
}

TEST_F(VesaDriverTest, S3WindowCodeFollowsTheMemorySize) {
  // The code stops at 3, so 8 MiB of memory gets the same window as 4 MiB.
  const std::pair<uint32_t, uint8_t> cases[] = {{1u << 20, 1}, {2u << 20, 2}, {4u << 20, 3}, {8u << 20, 3}};
  for (const auto& [memory, code] : cases) {
    platform::resetPC();
    S3EnableLinearWindow(0xE0000000u, memory);
    EXPECT_EQ(platform::crtcRegister(0x58), 0x10 | code) << memory;
  }
}

TEST_F(VesaDriverTest, NoFrameBufferAddressRestoresTextAndRaises) {
  tAdapterProfile p = profileWith({{0x154, 320, 240, 32, 0}});
  p.vbeVersion = 0x0102;
  // With no address in the mode and no PCI display device, both sources are exhausted.
  p.hasPciDisplay = false;
  platform::resetPC(p);
  tVesaDriver d;
  EXPECT_EQ(errorOf([&] { d.SetMode(320, 240, 32); }), "Could not find LFB address.");
  // The failure must not leave the card in graphics mode. Card and driver have to agree on 80 x 50
  // text afterwards.
  EXPECT_FALSE(platform::videoState().graphics);
  EXPECT_EQ(platform::videoState().height, 50);
  EXPECT_EQ(d.Width(), 80);
  EXPECT_EQ(d.Height(), 50);
  EXPECT_TRUE(d.IsTextMode());
}

TEST_F(VesaDriverTest, SameAddressKeepsTheMappingAMovedOneRemaps) {
  // The first two modes share an address, so the selector must survive the switch between them;
  // the third lies 4 MiB higher and forces a new mapping.
  platform::resetPC(profileWith({{0x154, 320, 240, 32, 0xE0000000u},
                                 {0x10F, 320, 200, 32, 0xE0000000u},
                                 {0x112, 640, 480, 32, 0xE0400000u}}));
  tVesaDriver d;
  ASSERT_TRUE(d.SetMode(320, 240, 32));
  const uint16_t first = d.GetFrameBuffer();
  ASSERT_TRUE(d.SetMode(320, 200, 32));
  EXPECT_EQ(d.GetFrameBuffer(), first);
  EXPECT_EQ(FrameBufferMapping().selector, first);
  ASSERT_TRUE(d.SetMode(640, 480, 32));
  EXPECT_TRUE(logged("Physical address moved, was at $E0000000 and is now at $E0400000 $"));
  EXPECT_EQ(FrameBufferMapping().physical, 0xE0400000u);
  EXPECT_EQ(d.GetFrameBuffer(), FrameBufferMapping().selector);
  ReleaseFrameBuffer();
  EXPECT_EQ(FrameBufferMapping().selector, 0);
  // The driver still returns the old selector number, but it no longer leads to memory.
  EXPECT_EQ(platform::selectorPointer(d.GetFrameBuffer(), 0, 1), nullptr) << "descriptor freed";
}

TEST_F(VesaDriverTest, UnknownMemorySizeAssumesOneMegabyte) {
  tAdapterProfile p = profileWith({{0x154, 320, 240, 32, 0xE0000000u}});
  p.videoMemory = 0;
  platform::resetPC(p);
  tVesaDriver d;
  ASSERT_TRUE(d.SetVbeMode(0x154));
  EXPECT_TRUE(logged("Could not detect video memory size, assuming 1MB"));
  // The assumed megabyte becomes the size of the mapping, more than the 320 * 240 * 4 = 307,200
  // bytes the mode shows.
  EXPECT_EQ(FrameBufferMapping().size, 1048576u);
  EXPECT_EQ(d.BitsPerPixel(), 32);
}

TEST_F(VesaDriverTest, NoDescriptorLeftIsAnError) {
  platform::resetPC();
  // Uses up the descriptors until 0 reports that none is left, so the mapping below cannot get
  // one.
  while (platform::allocDescriptor() != 0) {
  }
  EXPECT_EQ(errorOf([] { MapFrameBuffer(0xE0000000u, 4096); }), "Error setting LFB segment base address.");
}

TEST_F(VesaDriverTest, LogicalSizeChecksMemoryAndTheValueReadBack) {
  tAdapterProfile p = platform::defaultAdapterProfile();
  p.maxScanLinePixels = 384;
  platform::resetPC(p);
  tVesaDriver d;
  ASSERT_TRUE(d.SetMode(320, 240, 32));
  d.SetLogicalSize(352, 480);
  EXPECT_EQ(d.LogicalWidth(), 352);
  EXPECT_EQ(d.LogicalHeight(), 480);
  EXPECT_EQ(platform::videoState().bytesPerLine, 352u * 4);
  // 400 pixels would fit in memory, but the card limits the line to 384, which shows only when the
  // value is read back.
  EXPECT_EQ(errorOf([&] { d.SetLogicalSize(400, 240); }), "Could not set logical size 400, instead got 384");
  // 2048 * 1024 * 4 is 8 MiB. The width also exceeds 384, so this message shows that memory is
  // checked first.
  EXPECT_EQ(errorOf([&] { d.SetLogicalSize(2048, 1024); }),
            "Logical size (2048x1024x32) too large for video memory (4096KB)");
}

TEST_F(VesaDriverTest, DisplayStartAndCursorRegisters) {
  platform::resetPC();
  tVesaDriver d;
  ASSERT_TRUE(d.SetMode(320, 240, 32));
  d.SetDisplayStart(3, 7, true);
  EXPECT_EQ(platform::videoState().startX, 3);
  EXPECT_EQ(platform::videoState().startY, 7);
  // Both coordinates exceed 255, so a position cut to its low byte would be noticed.
  S3SetCursorPosition(0x123, 0x2AB);
  S3SetCursorForeground(0xFF102030u);
  S3SetCursorBackground(0x00A0B0C0u);
  const platform::tHardwareCursor c = platform::hardwareCursor();
  EXPECT_EQ(c.x, 0x123);
  EXPECT_EQ(c.y, 0x2AB);
  // The top byte of the colour is dropped.
  EXPECT_EQ(c.foreground, 0x102030u);
  EXPECT_EQ(c.background, 0xA0B0C0u);
}

TEST_F(VesaDriverTest, PciHelpersFindTheDisplayDevice) {
  tAdapterProfile p = platform::defaultAdapterProfile();
  p.pciDisplaySlot = 5;
  p.pciVendor = 0x1234;
  // All four flag bits are set here, and none may show up in the address.
  p.pciBar0 = 0xD000000Fu;
  platform::resetPC(p);
  EXPECT_EQ(FindDisplayDevice(), 5);
  uint16_t vendor = 0;
  EXPECT_EQ(GetDisplayBar0(vendor), 0xD0000000u);
  EXPECT_EQ(vendor, 0x1234);
  p.hasPciDisplay = false;
  platform::resetPC(p);
  // A value other than 0 shows that a failed search clears the vendor.
  vendor = 99;
  EXPECT_EQ(FindDisplayDevice(), 0xFF);
  EXPECT_EQ(GetDisplayBar0(vendor), 0u);
  EXPECT_EQ(vendor, 0);
}

}  // namespace
}  // namespace dustup
