// The units together on a generated terrain: a demonstration battle of computer against computer,
// run frame by frame as the game loop does.
#include <gtest/gtest.h>

#include <vector>

#include "game/battle.h"
#include "game/controller.h"
#include "game/game.h"
#include "game/tank.h"
#include "game/terrain.h"
#include "game/units_fixture.h"
#include "input/keyboard.h"
#include "platform/pc/pc.h"

namespace dustup {
namespace {

// Steps the fixture's world with both of its controllers and takes copies of the terrain, so that
// a test can count the cells a stretch of play has changed.
class DuelTest : public UnitsWorldWithKeyboard {
 protected:
  // Both controllers think before either acts, so the second decides on the same world as the
  // first and not on one the first has already altered.
  void Frame(float dt) {
    tWorld& w = World();
    UpdateWorld(dt);
    Terrain().Update(dt);
    w.controller1->Think(dt);
    w.controller2->Think(dt);
    w.controller1->Act(dt);
    w.controller2->Act(dt);
  }

  static std::vector<tCell> Cells() {
    std::vector<tCell> cells;
    for (int32_t y = 0; y < kTerrainSize; ++y)
      for (int32_t x = 0; x < kTerrainSize; ++x) cells.push_back(Terrain().CellAt(x, y));
    return cells;
  }
};

TEST_F(DuelTest, DemonstrationTanksSettleFireHitAndDig) {
  Terrain().Generate(-16);
  DemonstrationSetUp();
  std::vector<tTank*> placed;
  for (int32_t i = 0; i < kTankCount; ++i)
    if (TankByIndex(i)->IsAlive()) {
      placed.push_back(TankByIndex(i));
      placed.back()->spriteSheet = sheet.get();
    }
  ASSERT_EQ(placed.size(), 6u);
  // Taken after the set-up, so that cells changed while placing the tanks do not count as dug.
  const std::vector<tCell> start = Cells();

  const float dt = 1.0f / 60;
  for (int frame = 0; frame < 120; ++frame) Frame(dt);
  // Two seconds in, before most shots land: every tank stands on the ground on its marker.
  for (tTank* t : placed) {
    if (!t->IsAlive()) continue;
    EXPECT_EQ(t->velocity.y, 0.0f) << t->chassis.name;
    EXPECT_EQ(t->markerX, t->RoundX());
    int32_t solid = 0;
    // Looks at eleven columns, five rows below the centre. One solid cell is enough, since on
    // uneven ground a tank may rest on a single point.
    for (int32_t c = t->RoundX() - 5; c <= t->RoundX() + 5; ++c)
      solid += Terrain().IsSolid(c, t->RoundY() + 5) ? 1 : 0;
    EXPECT_GT(solid, 0) << t->chassis.name << " at " << t->RoundX();
  }

  for (int frame = 0; frame < 60 * 40; ++frame) Frame(dt);
  int32_t hurt = 0;
  // Destroyed tanks count as well, as their health is also below the full hit points.
  for (tTank* t : placed) hurt += t->health < float(t->chassis.hitPoints) ? 1 : 0;
  EXPECT_GT(World().projectiles->Count(), 0) << "nobody fired";
  EXPECT_GT(hurt, 0) << "nobody was hit in 40 s";
  const std::vector<tCell> end = Cells();
  int32_t changed = 0;
  for (size_t i = 0; i < end.size(); ++i) changed += end[i] != start[i] ? 1 : 0;
  EXPECT_GT(changed, 500) << "the shots dig into the terrain";
}

TEST_F(DuelTest, HelicopterFiresEachWeaponIntoTheGround) {
  Terrain().Generate(0);
  BattleSetUp();
  tTank* heli = TankByIndex(5);
  ASSERT_EQ(heli->chassis.chassisType, CT_HELI);
  heli->spriteSheet = sheet.get();
  for (int32_t i = 0; i < kTankCount; ++i)
    if (i != 5) TankByIndex(i)->status = osFree;  // nobody else in the way
  const tVec2 hover = vec2(128, 100);  // the beam reaches 150 pixels down
  const float dt = 1.0f / 60;
  // Pins the helicopter before every frame, so that neither gravity nor its controller can carry
  // it off the spot above the ground under test.
  auto hoverFor = [&](int frames) {
    for (int frame = 0; frame < frames; ++frame) {
      heli->position = hover;
      heli->velocity = vec2(0, 0);
      Frame(dt);
    }
  };
  hoverFor(180);  // the ground cleared around the spawn places settles first
  ASSERT_EQ(heli->weapons.size(), 4u);
  // The lava bomb last: its lava keeps flowing.
  for (int32_t w : {0, 1, 3, 2}) {
    SCOPED_TRACE(heli->weapons[size_t(w)].name);
    heli->weaponIndex = w;
    heli->aimAngle = 180;  // straight down
    heli->reloadTimer = 0;
    // A fresh copy for each weapon keeps the craters of earlier ones out of its count.
    const std::vector<tCell> before = Cells();
    // Cleared so that a pointer found after Fire must belong to this shot.
    heli->lastProjectile = nullptr;
    // The last frame of hoverFor moved the tank after pinning it, so it is put back before the
    // shot.
    heli->position = hover;
    heli->Fire();
    const bool beam = heli->CurrentWeapon().kind == wkBeam;
    tProjectile* p = heli->lastProjectile;
    // A beam makes no projectile, and the other kinds must make one.
    ASSERT_EQ(p == nullptr, beam);
    if (p) {
      EXPECT_EQ(p->kind, heli->CurrentWeapon().kind);
    }
    hoverFor(180);
    if (p) {
      EXPECT_FALSE(p->IsAlive()) << "landed within 3 s";
    }
    const std::vector<tCell> after = Cells();
    int32_t changed = 0;
    for (int32_t y = 0; y < kTerrainSize; ++y)
      for (int32_t x = 100; x < 156; ++x) {
        // Cells are stored row by row. Only columns 100 to 155, around the hover column 128, are
        // counted, which leaves out changes elsewhere.
        const size_t i = size_t(y * kTerrainSize + x);
        changed += after[i] != before[i] ? 1 : 0;
      }
    EXPECT_GT(changed, 3) << "the ground below changed";
  }
}

}  // namespace
}  // namespace dustup
