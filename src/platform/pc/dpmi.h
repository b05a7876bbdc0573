#pragma once
// DPMI host services of the emulated PC: conventional memory blocks, descriptors, physical
// address mappings, protected-mode interrupt vectors, real-mode callbacks, memory locking and
// the simulated real-mode interrupt that reaches the BIOS and the mouse driver.
//
// Linear addresses below 1 MiB are the real-mode memory; physical mappings get linear addresses
// of their own. A selector is backed by host memory only where its range lies in real-mode memory
// or in a mapping of physical memory that a device answers (the adapter's frame buffer).

#include <cstdint>

#include "platform/pc/registers.h"

namespace dustup::platform {

void resetDpmi();

// 0100h / 0101h: a block of conventional memory, reachable as segment:0 from real mode and
// through its selector.
struct tDosBlock {
  uint16_t segment = 0;
  uint16_t selector = 0;
};
bool allocDosMemory(uint32_t bytes, tDosBlock& block);
bool freeDosMemory(uint16_t selector);

// Copies between program memory and real-mode memory; false (nothing copied) when the range
// leaves the first megabyte.
bool copyToDos(uint16_t segment, uint16_t offset, const void* data, uint32_t length);
bool copyFromDos(uint16_t segment, uint16_t offset, void* data, uint32_t length);

// 0800h / 0801h
uint32_t mapPhysical(uint32_t physical, uint32_t size);
bool unmapPhysical(uint32_t linear);

// 0000h / 0001h / 0007h / 0008h
uint16_t allocDescriptor();
bool freeDescriptor(uint16_t selector);
bool setSegmentBase(uint16_t selector, uint32_t linear);
bool setSegmentLimit(uint16_t selector, uint32_t limit);

// Host memory behind selector:offset for `length` bytes, or nullptr when the selector is not in
// use, the range passes its limit or no memory answers there.
uint8_t* selectorPointer(uint16_t selector, uint32_t offset, uint32_t length);

// 0600h / 0601h: nothing pages here, so locking always succeeds.
bool lockLinearRegion(const void* start, uint32_t length);
bool unlockLinearRegion(const void* start, uint32_t length);

// 0204h / 0205h: protected-mode interrupt vectors. A handler chains by calling the vector it
// replaced.
using tInterruptHandler = void (*)();
tInterruptHandler getProtectedVector(uint8_t interrupt);
void setProtectedVector(uint8_t interrupt, tInterruptHandler handler);
// Raise a hardware or software interrupt: runs the handler on its vector, if any.
void raiseInterrupt(uint8_t interrupt);

// 0303h / 0304h: a real-mode address that, when called by real-mode code (the mouse driver),
// runs `code` with the caller's registers.
using tRealModeCallback = void (*)(tRegisters& registers, void* user);
bool allocRealModeCallback(tRealModeCallback code, void* user, uint16_t& segment,
                           uint16_t& offset);
bool freeRealModeCallback(uint16_t segment, uint16_t offset);
// What real-mode code does when it calls segment:offset; false when no callback lives there.
bool callRealMode(uint16_t segment, uint16_t offset, tRegisters& registers);

// 0300h: simulate a real-mode interrupt (10h video BIOS and VBE, 16h keyboard, 33h mouse,
// 1Bh break, 28h idle). Unknown interrupts leave the registers as they were.
void simulateRealModeInterrupt(uint8_t interrupt, tRegisters& registers);

}  // namespace dustup::platform
