// The program's modules started in their order, as the program starts them: the emulated PC is
// powered on first, so the keyboard's handler sits on the interrupt vector that the key's
// interrupt calls, and a key reaches both the held-key table and, through the BIOS key buffer the
// handler chains to, the user interface.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "foundation/modules.h"
#include "game/program_modules.h"
#include "gui/gui.h"
#include "input/keyboard.h"
#include "platform/pc/keyboard_controller.h"

namespace dustup {
namespace {

class tKeyRecorder : public tGuiComponent {
 public:
  void KeyPress(uint16_t key) override { keys.push_back(key); }
  std::vector<uint16_t> keys;
};

TEST(StartUp, TheMachineComesFirstAndAKeyReachesKeyHeldAndTheGui) {
  ASSERT_STREQ(programModules().front().name, "pc");
  startModules(programModules());
  ASSERT_EQ(startedModules().front(), "pc");
  InitKeyboard();
  {
    tGui root;
    tKeyRecorder* recorder = root.Add(std::make_unique<tKeyRecorder>());
    platform::keyEvent(kScanA, true);
    EXPECT_TRUE(KeyHeld(kScanA));
    root.Update(0);
    EXPECT_EQ(recorder->keys, std::vector<uint16_t>{kScanA});
    platform::keyEvent(kScanA, false);
    EXPECT_FALSE(KeyHeld(kScanA));
  }
  stopModules();
  EXPECT_FALSE(KeyboardInstalled());
}

}  // namespace
}  // namespace dustup
