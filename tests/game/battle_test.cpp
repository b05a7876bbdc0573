#include "game/battle.h"

#include <gtest/gtest.h>

#include "game/controller.h"
#include "game/tank.h"
#include "game/world_fixture.h"
#include "graphics/graph32.h"

namespace dustup {
namespace {

class BattleSetUpTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    // Flat soil with its surface at row 150.
    fill(0, 150, 255, 255, makeCell(mtSoil, 200));
  }
  static void placeLive(int32_t index, int32_t x) {
    tGameObject* t = World().tanks->Get(index);
    t->status = osAlive;
    t->position = vec2(float(x), 100);
  }
};

TEST_F(BattleSetUpTest, SpawnPositionIsOnTheSideFiveAboveTheGround) {
  for (int32_t i = 0; i < 50; i++) {
    tPoint left = SpawnPosition(1), right = SpawnPosition(2);
    EXPECT_GE(left.x, 10);
    EXPECT_LE(left.x, 118);
    EXPECT_GE(right.x, 138);
    EXPECT_LE(right.x, 246);
    EXPECT_EQ(left.y, 145);
    EXPECT_EQ(right.y, 145);
  }
  // The height is that of the chosen column.
  Terrain().SetCell(200, 100, makeCell(mtRock, 1));
  for (int32_t i = 0; i < 200; i++) {
    tPoint p = SpawnPosition(2);
    EXPECT_EQ(p.y, p.x == 200 ? 95 : 145);
  }
}

TEST_F(BattleSetUpTest, SpawnKeepsAwayFromLiveTanksWhileThereIsRoom) {
  for (int32_t round = 0; round < 20; round++) {
    for (int32_t i = 0; i < kTankCount; i++) World().tanks->Get(i)->status = osFree;
    std::vector<int32_t> placed;
    for (int32_t i = 0; i < kTankCount; i++) {
      bool room = false;
      for (int32_t c = 10; c <= 118; c++) {
        bool taken = false;
        for (int32_t x : placed) taken = taken || std::abs(c - x) <= 12;
        room = room || !taken;
      }
      tPoint p = SpawnPosition(1);
      ASSERT_GE(p.x, 10);
      ASSERT_LE(p.x, 118);
      if (room) {
        for (int32_t x : placed) ASSERT_GT(std::abs(p.x - x), 12) << "tank " << i;
      }
      placeLive(i, p.x);
      placed.push_back(p.x);
    }
  }
}

TEST_F(BattleSetUpTest, AFullyTakenRangeStillYieldsAPosition) {
  // Live tanks at 22, 47, 72, 97 and 122 take every column from 10 to 134.
  for (int32_t i = 0; i < 5; i++) placeLive(i, 22 + 25 * i);
  for (int32_t i = 0; i < 100; i++) {
    tPoint p = SpawnPosition(1);
    EXPECT_GE(p.x, 10);
    EXPECT_LE(p.x, 117);  // start + random(108)
  }
}

TEST_F(BattleSetUpTest, BothSetUpsPlaceSixTanksAndTheControllers) {
  struct {
    int32_t index;
    uint8_t team;
    tChassisType demo, battle;
  } expected[] = {{0, 0, CT_TANK, CT_TANK},   {1, 0, CT_LAUNCHER, CT_LAUNCHER}, {2, 0, CT_HEAVY, CT_HEAVY},
                  {5, 1, CT_TANK, CT_HELI},   {6, 1, CT_LAUNCHER, CT_LAUNCHER}, {7, 1, CT_HEAVY, CT_HEAVY}};
  for (bool battle : {false, true}) {
    // Leftovers of an earlier battle are cleared.
    placeLive(3, 60);
    battle ? BattleSetUp() : DemonstrationSetUp();
    for (int32_t free : {3, 4, 8, 9}) EXPECT_EQ(World().tanks->Get(free)->status, osFree) << free;
    for (const auto& e : expected) {
      tTank* t = TankByIndex(e.index);
      ASSERT_TRUE(t->IsAlive()) << e.index;
      EXPECT_EQ(t->team, e.team) << e.index;
      EXPECT_EQ(t->chassis.chassisType, battle ? e.battle : e.demo) << e.index;
      int32_t x = t->RoundX();
      if (e.team == 0) {
        EXPECT_TRUE(x >= 10 && x <= 118) << x;
      } else {
        EXPECT_TRUE(x >= 138 && x <= 246) << x;
      }
      // The ground under every tank was dug out for it.
      EXPECT_EQ(cellMaterial(Terrain().CellAt(x, 150)), mtEmpty) << e.index;
    }
    EXPECT_EQ(CountLiveTanks(0), 3);
    EXPECT_EQ(CountLiveTanks(1), 3);
    ASSERT_NE(World().controller1, nullptr);
    ASSERT_NE(World().controller2, nullptr);
    EXPECT_EQ(World().controller1->tankIndex, 0);
    EXPECT_EQ(World().controller2->tankIndex, 5);
    EXPECT_NE(dynamic_cast<tAIController*>(World().controller1.get()), nullptr);
    EXPECT_EQ(dynamic_cast<tHumanController*>(World().controller2.get()) != nullptr, battle);
    EXPECT_EQ(dynamic_cast<tAIController*>(World().controller2.get()) != nullptr, !battle);
  }
}

TEST_F(BattleSetUpTest, TankQueriesCountAndPickLiveTanksOfATeam) {
  EXPECT_EQ(RandomLiveTank(0), nullptr);
  EXPECT_EQ(TankAt(100, 100, nullptr), nullptr);
  DemonstrationSetUp();
  World().tanks->Get(1)->Kill();
  EXPECT_EQ(CountLiveTanks(0), 2);
  bool seen[kTankCount] = {};
  for (int32_t i = 0; i < 200; i++) {
    tTank* t = RandomLiveTank(0);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->IsAlive());
    EXPECT_EQ(t->team, 0);
    for (int32_t k = 0; k < kTankCount; k++) seen[k] = seen[k] || TankByIndex(k) == t;
  }
  EXPECT_TRUE(seen[0] && seen[2]);
  EXPECT_FALSE(seen[1]);
}

TEST(Sky, GradientRunsFromNightToHorizonWithStarsAbove) {
  tPage page(256, 256);
  PaintSky(page);
  for (int32_t y = 0; y < 256; y++)
    for (int32_t x = 0; x < 256; x++) ASSERT_EQ(page.GetPixel(x, y).a, 255);
  // No star reaches below row 200: the lowest rows are the plain gradient, brightest at the
  // bottom centre (the horizon colours) and darker towards the top and the sides.
  tColor bottom = page.GetPixel(128, 255);
  EXPECT_GT(bottom.r, 150);
  EXPECT_GT(page.GetPixel(128, 255).r, page.GetPixel(128, 205).r);
  EXPECT_GT(page.GetPixel(128, 255).r, page.GetPixel(0, 255).r);
  // The top is the night colour (47, 22, 40) but for the stars, which are lighter and bluer.
  int32_t night = 0;
  for (int32_t x = 0; x < 256; x++) night += page.GetPixel(x, 0) == RGBA(47, 22, 40) ? 1 : 0;
  EXPECT_GT(night, 200);
  // Stars stand out from the smooth gradient beside them; below row 201 there are none.
  auto sharp = [&](int32_t x, int32_t y) { return page.GetPixel(x, y).b > page.GetPixel(x + 3, y).b + 40; };
  int32_t stars = 0;
  for (int32_t y = 0; y < 256; y++)
    for (int32_t x = 0; x < 253; x++)
      if (sharp(x, y)) {
        ASSERT_LE(y, 200) << x;
        stars++;
      }
  EXPECT_GT(stars, 20);
}

}  // namespace
}  // namespace dustup
