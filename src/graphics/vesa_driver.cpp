/*
 * Sets graphics modes through VESA BIOS calls and makes the linear frame buffer reachable through
 * a selector. The constructor reads the controller block and the mode list; SetMode searches that
 * list, and SetVbeMode sets the match, finds the buffer's physical address and has it mapped. The
 * mapping is shared by the whole module and at most one is held at a time, so mapping anew
 * releases the old one first. The remaining functions talk to the hardware through ports: PCI
 * configuration to find the display device, and CRT controller registers for S3 chips.
 */
#include "graphics/vesa_driver.h"

#include <cstring>
#include <vector>

#include "foundation/debug.h"
#include "foundation/utils.h"
#include "platform/pc/dpmi.h"
#include "platform/pc/ports.h"
#include "platform/process.h"

namespace dustup {

namespace {

constexpr uint16_t kVbeOk = 0x004F;
constexpr uint16_t kLfbBit = 0x4000;
constexpr uint16_t kEndOfList = 0xFFFF;

// All zero while nothing is mapped; ReleaseFrameBuffer tests the selector and the linear address
// separately.
tFrameBufferMapping mapping;

// The BIOS blocks are little-endian and are read bytewise, so any offset will do: bytes 00 02 give
// 0x0200.
uint16_t word(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t dword(const uint8_t* p) { return uint32_t(word(p)) | uint32_t(word(p + 2)) << 16; }

void videoBios(platform::tRegisters& r) { platform::simulateRealModeInterrupt(0x10, r); }

// Runs a VBE call that fills a buffer of `size` bytes in conventional memory, which is first
// given `prepared` (zeros where it is shorter), and copies the result to `out`.
void vbeBufferCall(uint16_t function, uint16_t cx, const uint8_t* prepared, uint32_t preparedSize,
                   uint8_t* out, uint32_t size, uint32_t bufferSize) {
  platform::tDosBlock block;
  if (!platform::allocDosMemory(bufferSize, block)) raiseError("Could not allocate DOS memory");
  // Starts from zeros, so fields that the BIOS does not fill read as 0. The status in AX is not
  // passed on to the caller.
  std::vector<uint8_t> init(bufferSize, 0);
  if (preparedSize) std::memcpy(init.data(), prepared, preparedSize);
  platform::copyToDos(block.segment, 0, init.data(), bufferSize);
  platform::tRegisters r;
  r.setAx(function);
  r.setCx(cx);
  // The BIOS expects the buffer address in ES:DI as a real-mode segment; the selector serves only
  // to free the block.
  r.es = block.segment;
  r.setDi(0);
  videoBios(r);
  platform::copyFromDos(block.segment, 0, out, size);
  platform::freeDosMemory(block.selector);
}

}  // namespace

tVesaDriver::tVesaDriver() {
  controllerInfo = ReadControllerInfo();
  // A real-mode far pointer, stored offset first and then segment. The mode list pointer at 14 and
  // 16 has the same form.
  const uint16_t oemOff = word(&controllerInfo[6]);
  const uint16_t oemSeg = word(&controllerInfo[8]);
  uint8_t oem[256] = {};
  platform::copyFromDos(oemSeg, oemOff, oem, sizeof oem);
  // The first five bytes are always taken; after that a zero byte ends the name.
  for (int i = 0; i < 32; ++i) {
    if (oem[i] == 0 && i >= 5) break;
    oemName += char(oem[i]);
  }
  uint8_t list[130] = {};
  platform::copyFromDos(word(&controllerInfo[16]), word(&controllerInfo[14]), list, sizeof list);
  for (size_t i = 0; i < modeList.size(); ++i) modeList[i] = word(list + 2 * i);
}

std::array<uint8_t, 34> tVesaDriver::ReadControllerInfo() {
  // "VBE2" asks for the VBE 2.0 form of the block.
  std::array<uint8_t, 34> prepared{};
  std::memcpy(prepared.data(), "VBE2", 4);
  std::array<uint8_t, 34> info{};
  // Asked with "VBE2", the BIOS may fill 512 bytes, so the buffer has that size although only the
  // first 34 are kept.
  vbeBufferCall(0x4F00, 0, prepared.data(), 34, info.data(), 34, 512);
  return info;
}

std::array<uint8_t, 255> tVesaDriver::ReadModeInfo(uint16_t mode) {
  std::array<uint8_t, 255> info{};
  vbeBufferCall(0x4F01, mode, nullptr, 0, info.data(), 255, 255);
  return info;
}

float tVesaDriver::Version() const {
  const uint16_t v = word(&controllerInfo[4]);
  // The low byte becomes the decimal part: for 0x0102 the 2 is divided once to 0.2, giving 1.2. A
  // zero minor skips the loop.
  float minor = float(v & 0xFF);
  while (minor >= 1.0f) minor /= 10.0f;
  return float(v >> 8) + minor;
}

// The word counts blocks of 64 KB: 32 means 2097152 bytes, or 2 MB.
uint32_t tVesaDriver::VideoMemorySize() { return uint32_t(word(&controllerInfo[18])) * 65536; }

std::string tVesaDriver::Description() {
  return format("VESA %.1f, %dKB, \"%s\"",
                {double(Version()), int64_t(VideoMemorySize() / 1024), oemName});
}

bool tVesaDriver::SetMode(uint16_t w, uint16_t h, uint16_t bpp) {
  const std::array<uint16_t, 65> modes = modeList;
  for (const uint16_t mode : modes) {
    if (mode == kEndOfList) return false;
    // Spares the BIOS call when the picture cannot fit: 640 x 480 x 32 needs 1228800 bytes, more
    // than the 1048576 of a 1 MB card. The product is formed in 64 bits so it cannot wrap.
    if (uint64_t(w) * h * bpp / 8 > VideoMemorySize()) continue;
    const std::array<uint8_t, 255> info = ReadModeInfo(mode);
    // Width, height and depth must match exactly, so a 15-bit mode is not taken for a 16-bit one.
    if (word(&info[18]) != w || word(&info[20]) != h || info[25] != bpp) continue;
    logNote(format("Setting mode %dx%dx%d", {int32_t(w), int32_t(h), int32_t(bpp)}));
    // A refused mode does not end the search; a later entry may have the same size and depth.
    if (SetVbeMode(mode)) return true;
  }
  return false;
}

bool tVesaDriver::SetVbeMode(uint16_t mode) {
  platform::tRegisters r;
  r.setAx(0x4F02);
  r.setBx(mode | kLfbBit);
  videoBios(r);
  if (r.ax() != kVbeOk) {
    logNoteFmt("VBE set mode $%s refused (ax=%s); retrying without the LFB bit",
               {intToHex(mode | kLfbBit, 4), intToHex(r.ax(), 4)});
    // The registers came back changed from the failed call, so they are cleared before the second
    // try.
    r = {};
    r.setAx(0x4F02);
    r.setBx(mode);
    videoBios(r);
    if (r.ax() != kVbeOk) {
      logNoteFmt("VBE set mode $%s refused (ax=%s)", {intToHex(mode, 4), intToHex(r.ax(), 4)});
      return false;
    }
  }
  const std::array<uint8_t, 255> info = ReadModeInfo(mode);
  // The physical frame buffer address, which VBE 1.2 adapters leave at 0; then the PCI base
  // address stands in for it.
  uint32_t address = dword(&info[40]);
  if (address == 0) {
    uint16_t vendor = 0;
    address = GetDisplayBar0(vendor);
    if (address != 0) {
      logNoteFmt("VBE 1.2: LFB from pci BAR0 at $%s", {intToHex(address, 8)});
      if (vendor == 0x5333) S3EnableLinearWindow(address, VideoMemorySize());
    }
  }
  if (address == 0) {
    // The graphics mode is already set here, so text mode comes back before the error is raised.
    RestoreTextMode();
    raiseError("Could not find LFB address.");
  }
  logDebug("Physical address found at $" + intToHex(address, 8));
  uint32_t size = VideoMemorySize();
  // A size of 0 would make the segment limit, size - 1, wrap to 0xFFFFFFFF.
  if (size == 0) {
    logWarning("Could not detect video memory size, assuming 1MB");
    size = 1048576;
  }
  // A mapping at the same address is kept across mode changes; only a moved address causes a new
  // one.
  if (mapping.selector == 0) {
    frameBufferSelector = MapFrameBuffer(address, size);
  } else if (mapping.physical != address) {
    logWarning(format("Physical address moved, was at $%s and is now at $%s $",
                      {intToHex(mapping.physical, 8), intToHex(address, 8)}));
    frameBufferSelector = MapFrameBuffer(address, size);
  }
  // A new mode starts with the logical size equal to the visible one, until SetLogicalSize changes
  // it.
  width = logicalWidth = word(&info[18]);
  height = logicalHeight = word(&info[20]);
  bitsPerPixel = info[25];
  return true;
}

void tVesaDriver::SetLogicalSize(uint16_t w, uint16_t h) {
  if (uint64_t(w) * h * bitsPerPixel / 8 > VideoMemorySize()) {
    raiseError(format("Logical size (%dx%dx%d) too large for video memory (%dKB)",
                      {int32_t(w), int32_t(h), int32_t(bitsPerPixel),
                       int64_t(VideoMemorySize() / 1024)}));
  }
  logImportant(format("Setting logical size: %dx%d", {int32_t(w), int32_t(h)}));
  platform::tRegisters r;
  r.setAx(0x4F06);
  r.setBx(0);
  // Only the width goes to the BIOS, as the scan line length in pixels; the height is just checked
  // against memory and remembered.
  r.setCx(w);
  videoBios(r);
  logicalWidth = w;
  logicalHeight = h;
  r = {};
  r.setAx(0x4F06);
  // Reads the scan line length back, because an adapter may choose another width than the one
  // asked for. Any difference is an error, since row offsets would no longer fit.
  r.setBx(1);
  videoBios(r);
  if (r.cx() != w) {
    raiseError(format("Could not set logical size %d, instead got %d", {int32_t(w), int32_t(r.cx())}));
  }
}

void tVesaDriver::SetDisplayStart(uint16_t x, uint16_t y, bool atRetrace) {
  platform::tRegisters r;
  r.setAx(0x4F07);
  // 0x80 makes the BIOS wait for the vertical retrace before moving the start; 0 moves it at once.
  r.setBx(atRetrace ? 0x0080 : 0x0000);
  r.setCx(x);
  r.setDx(y);
  videoBios(r);
}

uint16_t MapFrameBuffer(uint32_t physical, uint32_t size) {
  if (mapping.selector != 0 || mapping.linear != 0) ReleaseFrameBuffer();
  const uint32_t linear = platform::mapPhysical(physical, size);
  const uint16_t selector = platform::allocDescriptor();
  if (!platform::setSegmentBase(selector, linear)) raiseError("Error setting LFB segment base address.");
  // A limit is the last valid offset, not the length: 0xFFFFF for 1 MB. The size must therefore
  // not be 0.
  if (!platform::setSegmentLimit(selector, size - 1)) raiseError("Error setting LFB segment limit.");
  logDebug("Mapped LFB to segment $" + intToHex(selector, 4));
  mapping = {selector, size, linear, physical};
  // Added on every mapping, which does no harm because releasing an empty mapping does nothing.
  platform::addExitHandler(ReleaseFrameBuffer);
  return selector;
}

void ReleaseFrameBuffer() {
  if (mapping.selector != 0) {
    logNoteFmt("Releasing LFB at $%s", {intToHex(mapping.selector, 4)});
    platform::freeDescriptor(mapping.selector);
  }
  if (mapping.linear != 0) platform::unmapPhysical(mapping.linear);
  // Clearing the record lets the exit handler and the module stop both call this without freeing
  // twice.
  mapping = {};
}

const tFrameBufferMapping& FrameBufferMapping() { return mapping; }

void closeVesaDriverModule() { ReleaseFrameBuffer(); }

uint32_t ReadPciConfig(uint8_t bus, uint8_t device, uint8_t function, uint8_t reg) {
  // Bit 31 enables the access, and the low two register bits are dropped because whole dwords are
  // read. Device 2, register 0x10 gives 0x80001010. The address must be written before the data
  // port is read.
  platform::outPortD(0xCF8, 0x80000000u | uint32_t(bus) << 16 | uint32_t(device) << 11 |
                                uint32_t(function) << 8 | (reg & 0xFCu));
  return platform::inPortD(0xCFC);
}

uint8_t FindDisplayDevice() {
  for (uint8_t device = 0; device < 32; ++device) {
    // Register 8 holds the class code above the revision byte; the shift leaves class 03, subclass
    // 00. An empty slot reads as all ones and does not match. Only function 0 of each device is
    // asked.
    if ((ReadPciConfig(0, device, 0, 8) >> 16) == 0x0300) return device;
  }
  return 0xFF;
}

uint32_t GetDisplayBar0(uint16_t& vendorId) {
  vendorId = 0;
  const uint8_t device = FindDisplayDevice();
  if (device == 0xFF) return 0;
  // The vendor is the low word of register 0; the cast drops the device number above it.
  vendorId = uint16_t(ReadPciConfig(0, device, 0, 0));
  return ReadPciConfig(0, device, 0, 0x10) & ~0xFu;
}

uint8_t ReadCrtc(uint8_t index) {
  platform::outPortB(0x3D4, index);
  return platform::inPortB(0x3D5);
}

// One 16-bit write sends the low byte to the index port 0x3D4 and the high byte to the data port
// 0x3D5: index 0x66 with value 1 goes out as 0x0166.
void WriteCrtc(uint8_t index, uint8_t value) { platform::outPortW(0x3D4, uint16_t(value << 8 | index)); }

// Opens the S3 extension registers. The S3 helpers below put their register writes between this
// and S3Lock.
void S3Unlock() {
  WriteCrtc(0x38, 0x48);
  WriteCrtc(0x39, 0xA5);
}

void S3Lock() {
  WriteCrtc(0x38, 0);
  WriteCrtc(0x39, 0);
}

void S3EnableLinearWindow(uint32_t address, uint32_t memorySize) {
  // The size code for the window: 3 from 4 MB, 2 from 2 MB, otherwise 1.
  const uint8_t window = memorySize >= 4194304 ? 3 : memorySize >= 2097152 ? 2 : 1;
  S3Unlock();
  WriteCrtc(0x66, ReadCrtc(0x66) | 1);
  WriteCrtc(0x31, ReadCrtc(0x31) | 9);
  WriteCrtc(0x59, uint8_t(address >> 24));
  WriteCrtc(0x5A, uint8_t(address >> 16));
  // The mask clears bits 0, 1 and 4 and keeps the others; then the size code and bit 4 are set.
  // This comes after both address bytes, so the base is in place first.
  WriteCrtc(0x58, uint8_t((ReadCrtc(0x58) & 0xEC) | 0x10 | window));
  platform::outPortB(0x3CE, 8);
  platform::outPortB(0x3CF, 0xFF);
  S3Lock();
}

void S3SetCursorPosition(uint16_t x, uint16_t y) {
  S3Unlock();
  WriteCrtc(0x46, uint8_t(x >> 8));
  WriteCrtc(0x47, uint8_t(x));
  WriteCrtc(0x49, uint8_t(y));
  WriteCrtc(0x48, uint8_t(y >> 8));
  S3Lock();
}

namespace {
void cursorColour(uint8_t reg, uint32_t colour) {
  S3Unlock();
  // All three bytes go to the same register one after another, so their order decides which
  // channel each one sets.
  WriteCrtc(reg, uint8_t(colour >> 16));
  WriteCrtc(reg, uint8_t(colour >> 8));
  WriteCrtc(reg, uint8_t(colour));
  S3Lock();
}
}  // namespace

void S3SetCursorForeground(uint32_t colour) { cursorColour(0x4A, colour); }
void S3SetCursorBackground(uint32_t colour) { cursorColour(0x4B, colour); }

}  // namespace dustup
