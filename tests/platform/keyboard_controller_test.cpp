/*
 * Checks the simulated keyboard: a key event becomes one or two scan-code bytes, each raising
 * interrupt 9. Either the BIOS handler is left in place and readKey drains the key buffer it
 * fills, or a test puts its own handler on the vector and sees the raw bytes.
 */
#include "platform/pc/keyboard_controller.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/pc/dpmi.h"
#include "platform/pc/input_tap.h"
#include "platform/pc/pc.h"
#include "platform/pc/scan_codes.h"

namespace dustup::platform {
namespace {

// Function 1 of interrupt 0x16 only looks and sets the zero flag when no key waits; function 0
// takes the key out but would wait on an empty buffer, so it comes second. The result has the scan
// code high and the character low, 0x1E61 for "a", or 0 for no key.
uint16_t readKey() {
  tRegisters r;
  r.setAx(0x0100);
  simulateRealModeInterrupt(0x16, r);
  if (r.flags & tRegisters::kZeroFlag) return 0;
  r = {};
  simulateRealModeInterrupt(0x16, r);
  return r.ax();
}

TEST(KeyboardController, BiosHandlerFillsTheKeyBuffer) {
  resetPC();
  keyEvent(kScanA, true);   // a
  keyEvent(kScanA, false);
  keyEvent(kScanLeftShift, true);   // left Shift held
  EXPECT_EQ(conventionalMemory()[kBiosKeyboardFlags] & 0x0F, 0x02);
  keyEvent(kScanA, true);   // A
  keyEvent(kScanLeftShift, false);
  EXPECT_EQ(conventionalMemory()[kBiosKeyboardFlags] & 0x0F, 0);
  keyEvent(kExtended | kScanUp, true);  // grey up arrow
  EXPECT_EQ(readKey(), 0x1E61);
  EXPECT_EQ(readKey(), 0x1E41);
  EXPECT_EQ(readKey(), 0x48E0);
  EXPECT_EQ(readKey(), 0);
}

TEST(KeyboardController, FullBufferDropsKeys) {
  resetPC();
  for (int i = 0; i < 20; ++i) keyEvent(kScanSpace, true);  // typematic Space
  int n = 0;
  while (readKey() != 0) ++n;
  EXPECT_EQ(n, 15);  // sixteen slots, one always free
}

uint8_t seen[8];
int seenCount = 0;
void recordingHandler() {
  if (seenCount < 8) seen[seenCount++] = keyboardDataPort();
}

TEST(KeyboardController, EachByteRaisesIrq1OnVector9) {
  resetPC();
  seenCount = 0;
  setProtectedVector(0x09, recordingHandler);
  keyEvent(kExtended | kScanLeft, true);
  keyEvent(kExtended | kScanLeft, false);
  // Press and release each send the 0xE0 prefix first, which makes four bytes; 0x4B | 0x80 gives
  // 0xCB.
  ASSERT_EQ(seenCount, 4);
  EXPECT_EQ(seen[0], 0xE0);
  EXPECT_EQ(seen[1], 0x4B);
  EXPECT_EQ(seen[2], 0xE0);
  EXPECT_EQ(seen[3], 0xCB);
}

TEST(KeyboardController, BreakInterruptRequestsTheStop) {
  resetPC();
  EXPECT_FALSE(breakRequested());
  raiseInterrupt(0x1B);
  EXPECT_TRUE(breakRequested());
  resetPC();
  EXPECT_FALSE(breakRequested());
}

TEST(KeyboardController, ADiverterKeepsLiveBytesBackButNotDeliveredOnes) {
  resetPC();
  seenCount = 0;
  setProtectedVector(0x09, recordingHandler);
  std::vector<uint8_t> kept, observed;
  setInputObserver([&](const tInputEvent& e) { observed.push_back(e.byte); });
  // Returning true lets the byte through to the machine; false holds it back.
  setInputDiverter([&](const tInputEvent& e) {
    if (e.byte == kScanEscape) return true;
    kept.push_back(e.byte);
    return false;
  });
  keyEvent(kScanSpace, true);
  keyEvent(kScanEscape, true);
  tInputEvent later;
  later.byte = kScanA;
  // A replayed event goes past the diverter: it reaches the observer and the handler but not the
  // kept list.
  replayInput(later);
  // Both callbacks refer to local vectors and must be gone before the test ends.
  setInputDiverter(nullptr);
  setInputObserver(nullptr);
  keyEvent(kScanB, true);
  EXPECT_EQ(kept, std::vector<uint8_t>{kScanSpace});
  EXPECT_EQ(observed, (std::vector<uint8_t>{kScanEscape, kScanA})) << "only what reached the machine";
  ASSERT_EQ(seenCount, 3);
  EXPECT_EQ(seen[0], kScanEscape);
  EXPECT_EQ(seen[1], kScanA);
  EXPECT_EQ(seen[2], kScanB);
}

}  // namespace
}  // namespace dustup::platform
