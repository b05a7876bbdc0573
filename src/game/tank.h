#pragma once
// Tanks: the chassis table, falling and landing on the terrain (or flying, for the helicopter),
// the marker cells that let sand pile onto a tank and lava burn it, aiming, firing, laser beams,
// damage with its visible scorch marks, and death.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "game/game_objects.h"
#include "game/weapon.h"

namespace dustup {

class tSpriteSheet;

enum tChassisType : uint8_t { CT_NULL = 0, CT_TANK = 1, CT_LAUNCHER = 2, CT_HEAVY = 3, CT_HELI = 4 };
constexpr int32_t kChassisTypeCount = 5;

enum tMobility : uint8_t { mbNone = 0, mbGround = 1, mbAir = 2 };

struct tChassis {
  std::string name;
  uint8_t chassisType = CT_NULL;
  uint8_t mobility = mbNone;
  int32_t hitPoints = 0;
  int32_t firstFrame = 0;  // first sprite of the chassis in the sprite sheet
  std::vector<tWeaponType> weapons;
};

// The chassis table, indexed by tChassisType.
const std::array<tChassis, kChassisTypeCount>& chassisTable();

// What a laser beam met: a tank (or none), whether it hit anything, and where.
struct tBeamHit {
  tTank* tank = nullptr;
  bool hit = false;
  float x = 0, y = 0;
};

// Marker position meaning "not stamped anywhere".
constexpr int32_t kNoMarker = -99;

class tTank : public tGameObject {
 public:
  tTank() { tTank::Reset(); }

  const tSpriteSheet* spriteSheet = nullptr;  // the shared sheet, not owned
  std::array<std::array<uint8_t, 16>, 16> damageMask{};  // [row][column]
  uint8_t team = 0;
  std::vector<tWeaponSpec> weapons;
  tChassis chassis;
  float reloadTimer = 0;
  float beamTimer = 0;
  float beamDuration = 0;
  float beamPower = 0;  // damage of the running beam held on a tank for its whole length
  float aimAngle = 0;  // degrees, 0 = up, clockwise; ground -90..90, air 135..225
  float power = 10;    // launch power 2..16
  float health = 500;
  tProjectile* lastProjectile = nullptr;
  int32_t weaponIndex = 0;
  int32_t markerX = kNoMarker, markerY = kNoMarker;

  void Reset() override;
  void Draw(const tView& view) override;
  void Update(float dt) override;

  void Init(tPoint pos, uint8_t team, tChassisType type);
  void SetChassis(const tChassis& c);
  // Digs the ground free around a freshly placed tank.
  void ClearSpawn();
  const tWeaponSpec& CurrentWeapon() const;
  // Steering from a controller, each axis -1..1.
  void Drive(float x, float y, float dt);
  void Aim(float angleDelta, float powerDelta);
  void Fire();
  void Launch();
  void Damage(int32_t x, int32_t y, float amount, tTank* source);
  void Die();
  bool IsControlled() const;
  void SelectFrame();
  bool IsAir() const { return chassis.mobility == mbAir; }

  // One step of a running beam: sparks and a dent where it ends, damage to a tank it reaches.
  void UpdateBeam(float dt);
  tBeamHit TraceBeam(int32_t x0, int32_t y0, int32_t length, float intensity, float angle) const;

  void GroundPhysics(float dt);
  void AirPhysics(float dt);
  // Writes the marker block under (x, y): material 9 to stamp, 0 to clear.
  void StampMarker(int32_t x, int32_t y, uint8_t material);
};

// The terrain's change hook: lava burning a tank-marker cell hurts the tank there.
void TankTerrainChange(int32_t x, int32_t y, int32_t amount);

// Module start: draws the 16 x 16 colours of the damage marks at random.
void initTanks();

}  // namespace dustup
