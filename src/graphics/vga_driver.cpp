/*
 * Keeps the program's current video driver and supplies the plain VGA one, which knows only 320 x
 * 200 in 8 bits and text mode. initVgaDriverModule installs that driver if none is set yet and
 * gives the diagnostics two hooks for checking and restoring text mode; closeVgaDriverModule
 * undoes both. SetDriver takes ownership, so a pointer from GetDriver is good only until the next
 * change.
 */
#include "graphics/vga_driver.h"

#include "foundation/debug.h"
#include "foundation/timer.h"
#include "foundation/utils.h"
#include "platform/pc/dpmi.h"
#include "platform/pc/ports.h"
#include "platform/process.h"

namespace dustup {

namespace {

std::unique_ptr<tVideoDriver> currentDriver;
uint32_t retraceTimeouts = 0;
bool fiftyLineText = true;

constexpr uint16_t kInputStatus = 0x3DA;
constexpr uint8_t kRetraceBit = 0x08;

void videoBios(platform::tRegisters& r) { platform::simulateRealModeInterrupt(0x10, r); }

// What the diagnostics ask of the display: whether the text console shows, and the way back.
bool currentInTextMode() { return !currentDriver || currentDriver->IsTextMode(); }
void currentToTextMode() {
  if (currentDriver) currentDriver->RestoreTextMode();
}

}  // namespace

void tVideoDriver::WaitRetrace() {
  // One deadline of 50 ms covers both loops, so a display that never toggles the bit cannot hang
  // the caller.
  const double deadline = getSec() + 0.05;
  uint8_t reads = 0;
  // Checks the clock every 256 reads; true when the deadline has passed.
  const auto timedOut = [&] {
    if (++reads != 0 || getSec() <= deadline) return false;
    ++retraceTimeouts;
    return true;
  };
  // Lets a retrace already under way finish first; otherwise the caller might get only the tail of
  // one.
  while (platform::inPortB(kInputStatus) & kRetraceBit) {
    if (timedOut()) return;
  }
  while (!(platform::inPortB(kInputStatus) & kRetraceBit)) {
    if (timedOut()) return;
  }
}

bool tVideoDriver::SetMode(uint16_t, uint16_t, uint16_t) { return false; }

void tVideoDriver::SetDisplayStart(uint16_t, uint16_t, bool) {}

void tVideoDriver::SetTrueColourMode(uint16_t w, uint16_t h, uint8_t maxBitsPerPixel) {
  // Tried in order of preference, 24 before 32. A limit of 16 leaves 16 and then 15.
  for (const uint16_t bpp : {24, 32, 16, 15}) {
    if (maxBitsPerPixel >= bpp && SetMode(w, h, bpp)) return;
  }
  raiseError(format("Could not set true color video mode (%dx%d) [maxBPP=%d]",
                    {int32_t(w), int32_t(h), int32_t(maxBitsPerPixel)}));
}

bool tVGADriver::SetMode(uint16_t w, uint16_t h, uint16_t bpp) {
  if (w != 320 || h != 200 || bpp != 8) return false;
  platform::tRegisters r;
  r.setAx(0x0013);
  videoBios(r);
  width = logicalWidth = 320;
  height = logicalHeight = 200;
  bitsPerPixel = 8;
  return true;
}

void tVGADriver::SetLogicalSize(uint16_t, uint16_t) { raiseError("Abstract method called"); }

void tVGADriver::RestoreTextMode() {
  platform::tRegisters r;
  r.setAx(0x0F00);
  videoBios(r);
  // Setting a mode clears the screen, so the call is skipped when text mode 3 is already on.
  if (r.al() != 0x03) {
    r = {};
    r.setAx(0x0003);
    videoBios(r);
  }
  r = {};
  // Loads the 8-line or the 16-line ROM font; on 400 scan lines that makes 50 or 25 rows.
  r.setAx(fiftyLineText ? 0x1112 : 0x1114);
  r.setBx(0);
  videoBios(r);
  height = fiftyLineText ? 50 : 25;
  // In text mode the sizes count characters, not pixels.
  width = 80;
  logicalWidth = width;
  logicalHeight = height;
}

void SetDriver(std::unique_ptr<tVideoDriver> driver) {
  // The old driver is destroyed before the new one is stored.
  currentDriver.reset();
  currentDriver = std::move(driver);
}

tVideoDriver* GetDriver() { return currentDriver.get(); }

uint32_t RetraceTimeouts() { return retraceTimeouts; }
void SetFiftyLineText(bool on) { fiftyLineText = on; }
bool FiftyLineText() { return fiftyLineText; }

void initVgaDriverModule() {
  retraceTimeouts = 0;
  fiftyLineText = true;
  if (!currentDriver) {
    SetDriver(std::make_unique<tVGADriver>());
    platform::addExitHandler(closeVgaDriverModule);
  }
  setDisplayHooks({currentInTextMode, currentToTextMode});
}

void closeVgaDriverModule() {
  setDisplayHooks({});
  SetDriver(nullptr);
}

}  // namespace dustup
