/*
 * Keeps the tables behind the emulated DPMI services: descriptors, DOS memory blocks, physical
 * mappings, interrupt vectors and real-mode callbacks. An access by selector passes
 * selectorPointer, which checks the limit, then linearPointer, which chooses conventional memory
 * or a mapping, then for a mapping physicalPointer, which leads to the video memory. Each step may
 * answer null. A DOS block also takes a descriptor, so allocDosMemory and freeDosMemory change
 * both tables together.
 */
#include "platform/pc/dpmi.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/pc/bios.h"
#include "platform/pc/keyboard_controller.h"
#include "platform/pc/mouse_driver.h"
#include "platform/pc/pc.h"
#include "platform/pc/vga_ports.h"

namespace dustup::platform {

namespace {

constexpr uint32_t kDosFirstParagraph = 0x1000;  // 0x10000: below lives the BIOS data and the host
constexpr uint32_t kDosEndParagraph = 0xA000;    // 0xA0000: video memory window starts
constexpr uint32_t kMappingBase = 0x40000000u;   // linear addresses handed out by 0800h
constexpr uint16_t kFirstSelector = 0x0100;
constexpr size_t kDescriptors = 256;
constexpr uint16_t kCallbackSegment = 0xF000;    // callbacks live in the host's "ROM"
constexpr size_t kCallbacks = 16;

struct tDescriptor {
  bool used = false;
  uint32_t base = 0;
  // The last valid offset, not the size.
  uint32_t limit = 0;
};

struct tDosAllocation {
  uint32_t paragraph;
  uint32_t paragraphs;
  uint16_t selector;
};

struct tMapping {
  uint32_t linear;
  uint32_t physical;
  uint32_t size;
};

struct tCallback {
  tRealModeCallback code = nullptr;
  void* user = nullptr;
};

std::array<tDescriptor, kDescriptors> gDescriptors;
std::vector<tDosAllocation> gDosBlocks;
std::vector<tMapping> gMappings;
uint32_t gNextLinear = kMappingBase;
std::array<tInterruptHandler, 256> gVectors{};
std::array<tCallback, kCallbacks> gCallbacks;

// Selectors go up in steps of 8 from 0x100, so 0x110 is entry 2. One with low bits set, out of
// range or not in use gives null.
tDescriptor* descriptor(uint16_t selector) {
  if (selector < kFirstSelector || (selector & 7) != 0) return nullptr;
  const size_t i = (selector - kFirstSelector) >> 3;
  if (i >= kDescriptors || !gDescriptors[i].used) return nullptr;
  return &gDescriptors[i];
}

// The physical memory that answers at `physical` for `length` bytes: the adapter's frame buffer
// where its aperture is open.
uint8_t* physicalPointer(uint32_t physical, uint32_t length) {
  const tAdapterProfile& a = adapter();
  // Asked on each access, so a mapping made while the S3 window is closed starts to work once it
  // opens.
  const bool open = !a.lfbNeedsS3Window || s3LinearWindowOpen();
  const uint64_t start = a.lfbAddress;
  const uint64_t end = start + videoMemorySize();
  if (!open || physical < start || uint64_t(physical) + length > end) return nullptr;
  return videoMemory() + (physical - start);
}

uint8_t* linearPointer(uint32_t linear, uint32_t length) {
  // Conventional memory is mapped one to one and needs no table entry.
  if (uint64_t(linear) + length <= kConventionalSize) return conventionalMemory() + linear;
  for (const tMapping& m : gMappings) {
    // The whole range has to lie inside a single mapping. With 0x40000000 mapped to 0xE0000000,
    // linear 0x40000010 leads to physical 0xE0000010.
    if (linear >= m.linear && uint64_t(linear) + length <= uint64_t(m.linear) + m.size) {
      return physicalPointer(m.physical + (linear - m.linear), length);
    }
  }
  return nullptr;
}

}  // namespace

void resetDpmi() {
  gDescriptors.fill({});
  gDosBlocks.clear();
  gMappings.clear();
  gNextLinear = kMappingBase;
  gVectors.fill(nullptr);
  gCallbacks.fill({});
}

// Takes the lowest free entry, so a freed selector value is soon handed out again. The new segment
// has base 0 and limit 0, which covers one byte until the caller sets both. Returns 0, never a
// valid selector, when all entries are taken.
uint16_t allocDescriptor() {
  for (size_t i = 0; i < kDescriptors; ++i) {
    if (!gDescriptors[i].used) {
      gDescriptors[i] = {true, 0, 0};
      return uint16_t(kFirstSelector + (i << 3));
    }
  }
  return 0;
}

bool freeDescriptor(uint16_t selector) {
  tDescriptor* d = descriptor(selector);
  if (!d) return false;
  *d = {};
  return true;
}

bool setSegmentBase(uint16_t selector, uint32_t linear) {
  tDescriptor* d = descriptor(selector);
  if (!d) return false;
  d->base = linear;
  return true;
}

bool setSegmentLimit(uint16_t selector, uint32_t limit) {
  tDescriptor* d = descriptor(selector);
  if (!d) return false;
  d->limit = limit;
  return true;
}

uint8_t* selectorPointer(uint16_t selector, uint32_t offset, uint32_t length) {
  const tDescriptor* d = descriptor(selector);
  if (!d || length == 0) return nullptr;
  // The limit is inclusive, hence the - 1: with limit 0xFFFF, 16 bytes at 0xFFF0 pass and 17 do
  // not.
  if (uint64_t(offset) + length - 1 > d->limit) return nullptr;
  return linearPointer(d->base + offset, length);
}

bool allocDosMemory(uint32_t bytes, tDosBlock& block) {
  // Rounds up to 16-byte paragraphs: 100 bytes take 7, which makes the selector's limit 111.
  const uint32_t paragraphs = (bytes + 15) / 16;
  if (paragraphs == 0 || paragraphs > 0xFFFF) return false;
  // First fit between the blocks in use, which are kept in address order.
  uint32_t at = kDosFirstParagraph;
  size_t insert = 0;
  for (; insert < gDosBlocks.size(); ++insert) {
    // The unsigned difference relies on the address order of the blocks. `insert` ends as the
    // position that keeps this order for the new one.
    if (gDosBlocks[insert].paragraph - at >= paragraphs) break;
    at = gDosBlocks[insert].paragraph + gDosBlocks[insert].paragraphs;
  }
  if (at + paragraphs > kDosEndParagraph) return false;
  // The descriptor is taken only after a gap is found, so a request that does not fit uses none
  // up.
  const uint16_t selector = allocDescriptor();
  if (!selector) return false;
  setSegmentBase(selector, at * 16);
  setSegmentLimit(selector, paragraphs * 16 - 1);
  gDosBlocks.insert(gDosBlocks.begin() + std::ptrdiff_t(insert), {at, paragraphs, selector});
  block.segment = uint16_t(at);
  block.selector = selector;
  return true;
}

// Accepts only selectors that came from allocDosMemory; a plain descriptor is left alone and gives
// false.
bool freeDosMemory(uint16_t selector) {
  for (size_t i = 0; i < gDosBlocks.size(); ++i) {
    if (gDosBlocks[i].selector == selector) {
      gDosBlocks.erase(gDosBlocks.begin() + std::ptrdiff_t(i));
      freeDescriptor(selector);
      return true;
    }
  }
  return false;
}

bool copyToDos(uint16_t segment, uint16_t offset, const void* data, uint32_t length) {
  const uint32_t linear = uint32_t(segment) * 16 + offset;
  // Checked before copying, so a range that does not fit is refused whole and nothing is written.
  if (uint64_t(linear) + length > kConventionalSize) return false;
  std::memcpy(conventionalMemory() + linear, data, length);
  return true;
}

bool copyFromDos(uint16_t segment, uint16_t offset, void* data, uint32_t length) {
  const uint32_t linear = uint32_t(segment) * 16 + offset;
  if (uint64_t(linear) + length > kConventionalSize) return false;
  std::memcpy(data, conventionalMemory() + linear, length);
  return true;
}

// Records the mapping without checking that anything answers at `physical`; that shows later, as a
// null pointer on access. Returns 0 for an empty request.
uint32_t mapPhysical(uint32_t physical, uint32_t size) {
  if (size == 0) return 0;
  const uint32_t linear = gNextLinear;
  // Keep mappings apart by whole 64 KiB steps.
  gNextLinear += (size + 0xFFFF) & ~0xFFFFu;
  gMappings.push_back({linear, physical, size});
  return linear;
}

bool unmapPhysical(uint32_t linear) {
  for (size_t i = 0; i < gMappings.size(); ++i) {
    if (gMappings[i].linear == linear) {
      gMappings.erase(gMappings.begin() + std::ptrdiff_t(i));
      return true;
    }
  }
  return false;
}

// Both calls only report success; the region is not looked at.
bool lockLinearRegion(const void*, uint32_t) { return true; }
bool unlockLinearRegion(const void*, uint32_t) { return true; }

tInterruptHandler getProtectedVector(uint8_t interrupt) { return gVectors[interrupt]; }
void setProtectedVector(uint8_t interrupt, tInterruptHandler handler) {
  gVectors[interrupt] = handler;
}

// Runs the handler on the calling thread before returning; a vector that is not set is skipped.
void raiseInterrupt(uint8_t interrupt) {
  if (tInterruptHandler h = gVectors[interrupt]) h();
}

bool allocRealModeCallback(tRealModeCallback code, void* user, uint16_t& segment,
                           uint16_t& offset) {
  for (size_t i = 0; i < kCallbacks; ++i) {
    // A null code marks a free slot, so `code` must not be null. Slot 3 gets the address
    // F000:0130; when all slots are taken, the outputs stay unchanged.
    if (!gCallbacks[i].code) {
      gCallbacks[i] = {code, user};
      segment = kCallbackSegment;
      offset = uint16_t(0x100 + i * 0x10);
      return true;
    }
  }
  return false;
}

namespace {
// The reverse of the address formula in allocRealModeCallback: F000:0130 gives (0x130 - 0x100) /
// 0x10 = slot 3. Addresses between slots or of free slots give null.
tCallback* callbackAt(uint16_t segment, uint16_t offset) {
  if (segment != kCallbackSegment || offset < 0x100 || (offset & 0xF) != 0) return nullptr;
  const size_t i = (offset - 0x100) / 0x10;
  if (i >= kCallbacks || !gCallbacks[i].code) return nullptr;
  return &gCallbacks[i];
}
}  // namespace

bool freeRealModeCallback(uint16_t segment, uint16_t offset) {
  tCallback* c = callbackAt(segment, offset);
  if (!c) return false;
  *c = {};
  return true;
}

// Only addresses of allocated callbacks can be called; no real-mode code is executed, and others
// return false with the registers unchanged.
bool callRealMode(uint16_t segment, uint16_t offset, tRegisters& registers) {
  tCallback* c = callbackAt(segment, offset);
  if (!c) return false;
  c->code(registers, c->user);
  return true;
}

// Hands the registers to the emulated service, which answers in place. These calls do not go
// through gVectors, which raiseInterrupt uses.
void simulateRealModeInterrupt(uint8_t interrupt, tRegisters& registers) {
  switch (interrupt) {
    case 0x10: videoBiosInterrupt(registers); break;
    case 0x16: keyboardBiosInterrupt(registers); break;
    case 0x33: mouseDriverInterrupt(registers); break;
    case 0x1B: requestBreak(); break;
    default: break;  // INT 28h idle and anything unknown: nothing to do
  }
}

}  // namespace dustup::platform
