#pragma once
// PCI configuration space of bus 0 through the configuration mechanism #1 ports: a host bridge
// in slot 0 and, when the adapter profile has one, the display device with its vendor, device
// and base address register 0. Empty slots read as all bits set.

#include <cstdint>

namespace dustup::platform {

void resetPci();
void setPciConfigAddress(uint32_t address);
uint32_t pciConfigAddress();
uint32_t pciConfigData();

}  // namespace dustup::platform
