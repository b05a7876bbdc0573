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

TEST_F(KeyboardTest, HeldKeysFollowPressAndRelease) {
  SetKeyboardChain(false);  // as the game runs: the BIOS handler sees nothing
  InitKeyboard();
  const uint32_t acks = platform::interruptAcknowledgements();
  press(0x1E);  // A held
  EXPECT_EQ(platform::interruptAcknowledgements(), acks + 1) << "each interrupt is acknowledged";
  press(0x30);  // B
  EXPECT_TRUE(KeyHeld(0x1E));
  EXPECT_TRUE(KeyHeld(0x30));
  release(0x30);
  EXPECT_TRUE(KeyHeld(0x1E));
  EXPECT_FALSE(KeyHeld(0x30));
  press(0x1E);  // typematic repeat
  press(0x1E);
  EXPECT_TRUE(KeyHeld(0x1E));
  release(0x1E);
  EXPECT_FALSE(KeyHeld(0x1E));
  EXPECT_FALSE(AnyKeyHeld());
  press(0x2A);  // Shift alone
  EXPECT_TRUE(AnyKeyHeld());
}

TEST_F(KeyboardTest, ExtendedPrefixClearsEntry0x60AndSharesTheMainBlockEntry) {
  InitKeyboard();
  platform::keyboardByte(0x60);  // whatever key sits on code 0x60 is held
  EXPECT_TRUE(KeyHeld(0x60));
  press(0xE048);  // grey up arrow: 0xE0, 0x48
  EXPECT_FALSE(KeyHeld(0x60));
  EXPECT_TRUE(KeyHeld(0x48));
  release(0x48);  // keypad 8 releases the same entry
  EXPECT_FALSE(KeyHeld(0x48));
}

TEST_F(KeyboardTest, F12ActsAsTheBreakKey) {
  SetKeyboardChain(true);
  InitKeyboard();
  press(kScanF12);
  EXPECT_TRUE(platform::breakRequested());
  platform::clearBreak();
  press(0x1E);  // every interrupt while F12 is held breaks again, and nothing chains
  EXPECT_TRUE(platform::breakRequested());
  EXPECT_EQ(ReadKeyEvent(), 0);
}

TEST_F(KeyboardTest, ChainingFeedsTheBiosBufferAndCloseDrainsIt) {
  SetKeyboardChain(true);
  InitKeyboard();
  press(0x1E);
  release(0x1E);
  EXPECT_EQ(ReadKeyEvent(), 0x1E61);
  EXPECT_EQ(ReadKeyEvent(), 0);
  CloseKeyboard();
  SetKeyboardChain(false);
  InitKeyboard();
  press(0x1E);
  EXPECT_TRUE(KeyHeld(0x1E));
  EXPECT_EQ(ReadKeyEvent(), 0) << "the game keeps the keys to itself";
  SetKeyboardChain(true);
  press(0x30);
  press(0x31);
  CloseKeyboard();
  EXPECT_EQ(ReadKeyEvent(), 0) << "typed keys do not outlive the game";
  EXPECT_NE(platform::getProtectedVector(0x09), nullptr);
  press(0x1E);  // the BIOS handler is back on the vector
  EXPECT_EQ(ReadKeyEvent(), 0x1E61);
}

TEST_F(KeyboardTest, InitClearsStaleEntries) {
  InitKeyboard();
  press(0x39);
  CloseKeyboard();
  InitKeyboard();
  EXPECT_FALSE(KeyHeld(0x39));
}

}  // namespace
}  // namespace dustup
