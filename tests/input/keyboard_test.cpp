#include "input/keyboard.h"

#include <gtest/gtest.h>

#include "foundation/debug.h"
#include "platform/pc/dpmi.h"
#include "platform/pc/keyboard_controller.h"
#include "platform/pc/pc.h"
#include "platform/pc/ports.h"

namespace dustup {
namespace {

class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::resetPC();
    initKeyboardModule();
  }
  void TearDown() override { closeKeyboardModule(); }
  static void press(uint16_t code) { platform::keyEvent(code, true); }
  static void release(uint16_t code) { platform::keyEvent(code, false); }
};

TEST_F(KeyboardTest, KeyHeldNeedsTheHandler) {
  // Turns either outcome of the query into text, so the same check serves before init and after
  // close.
  auto message = [] {
    try {
      KeyHeld(kScanEscape);
    } catch (const Exception& e) {
      return e.message;
    }
    return std::string("(no error)");
  };
  EXPECT_EQ(message(), "Key query without keyboard init.");
  InitKeyboard();
  EXPECT_FALSE(KeyHeld(kScanEscape));
  CloseKeyboard();
  EXPECT_EQ(message(), "Key query without keyboard init.");
  EXPECT_FALSE(AnyKeyHeld()) << "AnyKeyHeld does not check";
}

// Ten taps of P, each pressed and let go between two frames, as a quick finger gives them: the
// held-key table never shows one, the press latch shows each once, in the frame after it.
TEST_F(KeyboardTest, APressAndReleaseBetweenTwoFramesIsSeenOnceInTheNextFrame) {
  SetKeyboardChain(false);
  InitKeyboard();
  int32_t seen = 0, heldSeen = 0;
  for (int32_t tap = 0; tap < 10; tap++) {
    press(kScanP);
    release(kScanP);
    TakeKeyPresses();  // the frame begins
    seen += KeyPressed(kScanP);
    heldSeen += KeyHeld(kScanP);
    EXPECT_TRUE(AnyKeyPressed());
    EXPECT_FALSE(KeyPressed(kScanM));
    TakeKeyPresses();  // the frame after: no new press
    EXPECT_FALSE(KeyPressed(kScanP)) << "seen once only";
    EXPECT_FALSE(AnyKeyPressed());
  }
  EXPECT_EQ(seen, 10);
  EXPECT_EQ(heldSeen, 0);
  // A held key's repeats (make codes without a break) are no new presses; a press and its
  // release across frames count once, in the frame after the press.
  press(kScanSpace);
  TakeKeyPresses();
  EXPECT_TRUE(KeyPressed(kScanSpace));
  press(kScanSpace);
  press(kScanSpace);
  TakeKeyPresses();
  EXPECT_FALSE(KeyPressed(kScanSpace));
  EXPECT_TRUE(KeyHeld(kScanSpace));
  release(kScanSpace);
  TakeKeyPresses();
  EXPECT_FALSE(KeyPressed(kScanSpace));
}

TEST_F(KeyboardTest, HeldKeysFollowPressAndRelease) {
  SetKeyboardChain(false);  // as the game runs: the BIOS handler sees nothing
  InitKeyboard();
  const uint32_t acks = platform::interruptAcknowledgements();
  press(kScanA);  // A held
  EXPECT_EQ(platform::interruptAcknowledgements(), acks + 1) << "each interrupt is acknowledged";
  press(kScanB);  // B
  EXPECT_TRUE(KeyHeld(kScanA));
  EXPECT_TRUE(KeyHeld(kScanB));
  release(kScanB);
  EXPECT_TRUE(KeyHeld(kScanA));
  EXPECT_FALSE(KeyHeld(kScanB));
  // The entry is a state, not a count: after three presses a single release must clear it.
  press(kScanA);  // typematic repeat
  press(kScanA);
  EXPECT_TRUE(KeyHeld(kScanA));
  release(kScanA);
  EXPECT_FALSE(KeyHeld(kScanA));
  EXPECT_FALSE(AnyKeyHeld());
  press(kScanLeftShift);  // Shift alone
  EXPECT_TRUE(AnyKeyHeld());
}

TEST_F(KeyboardTest, ExtendedPrefixClearsEntry0x60AndSharesTheMainBlockEntry) {
  InitKeyboard();
  platform::keyboardByte(0x60);  // whatever key sits on code 0x60 is held
  EXPECT_TRUE(KeyHeld(0x60));
  // The prefix arrives as a byte of its own. Its top bit reads as a release and its low seven bits
  // are 0x60, so that entry is cleared before 0x48 sets the arrow.
  press(kExtended | kScanUp);  // grey up arrow: 0xE0, 0x48
  EXPECT_FALSE(KeyHeld(0x60));
  EXPECT_TRUE(KeyHeld(kScanUp));
  release(kScanUp);  // keypad 8 releases the same entry
  EXPECT_FALSE(KeyHeld(kScanUp));
}

TEST_F(KeyboardTest, F12ActsAsTheBreakKey) {
  SetKeyboardChain(true);
  InitKeyboard();
  press(kScanF12);
  EXPECT_TRUE(platform::breakRequested());
  platform::clearBreak();
  press(kScanA);  // every interrupt while F12 is held breaks again, and nothing chains
  EXPECT_TRUE(platform::breakRequested());
  EXPECT_EQ(ReadKeyEvent(), 0);
}

TEST_F(KeyboardTest, ChainingFeedsTheBiosBufferAndCloseDrainsIt) {
  SetKeyboardChain(true);
  InitKeyboard();
  press(kScanA);
  release(kScanA);
  // High byte 0x1E is the scan code, low byte 0x61 the ASCII 'a'. The release adds no entry.
  EXPECT_EQ(ReadKeyEvent(), 0x1E61);
  EXPECT_EQ(ReadKeyEvent(), 0);
  CloseKeyboard();
  SetKeyboardChain(false);
  InitKeyboard();
  press(kScanA);
  EXPECT_TRUE(KeyHeld(kScanA));
  EXPECT_EQ(ReadKeyEvent(), 0) << "the game keeps the keys to itself";
  SetKeyboardChain(true);
  press(kScanB);
  press(kScanN);
  CloseKeyboard();
  EXPECT_EQ(ReadKeyEvent(), 0) << "typed keys do not outlive the game";
  EXPECT_NE(platform::getProtectedVector(0x09), nullptr);
  press(kScanA);  // the BIOS handler is back on the vector
  EXPECT_EQ(ReadKeyEvent(), 0x1E61);
}

TEST_F(KeyboardTest, InitClearsStaleEntries) {
  InitKeyboard();
  // Never released, so without clearing it would still count as held in the next session.
  press(kScanSpace);
  CloseKeyboard();
  InitKeyboard();
  EXPECT_FALSE(KeyHeld(kScanSpace));
}

}  // namespace
}  // namespace dustup
