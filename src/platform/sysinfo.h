#pragma once
// Facts about the host: environment variables, memory figures, processor features, and the
// memory-locking calls that have nothing to do where no interrupt handler can page-fault.
#include <cstdint>
#include <string>

namespace dustup::platform {

// The variable's value, or empty when it is not set.
std::string getEnv(const std::string& name);

struct tMemoryFigures {
  uint64_t freePhysical = 0;   // bytes available to programs
  uint64_t totalPhysical = 0;  // bytes installed
  uint64_t pageSize = 4096;
  uint64_t heapUsed = 0;       // bytes the allocator has handed out
  uint64_t heapFree = 0;       // bytes the allocator holds but has not handed out
};
tMemoryFigures memoryFigures();

// A short description of the host system for the start-up report.
std::string hostDescription();

// The permission bits a new file does not get (the umask).
uint32_t fileCreationMask();

// The packed-integer vector instructions; on x86-64 that is SSE2, always present.
bool hasVectorUnit();
// The wider instruction sets some decoders pick at run time (false off x86-64). Safe to ask
// before the run-time's own constructors have run.
bool hasAvx2();
bool hasBmi2();

// Always succeed: pages of a host process are not lost under an interrupt handler.
bool lockRange(const void* start, const void* end);
bool unlockRange(const void* start, const void* end);

}  // namespace dustup::platform
