/*
 * Puts single projectiles into a small world and checks what they do to tanks, terrain and the
 * particle pool. Shot takes a projectile from the pool and sets it up; a test then either steps it
 * with Update, to cover flight, collision and fuse, or calls Impact directly to see the hit alone.
 * Impact with a null target strikes no tank directly, which leaves only the effects on the
 * surroundings.
 */
#include "game/weapon.h"

#include <gtest/gtest.h>

#include "foundation/debug.h"
#include "game/game.h"
#include "game/tank.h"
#include "game/terrain.h"
#include "game/units_fixture.h"
#include "graphics/graph32.h"

namespace dustup {
namespace {

class WeaponTest : public UnitsWorld {
 protected:
  tProjectile* Shot(tWeaponType type, tVec2 pos, tVec2 vel, tTank* owner = nullptr) {
    tProjectile* p = NewProjectile();
    p->SetWeapon(weaponSpec(type));
    p->position = pos;
    p->velocity = vel;
    p->owner = owner;
    return p;
  }
};

// The list keeps entries that are no longer alive, so Count alone would give too many. Tests
// compare two readings, because some particles may be live before the shot.
int32_t LiveParticles() {
  const tGameObjectList& list = *World().particles;
  int32_t n = 0;
  for (int32_t i = 0; i < list.Count(); ++i) n += list.Get(i)->IsAlive() ? 1 : 0;
  return n;
}

TEST_F(WeaponTest, ShotThroughTheTopIsKilledButPlasmaBounces) {
  // At speed 200 one step covers 200 / 180 = 1.1 pixels, so each start position below lies within
  // one step of the edge it must cross: x = 0.5 goes to -0.6, for instance.
  const float dt = 1.0f / 180;
  tProjectile* p = Shot(wtTracer, vec2(100, 0), vec2(0, -200));
  p->Update(dt);
  EXPECT_EQ(p->status, osDying);

  struct Case {
    tVec2 pos, vel, after;
  };
  for (Case k : {Case{{100, 0}, {0, -200}, {0, 200}},      // ceiling
                 Case{{0.5f, 50}, {-200, 0}, {200, 0}},    // left wall
                 Case{{254.5f, 50}, {200, 0}, {-200, 0}}}) {  // right wall
    tProjectile* q = Shot(wtPlasma, k.pos, k.vel);
    q->Update(dt);
    EXPECT_EQ(q->status, osAlive) << k.pos.x << "," << k.pos.y;
    EXPECT_EQ(q->velocity.x, k.after.x);
    EXPECT_EQ(q->velocity.y, k.after.y) << "plasma has no gravity";
  }
  tProjectile* q = Shot(wtPlasma, vec2(100, 255), vec2(0, 200));
  q->Update(dt);
  EXPECT_EQ(q->status, osDying) << "no floor to bounce off";
}

TEST_F(WeaponTest, ShotPassesItsOwnTankForTheFirstTenthOfASecond) {
  tTank* own = PlaceTank(0, {100, 100}, 0, CT_TANK);
  tProjectile* p = Shot(wtBlast, vec2(100, 100), vec2(0, 0), own);
  p->Update(1.0f / 180);
  EXPECT_EQ(p->status, osAlive);
  EXPECT_EQ(own->health, 350.0f);
  // The shot is put back on the tank in case the first step moved it, and its age is set straight
  // to the limit instead of running 18 steps.
  p->position = vec2(100, 100);
  p->age = 0.1f;
  p->Update(1.0f / 180);
  EXPECT_EQ(p->status, osDying);
  EXPECT_EQ(own->health, 350.0f - 25);
  // Another tank is hit at once.
  tTank* other = PlaceTank(5, {160, 100}, 1, CT_TANK);
  tProjectile* q = Shot(wtBlast, vec2(160, 100), vec2(0, 0), own);
  q->Update(1.0f / 180);
  EXPECT_EQ(other->health, 350.0f - 25);
}

TEST_F(WeaponTest, DirectHitDamageByWeapon) {
  struct Case {
    tWeaponType type;
    float damage;
  };
  // Nukes deal half their power directly and half again through the area damage at distance 0.
  for (Case k : {Case{wtTracer, 1}, Case{wtBlast, 25}, Case{wtMegaBlast, 50}, Case{wtPlasma, 75},
                 Case{wtMicroNuke, 500}, Case{wtMiniNuke, 1000}, Case{wtSmallDirt, 0},
                 Case{wtLavaBomb, 0}, Case{wtNull, 0}}) {
    // Placing the tank again restores its 700 health, so damage does not add up over the cases.
    // The mini nuke takes it to 700 - 1000 = -300: health is not held at zero.
    tTank* t = PlaceTank(5, {100, 100}, 1, CT_HEAVY);
    tProjectile* p = Shot(k.type, vec2(100, 100), vec2(0, 0));
    p->Impact(t);
    EXPECT_FLOAT_EQ(t->health, 700 - k.damage) << weaponSpec(k.type).name;
    EXPECT_EQ(p->status, osDying);
  }
}

TEST_F(WeaponTest, NukeAreaDamageReachesEveryTankIncludingItsOwn) {
  tTank* own = PlaceTank(0, {80, 100}, 0, CT_LAUNCHER);
  tTank* inside = PlaceTank(5, {144, 100}, 1, CT_HEAVY);
  tTank* outside = PlaceTank(6, {100, 146}, 1, CT_HEAVY);
  tProjectile* p = Shot(wtMicroNuke, vec2(100, 100), vec2(0, 0), own);
  p->Impact(nullptr);
  EXPECT_FLOAT_EQ(own->health, 200 - 139) << "round((1 - 20/45) * 250)";
  EXPECT_FLOAT_EQ(inside->health, 700 - 6) << "round((1 - 44/45) * 250)";
  EXPECT_FLOAT_EQ(outside->health, 700) << "46 pixels is beyond the radius of 45";

  // The first three tanks also lie within this blast's radius of 63 and are hit again, so only the
  // two new ones are checked.
  tTank* mid = PlaceTank(7, {121, 100}, 1, CT_HEAVY);
  tTank* rim = PlaceTank(8, {100, 163}, 1, CT_HEAVY);
  Shot(wtMiniNuke, vec2(100, 100), vec2(0, 0))->Impact(nullptr);
  EXPECT_FLOAT_EQ(mid->health, 700 - 333) << "round((1 - 21/63) * 500)";
  EXPECT_FLOAT_EQ(rim->health, 700) << "at the radius the share rounds to 0";
}

TEST_F(WeaponTest, ImpactErosionOnRock) {
  // Rock is never thrown as debris, so only the erosion shows: softness 2 per point.
  struct Case {
    tWeaponType type;
    int32_t dx;
    uint8_t shade;
  };
  // The points lost fit power minus squared distance: plasma gives 16 - 3 * 3 = 7 at dx 3 and
  // nothing at dx 4, a tracer 5 - 1 = 4 at dx 1. The tracer's reach ends before dx 2, although 5 -
  // 4 would leave one point.
  for (Case k : {Case{wtTracer, 0, 255 - 2 * 5}, Case{wtTracer, 1, 255 - 2 * 4},
                 Case{wtTracer, 2, 255}, Case{wtPlasma, 0, 255 - 2 * 16},
                 Case{wtPlasma, 3, 255 - 2 * 7}, Case{wtPlasma, 4, 255}}) {
    // Fresh rock for each case, since erosion from the last one would add to this one. The block
    // spans cells 80 to 119, which keeps the crater well inside it.
    Terrain().Clear();
    FillCells(80, 80, 40, 40, makeCell(mtRock, 255));
    Shot(k.type, vec2(100, 100), vec2(0, 50))->Impact(nullptr);
    EXPECT_EQ(Terrain().CellAt(100 + k.dx, 100), makeCell(mtRock, k.shade))
        << weaponSpec(k.type).name << " dx " << k.dx;
  }
}

TEST_F(WeaponTest, DirtSprayFillsItsWholeDiscWithTheWeaponsMaterial) {
  struct Case {
    tWeaponType type;
    int32_t particles;  // lattice points of a disc of radius round(sqrt(power))
    uint8_t material;
  };
  // Radius 10 gives 317 lattice points (the area is about 314) and radius 22 gives 1517 (about
  // 1521).
  for (Case k : {Case{wtSmallDirt, 317, mtSoil}, Case{wtLargeDirt, 1517, mtSand},
                 Case{wtLavaBomb, 317, mtLava}}) {
    // A new world empties the particle pool; otherwise the last spray would be counted again. The
    // pair leaves a game open for TearDown to close.
    closeGame();
    initGame();
    Shot(k.type, vec2(128, 100), vec2(0, 50))->Impact(nullptr);
    const tGameObjectList& list = *World().particles;
    int32_t n = 0;
    for (int32_t i = 0; i < list.Count(); ++i) {
      auto* q = static_cast<const tParticle*>(list.Get(i));
      if (!q->IsAlive()) continue;
      ++n;
      EXPECT_EQ(cellMaterial(q->depositCell), k.material);
    }
    EXPECT_EQ(n, k.particles) << weaponSpec(k.type).name;
  }
}

TEST_F(WeaponTest, UnknownKindRaisesOnImpactAndDraw) {
  tProjectile* p = Shot(wtBlast, vec2(100, 100), vec2(0, 0));
  p->kind = 6;
  tPage canvas(16, 16);
  tView v = MakeView(canvas);
  // Impact and Draw must each reject the kind, and the projectile is used again after the first
  // throw. FAIL returns from the test, so a missing exception in Impact also skips Draw.
  for (int pass = 0; pass < 2; ++pass) {
    try {
      if (pass == 0)
        p->Impact(nullptr);
      else
        p->Draw(v);
      FAIL() << "no exception";
    } catch (const tGeneralError& e) {
      EXPECT_EQ(e.message, "Invalid projectile type 6");
    }
  }
}

TEST_F(WeaponTest, NukeThrustsWithoutGravityWhileItsFuseBurns) {
  const float dt = 1.0f / 180;
  tProjectile* p = Shot(wtMicroNuke, vec2(100, 100), vec2(0, -20));
  // The fuse lasts 0.02 * 180 = 3.6 steps, so it is still burning after the first step and has run
  // out after the fourth. The fifth is then the first step with gravity.
  p->fuse = 0.02f;
  const int32_t before = LiveParticles();
  p->Update(dt);
  EXPECT_FLOAT_EQ(p->velocity.y, -20 - 300 * dt);
  EXPECT_EQ(p->velocity.x, 0.0f);
  EXPECT_FLOAT_EQ(p->fuse, 0.02f - dt);
  EXPECT_EQ(LiveParticles() - before, 1) << "one smoke puff per step";
  for (int i = 0; i < 3; ++i) p->Update(dt);
  EXPECT_LE(p->fuse, 0.0f);
  const float vy = p->velocity.y;
  p->Update(dt);
  EXPECT_FLOAT_EQ(p->velocity.y, vy + 241.5f * dt) << "falls once the fuse is out";
}

TEST_F(WeaponTest, PlasmaLeavesATrailAndLandsOnTheTerrain) {
  FillCells(0, 120, 256, 10, makeCell(mtSoil, 230));
  tProjectile* p = Shot(wtPlasma, vec2(100, 110), vec2(0, 180));
  const int32_t before = LiveParticles();
  int steps = 0;
  // The step limit ends the loop if the shot never lands.
  while (p->IsAlive() && steps < 100) {
    p->Update(1.0f / 180);
    ++steps;
  }
  EXPECT_EQ(steps, 10) << "one pixel per step down to row 120";
  EXPECT_GE(LiveParticles() - before, 10 + 50) << "trail and the spark burst";
  // Only a drop below the starting shade of 230 is required, not an exact amount.
  EXPECT_LT(cellShade(Terrain().CellAt(100, 120)), 230);
}

}  // namespace
}  // namespace dustup
