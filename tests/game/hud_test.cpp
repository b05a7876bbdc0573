/*
 * Checks the weapon panel and the label tree by drawing on a black page and reading pixels back. A
 * panel holds a controller, the controller names a tank by index, and the tank's current weapon
 * decides the icon, so the tests change one link of that chain and draw again.
 */
#include "game/hud.h"

#include <gtest/gtest.h>

#include "game/controller.h"
#include "graphics/font.h"
#include "units_fixture.h"

namespace dustup {
namespace {

class HudTest : public UnitsWorld {
 protected:
  void SetUp() override {
    UnitsWorld::SetUp();
    initGui();
    font = std::make_unique<tFont>();
    font->page = std::make_unique<tPage>(4, 6, false);
    font->page->Fill(colorWhite());
    // Glyphs 33 to 126 share one solid white 4 by 6 cell, so a white pixel in the panel shows that
    // text was drawn there, whatever its letters.
    for (int c = 33; c < 127; ++c) font->glyphs[size_t(c)] = tGlyph{c, 0, 0, 4, 6, 0, 0, 5};
    font->lineHeight = 6;
    strip = std::make_unique<tSprite>(page.get(), Rect(0, 208, 128, 16));
    screen = std::make_unique<tPage>(320, 240, false);
  }
  void TearDown() override {
    closeGui();
    UnitsWorld::TearDown();
  }

  std::unique_ptr<tPlayerGUI> Panel(tPoint at, tController* c) {
    auto panel = std::make_unique<tPlayerGUI>(at, c);
    panel->hudSprite = strip.get();
    panel->sheet = sheet.get();
    panel->font = font.get();
    panel->SetBounds(Rect(at.x, at.y, 128, 16));
    return panel;
  }

  // Draws the panel on a black screen and returns the icon's frame number, read from the test
  // sheet's colour code at the icon's centre (drawn centred at (9, 9) of the panel).
  int32_t DrawAndReadIcon(tPlayerGUI& panel) {
    // Black wipes out the icon of an earlier draw, which could otherwise be read back as a stale
    // frame number.
    screen->Fill(colorBlack());
    panel.Draw(MakeView(*screen, dmBlend));
    return screen->GetPixel(panel.pos.x + 9, panel.pos.y + 9).r;
  }

  std::unique_ptr<tFont> font;
  std::unique_ptr<tSprite> strip;
  std::unique_ptr<tPage> screen;
};

TEST_F(HudTest, ShowsTheWeaponOfTheControlledTank) {
  guiSwitches().cachePages = false;
  tTank* tank = PlaceTank(0, tPoint{60, 60}, 0, CT_TANK);
  ASSERT_GE(tank->weapons.size(), 2u);
  tController controller(0);
  auto panel = Panel(tPoint{160, 0}, &controller);
  EXPECT_EQ(panel->size, (tPoint{128, 16}));

  // The sheet's red code is the frame number less 16, so a weapon with frame 20 would read back as
  // 4.
  EXPECT_EQ(DrawAndReadIcon(*panel), tank->CurrentWeapon().frame - 16);
  // The name starts 20 pixels into the panel: screen column 180 (the strip behind is dark red).
  EXPECT_EQ(screen->GetPixel(181, 7), colorWhite());
  EXPECT_NE(screen->GetPixel(179, 7), colorWhite());

  const int32_t before = tank->CurrentWeapon().frame;
  controller.ChangeWeapon(1);
  // If both weapons had the same frame, the next check would pass even for a panel that kept its
  // old icon.
  ASSERT_NE(tank->CurrentWeapon().frame, before);
  EXPECT_EQ(DrawAndReadIcon(*panel), tank->CurrentWeapon().frame - 16);
}

TEST_F(HudTest, FollowsTheControllerToAnotherTankAndShowsTheNullWeapon) {
  guiSwitches().cachePages = false;
  PlaceTank(0, tPoint{60, 60}, 0, CT_TANK);
  tTank* bare = PlaceTank(1, tPoint{90, 60}, 0, CT_NULL);
  ASSERT_TRUE(bare->weapons.empty());
  tController controller(1);
  auto panel = Panel(tPoint{32, 0}, &controller);
  EXPECT_EQ(bare->CurrentWeapon().name, "Null");
  EXPECT_EQ(DrawAndReadIcon(*panel), bare->CurrentWeapon().frame - 16);
  // Only the index changes here; the panel has to look its tank up again when it draws.
  controller.tankIndex = 0;
  EXPECT_EQ(DrawAndReadIcon(*panel), TankByIndex(0)->CurrentWeapon().frame - 16);
}

TEST_F(HudTest, BuildsTheTreeInOrder) {
  tController one(0), two(1);
  tUserInterface ui = BuildUserInterface(&one, &two);
  ASSERT_EQ(ui.root->children.size(), 5u);
  EXPECT_FALSE(ui.root->keyEvents);
  // The named pointers refer to widgets inside the root's tree, not to copies of them.
  EXPECT_EQ(ui.root->children[0].get(), ui.fpsLabel);
  EXPECT_EQ(ui.fpsLabel->size, (tPoint{40, 8}));
  EXPECT_FALSE(ui.fpsLabel->textShadow);
  EXPECT_EQ(ui.hud1->controller, &one);
  EXPECT_EQ(ui.hud2->pos, (tPoint{160, 0}));
  EXPECT_EQ(ui.titleLabel->caption, "Press any key to start");
  EXPECT_TRUE(ui.titleLabel->centredText);
  EXPECT_EQ(ui.titleLabel->pos, (tPoint{100, 220}));
  EXPECT_EQ(ui.versionLabel->caption, "0.4a (16/03/1996)");
  EXPECT_EQ(ui.versionLabel->textColour, RGBA(228, 228, 238, 255));
  EXPECT_EQ(ui.versionLabel->background.a, 0);
}

}  // namespace
}  // namespace dustup
