#include "game/tank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/game.h"
#include "game/terrain.h"
#include "game/units_fixture.h"
#include "graphics/graph32.h"

namespace dustup {
namespace {

class TankTest : public UnitsWorld {};

int32_t LiveParticles() {
  const tGameObjectList& list = *World().particles;
  int32_t n = 0;
  for (int32_t i = 0; i < list.Count(); ++i) n += list.Get(i)->IsAlive() ? 1 : 0;
  return n;
}

int32_t LiveProjectiles() {
  const tGameObjectList& list = *World().projectiles;
  int32_t n = 0;
  for (int32_t i = 0; i < list.Count(); ++i) n += list.Get(i)->IsAlive() ? 1 : 0;
  return n;
}

int32_t MaskSum(const tTank& t) {
  int32_t s = 0;
  for (const auto& row : t.damageMask)
    for (uint8_t m : row) s += m;
  return s;
}

TEST_F(TankTest, InitTakesChassisWeaponsAndHealth) {
  tTank* heli = PlaceTank(5, {200, 60}, 1, CT_HELI);
  EXPECT_EQ(heli->status, osAlive);
  EXPECT_EQ(heli->health, 700.0f);
  EXPECT_EQ(heli->aimAngle, 180.0f);
  ASSERT_EQ(heli->weapons.size(), 4u);
  EXPECT_EQ(heli->weapons[1].name, "Pulse Laser");
  EXPECT_EQ(heli->markerX, kNoMarker);
  tTank* bare = PlaceTank(3, {20, 60}, 0, CT_NULL);
  EXPECT_EQ(bare->CurrentWeapon().name, "Null") << "no weapons: the null weapon";
}

// Every chassis of the table as a battle meets it: its health, its weapons in order, and for each
// weapon what a shot carries and how long the tank then waits to fire again.
TEST_F(TankTest, EveryChassisAndEveryWeaponAsTheTablesState) {
  struct tShot {
    const char* weapon;
    int32_t power;
    uint8_t kind, material;
    float reload;
  };
  const tShot tracer{"Tracer", 1, wkTracer, 0, 0.1f}, blast{"Blast", 25, wkBlast, 0, 1.0f},
      megaBlast{"Mega Blast", 50, wkBlast, 0, 2.0f}, microNuke{"Micro Nuke", 500, wkNuke, 0, 2.0f},
      miniNuke{"Mini Nuke", 1000, wkNuke, 0, 4.0f}, smallDirt{"Small Dirt", 100, wkDirt, mtSoil, 1.0f},
      largeDirt{"Large Dirt", 500, wkDirt, mtSand, 2.5f}, lavaBomb{"Lava Bomb", 100, wkDirt, mtLava, 1.0f},
      plasma{"Plasma", 75, wkPlasma, 0, 1.0f}, pulseLaser{"Pulse Laser", 100, wkBeam, 0, 1.0f};
  struct tChassisRow {
    tChassisType type;
    const char* name;
    float health;
    std::vector<tShot> weapons;
  };
  const tChassisRow rows[] = {
      {CT_TANK, "Tank", 350, {tracer, blast, smallDirt, largeDirt}},
      {CT_LAUNCHER, "Launcher", 200, {microNuke, miniNuke}},
      {CT_HEAVY, "Heavy Tank", 700, {blast, megaBlast, plasma}},
      {CT_HELI, "Helicopter", 700, {plasma, pulseLaser, lavaBomb, blast}},
  };
  for (const tChassisRow& row : rows) {
    SCOPED_TRACE(row.name);
    tTank* t = PlaceTank(0, {100, 60}, 0, row.type);
    EXPECT_EQ(t->chassis.name, row.name);
    EXPECT_EQ(t->health, row.health);
    ASSERT_EQ(t->weapons.size(), row.weapons.size());
    for (size_t w = 0; w < row.weapons.size(); w++) {
      const tShot& shot = row.weapons[w];
      SCOPED_TRACE(shot.weapon);
      t->Init({100, 60}, 0, row.type);
      t->weaponIndex = int32_t(w);
      EXPECT_EQ(t->CurrentWeapon().name, shot.weapon);
      t->lastProjectile = nullptr;
      t->Fire();
      EXPECT_FLOAT_EQ(t->reloadTimer, shot.reload);
      if (shot.kind == wkBeam) {
        EXPECT_FLOAT_EQ(t->beamDuration, 0.75f * shot.reload) << "a beam lasts three quarters of the reload";
        continue;
      }
      ASSERT_NE(t->lastProjectile, nullptr);
      EXPECT_EQ(t->lastProjectile->power, shot.power);
      EXPECT_EQ(t->lastProjectile->kind, shot.kind);
      EXPECT_EQ(t->lastProjectile->material, shot.material);
      t->lastProjectile->Kill();
    }
  }
  EXPECT_EQ(PlaceTank(1, {20, 60}, 1, CT_NULL)->health, 0.0f);
}

// Landing on a row of soil: the dig strength per column is round(impact / solid cells / 16),
// and the cell under the tank's centre is eroded by its own column and both neighbours.
TEST_F(TankTest, LandingErodesByImpactShareOfSolidCells) {
  struct Case {
    float vy;
    int32_t solidWidth;
    int32_t strength;
  };
  for (Case k : {Case{50, 11, 3}, Case{100, 11, 6}, Case{50, 5, 6}}) {
    SCOPED_TRACE(k.vy);
    Terrain().Clear();
    tTank* t = PlaceTank(0, {100, 100}, 0, CT_TANK);
    FillCells(100 - k.solidWidth / 2, 105, k.solidWidth, 1, makeCell(mtSoil, 200));
    const int32_t before = LiveParticles();
    t->velocity.y = k.vy;
    t->GroundPhysics(1.0f / 180);
    EXPECT_EQ(t->velocity.y, 0.0f);
    EXPECT_EQ(LiveParticles() - before, 22) << "two dust particles per column";
    const int32_t drop = 3 * (k.strength + 2 * roundi(0.75f * float(k.strength)));
    EXPECT_EQ(Terrain().CellAt(100, 105), makeCell(mtSoil, uint8_t(200 - drop)));
  }
}

TEST_F(TankTest, MarkerFollowsTheTankOnTheGround) {
  tTank* t = PlaceTank(0, {100, 100}, 0, CT_TANK);
  FillCells(0, 105, 256, 1, makeCell(mtRock, 250));
  t->GroundPhysics(1.0f / 180);
  EXPECT_EQ(t->markerX, 100);
  EXPECT_EQ(t->markerY, 100);
  for (int32_t y = 101; y <= 104; ++y) {
    EXPECT_EQ(Terrain().CellAt(96, y), makeCell(mtTankMarker, 255));
    EXPECT_EQ(Terrain().CellAt(104, y), makeCell(mtTankMarker, 255));
    EXPECT_EQ(Terrain().CellAt(95, y), 0);
    EXPECT_EQ(Terrain().CellAt(105, y), 0);
  }
  EXPECT_EQ(Terrain().CellAt(100, 100), 0);
  // Moved one column: the old block is cleared and the new one stamped.
  t->position.x = 101;
  t->GroundPhysics(1.0f / 180);
  EXPECT_EQ(Terrain().CellAt(96, 102), 0);
  EXPECT_EQ(Terrain().CellAt(105, 102), makeCell(mtTankMarker, 255));

  // The launcher's marker covers only the two rows above the ground.
  tTank* l = PlaceTank(1, {40, 100}, 0, CT_LAUNCHER);
  l->GroundPhysics(1.0f / 180);
  EXPECT_EQ(Terrain().CellAt(40, 102), 0);
  EXPECT_EQ(Terrain().CellAt(40, 103), makeCell(mtTankMarker, 255));
}

TEST_F(TankTest, FallingTankAcceleratesAndLeavesNoMarker) {
  tTank* t = PlaceTank(0, {100, 100}, 0, CT_TANK);
  t->GroundPhysics(0.5f);
  EXPECT_FLOAT_EQ(t->velocity.y, 241.5f * 0.5f);
  EXPECT_EQ(t->markerX, kNoMarker);
  // Moving upward over ground keeps its velocity.
  FillCells(0, 105, 256, 1, makeCell(mtRock, 250));
  t->velocity.y = -20;
  t->GroundPhysics(0.01f);
  EXPECT_EQ(t->velocity.y, -20.0f);
}

TEST_F(TankTest, SelectFrameByChassisTeamAimAndRotor) {
  struct Case {
    tChassisType type;
    uint8_t team;
    float aim;
    int32_t steps;
    int32_t frame;
  };
  const Case cases[] = {
      {CT_TANK, 0, 0, 0, 4},       // upright
      {CT_TANK, 0, 90, 0, 0},      // level
      {CT_TANK, 0, -30, 0, 3},     // round(60 * 5 / 90)
      {CT_TANK, 0, 45, 0, 2},      // round(2.5) ties to even
      {CT_HEAVY, 1, -90, 0, 26},   // team 1 is 16 further
      {CT_LAUNCHER, 0, 10, 0, 9},  // round(4.44)
      {CT_HELI, 1, 180, 8, 145},   // rotor frame 1
      {CT_HELI, 0, 150, 0, 138},   // tilted left
      {CT_HELI, 0, 200, 24, 136},  // tilted right, rotor frame 3
      {CT_HELI, 0, 190, 32, 128},  // level at 190, rotor wrapped
  };
  for (const Case& k : cases) {
    tTank* t = PlaceTank(0, {100, 100}, k.team, k.type);
    t->aimAngle = k.aim;
    World().stepCount = k.steps;
    t->SelectFrame();
    EXPECT_EQ(Frame(*t), k.frame) << int(k.type) << " aim " << k.aim;
  }
}

TEST_F(TankTest, GroundTankAimingLeftIsDrawnMirrored) {
  tPage canvas(64, 64);
  tTank* t = PlaceTank(0, {32, 32}, 0, CT_TANK);
  // The block is 11 x 9, centred: columns 26..36, rows 28..36; green is its left column.
  for (float aim : {30.0f, -30.0f}) {
    canvas.Fill(colorBlack());
    t->aimAngle = aim;
    t->SelectFrame();
    tView v = MakeView(canvas);
    t->Draw(v);
    EXPECT_EQ(Frame(*t), 3);
    const tColor left = canvas.GetPixel(26, 30), right = canvas.GetPixel(36, 30);
    if (aim > 0) {
      EXPECT_EQ(left, RGBA(0, 200, 0));
      EXPECT_EQ(right, RGBA(3, 0, 0));
    } else {
      EXPECT_EQ(left, RGBA(3, 0, 0));
      EXPECT_EQ(right, RGBA(0, 200, 0));
    }
  }
}

TEST_F(TankTest, DamageMaskIsDrawnAsScorchOverTheSpriteOnly) {
  tPage canvas(64, 64);
  canvas.Fill(colorBlack());
  tTank* t = PlaceTank(0, {32, 32}, 0, CT_TANK);
  t->aimAngle = 30;
  t->SelectFrame();
  t->damageMask[5][3] = 200;   // inside the 11 x 9 block, drawn at (26, 28)
  t->damageMask[2][13] = 200;  // right of the block: no sprite pixel there
  tView v = MakeView(canvas, dmCopy);
  t->Draw(v);
  const tColor scorched = canvas.GetPixel(26 + 3, 28 + 5);
  EXPECT_EQ(scorched.a, 200);
  EXPECT_LT(scorched.r, 30);
  EXPECT_LT(scorched.g, 10);
  EXPECT_LT(scorched.b, 10);
  EXPECT_EQ(canvas.GetPixel(26 + 4, 28 + 5), RGBA(3, 0, 0)) << "unmarked pixels keep the sprite";
  EXPECT_EQ(canvas.GetPixel(26 + 13, 28 + 2), colorBlack());
}

// Marks anywhere in a mask row count, the last row and column of the sprite included, and a
// mirrored tank keeps its marks where they are; marks past the sprite's rect draw nothing.
TEST_F(TankTest, EveryMarkOverTheSpriteIsDrawnMirroredOrNot) {
  struct Case {
    int32_t row, column;
    uint8_t amount;
    bool drawn;
  };
  const Case cases[] = {{5, 3, 200, true},  {7, 9, 90, true},   {1, 15, 40, false}, {8, 10, 60, true},
                        {8, 0, 30, true},   {0, 11, 70, false}, {9, 4, 80, false}};
  tTank* t = PlaceTank(0, {32, 32}, 0, CT_TANK);
  for (float aim : {30.0f, -30.0f}) {
    SCOPED_TRACE(aim);
    t->aimAngle = aim;
    t->SelectFrame();
    tPage clean(64, 64), marked(64, 64);
    t->damageMask = {};
    t->Draw(MakeView(clean, dmCopy));
    for (const Case& c : cases) t->damageMask[size_t(c.row)][size_t(c.column)] = c.amount;
    t->Draw(MakeView(marked, dmCopy));
    // The 11 x 9 block's top-left is at (26, 28).
    for (const Case& c : cases) {
      const int32_t x = 26 + c.column, y = 28 + c.row;
      if (c.drawn)
        EXPECT_EQ(marked.GetPixel(x, y).a, c.amount) << c.row << "," << c.column;
      else
        EXPECT_EQ(marked.GetPixel(x, y), clean.GetPixel(x, y)) << c.row << "," << c.column;
    }
  }
}

TEST_F(TankTest, AimMarkerIsAPlusAtTwicePowerAlongTheBarrel) {
  tPage canvas(64, 64);
  canvas.Fill(colorBlack());
  tTank* t = PlaceTank(0, {32, 40}, 0, CT_TANK);
  t->aimAngle = 90;
  t->power = 10;
  tView v = MakeView(canvas, dmCopy);
  t->Draw(v);
  EXPECT_EQ(canvas.GetPixel(52, 40), RGBA(128, 128, 128, 255)) << "not controlled: grey";
  EXPECT_EQ(canvas.GetPixel(51, 40).a, 127);
  EXPECT_EQ(canvas.GetPixel(52, 39).a, 127);
  EXPECT_EQ(canvas.GetPixel(54, 40), colorBlack());
}

TEST_F(TankTest, DriveSteersBarrelPowerAndHelicopter) {
  tTank* t = PlaceTank(0, {100, 100}, 0, CT_TANK);
  t->Drive(1, 1, 0.1f);
  EXPECT_FLOAT_EQ(t->aimAngle, 10);
  EXPECT_FLOAT_EQ(t->power, 11);
  t->Drive(-100, -100, 1);  // clamped to -1, then to the limits
  EXPECT_FLOAT_EQ(t->aimAngle, -90);
  EXPECT_FLOAT_EQ(t->power, 2);
  t->Drive(std::nanf(""), 1, 1);
  EXPECT_FLOAT_EQ(t->power, 2) << "a not-a-number axis is ignored";
  EXPECT_EQ(t->velocity.x, 0.0f) << "ground tanks are not driven";

  tTank* h = PlaceTank(5, {100, 100}, 1, CT_HELI);
  h->velocity = vec2(10, 0);
  h->Drive(0, 0, 0.1f);  // hover assist lifts a little; six sixtieths of a second of damping
  EXPECT_NEAR(h->velocity.x, 10 * std::pow(0.97f, 6.0f), 1e-4f);
  EXPECT_FLOAT_EQ(h->velocity.y, -3.75f);
  EXPECT_FLOAT_EQ(h->aimAngle, 180);
  h->velocity = vec2(0, 0);
  h->Drive(1, -1, 0.1f);  // right and down: sinking is a third of climbing
  EXPECT_FLOAT_EQ(h->velocity.x, 75);
  EXPECT_FLOAT_EQ(h->velocity.y, 25);
  EXPECT_FLOAT_EQ(h->aimAngle, 170);
  h->Drive(std::nanf(""), 0, 0.1f);
  EXPECT_FLOAT_EQ(h->velocity.x, 75);
  h->status = osDying;
  h->Drive(1, 0, 0.1f);
  EXPECT_FLOAT_EQ(h->aimAngle, 170) << "no aiming once dead";
}

TEST_F(TankTest, LaunchSetsProjectileAndHonoursReload) {
  tTank* t = PlaceTank(0, {100, 100}, 0, CT_TANK);
  t->aimAngle = 90;
  t->power = 10;
  t->Fire();
  tProjectile* p = t->lastProjectile;
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->owner, t);
  EXPECT_EQ(p->kind, wkTracer);
  EXPECT_NEAR(p->velocity.x, 200, 1e-3);
  EXPECT_NEAR(p->velocity.y, 0, 1e-3);
  EXPECT_NEAR(p->position.x, 106, 1e-3) << "starts 6 pixels along its way";
  EXPECT_FLOAT_EQ(t->reloadTimer, 0.1f);
  t->Fire();
  EXPECT_EQ(LiveProjectiles(), 1) << "no second shot while reloading";
  EXPECT_EQ(t->lastProjectile, p);

  tTank* l = PlaceTank(1, {40, 100}, 0, CT_LAUNCHER);
  l->power = 10;
  l->Launch();
  EXPECT_FLOAT_EQ(l->lastProjectile->fuse, 0.5f) << "nuke fuse is power / 20";
  EXPECT_NEAR(l->lastProjectile->velocity.y, -20, 1e-3) << "nukes start at a tenth of the speed";

  tTank* h = PlaceTank(2, {60, 100}, 0, CT_HEAVY);
  h->weaponIndex = 2;  // plasma flies at 200 whatever the power
  h->power = 3;
  h->aimAngle = -90;
  h->Launch();
  EXPECT_NEAR(h->lastProjectile->velocity.x, -200, 1e-3);
  EXPECT_EQ(h->lastProjectile->fuse, 0.0f);
}

TEST_F(TankTest, BeamCannotRestartWhileRunning) {
  tTank* h = PlaceTank(5, {100, 100}, 1, CT_HELI);
  h->weaponIndex = 1;  // pulse laser
  h->Fire();
  EXPECT_FLOAT_EQ(h->beamDuration, 0.75f);
  EXPECT_FLOAT_EQ(h->beamTimer, 0.75f);
  EXPECT_FLOAT_EQ(h->reloadTimer, 1.0f);
  EXPECT_EQ(LiveProjectiles(), 0) << "a beam launches nothing";
  h->reloadTimer = 0;
  h->beamTimer = 0.1f;
  h->Fire();
  EXPECT_FLOAT_EQ(h->beamTimer, 0.1f);
  EXPECT_FLOAT_EQ(h->reloadTimer, 0.0f);
  h->beamTimer = 0;
  h->Fire();
  EXPECT_FLOAT_EQ(h->beamTimer, 0.75f);
}

TEST_F(TankTest, BeamStopsAtTerrainOrAnotherTankButNotItsShooter) {
  tTank* shooter = PlaceTank(0, {50, 100}, 0, CT_TANK);
  FillCells(120, 0, 4, 256, makeCell(mtRock, 250));
  tBeamHit h = shooter->TraceBeam(50, 100, 150, 0, 90);
  EXPECT_TRUE(h.hit);
  EXPECT_EQ(h.tank, nullptr);
  EXPECT_EQ(roundi(h.x), 120);
  tTank* other = PlaceTank(5, {90, 100}, 1, CT_TANK);
  h = shooter->TraceBeam(50, 100, 150, 0, 90);
  EXPECT_EQ(h.tank, other);
  EXPECT_EQ(roundi(h.x), 84) << "the other tank's block starts 6 left of its centre";
  h = shooter->TraceBeam(50, 100, 20, 0, 90);
  EXPECT_FALSE(h.hit) << "too short to reach";
  h = shooter->TraceBeam(50, 100, 150, 0, -90);
  EXPECT_FALSE(h.hit) << "leaves the grid";
}

TEST_F(TankTest, BeamUpdateErodesWhereItHits) {
  tTank* h = PlaceTank(0, {50, 100}, 0, CT_TANK);
  h->aimAngle = 90;
  FillCells(70, 0, 4, 256, makeCell(mtRock, 250));
  h->beamDuration = 0.75f;
  h->beamTimer = 0.375f;  // half way: full length, full intensity
  h->UpdateBeam(kWorldStep);
  EXPECT_EQ(Terrain().CellAt(70, 100), makeCell(mtRock, 250 - 2 * 10));
  EXPECT_EQ(Terrain().CellAt(73, 100), makeCell(mtRock, 250));
}

// The beam hurts the tank its trace meets: held on it for the whole beam, about the weapon's
// power (100), less the first steps while the beam is still growing towards it.
TEST_F(TankTest, PulseLaserDamagesTheTankItReaches) {
  tTank* heli = PlaceTank(5, {100, 60}, 1, CT_HELI);
  heli->weaponIndex = 1;
  tTank* target = PlaceTank(0, {100, 100}, 0, CT_HEAVY);
  tTank* aside = PlaceTank(1, {160, 100}, 0, CT_TANK);
  FillCells(0, 105, 256, 10, makeCell(mtRock, 250));
  heli->Fire();
  for (int32_t step = 0; step < 180; ++step) UpdateWorld(kWorldStep);
  EXPECT_EQ(heli->beamTimer <= 0, true);
  EXPECT_GT(700 - target->health, 70.0f);
  EXPECT_LE(700 - target->health, 100.0f);
  EXPECT_EQ(aside->health, 350.0f) << "only the tank on the beam's line";
  EXPECT_EQ(heli->health, 700.0f);
}

TEST_F(TankTest, DeadTankTakesNoFireAndANewBattleStartsUnarmed) {
  tTank* heli = PlaceTank(5, {100, 60}, 1, CT_HELI);
  heli->weaponIndex = 1;  // pulse laser
  heli->Kill();
  heli->Fire();
  EXPECT_EQ(heli->beamTimer, 0.0f) << "no beam armed on a wreck";
  EXPECT_EQ(heli->reloadTimer, 0.0f);
  heli->weaponIndex = 0;
  heli->Fire();
  EXPECT_EQ(LiveProjectiles(), 0);
  // Timers left over from the last battle do not follow the tank into the next one.
  heli->beamTimer = 0.5f;
  heli->beamDuration = 0.75f;
  heli->reloadTimer = 0.7f;
  heli = PlaceTank(5, {100, 60}, 1, CT_HELI);
  EXPECT_EQ(heli->beamTimer, 0.0f);
  EXPECT_EQ(heli->reloadTimer, 0.0f);
}

// The helicopter flies the same at any frame rate: after two seconds of steering right at
// 60, 144 and 30 frames per second its speed is the same within a few per cent.
TEST_F(TankTest, HelicopterDampingDoesNotDependOnTheFrameRate) {
  auto speedAfter = [&](float fps, float steerX, float steerY) {
    tTank* heli = PlaceTank(5, {100, 60}, 1, CT_HELI);
    const int32_t frames = roundi(2 * fps);
    for (int32_t i = 0; i < frames; ++i) heli->Drive(steerX, steerY, 1 / fps);
    return heli->velocity;
  };
  for (const tVec2 steer : {vec2(1, 0), vec2(0, -1), vec2(0, 0)}) {
    const tVec2 v60 = speedAfter(60, steer.x, steer.y);
    for (float fps : {144.0f, 30.0f}) {
      const tVec2 v = speedAfter(fps, steer.x, steer.y);
      EXPECT_NEAR(v.x, v60.x, 0.03f * std::abs(v60.x) + 1e-3f) << fps << " fps";
      EXPECT_NEAR(v.y, v60.y, 0.03f * std::abs(v60.y) + 1e-3f) << fps << " fps";
    }
  }
  // At 60 frames per second a frame keeps 0.97 of the speed, as it always did.
  tTank* heli = PlaceTank(5, {100, 60}, 1, CT_HELI);
  heli->velocity = vec2(100, 0);
  heli->Drive(0, 0, 1.0f / 60);
  EXPECT_NEAR(heli->velocity.x, 97.0f, 1e-3f);
}

TEST_F(TankTest, DamageMarksTheMaskAroundThePoint) {
  tTank* t = PlaceTank(0, {100, 100}, 0, CT_TANK);
  t->Damage(100, 100, 10, nullptr);
  EXPECT_FLOAT_EQ(t->health, 340);
  EXPECT_EQ(MaskSum(*t), 9 * 30) << "nine samples of 3 x amount";
  // Marks cluster at the sprite's drawing centre, (cw div 2, ch div 2) = (6, 4).
  int32_t near = 0;
  for (int32_t row = 1; row <= 7; ++row)
    for (int32_t col = 3; col <= 9; ++col) near += t->damageMask[size_t(row)][size_t(col)];
  EXPECT_GE(near, 7 * 30);

  tTank* u = PlaceTank(1, {100, 100}, 0, CT_TANK);
  u->Damage(100 + 50, 100 - 50, 10, nullptr);  // far right and above: clamped to the edge
  EXPECT_EQ(u->damageMask[0][15], 255) << "270 clamps at 255";
  u->Damage(100, 100, 0, nullptr);
  u->Damage(100, 100, -5, nullptr);
  EXPECT_FLOAT_EQ(u->health, 340);
}

TEST_F(TankTest, SmallDamageMarksWithMatchingProbability) {
  tTank* t = PlaceTank(0, {100, 100}, 0, CT_HEAVY);
  const int calls = 2000;
  int32_t total = 0;
  for (int i = 0; i < calls; ++i) {
    t->damageMask = {};
    t->Damage(100, 100, 0.1f, nullptr);
    total += MaskSum(*t);
  }
  const double rate = double(total) / (calls * 9);
  EXPECT_NEAR(rate, 0.3, 0.02);
  EXPECT_NEAR(t->health, 700 - 0.1 * calls, 0.1);
}

TEST_F(TankTest, DeadTankExplodesAndClearsItsMarker) {
  tTank* t = PlaceTank(0, {100, 100}, 0, CT_TANK);
  FillCells(0, 105, 256, 20, makeCell(mtSoil, 230));
  t->GroundPhysics(1.0f / 180);
  ASSERT_EQ(Terrain().CellAt(100, 102), makeCell(mtTankMarker, 255));
  const int32_t before = LiveParticles();
  t->health = 0;
  t->Update(1.0f / 180);
  EXPECT_EQ(t->status, osDying);
  EXPECT_EQ(Terrain().CellAt(100, 102), 0);
  EXPECT_GT(LiveParticles(), before) << "fireball and debris";
  EXPECT_EQ(Terrain().CellAt(100, 106), 0) << "the ground under it is blown away";
  t->Die();  // only once
  EXPECT_EQ(t->status, osDying);
}

TEST_F(TankTest, LavaBurningTheMarkerHurtsTheTank) {
  tTank* t = PlaceTank(0, {100, 100}, 0, CT_TANK);
  TankTerrainChange(100, 101, 1);
  EXPECT_FLOAT_EQ(t->health, 350 - 0.15f);
  TankTerrainChange(10, 10, 1);  // nobody there
  EXPECT_FLOAT_EQ(t->health, 350 - 0.15f);
}

TEST_F(TankTest, UpdateClampsSpeedAndRunsTimers) {
  tTank* t = PlaceTank(0, {100, 100}, 0, CT_TANK);
  FillCells(0, 105, 256, 1, makeCell(mtRock, 250));
  t->velocity = vec2(1000, 0);
  t->reloadTimer = 0.5f;
  t->Update(0.1f);
  EXPECT_FLOAT_EQ(t->position.x, 150) << "500 px/s at most";
  EXPECT_FLOAT_EQ(t->reloadTimer, 0.4f);
}

TEST_F(TankTest, HelicopterIsPushedOffTheGroundAndTheWalls) {
  tTank* h = PlaceTank(5, {100, 100}, 1, CT_HELI);
  const float dt = 1.0f / 180;
  FillCells(0, 103, 256, 40, makeCell(mtSoil, 230));  // touches the block's two bottom rows
  const int32_t before = LiveParticles();
  h->AirPhysics(dt);
  EXPECT_LT(h->velocity.y, -3000 * dt * 0.9f) << "pushed up along the surface normal";
  // The scan covers columns X-5..X+5, so the block's left column throws no dust.
  EXPECT_EQ(LiveParticles() - before, 2 * (kBlockW - 1)) << "one dust particle per touching cell";

  tTank* w = PlaceTank(6, {10, 20}, 1, CT_HELI);
  w->AirPhysics(dt);
  EXPECT_FLOAT_EQ(w->velocity.x, 6 * 130 * dt);
  EXPECT_FLOAT_EQ(w->velocity.y, 60.375f * dt + 12 * 130 * dt);
  w->position.x = -3;
  w->AirPhysics(dt);
  EXPECT_EQ(w->position.x, 0.0f);
  // The right wall pushes back as hard, the other way; between the walls nothing pushes.
  tTank* r = PlaceTank(7, {246, 60}, 1, CT_HELI);
  r->AirPhysics(dt);
  EXPECT_FLOAT_EQ(r->velocity.x, -6 * 130 * dt);
  r->position.x = 259;
  r->AirPhysics(dt);
  EXPECT_EQ(r->position.x, 256.0f);
  tTank* m = PlaceTank(8, {128, 60}, 1, CT_HELI);
  m->AirPhysics(dt);
  EXPECT_EQ(m->velocity.x, 0.0f);
}

}  // namespace
}  // namespace dustup
