/*
 * Owns the machine's memory, adapter profile, clock choice and break flag. resetPC must run before
 * the memory and profile accessors, which go through machine() and throw otherwise. The clock and
 * the break flag work without a powered-on machine.
 */
#include "platform/pc/pc.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <stdexcept>
#include <vector>

#include "platform/pc/bios.h"
#include "platform/pc/dpmi.h"
#include "platform/pc/keyboard_controller.h"
#include "platform/lock.h"
#include "platform/pc/mouse_driver.h"
#include "platform/pc/pci.h"
#include "platform/pc/ports.h"
#include "platform/pc/vga_ports.h"
#include "platform/pc/window_focus.h"

namespace dustup::platform {

namespace {

struct tMachine {
  tAdapterProfile profile;
  std::vector<uint8_t> conventional;
  std::vector<uint8_t> video;
};

tMachine* gMachine = nullptr;
tClock gClock = nullptr;
// Atomic because the signal handler sets it while the program may be reading it.
std::atomic<bool> gBreak{false};

double steadySeconds() {
  // Set on the first call, so the steady clock counts from about zero at its first use and a reset
  // does not restart it.
  static const auto start = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

tMachine& machine() {
  if (!gMachine) throw std::logic_error("The emulated PC is used before it was powered on");
  return *gMachine;
}

}  // namespace

void resetPC(const tAdapterProfile& profile) {
  tLockGuard guard;
  static tMachine theMachine;
  gMachine = &theMachine;
  theMachine.profile = profile;
  // assign sets the size as well as clearing, so it may move the storage: pointers taken from
  // conventionalMemory() or videoMemory() must be fetched again after a reset.
  theMachine.conventional.assign(kConventionalSize, 0);
  theMachine.video.assign(profile.videoMemory, 0);
  gBreak = false;
  // The profile and both memories are in place by now, so the device resets can use the accessors.
  resetDpmi();
  resetPorts();
  resetVgaPorts();
  resetPci();
  resetBios();
  resetKeyboardController();
  resetMouseDriver();
  resetWindowFocus();
}

void powerOnPC() { resetPC(); }

const tAdapterProfile& adapter() { return machine().profile; }
uint8_t* conventionalMemory() { return machine().conventional.data(); }
uint8_t* videoMemory() { return machine().video.data(); }
uint32_t videoMemorySize() { return uint32_t(machine().video.size()); }

double pcTime() { return gClock ? gClock() : steadySeconds(); }
void setPCClock(tClock clock) { gClock = clock; }

void requestBreak() { gBreak = true; }
bool breakRequested() { return gBreak; }
void clearBreak() { gBreak = false; }

namespace {
extern "C" void onInterruptSignal(int) {
  gBreak = true;
  // Once this has run, another break signal is caught only after installBreakSignal is called
  // again.
  std::signal(SIGINT, SIG_DFL);
}
}  // namespace

void installBreakSignal() { std::signal(SIGINT, onInterruptSignal); }
void removeBreakSignal() { std::signal(SIGINT, SIG_DFL); }

}  // namespace dustup::platform
