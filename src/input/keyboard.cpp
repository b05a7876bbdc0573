#include "input/keyboard.h"

#include <array>

#include "foundation/debug.h"
#include "platform/pc/backend.h"
#include "platform/pc/dpmi.h"
#include "platform/pc/keyboard_controller.h"
#include "platform/pc/pc.h"
#include "platform/pc/ports.h"
#include "platform/process.h"

namespace dustup {

namespace {

// Written only by the handler (interrupt time); the loop reads whole bytes.
volatile uint8_t keyTable[kKeyTableSize] = {};
// Fresh presses since the last TakeKeyPresses (handler), and those of this frame (loop).
volatile uint8_t pressLatch[kKeyTableSize] = {};
uint8_t framePresses[kKeyTableSize] = {};
volatile bool installed = false;
bool chain = true;
platform::tInterruptHandler previousHandler = nullptr;

void keyboardHandler() {
  const uint8_t c = platform::inPortB(0x60);
  if (c < kScanRelease) {
    if (!keyTable[c]) pressLatch[c] = 1;
    keyTable[c] = 0xFF;
  } else {
    // The 0xE0 prefix of the extended keys lands here too and clears entry 0x60.
    keyTable[c - kScanRelease] = 0;
  }
  platform::outPortB(0x20, 0x20);
  if (keyTable[kScanF12]) {
    platform::raiseInterrupt(0x1B);
    return;
  }
  if (chain && previousHandler) previousHandler();
}

void lockHandler(bool lock) {
  // 1,024 bytes of handler code and the data it touches.
  const void* code = reinterpret_cast<const void*>(&keyboardHandler);
  if (lock) {
    platform::lockLinearRegion(code, 1024);
    platform::lockLinearRegion(const_cast<uint8_t*>(keyTable), sizeof keyTable);
    platform::lockLinearRegion(const_cast<uint8_t*>(pressLatch), sizeof pressLatch);
  } else {
    platform::unlockLinearRegion(code, 1024);
    platform::unlockLinearRegion(const_cast<uint8_t*>(keyTable), sizeof keyTable);
    platform::unlockLinearRegion(const_cast<uint8_t*>(pressLatch), sizeof pressLatch);
  }
}

}  // namespace

void SetKeyboardChain(bool value) { chain = value; }
bool KeyboardInstalled() { return installed; }

void InitKeyboard() {
  logImportant("[init] Keyboard");
  if (installed) return;
  installed = true;
  // Wait for Shift, Ctrl and Alt to be let go, so that no modifier is stuck as held.
  while (platform::conventionalMemory()[platform::kBiosKeyboardFlags] & 0x0F) {
    platform::pumpEvents();
  }
  for (int i = 1; i < kKeyTableSize; ++i) {
    keyTable[i] = 0;
    pressLatch[i] = 0;
    framePresses[i] = 0;
  }
  lockHandler(true);
  previousHandler = platform::getProtectedVector(0x09);
  platform::setProtectedVector(0x09, keyboardHandler);
}

void CloseKeyboard() {
  if (!installed) return;
  logImportant("[close] Keyboard");
  installed = false;
  platform::setProtectedVector(0x09, previousHandler);
  previousHandler = nullptr;
  lockHandler(false);
  // Nothing typed during the game reaches the command line afterwards.
  while (ReadKeyEvent() != 0) {
  }
}

bool KeyHeld(uint8_t scanCode) {
  if (!installed) raiseError("Key query without keyboard init.");
  return scanCode < kKeyTableSize && keyTable[scanCode] != 0;
}

bool AnyKeyHeld() {
  for (int i = 0; i < kKeyTableSize; ++i) {
    if (keyTable[i]) return true;
  }
  return false;
}

void TakeKeyPresses() {
  for (int i = 0; i < kKeyTableSize; ++i) {
    framePresses[i] = pressLatch[i];
    pressLatch[i] = 0;
  }
}

bool KeyPressed(uint8_t scanCode) { return scanCode < kKeyTableSize && framePresses[scanCode] != 0; }

bool AnyKeyPressed() {
  for (uint8_t p : framePresses)
    if (p) return true;
  return false;
}

uint16_t ReadKeyEvent() {
  platform::tRegisters r;
  r.setAx(0x0100);
  platform::simulateRealModeInterrupt(0x16, r);
  if (r.flags & platform::tRegisters::kZeroFlag) return 0;
  r = {};
  r.setAx(0x0000);
  platform::simulateRealModeInterrupt(0x16, r);
  return r.ax();
}

void initKeyboardModule() {
  installed = false;
  chain = true;
  previousHandler = nullptr;
  for (auto& k : keyTable) k = 0;
  for (auto& k : pressLatch) k = 0;
  for (auto& k : framePresses) k = 0;
  // Also after a fatal report the handler comes off the vector.
  platform::addExitHandler(CloseKeyboard);
}

void closeKeyboardModule() { CloseKeyboard(); }

}  // namespace dustup
