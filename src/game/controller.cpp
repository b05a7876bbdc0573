/*
 * Turns held keys or the computer's decisions into commands for one tank. Think clears and refills
 * the command fields, and Act then applies them to the tank at tankIndex. That tank is looked up
 * afresh on each use, so changing tanks means changing the index. The computer's Think picks an
 * enemy, solves for the barrel angle that hits it and steers towards that angle over many steps.
 */
#include "game/controller.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "foundation/debug.h"
#include "foundation/utils.h"
#include "game/game.h"
#include "game/tank.h"
#include "input/keyboard.h"

namespace dustup {

tController::tController(int32_t index) {
  tController::Reset();
  // Set after Reset, which puts the index back to 0.
  tankIndex = index;
}

void tController::Reset() {
  tankIndex = 0;
  target = nullptr;
  weaponCooldown = 0;
  tankCooldown = 0;
}

void tController::Think(float /*dt*/) {
  fire = false;
  steerX = 0;
  steerY = 0;
  nextTank = 0;
  weaponStep = 0;
}

tTank* tController::CurrentTank() const {
  if (tankIndex >= kTankCount || tankIndex < 0)
    raiseErrorFmt("Invalid tank index, found %d", {tankIndex});
  return static_cast<tTank*>(World().tanks->Get(tankIndex));
}

void tController::Act(float dt) {
  // Steering is NaN when the aim point is exactly level with the tank in x, as BallisticAngles
  // then divides 0 by 0. The whole step is dropped, firing and cooldowns included.
  if (std::isnan(steerX) || std::isnan(steerY)) return;
  tTank* tank = CurrentTank();
  if (fire) tank->Fire();
  tank->Drive(steerX, steerY, dt);
  // Letting go clears the cooldown, so separate taps act at once while a held command repeats only
  // every kChangeCooldown.
  if (weaponStep != 0)
    ChangeWeapon(weaponStep);
  else
    weaponCooldown = 0;
  // Comes last, so this step's shot, movement and weapon change still go to the old tank.
  if (nextTank != 0)
    ChangeTank();
  else
    tankCooldown = 0;
  weaponCooldown = std::max(weaponCooldown - dt, 0.0f);
  tankCooldown = std::max(tankCooldown - dt, 0.0f);
}

void tController::ChangeWeapon(int32_t step) {
  tTank* tank = CurrentTank();
  const int32_t count = int32_t(tank->weapons.size());
  if (count == 0 || weaponCooldown > 0) return;
  // The second modulo keeps a backward step in range: index 0, step -1 and 4 weapons give -1, then
  // 3.
  tank->weaponIndex = ((tank->weaponIndex + step) % count + count) % count;
  weaponCooldown = kChangeCooldown;
}

void tController::ChangeTank() {
  const tTankList& tanks = *World().tanks;
  const int32_t count = tanks.Count();
  if (count == 0 || tankCooldown > 0) return;
  // Starts even if the search below finds no other tank.
  tankCooldown = kChangeCooldown;
  const uint8_t team = CurrentTank()->team;
  // Searches from the next slot and wraps: from 6 of 8 it tries 7, 0, 1 and on to 5, never the
  // current one.
  for (int32_t k = 1; k < count; ++k) {
    const int32_t i = (tankIndex + k) % count;
    const auto* t = static_cast<const tTank*>(tanks.Get(i));
    if (t->IsAlive() && t->team == team) {
      tankIndex = i;
      return;
    }
  }
}

tHumanController::tHumanController(int32_t tankIndex, const tKeySet& k, int32_t p)
    : tController(tankIndex), keys(k), player(p) {}

// The held-key table tells no extended key from its twin: it sees the code's low byte.
bool tHumanController::held(tAction action) const { return KeyHeld(uint8_t(keys.keys[action])); }

bool tHumanController::pressed(tAction action) const {
  // The latch adds taps that began and ended between two reads, which the held state misses.
  return held(action) || (keys.latchTaps && KeyPressed(uint8_t(keys.keys[action])));
}

void tHumanController::Think(float dt) {
  tController::Think(dt);
  if (held(acFire)) fire = true;
  if (held(acLeft)) steerX = -100;
  if (held(acRight)) steerX = 100;
  if (held(acUp)) steerY = 100;
  if (held(acDown)) steerY = -100;
  if (pressed(acWeaponNext)) weaponStep = 1;
  if (pressed(acWeaponPrevious)) weaponStep = -1;
  if (pressed(acNextTank)) nextTank = 1;
}

tAIController::tAIController(int32_t index) : tController(index) {
  // The base constructor ran the base Reset only; the computer's own state starts cleared too.
  tAIController::Reset();
  tankIndex = index;
}

void tAIController::Reset() {
  tController::Reset();
  desiredAngle = 0;
  desiredPower = 0;
  targetTime = 0;
  rethinkTimer = 0;
  aimOffsetX = 0;
  aimOffsetY = 0;
}

void tAIController::Think(float dt) {
  tController::Think(dt);
  // The timer advances only in steps that have a target, further down.
  if (rethinkTimer > 1.0f) {
    rethinkTimer = 0;
    // Shifts the aim by about -8 to 8 pixels: a byte of 192 gives 64 / 16 = 4.
    aimOffsetX = roundi(float(int32_t(randomByte()) - 128) / 16);
    aimOffsetY = roundi(float(int32_t(randomByte()) - 128) / 16);
    switch (random(16)) {
      case 0:
        nextTank = 1;
        fire = false;
        // The next step steers another tank, so the old target is dropped with it.
        target = nullptr;
        return;
      case 1:
        weaponStep = 1;
        break;
      case 2:
        target = nullptr;
        break;
      default:
        break;
    }
  }
  tTank* tank = CurrentTank();
  if (target && !target->IsAlive()) target = nullptr;  // destroyed: choose again
  if (!target) {
    targetTime = 0;
    target = RandomLiveTank(tank->team == 0 ? 1 : 0);
    if (!target) {
      steerX = std::clamp(-tank->aimAngle * 100, -1.0f, 1.0f);  // barrel back upright
      return;
    }
    // A power of 8 to 12 is kept for as long as the target is, so the wanted angle does not jump
    // with it.
    desiredPower = float(8 + random(5));
  }
  targetTime += dt;
  rethinkTimer += dt;
  // Angle 0 is upright and also the answer for a target out of reach, so the second condition
  // holds fire then.
  fire = targetTime > 1.0f && std::abs(tank->aimAngle) > 1.0f;
  // Uses the wanted power, not the present one, so the angle is right once both have settled.
  desiredAngle = BallisticAngle(float(target->RoundX() + aimOffsetX),
                                float(target->RoundY() + aimOffsetY), 20 * desiredPower);
  steerX = std::clamp((desiredAngle - tank->aimAngle) * 100, -1.0f, 1.0f);
  steerY = std::clamp((desiredPower - tank->power) * 10, -1.0f, 1.0f);
}

// With t as the slope of the shot, the flight path reduces to A t² + dx t + (A - dy) = 0, and t1
// and t2 are its roots. A negative q means no angle reaches the point at this speed, and a1 and a2
// stay untouched.
bool BallisticAngles(float dx, float dy, float speed, float& a1, float& a2) {
  const float A = kGravity * dx * dx / (2 * speed * speed);
  const float q = dx * dx - 4 * A * (A - dy);
  if (q < 0) return false;
  const float t1 = (std::sqrt(q) - dx) / (2 * A);
  const float t2 = (-dx - std::sqrt(q)) / (2 * A);
  auto angle = [](float t) {
    // Converts a slope to degrees from upright: a slope of -1 gives -(-45 + 90) = -45.
    return std::clamp(-(std::atan(t) * 180 / std::numbers::pi_v<float> + 90), -150.0f, 150.0f);
  };
  a1 = angle(t1);
  a2 = angle(t2);
  return true;
}

float tAIController::BallisticAngle(float tx, float ty, float speed) const {
  const tTank* tank = CurrentTank();
  const float x = tank->position.x, y = tank->position.y;
  float a1 = 0, a2 = 0;
  // Solved for the distance alone, as if on one side; the sign for the real side is put on at the
  // end.
  if (!BallisticAngles(std::abs(tx - x), ty - y, speed, a1, a2)) return 0;
  static const uint8_t flatShot = uint8_t(sharedKey(acFlatShot));
  float a;
  // Of the two solutions the one nearer 0 is steeper, so the larger magnitude is the flat shot.
  if (KeyHeld(flatShot))
    a = std::abs(a2) >= std::abs(a1) ? a2 : a1;  // the flat shot
  else
    a = std::abs(a2) <= std::abs(a1) ? a2 : a1;  // the lobbed shot
  return x < tx ? -a : a;
}

}  // namespace dustup
