#pragma once
// The VESA BIOS Extensions driver: finds a mode by size and depth in the adapter's mode list,
// sets it with the linear frame buffer and maps that frame buffer into the program's address
// space. With VBE 1.2 adapters, which report no frame buffer address, the address comes from
// the display device's PCI base address register, and S3 chips get their linear window opened.
// Also the display-chip helpers (PCI configuration, CRT controller, S3 window and cursor) that
// the mouse pointer uses as well.

#include <array>
#include <cstdint>
#include <string>

#include "graphics/vga_driver.h"

namespace dustup {

class tVesaDriver : public tVGADriver {
 public:
  // Reads the controller information, the OEM name and the mode list; checks nothing.
  tVesaDriver();

  uint32_t VideoMemorySize() override;
  std::string Description() override;
  bool SetMode(uint16_t w, uint16_t h, uint16_t bitsPerPixel) override;
  void SetLogicalSize(uint16_t w, uint16_t h) override;
  void SetDisplayStart(uint16_t x, uint16_t y, bool atRetrace) override;

  // The VBE version as a number: 2.0 for the version word 0x0200, 1.2 for 0x0102.
  float Version() const;
  std::array<uint8_t, 34> ReadControllerInfo();
  std::array<uint8_t, 255> ReadModeInfo(uint16_t mode);
  bool SetVbeMode(uint16_t mode);

  const std::array<uint8_t, 34>& ControllerInfo() const { return controllerInfo; }
  const std::string& OemName() const { return oemName; }
  const std::array<uint16_t, 65>& ModeList() const { return modeList; }

 private:
  std::array<uint8_t, 34> controllerInfo{};
  std::string oemName;
  std::array<uint16_t, 65> modeList{};
};

// The one frame buffer mapping: a selector covering `size` bytes from `physical`.
uint16_t MapFrameBuffer(uint32_t physical, uint32_t size);
void ReleaseFrameBuffer();
struct tFrameBufferMapping {
  uint16_t selector = 0;
  uint32_t size = 0;
  uint32_t linear = 0;
  uint32_t physical = 0;
};
const tFrameBufferMapping& FrameBufferMapping();

uint32_t ReadPciConfig(uint8_t bus, uint8_t device, uint8_t function, uint8_t reg);
// Device number of the first VGA-compatible display controller on bus 0, or 0xFF.
uint8_t FindDisplayDevice();
// Base address register 0 of the display device (low four bits cleared), 0 without one.
uint32_t GetDisplayBar0(uint16_t& vendorId);
uint8_t ReadCrtc(uint8_t index);
void WriteCrtc(uint8_t index, uint8_t value);
void S3Unlock();
void S3Lock();
void S3EnableLinearWindow(uint32_t address, uint32_t memorySize);
void S3SetCursorPosition(uint16_t x, uint16_t y);
void S3SetCursorForeground(uint32_t colour);
void S3SetCursorBackground(uint32_t colour);

// Module stop: the frame buffer mapping is released.
void closeVesaDriverModule();

}  // namespace dustup
