#pragma once
// The register block handed to emulated BIOS and driver services (the DPMI "real-mode call
// structure"): 32-bit general registers, segment registers and the flags word.

#include <cstdint>

namespace dustup::platform {

struct tRegisters {
  uint32_t edi = 0, esi = 0, ebp = 0, ebx = 0, edx = 0, ecx = 0, eax = 0;
  uint16_t flags = 0, es = 0, ds = 0, fs = 0, gs = 0, ip = 0, cs = 0, sp = 0, ss = 0;

  static constexpr uint16_t kZeroFlag = 0x0040;
  static constexpr uint16_t kCarryFlag = 0x0001;

  uint16_t ax() const { return uint16_t(eax); }
  uint16_t bx() const { return uint16_t(ebx); }
  uint16_t cx() const { return uint16_t(ecx); }
  uint16_t dx() const { return uint16_t(edx); }
  uint16_t di() const { return uint16_t(edi); }
  uint8_t ah() const { return uint8_t(eax >> 8); }
  uint8_t al() const { return uint8_t(eax); }
  uint8_t bh() const { return uint8_t(ebx >> 8); }
  uint8_t bl() const { return uint8_t(ebx); }
  void setAx(uint16_t v) { eax = (eax & 0xFFFF0000u) | v; }
  void setBx(uint16_t v) { ebx = (ebx & 0xFFFF0000u) | v; }
  void setCx(uint16_t v) { ecx = (ecx & 0xFFFF0000u) | v; }
  void setDx(uint16_t v) { edx = (edx & 0xFFFF0000u) | v; }
  void setSi(uint16_t v) { esi = (esi & 0xFFFF0000u) | v; }
  void setDi(uint16_t v) { edi = (edi & 0xFFFF0000u) | v; }
};

}  // namespace dustup::platform
