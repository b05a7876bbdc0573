// The user interface as the player sees it: the two weapon panels of a battle and the title's
// labels, read from the program's pictures and compared with the expected texts drawn here with
// the game's own font and HUD strip.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "e2e/picture_text.h"
#include "e2e/run_program.h"
#include "formats/p96.h"
#include "graphics/font.h"
#include "graphics/graph32.h"
#include "graphics/sprite.h"

namespace dustup::e2e {
namespace {

class GameUserInterface : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    initP96();
    font = LoadGridFont(DUSTUP_BINARY_DIR "/res/netfont2.p96").release();
    sprites = LoadImage(DUSTUP_BINARY_DIR "/res/sprites.p96").release();
    strip = new tSprite(sprites, Rect(0, 208, 128, 16));
  }
  static void TearDownTestSuite() {
    delete strip;
    delete sprites;
    delete font;
  }

  // The panel as it should look: the strip with the name over it, at (20, 5) in white.
  static std::unique_ptr<tPage> panelWith(const std::string& name) {
    auto page = std::make_unique<tPage>(128, 16);
    strip->Draw(MakeView(*page, dmCopy), 0, 0);
    if (!name.empty()) RenderText(font, MakeView(*page, dmBlend), 20, 5, name, colorWhite());
    return page;
  }

  // Pixels of the name area (x >= 20, right of the icon) where the picture's panel at panelX
  // differs from the expected one.
  static int32_t nameMismatches(const tPicture& shot, int32_t panelX, const std::string& name) {
    const std::unique_ptr<tPage> expected = panelWith(name);
    int32_t wrong = 0;
    for (int32_t y = 0; y < 16; y++)
      for (int32_t x = 20; x < 128; x++) wrong += rgb(shot.at(panelX + x, y)) != rgb(expected->GetPixel(x, y));
    return wrong;
  }

  static std::vector<tPoint> findText(const tPicture& shot, const tRect& area, const std::string& text,
                                      uint32_t colour) {
    return findTextIn(font, shot, area, text, colour);
  }

  static tFont* font;
  static tPage* sprites;
  static tSprite* strip;
};

tFont* GameUserInterface::font = nullptr;
tPage* GameUserInterface::sprites = nullptr;
tSprite* GameUserInterface::strip = nullptr;

// The panels, at (32, 0) and (160, 0).
constexpr int32_t kPanel1 = 32, kPanel2 = 160;
// The title's labels stand within these rectangles of the screen.
constexpr tRect kTitleArea{96, 214, 136, 26}, kVersionArea{244, 0, 76, 20};
const std::string kTitleText = "Press any key to start", kVersionText = "0.4a (16/03/1996)";
const uint32_t kVersionColour = 0xE4E4EE;  // (228, 228, 238)

// A key on frame 20 at the title; the battle is set up on frame 80 and has faded in by frame
// 110. Its computer player thinks again no sooner than a second in, so until then the left panel
// still shows the first weapon of tank 0, a Tank.
const std::string kSettings = kClassic + " --seed 3 " + kFixedFrames + " --frames 131 --shots shots --every 130";
const std::string kStartBattle = "20 tap Enter\n";

struct tSelection {
  const char* keys;  // taps after the battle's set-up
  const char* weapon;
};

TEST_F(GameUserInterface, BattlePanelsNameTheWeaponsOfBothPlayers) {
  // The player's helicopter carries Plasma, Pulse Laser, Lava Bomb and Blast; "[" steps forward,
  // "]" back, each press once.
  const std::vector<tSelection> cases = {
      {"", "Plasma"},           {"[", "Pulse Laser"},   {"[[", "Lava Bomb"},
      {"[[[", "Blast"},         {"[[[[", "Plasma"},     {"]", "Blast"},
  };
  for (const tSelection& c : cases) {
    std::string script = kStartBattle;
    int32_t frame = 85;
    for (const char* k = c.keys; *k; k++, frame += 5) script += std::to_string(frame) + " tap " + *k + "\n";
    const tRun run = runGame("hud_panels", kSettings, script);
    ASSERT_EQ(run.exitCode, 0) << run.console;
    const tPicture shot = run.shot(130);
    EXPECT_EQ(nameMismatches(shot, kPanel1, "Tracer"), 0) << "keys \"" << c.keys << "\"";
    EXPECT_EQ(nameMismatches(shot, kPanel2, c.weapon), 0) << "keys \"" << c.keys << "\"";
    EXPECT_TRUE(findText(shot, kTitleArea, kTitleText, 0).empty()) << "the title label is hidden in a battle";
    EXPECT_TRUE(findText(shot, kVersionArea, kVersionText, kVersionColour).empty());
  }
}

TEST_F(GameUserInterface, NameComparisonTellsNamesApart) {
  const tRun run = runGame("hud_names", kSettings, kStartBattle);
  ASSERT_EQ(run.exitCode, 0) << run.console;
  const tPicture shot = run.shot(130);
  ASSERT_EQ(nameMismatches(shot, kPanel2, "Plasma"), 0);
  for (const char* other : {"", "Blast", "Plasm", "Pulse Laser"}) EXPECT_GT(nameMismatches(shot, kPanel2, other), 0) << other;
}

TEST_F(GameUserInterface, TitleShowsItsLabelsAndNoPanels) {
  // Frame 60: the demonstration has faded in, no key pressed.
  const tRun run = runGame("hud_title", kClassic + " --seed 3 " + kFixedFrames + " --frames 61 --shots shots --every 60");
  ASSERT_EQ(run.exitCode, 0) << run.console;
  const tPicture shot = run.shot(60);
  const std::vector<tPoint> version = findText(shot, kVersionArea, kVersionText, kVersionColour);
  EXPECT_EQ(version.size(), 1u);
  EXPECT_EQ(findText(shot, kTitleArea, kTitleText, 0).size(), 1u);
  // A near miss is not found.
  EXPECT_TRUE(findText(shot, kVersionArea, "0.4a (16/03/1997)", kVersionColour).empty());
  EXPECT_TRUE(findText(shot, kTitleArea, "Press any key to stop", 0).empty());
  EXPECT_GT(nameMismatches(shot, kPanel1, ""), 100) << "no panel at the title";
  EXPECT_GT(nameMismatches(shot, kPanel2, ""), 100);
}

}  // namespace
}  // namespace dustup::e2e
