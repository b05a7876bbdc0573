#pragma once
// Adapter profile: everything the emulated display card tells its drivers - the VBE version,
// video memory, OEM string, the mode list with sizes, depths and frame buffer addresses, and the
// PCI identity with base address register 0. Tests build their own profiles for every odd card.

#include <cstdint>
#include <string>
#include <vector>

namespace dustup::platform {

struct tAdapterMode {
  uint16_t number = 0;  // VBE mode number, 0x100 and up
  uint16_t width = 0;
  uint16_t height = 0;
  uint8_t bitsPerPixel = 0;
  uint32_t physBasePtr = 0;  // as reported by the mode information; 0 = not reported (VBE 1.2)
  bool refuseLfb = false;    // setting it with the linear-frame-buffer bit fails
  bool refuse = false;       // setting it fails in any form
};

struct tAdapterProfile {
  bool hasVbe = true;           // false: the video BIOS knows no 4Fxxh functions
  uint16_t vbeVersion = 0x0200;  // major in the high byte
  uint32_t videoMemory = 4u << 20;  // bytes; reported in 64 KiB units
  std::string oemString = "S3 Incorporated. Trio64";
  std::vector<tAdapterMode> modes;
  uint32_t lfbAddress = 0xE0000000u;  // where the video memory appears in physical memory
  bool lfbNeedsS3Window = false;     // visible there only once the S3 linear window is enabled
  uint16_t maxScanLinePixels = 0;    // 0: any scan line length that fits the memory

  bool hasPciDisplay = true;
  uint8_t pciDisplaySlot = 2;  // device number on bus 0
  uint16_t pciVendor = 0x5333;
  uint16_t pciDeviceId = 0x8811;
  uint32_t pciBar0 = 0xE0000008u;  // raw register value: address plus flag bits

  double refreshHz = 60.0;  // vertical retrace rate

  bool hasMouse = true;
  uint16_t mouseButtons = 2;  // as the driver reports it in BX (0xFFFF means two)
};

// A 4 MiB S3-like card with VBE 2.0 whose 320 x 240 modes have 15, 16 and 32 bits (no 24).
tAdapterProfile defaultAdapterProfile();

}  // namespace dustup::platform
