#pragma once
// I/O port access of the emulated PC. Reads of ports nothing answers give all bits set.
//   0x20        interrupt controller (end-of-interrupt writes are counted)
//   0x60        keyboard controller data
//   0x3CE/0x3CF graphics controller index/data
//   0x3D4/0x3D5 CRT controller index/data (with the S3 extension registers)
//   0x3DA       input status 1 (bit 3: vertical retrace)
//   0xCF8/0xCFC PCI configuration address/data

#include <cstdint>

namespace dustup::platform {

uint8_t inPortB(uint16_t port);
void outPortB(uint16_t port, uint8_t value);
// A 16-bit write puts the low byte on `port` and the high byte on `port` + 1.
void outPortW(uint16_t port, uint16_t value);
uint32_t inPortD(uint16_t port);
void outPortD(uint16_t port, uint32_t value);

void resetPorts();

// End-of-interrupt commands seen by the interrupt controller since power-on.
uint32_t interruptAcknowledgements();

}  // namespace dustup::platform
