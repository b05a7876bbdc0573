#pragma once
// The emulated PC as a whole: the adapter it was built with, its real-mode memory, the video
// memory of the display card, the clock its devices run on and the break request. resetPC powers
// the machine on (again) with a profile: the program does it once, as the first step of its
// start-up, before any module installs a handler or reads the BIOS data; tests do it for every
// adapter they describe. Powering on clears the interrupt vectors, so it never happens on the
// way: using the machine before it is on is a fault (std::logic_error).

#include <cstdint>

#include "platform/pc/adapter_profile.h"

namespace dustup::platform {

constexpr uint32_t kConventionalSize = 0x100000;  // the real-mode address space, 1 MiB

// Power on (again): every device back to its initial state, memory cleared.
void resetPC(const tAdapterProfile& profile = defaultAdapterProfile());
// The start-up step: the machine on with the default adapter.
void powerOnPC();

const tAdapterProfile& adapter();
uint8_t* conventionalMemory();  // kConventionalSize bytes
uint8_t* videoMemory();
uint32_t videoMemorySize();

// The clock the devices run on (vertical retrace), in seconds. A steady clock unless a test
// installs its own; nullptr restores the steady clock.
using tClock = double (*)();
double pcTime();
void setPCClock(tClock clock);

// The break request: INT 1Bh (Ctrl-Break, F12 in the game), Ctrl-C, a closed window or a frame
// limit ask the program for its orderly stop; the program polls it once per frame.
void requestBreak();
bool breakRequested();
void clearBreak();
// Ctrl-C (SIGINT) becomes the break request; a second one ends the process at once.
void installBreakSignal();
void removeBreakSignal();

}  // namespace dustup::platform
