#pragma once
// Controllers drive one tank of a team at a time: Think turns input (keys, or the computer's
// aim) into commands, and Act applies them to the current tank.
#include <cstdint>

#include "game/bindings.h"

namespace dustup {

class tTank;

// Time a held key waits before it changes the weapon or the tank again.
constexpr float kChangeCooldown = 0.5f;

class tController {
 public:
  explicit tController(int32_t tankIndex);
  virtual ~tController() = default;

  float weaponCooldown = 0;
  float tankCooldown = 0;
  bool fire = false;
  int32_t nextTank = 0;
  int32_t weaponStep = 0;
  float steerX = 0, steerY = 0;
  int32_t tankIndex = 0;
  tTank* target = nullptr;  // the computer's chosen enemy, not owned

  virtual void Reset();
  // Clears the commands.
  virtual void Think(float dt);
  void Act(float dt);

  // Raises when tankIndex is not a tank of the list.
  tTank* CurrentTank() const;
  void ChangeWeapon(int32_t step);
  void ChangeTank();
};

// A player at the keyboard, on a key set of their own.
class tHumanController : public tController {
 public:
  // Player 1's keys by default.
  explicit tHumanController(int32_t tankIndex, const tKeySet& keys = defaultKeySet(1), int32_t player = 1);
  void Think(float dt) override;

  const tKeySet keys;
  const int32_t player;  // 1 or 2

 private:
  bool held(tAction action) const;
  // Held, or pressed and let go since the last frame.
  bool pressed(tAction action) const;
};

// The computer: picks an enemy at random and aims at it with an exact ballistic solution.
class tAIController : public tController {
 public:
  explicit tAIController(int32_t tankIndex);

  float desiredAngle = 0;
  float desiredPower = 0;
  float targetTime = 0;
  int32_t aimOffsetX = 0, aimOffsetY = 0;
  float rethinkTimer = 0;

  void Reset() override;
  void Think(float dt) override;
  // Launch angle (tank convention) from the current tank to (tx, ty) at the given speed; the
  // lobbed shot, or the flat one while X is held; 0 when out of range.
  float BallisticAngle(float tx, float ty, float speed) const;
};

// The two launch angles that reach a target dx to the side (dx >= 0) and dy below at the given
// speed under the world's gravity, in the tank's convention for a target to the left; false
// when it is out of range.
bool BallisticAngles(float dx, float dy, float speed, float& a1, float& a2);

}  // namespace dustup
