/*
 * Checks the run without a window: script text becomes a list of events sorted by frame, a backend
 * feeds those events to the simulated PC one frame at a time and writes pictures, and a pacer
 * turns clock readings into waits. The parser fills the same event list that the backend's options
 * carry, so the delivery test goes from text to scan-code bytes in one pass. Vectors, mouse state
 * and the break request live outside the backend, which is why the tests that run one reset the PC
 * first.
 */
#include "platform/headless/headless.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "platform/pc/dpmi.h"
#include "platform/pc/keyboard_controller.h"
#include "platform/pc/mouse_driver.h"
#include "platform/pc/pacing.h"
#include "platform/pc/pc.h"
#include "platform/pc/scan_codes.h"
#include "foundation/temp_dir.h"

namespace dustup::platform {
namespace {

TEST(InputScript, ParsesEveryEventKind) {
  std::vector<tScriptEvent> ev;
  std::string error;
  ASSERT_TRUE(parseInputScript("# a comment\n"
                               "5 tap Space\n"
                               "2 down left   # extended\n"
                               "3 up 0x1E\n"
                               "\n"
                               "4 mouse 100 -5\n"
                               "4 buttons 3\n"
                               "9 quit\n",
                               ev, error))
      << error;
  // Six event lines give seven events: a tap is a press at its frame and a release one frame
  // later, so "5 tap Space" fills frames 5 and 6.
  ASSERT_EQ(ev.size(), 7u);
  EXPECT_EQ(ev[0].frame, 2u);  // sorted by frame
  EXPECT_EQ(ev[0].code, 0xE04B);
  EXPECT_EQ(ev[1].kind, tScriptEvent::seKeyUp);
  EXPECT_EQ(ev[1].code, 0x1E);
  EXPECT_EQ(ev[2].kind, tScriptEvent::seMouse);
  // The mouse and button events share frame 4 and keep the order in which the script lists them.
  EXPECT_EQ(ev[2].y, -5);
  EXPECT_EQ(ev[3].code, 3);
  EXPECT_EQ(ev[4].kind, tScriptEvent::seKeyDown);
  EXPECT_EQ(ev[5].kind, tScriptEvent::seKeyUp);
  EXPECT_EQ(ev[5].frame, 6u);
  EXPECT_EQ(ev[6].kind, tScriptEvent::seQuit);
}

TEST(InputScript, RejectsMalformedLinesNamingThem) {
  const char* bad[] = {"x down A", "-1 down A", "3 down", "3 down NoSuchKey", "3 down 0x80",
                       "3 mouse 1", "3 buttons 9", "3 jump", "3 quit now"};
  for (const char* line : bad) {
    std::vector<tScriptEvent> ev;
    std::string error;
    EXPECT_FALSE(parseInputScript(std::string("1 down A\n") + line, ev, error)) << line;
    EXPECT_EQ(error.rfind("line 2: ", 0), 0u) << error;
  }
}

// A word the script does not know is quoted, a long one cut to its first 32 characters.
TEST(InputScript, UnknownWordsAreQuotedShort) {
  const std::string huge(10 << 20, 'k');
  const struct {
    std::string line, error;
  } cases[] = {
      {"3 down NoSuchKey", "line 1: unknown key \"NoSuchKey\""},
      {"3 down " + huge, "line 1: unknown key \"" + huge.substr(0, 32) + "...\" (10485760 characters)"},
      {"3 " + huge, "line 1: unknown event \"" + huge.substr(0, 32) + "...\" (10485760 characters)"},
  };
  for (const auto& c : cases) {
    std::vector<tScriptEvent> ev;
    std::string error;
    EXPECT_FALSE(parseInputScript(c.line, ev, error));
    EXPECT_EQ(error, c.error);
  }
}

TEST(ScanCodes, NamesAndNumbers) {
  uint16_t c = 0;
  EXPECT_TRUE(scanCodeByName("escape", c));
  EXPECT_EQ(c, 0x01);
  EXPECT_TRUE(scanCodeByName("1", c));
  EXPECT_EQ(c, 0x02) << "a single digit is the digit key";
  EXPECT_TRUE(scanCodeByName("57", c));
  EXPECT_EQ(c, 57);
  EXPECT_TRUE(scanCodeByName("0xE048", c));
  EXPECT_EQ(c, 0xE048);
  EXPECT_TRUE(scanCodeByName("0", c));
  // The name wins over the number here too: "0" is the digit key 0x0B, not code 0.
  EXPECT_EQ(c, 0x0B);
  EXPECT_FALSE(scanCodeByName("0xE100", c));
}

// The handler on the vector is a plain function, so what it reads is kept outside the test, which
// has to clear it first.
std::vector<uint8_t> bytes;
void recordByte() { bytes.push_back(keyboardDataPort()); }

TEST(HeadlessBackend, DeliversEventsAtTheirFrames) {
  resetPC();
  bytes.clear();
  setProtectedVector(0x09, recordByte);
  tRegisters r;
  r.setAx(0);
  simulateRealModeInterrupt(0x33, r);
  tHeadlessOptions o;
  std::string error;
  ASSERT_TRUE(parseInputScript("1 down Space\n2 mouse 30 40\n3 up Space\n3 quit\n", o.events, error));
  tHeadlessBackend b(o);
  b.frame();
  EXPECT_EQ(bytes, std::vector<uint8_t>{0x39});
  EXPECT_FALSE(breakRequested());
  b.frame();
  EXPECT_EQ(mouseDriverState().x, 30);
  EXPECT_EQ(mouseDriverState().y, 40);
  b.frame();
  // A release is the press code with bit 7 set: 0x39 | 0x80 = 0xB9.
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x39, 0xB9}));
  EXPECT_TRUE(breakRequested());
}

TEST(HeadlessBackend, WritesEveryKthFrameAndTheLastOne) {
  resetPC();
  const dustup::testing::tTempDir scratch;
  const std::filesystem::path dir = scratch.path / "shots";
  tHeadlessOptions o;
  o.shotsFolder = dir.string();  // made by the backend
  o.every = 2;
  o.screenshot = (dir / "last.png").string();
  tHeadlessBackend b(o);
  for (int i = 0; i < 5; ++i) b.frame();
  b.close();
  EXPECT_TRUE(std::filesystem::exists(dir / "frame000000.png"));
  EXPECT_FALSE(std::filesystem::exists(dir / "frame000001.png"));
  EXPECT_TRUE(std::filesystem::exists(dir / "frame000004.png"));
  EXPECT_TRUE(std::filesystem::exists(dir / "last.png"));
  // Five frames are numbered 0 to 4; every second one gives 0, 2 and 4, and last.png makes four.
  EXPECT_EQ(b.written().size(), 4u);
}

// With a 0.01 s period the slots after 1.000 are 1.010, 1.020 and 1.030. The call at 1.021 misses
// its slot by 1 ms without moving the next, so 1.0215 waits 0.0085 for 1.030. At 2.0 the lag is
// too great to catch up, and slots count from there.
TEST(Pacer, KeepsTheScheduleAndRestartsAfterAStall) {
  tPacer p(0.01);
  EXPECT_DOUBLE_EQ(p.delay(1.000), 0.0);     // first frame: no wait
  EXPECT_NEAR(p.delay(1.004), 0.006, 1e-9);  // early: wait for the next slot
  EXPECT_NEAR(p.delay(1.021), 0.0, 1e-9);    // slightly late: no wait, keep the slots
  EXPECT_NEAR(p.delay(1.0215), 0.0085, 1e-9);
  EXPECT_DOUBLE_EQ(p.delay(2.0), 0.0);       // a stall starts a new schedule
  EXPECT_NEAR(p.delay(2.001), 0.009, 1e-9);
}

}  // namespace
}  // namespace dustup::platform
