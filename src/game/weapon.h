#pragma once
// Weapons and the projectiles they launch: the weapon table, and the projectile's flight under
// gravity, its hit tests against tanks and terrain, and the effect of each weapon kind.
#include <array>
#include <cstdint>
#include <string>

#include "game/game_objects.h"

namespace dustup {

class tTank;

enum tWeaponType : uint8_t {
  wtNull = 0,
  wtTracer = 1,
  wtBlast = 2,
  wtMegaBlast = 3,
  wtMicroNuke = 4,
  wtMiniNuke = 5,
  wtSmallDirt = 6,
  wtLargeDirt = 7,
  wtLavaBomb = 8,
  wtPlasma = 9,
  wtPulseLaser = 10,
};
constexpr int32_t kWeaponTypeCount = 11;

// What a weapon does when it is fired and when its projectile lands.
enum tWeaponKind : uint8_t {
  wkNone = 0,
  wkTracer = 1,
  wkBlast = 2,
  wkNuke = 3,
  wkPlasma = 4,
  wkDirt = 5,
  wkBeam = 7,  // handled by the tank, never launched
};

struct tWeaponSpec {
  std::string name;
  int32_t frame = 0;     // projectile sprite; the HUD icon is frame - 16
  int32_t power = 0;     // strength of the effect and direct-hit damage
  uint8_t kind = wkNone;
  uint8_t material = 0;  // terrain material the dirt kind sprays
  float reload = 0;      // seconds before the tank may fire again
};

// The weapon table, indexed by tWeaponType.
const std::array<tWeaponSpec, kWeaponTypeCount>& weaponTable();
inline const tWeaponSpec& weaponSpec(tWeaponType type) { return weaponTable()[type]; }

// Plays a sound effect of the loaded library by name on the effect mixer (free channel, else the
// oldest), for its whole length. Silent when no library is loaded or there is no mixer.
void playEffect(const std::string& name, float volume, float rate);

class tProjectile : public tGameObject {
 public:
  tProjectile() { tProjectile::Reset(); }

  tTank* owner = nullptr;  // not owned
  float fuse = 0;          // thrust time left (nukes)
  uint8_t kind = wkNone;
  uint8_t material = 0;
  int32_t power = 0;

  void Reset() override;
  void Draw(const tView& view) override;
  void Update(float dt) override;

  // Sprite, power, kind and material from the weapon.
  void SetWeapon(const tWeaponSpec& weapon);
  // The weapon kind's effect at the rounded position, damage to the tank hit (if any), then Kill.
  void Impact(tTank* tank);
};

// Hurts every tank within radius of (x, y), linearly less with distance, the source included.
void AreaDamage(int32_t x, int32_t y, int32_t radius, int32_t amount, tTank* source);

}  // namespace dustup
