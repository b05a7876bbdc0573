/*
 * Answers configuration reads for the address last stored in gAddress: pciConfigData splits it
 * into bus, device, function and register, and readRegister supplies the value from constants and
 * the adapter profile. Configuration registers cannot be written here.
 */
#include "platform/pc/pci.h"

#include "platform/pc/pc.h"

namespace dustup::platform {

namespace {

uint32_t gAddress = 0;

constexpr uint32_t kClassHostBridge = 0x06000000u;
constexpr uint32_t kClassVga = 0x03000000u;

uint32_t readRegister(uint8_t device, uint8_t function, uint8_t reg) {
  const tAdapterProfile& a = adapter();
  if (function != 0) return 0xFFFFFFFFu;
  if (device == 0) {
    switch (reg) {
      case 0x00: return 0x12378086u;  // host bridge
      case 0x08: return kClassHostBridge | 0x02;
      default: return 0;
    }
  }
  // Slot 0 has already returned as the bridge, so the display shows up only in another slot.
  if (a.hasPciDisplay && device == a.pciDisplaySlot) {
    switch (reg) {
      case 0x00: return uint32_t(a.pciDeviceId) << 16 | a.pciVendor;
      case 0x04: return 0x02000003u;  // I/O and memory decoding on
      case 0x08: return kClassVga | 0x01;
      case 0x10: return a.pciBar0;
      default: return 0;
    }
  }
  return 0xFFFFFFFFu;
}

}  // namespace

void resetPci() { gAddress = 0; }
void setPciConfigAddress(uint32_t address) { gAddress = address; }
uint32_t pciConfigAddress() { return gAddress; }

uint32_t pciConfigData() {
  if ((gAddress & 0x80000000u) == 0) return 0xFFFFFFFFu;
  const uint8_t bus = uint8_t(gAddress >> 16);
  const uint8_t device = uint8_t((gAddress >> 11) & 0x1F);
  const uint8_t function = uint8_t((gAddress >> 8) & 0x07);
  // Drops the low two bits to address whole dwords. The address 0x80000810 means bus 0, device 1,
  // function 0, register 0x10.
  const uint8_t reg = uint8_t(gAddress & 0xFC);
  if (bus != 0) return 0xFFFFFFFFu;
  return readRegister(device, function, reg);
}

}  // namespace dustup::platform
