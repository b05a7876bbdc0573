/*
 * Routes port accesses by number to the keyboard, VGA and PCI modules. The only state held here is
 * the count of end-of-interrupt commands; writes to ports without a case are dropped.
 */
#include "platform/pc/ports.h"

#include "platform/pc/keyboard_controller.h"
#include "platform/pc/pci.h"
#include "platform/pc/vga_ports.h"

namespace dustup::platform {

namespace {
uint32_t gAcks = 0;
}

uint8_t inPortB(uint16_t port) {
  switch (port) {
    case 0x60: return keyboardDataPort();
    case 0x3CF: return readGraphicsData();
    case 0x3CE: return graphicsIndex();
    case 0x3D4: return crtcIndex();
    case 0x3D5: return readCrtcData();
    case 0x3DA: return inputStatus1();
    default: return 0xFF;
  }
}

void outPortB(uint16_t port, uint8_t value) {
  switch (port) {
    case 0x20:
      if (value == 0x20) ++gAcks;
      break;
    case 0x3CE: setGraphicsIndex(value); break;
    case 0x3CF: writeGraphicsData(value); break;
    case 0x3D4: setCrtcIndex(value); break;
    case 0x3D5: writeCrtcData(value); break;
    default: break;
  }
}

void outPortW(uint16_t port, uint16_t value) {
  // The low byte must go first, so that one word both selects and loads a register: 0x0F02 written
  // to 0x3CE selects index 2, then sends 0x0F to 0x3CF.
  outPortB(port, uint8_t(value));
  outPortB(uint16_t(port + 1), uint8_t(value >> 8));
}

uint32_t inPortD(uint16_t port) {
  if (port == 0xCFC) return pciConfigData();
  if (port == 0xCF8) return pciConfigAddress();
  return 0xFFFFFFFFu;
}

void outPortD(uint16_t port, uint32_t value) {
  if (port == 0xCF8) setPciConfigAddress(value);
}

void resetPorts() { gAcks = 0; }

uint32_t interruptAcknowledgements() { return gAcks; }

}  // namespace dustup::platform
