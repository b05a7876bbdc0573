#include "game/controller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "foundation/debug.h"
#include "foundation/utils.h"
#include "game/game.h"
#include "game/tank.h"
#include "game/units_fixture.h"
#include "input/keyboard.h"
#include "platform/pc/keyboard_controller.h"
#include "platform/pc/pc.h"
#include "platform/random.h"

namespace dustup {
namespace {

// The computer reads the X key for its choice of shot, the player every key.
using ControllerTest = UnitsWorldWithKeyboard;

TEST_F(ControllerTest, HeldWeaponKeyStepsAtOnceThenEveryHalfSecond) {
  tTank* tank = PlaceTank(0, {60, 100}, 0, CT_HEAVY);  // three weapons
  tController c(0);
  const float dt = 0.05f;
  // Holding "[" for 1.3 s: 0 -> 1 at once, -> 2 after 0.5 s, -> 0 after 1.0 s.
  std::vector<int32_t> seen;
  // 26 frames of 0.05 s end 1.25 s after the first, so the steps fall near frames 0, 10 and 20,
  // and a fourth, due near 30, stays out. The spare frames absorb rounding in the summed dt.
  for (int frame = 0; frame <= 25; ++frame) {
    c.Think(dt);
    c.weaponStep = 1;
    c.Act(dt);
    // Stores changes only. A first entry of 1 proves that frame 0 already stepped, as an unmoved
    // index would be stored as 0.
    if (seen.empty() || seen.back() != tank->weaponIndex) seen.push_back(tank->weaponIndex);
    if (frame == 9) {
      EXPECT_EQ(tank->weaponIndex, 1) << "still cooling down after 0.45 s";
    }
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 0}));

  // Releasing the key re-arms it: the next press acts at once, and "]" wraps below 0.
  c.Think(dt);
  c.Act(dt);
  EXPECT_EQ(c.weaponCooldown, 0.0f);
  c.Think(dt);
  c.weaponStep = -1;
  c.Act(dt);
  EXPECT_EQ(tank->weaponIndex, 2);
}

TEST_F(ControllerTest, WeaponChangeOnTankWithoutWeaponsDoesNothing) {
  // Without weapons there is no count to wrap the index by, so the request must leave the index
  // alone and not even start a cooldown.
  tTank* tank = PlaceTank(0, {60, 100}, 0, CT_NULL);
  tController c(0);
  c.Think(0.01f);
  c.weaponStep = 1;
  c.Act(0.01f);
  EXPECT_EQ(tank->weaponIndex, 0);
  EXPECT_EQ(c.weaponCooldown, 0.0f);
}

TEST_F(ControllerTest, ChangeTankFindsNextLiveTankOfSameTeamAndWraps) {
  PlaceTank(0, {20, 100}, 0, CT_TANK);
  PlaceTank(1, {40, 100}, 0, CT_TANK)->status = osDying;  // dead tanks are passed over
  PlaceTank(2, {60, 100}, 0, CT_HEAVY);
  PlaceTank(5, {200, 100}, 1, CT_TANK);  // other team
  // The search runs upwards from 2: index 5 is on team 1, so it wraps and takes 0. The second step
  // passes the dying tank 1 and comes back to 2.
  tController c(2);
  c.Think(0.01f);
  c.nextTank = 1;
  c.Act(0.01f);
  EXPECT_EQ(c.tankIndex, 0) << "wraps from the last index to 0, skipping team 1";
  // Still held: nothing until the cooldown has run out.
  c.Think(0.01f);
  c.nextTank = 1;
  c.Act(0.01f);
  EXPECT_EQ(c.tankIndex, 0);
  // 0.6 s leaves time for one more step but not for two, as a second would lead back to 0.
  for (int i = 0; i < 60; ++i) {
    c.Think(0.01f);
    c.nextTank = 1;
    c.Act(0.01f);
  }
  EXPECT_EQ(c.tankIndex, 2);
}

TEST_F(ControllerTest, ChangeTankWithoutAnotherLiveTankKeepsIndex) {
  PlaceTank(5, {200, 100}, 1, CT_HELI);
  PlaceTank(6, {220, 100}, 0, CT_TANK);
  tController c(5);
  c.Think(0.01f);
  c.nextTank = 1;
  c.Act(0.01f);
  EXPECT_EQ(c.tankIndex, 5);
  // The cooldown starts even though the search found nobody, unlike a weapon step on a tank
  // without weapons.
  EXPECT_GT(c.tankCooldown, 0.0f);
}

TEST_F(ControllerTest, InvalidTankIndexRaises) {
  // Built outside the try block: the constructor must accept the bad index, and only the lookup
  // may raise.
  tController c(10);
  try {
    c.CurrentTank();
    FAIL() << "no exception";
  } catch (const tGeneralError& e) {
    EXPECT_EQ(e.message, "Invalid tank index, found 10");
  }
}

TEST_F(ControllerTest, NotANumberSteeringSkipsTheWholeAct) {
  tTank* tank = PlaceTank(0, {60, 100}, 0, CT_TANK);
  tController c(0);
  c.Think(0.01f);
  c.fire = true;
  // A NaN that reached the aim angle would stay there, as sums with NaN remain NaN. The shot and
  // weapon step requested in the same frame must be dropped with it.
  c.steerX = std::nanf("");
  c.weaponStep = 1;
  c.Act(0.01f);
  EXPECT_EQ(tank->weaponIndex, 0);
  EXPECT_EQ(tank->reloadTimer, 0.0f) << "did not fire";
  EXPECT_EQ(World().projectiles->Count(), 0);
}

// Where a shot launched at `angle` (tank convention) crosses the column dx to the side of the
// launch point, flying under the world's gravity; its height there, positive downwards.
float heightAtColumn(float angle, float speed, float dx) {
  // Angle 0 is straight up, so the sine gives the sideways part and the cosine the upward part,
  // negated because y grows downwards. At 0 or 180 degrees vx is about 0 and the column is never
  // properly reached.
  const float a = angle * std::numbers::pi_v<float> / 180;
  const float vx = std::abs(speed * std::sin(a));
  const float vy = -speed * std::cos(a);
  const float t = dx / vx;
  // Example with 45 degrees, speed 200, dx 100 and gravity 241.5: t = 0.707, so -100 + 60.4 =
  // -39.6, about 40 above the launch point.
  return vy * t + kGravity * t * t / 2;
}

TEST(BallisticAnglesTest, BothSolutionsReachTheTarget) {
  struct Case {
    float dx, dy, speed;
  };
  // Targets level with the launch point, below it (positive dy) and above it (negative dy).
  for (Case k : {Case{100, 0, 200}, Case{60, 40, 160}, Case{150, -30, 240}, Case{80, 40, 220}}) {
    float a1 = 0, a2 = 0;
    ASSERT_TRUE(BallisticAngles(k.dx, k.dy, k.speed, a1, a2)) << k.dx << "," << k.dy;
    EXPECT_LT(a1, 0.0f);
    EXPECT_LT(a2, 0.0f) << "to the left";
    EXPECT_NEAR(heightAtColumn(a1, k.speed, k.dx), k.dy, 0.05f) << k.dx << "," << k.dy;
    EXPECT_NEAR(heightAtColumn(a2, k.speed, k.dx), k.dy, 0.05f) << k.dx << "," << k.dy;
  }
}

TEST(BallisticAnglesTest, OutOfRangeHasNoSolution) {
  float a1 = 0, a2 = 0;
  // The greatest reach on level ground is v² / g: 200² / 241.5 = 165.6.
  EXPECT_TRUE(BallisticAngles(165, 0, 200, a1, a2));
  EXPECT_FALSE(BallisticAngles(167, 0, 200, a1, a2));
}

TEST_F(ControllerTest, BallisticAnglePicksLobSidesAndOutOfRange) {
  PlaceTank(0, {128, 150}, 0, CT_TANK);
  tAIController ai(0);
  float a1 = 0, a2 = 0;
  // For 60 to the side at speed 200, sin(2a) = 60 * 241.5 / 200² = 0.362, which gives about 10.6
  // and 79.4 degrees from upright.
  ASSERT_TRUE(BallisticAngles(60, 0, 200, a1, a2));
  // Picks by magnitude, so the test does not depend on which of the two solutions comes first.
  const float lob = std::abs(a1) < std::abs(a2) ? a1 : a2;
  EXPECT_NEAR(ai.BallisticAngle(128 - 60, 150, 200), lob, 1e-4f) << "left: negative";
  EXPECT_NEAR(ai.BallisticAngle(128 + 60, 150, 200), -lob, 1e-4f) << "right: mirrored";
  EXPECT_LT(std::abs(lob), 45.0f) << "the lobbed shot is the steeper one";
  // At speed 100 the reach is 100² / 241.5 = 41, far short of 250.
  EXPECT_EQ(ai.BallisticAngle(128 - 250, 150, 100), 0.0f) << "out of range: straight up";
  platform::keyEvent(kScanX, true);
  const float flat = std::abs(a1) < std::abs(a2) ? a2 : a1;
  EXPECT_NEAR(ai.BallisticAngle(128 - 60, 150, 200), flat, 1e-4f) << "X held: the flat shot";
  EXPECT_GT(std::abs(flat), 45.0f);
  platform::keyEvent(kScanX, false);
}

TEST_F(ControllerTest, AIHoldsFireForASecondAndNeverFiresUpright) {
  tTank* own = PlaceTank(0, {40, 150}, 0, CT_TANK);
  PlaceTank(5, {140, 150}, 1, CT_TANK);
  tAIController ai(0);
  // The timer gains dt per Think and triggers past 1 s; 1.5 s of play only lifts it to -98.5.
  ai.rethinkTimer = -100;  // no random change of mind during this test
  const float dt = 0.01f;
  bool firedEarly = false, firedUpright = false, fired = false;
  for (int frame = 0; frame < 150; ++frame) {
    ai.Think(dt);
    // Checked between Think and Act, while the aim angle is still the one Think based its decision
    // on.
    if (ai.fire && ai.targetTime <= 1.0f) firedEarly = true;
    if (ai.fire && std::abs(own->aimAngle) <= 1.0f) firedUpright = true;
    fired |= ai.fire;
    ai.Act(dt);
  }
  EXPECT_FALSE(firedEarly);
  EXPECT_FALSE(firedUpright);
  EXPECT_TRUE(fired);
  EXPECT_EQ(ai.target, TankByIndex(5));
  EXPECT_GE(ai.desiredPower, 8.0f);
  EXPECT_LE(ai.desiredPower, 12.0f);
  EXPECT_GT(own->aimAngle, 1.0f) << "turned toward the enemy on the right";
  EXPECT_NEAR(own->power, ai.desiredPower, 0.01f);
}

TEST_F(ControllerTest, AIDropsADestroyedTargetAtItsNextThink) {
  PlaceTank(0, {40, 150}, 0, CT_TANK);
  tTank* first = PlaceTank(5, {140, 150}, 1, CT_TANK);
  tTank* second = PlaceTank(6, {200, 150}, 1, CT_TANK);
  tAIController ai(0);
  ai.rethinkTimer = -100;
  ai.target = first;
  // Well past the one-second hold, so fire would be allowed if the time carried over to the next
  // target.
  ai.targetTime = 2;
  first->Kill();
  ai.Think(0.01f);
  EXPECT_EQ(ai.target, second) << "the only live enemy";
  EXPECT_FALSE(ai.fire) << "the new target is held a second before firing";
  second->Kill();
  ai.Think(0.01f);
  EXPECT_EQ(ai.target, nullptr);
}

// Once a second the computer changes its mind: a new aim offset always, and one draw in 16
// each to switch tanks (and stop there), to step the weapon, or to choose the target again.
TEST_F(ControllerTest, AIRethinksOnceASecondDrawingOneOfItsChanges) {
  // The seed whose rethink draws `choice`: the two offset bytes come first, then the draw.
  auto seedFor = [](int32_t choice) {
    // Tries seeds until one gives the wanted draw. One in 16 fits on average, so 10000 are ample.
    for (uint64_t seed = 0; seed < 10000; seed++) {
      platform::seedRandom(seed);
      randomByte();
      randomByte();
      if (random(16) == choice) return seed;
    }
    ADD_FAILURE() << "no seed draws " << choice;
    return uint64_t(0);
  };
  PlaceTank(0, {40, 150}, 0, CT_TANK);
  tTank* enemy = PlaceTank(5, {140, 150}, 1, CT_TANK);
  // Draw 3 stands for those that change nothing beyond the aim offset.
  for (int32_t choice : {0, 1, 2, 3}) {
    SCOPED_TRACE(choice);
    tAIController ai(0);
    ai.target = enemy;
    ai.targetTime = 5;
    // Far outside the 8 to 12 the computer chooses from, so a newly chosen power cannot be
    // mistaken for the old one.
    ai.desiredPower = 100;
    ai.rethinkTimer = 1.01f;
    platform::seedRandom(seedFor(choice));
    ai.Think(0.01f);
    EXPECT_LE(std::abs(ai.aimOffsetX), 8);
    EXPECT_LE(std::abs(ai.aimOffsetY), 8);
    EXPECT_EQ(ai.nextTank, choice == 0 ? 1 : 0);
    EXPECT_EQ(ai.weaponStep, choice == 1 ? 1 : 0);
    if (choice == 0) {
      EXPECT_EQ(ai.target, nullptr);
      EXPECT_FALSE(ai.fire);
      // The timer is reset before the draw is acted on and dt is added at the end: an early exit
      // leaves 0, a full think 0.01.
      EXPECT_EQ(ai.rethinkTimer, 0.0f) << "switching tanks ends the think";
      continue;
    }
    EXPECT_EQ(ai.target, enemy);
    EXPECT_FLOAT_EQ(ai.rethinkTimer, 0.01f);
    // A new choice of target starts its second of holding fire again, with a new power.
    EXPECT_FLOAT_EQ(ai.targetTime, choice == 2 ? 0.01f : 5.01f);
    EXPECT_EQ(ai.desiredPower == 100, choice != 2);
  }
  // Before a second has passed nothing is drawn.
  tAIController ai(0);
  ai.target = enemy;
  ai.rethinkTimer = 0.5f;
  ai.Think(0.01f);
  EXPECT_FLOAT_EQ(ai.rethinkTimer, 0.51f);
  EXPECT_EQ(ai.aimOffsetX, 0);
}

TEST_F(ControllerTest, AIWithoutEnemyBringsBarrelUpright) {
  tTank* own = PlaceTank(0, {40, 150}, 0, CT_TANK);
  own->aimAngle = 30;
  tAIController ai(0);
  // One second in all, in which the barrel must turn back at least 29 of its 30 degrees.
  for (int frame = 0; frame < 50; ++frame) {
    ai.Think(0.02f);
    EXPECT_FALSE(ai.fire);
    ai.Act(0.02f);
  }
  EXPECT_EQ(ai.target, nullptr);
  EXPECT_NEAR(own->aimAngle, 0.0f, 1.0f);
}

TEST_F(ControllerTest, HumanKeysBecomeCommandsAndTheLaterKeyOfAPairWins) {
  struct Case {
    std::vector<uint8_t> keys;
    bool fire;
    float steerX, steerY;
    int32_t weaponStep, nextTank;
  };
  const Case cases[] = {
      {{}, false, 0, 0, 0, 0},
      {{kScanSpace}, true, 0, 0, 0, 0},
      {{kScanLeft}, false, -100, 0, 0, 0},
      {{kScanLeft, kScanRight}, false, 100, 0, 0, 0},
      {{kScanUp, kScanDown}, false, 0, -100, 0, 0},
      {{kScanUp}, false, 0, 100, 0, 0},
      {{kScanLeftBracket}, false, 0, 0, 1, 0},
      {{kScanLeftBracket, kScanRightBracket}, false, 0, 0, -1, 0},
      {{kScanN, kScanSpace}, true, 0, 0, 0, 1},
  };
  // One controller serves all cases, so a command left over from the case before would show up in
  // the next.
  tHumanController c(5);
  for (const Case& k : cases) {
    for (uint8_t key : k.keys) platform::keyEvent(key, true);
    c.Think(0.01f);
    // Released before the next case, or its keys would mix with these. Left and Right held
    // together must give 100, not cancel out to 0.
    for (uint8_t key : k.keys) platform::keyEvent(key, false);
    EXPECT_EQ(c.fire, k.fire);
    EXPECT_EQ(c.steerX, k.steerX);
    EXPECT_EQ(c.steerY, k.steerY);
    EXPECT_EQ(c.weaponStep, k.weaponStep);
    EXPECT_EQ(c.nextTank, k.nextTank);
  }
}

// Two players at one keyboard: each controller hears its own keys only, also while both hold
// keys and fire at once; a tap of a weapon or tank key between two frames still counts once.
TEST_F(ControllerTest, TwoPlayersHoldTheirOwnKeysAtOnceAndTapsBetweenFramesCount) {
  tHumanController one(5, defaultKeySet(1), 1), two(0, defaultKeySet(2), 2);
  const std::vector<uint16_t> held = {kScanSpace, kExtended | kScanLeft, kExtended | kScanUp,  // player 1
                                      kScanLeftCtrl, kScanD, kScanS};                           // player 2
  for (uint16_t key : held) platform::keyEvent(key, true);
  TakeKeyPresses();
  one.Think(0.01f);
  two.Think(0.01f);
  EXPECT_TRUE(one.fire);
  EXPECT_TRUE(two.fire);
  EXPECT_EQ(one.steerX, -100);
  EXPECT_EQ(one.steerY, 100);
  EXPECT_EQ(two.steerX, 100);
  EXPECT_EQ(two.steerY, -100);
  for (uint16_t key : held) platform::keyEvent(key, false);

  // Q (player 2's next weapon) and N (player 1's next tank) pressed and let go between frames.
  platform::keyEvent(kScanQ, true);
  platform::keyEvent(kScanQ, false);
  platform::keyEvent(kScanN, true);
  platform::keyEvent(kScanN, false);
  TakeKeyPresses();
  one.Think(0.01f);
  two.Think(0.01f);
  EXPECT_EQ(two.weaponStep, 1);
  EXPECT_EQ(one.weaponStep, 0);
  EXPECT_EQ(one.nextTank, 1);
  EXPECT_EQ(two.nextTank, 0);
  TakeKeyPresses();  // the next frame: the taps are spent
  one.Think(0.01f);
  two.Think(0.01f);
  EXPECT_EQ(two.weaponStep, 0);
  EXPECT_EQ(one.nextTank, 0);

  // The classic game reads held keys only: the tap goes unseen, as designed.
  tKeySet classic = defaultKeySet(1);
  classic.latchTaps = false;
  tHumanController designed(5, classic, 1);
  platform::keyEvent(kScanN, true);
  platform::keyEvent(kScanN, false);
  TakeKeyPresses();
  designed.Think(0.01f);
  EXPECT_EQ(designed.nextTank, 0);
}

}  // namespace
}  // namespace dustup
