/*
 * Carries a projectile from its weapon's figures through flight to impact. SetWeapon copies a
 * weapon's power, kind and material into the projectile; Update moves it and calls Impact when it
 * meets a tank or solid ground. Impact changes the terrain, starts the effects, passes damage to
 * tanks and kills the projectile. The kind steers Update, Impact and Draw alike, so a new kind
 * needs a case in both switches, or invalidKind raises an error.
 */
#include "game/weapon.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "audio/mixer.h"
#include "audio/sound.h"
#include "audio/sound_channel.h"
#include "foundation/debug.h"
#include "foundation/trig.h"
#include "foundation/utils.h"
#include "game/explosions.h"
#include "game/game.h"
#include "game/resources.h"
#include "game/tank.h"
#include "game/terrain.h"
#include "graphics/graph32.h"
#include "graphics/sprite.h"

namespace dustup {

// Lava Bomb has no kind of its own: it is a dirt weapon whose material is lava.
const std::array<tWeaponSpec, kWeaponTypeCount>& weaponTable() {
  static const std::array<tWeaponSpec, kWeaponTypeCount> table = {{
      {"Null", 176, 0, wkNone, 0, 1.0f},
      {"Tracer", 176, 1, wkTracer, 0, 0.1f},
      {"Blast", 177, 25, wkBlast, 0, 1.0f},
      {"Mega Blast", 178, 50, wkBlast, 0, 2.0f},
      {"Micro Nuke", 179, 500, wkNuke, 0, 2.0f},
      {"Mini Nuke", 183, 1000, wkNuke, 0, 4.0f},
      {"Small Dirt", 184, 100, wkDirt, mtSoil, 1.0f},
      {"Large Dirt", 185, 500, wkDirt, mtSand, 2.5f},
      {"Lava Bomb", 178, 100, wkDirt, mtLava, 1.0f},
      {"Plasma", 189, 75, wkPlasma, 0, 1.0f},
      {"Pulse Laser", 188, 100, wkBeam, 0, 1.0f},
  }};
  return table;
}

// Without a sound library or a mixer the call does nothing, so the game can run silent.
void playEffect(const std::string& name, float volume, float rate) {
  tResourceLibrary* library = SoundLibrary();
  tSoundMixer* mixer = soundMixer();
  if (!library || !mixer) return;
  mixer->playSound(getSound(*library, name), selFreeOrOldest, volume, rate, 0.0f);
}

// Sets no weapon figures; SetWeapon supplies those. With the fuse at 0 gravity acts from the first
// step.
void tProjectile::Reset() {
  tGameObject::Reset();
  color = RGBA(255, 255, 134);
  radius = 1;
  fuse = 0;
}

void tProjectile::SetWeapon(const tWeaponSpec& weapon) {
  const tSpriteSheet* sheet = SpriteSheet();
  SetSprite(sheet ? sheet->Sprite(weapon.frame) : nullptr);
  power = weapon.power;
  kind = weapon.kind;
  material = weapon.material;
}

[[noreturn]] static void invalidKind(uint8_t kind) {
  raiseError("Invalid projectile type " + intToStr(kind));
}

void tProjectile::Update(float dt) {
  // Plasma flies straight, and other kinds feel no gravity while their fuse burns.
  if (kind != wkPlasma && fuse <= 0) velocity.y += kGravity * dt;
  if (kind == wkPlasma) {
    // Plasma bounces off the side walls and the ceiling, before it moves.
    if (position.x + velocity.x * dt < 0) velocity.x = -velocity.x;
    if (position.x + velocity.x * dt > 255) velocity.x = -velocity.x;
    if (position.y + velocity.y * dt < 0) velocity.y = -velocity.y;
  }
  tGameObject::Update(dt);
  // Tested as unsigned 16-bit values: anything negative is outside as well.
  if (uint16_t(RoundX()) > 255 || uint16_t(RoundY()) > 255) {
    // Leaving through the top counts as well, so a shot that climbs off the grid is lost without
    // an impact.
    Kill();
    return;
  }
  if (fuse > 0) {
    tVec2 n = normalize(velocity);
    SmokeBurst(float(RoundX() - roundi(5 * n.x)), float(RoundY() - roundi(5 * n.y)), 1, 4, n * -4.0f);
    // The burning fuse pushes along the current heading: a step of 1/60 s adds 5 to the speed.
    velocity += n * (300 * dt);
    fuse -= dt;
  }
  if (kind == wkPlasma) {
    static const tColor trail[3] = {RGBA(54, 126, 255), RGBA(32, 73, 255), RGBA(90, 132, 255)};
    tParticle* p = NewParticle();
    p->position = vec2(float(RoundX()), float(RoundY()));
    p->color = trail[random(3)];
    p->radius = 2;
    p->lifetime = 0.1f;
    p->drawMode = dmBlend;
  }
  // A projectile cannot hit its own tank while it is leaving the barrel.
  tTank* t = TankAt(RoundX(), RoundY(), age < 0.1f ? owner : nullptr);
  // The tank is tested before the ground because the marker cells under tanks are solid too; the
  // other order would lose the direct damage.
  if (t)
    Impact(t);
  else if (Terrain().IsSolid(RoundX(), RoundY()))
    Impact(nullptr);
}

void tProjectile::Impact(tTank* tank) {
  const int32_t X = RoundX(), Y = RoundY();
  const int32_t P = power;
  // The radius grows with the root of the power and is at least 2: power 25 gives 10, 500 gives
  // 45.
  const int32_t R = roundi(std::max(2 * std::sqrt(float(std::abs(P))), 2.0f));
  // Erosion strength at the centre. A tracer's power of 1 is raised to 5 and a nuke's 500 held at
  // 80; a blast of 25 takes 75 shade from soil, whose softness is 3.
  const int32_t E = std::clamp(P, 5, 80);
  int32_t D = P;
  tTerrain& terrain = Terrain();
  switch (kind) {
    case wkNone:
      break;
    case wkTracer:
      playEffect("hit1", 0.8f, 1.0f);
      terrain.Erode(X, Y, R, E);
      if (tank) SparkBurst(-1, float(X), float(Y), 2, 10, velocity * -0.5f);
      DebrisBlast(X, Y, roundi(1.25f * float(R)), 10);
      break;
    case wkBlast:
      playEffect("explode", 0.1f, 1.0f);
      terrain.Erode(X, Y, R, E);
      DebrisBlast(X, Y, roundi(1.25f * float(R)), 20);
      Explosion(float(X), float(Y), float(R));
      break;
    case wkNuke:
      playEffect("explode", 0.3f, 1.0f);
      terrain.Erode(X, Y, R, E);
      DebrisBlast(X, Y, roundi(1.25f * float(R)), 40);
      Explosion(float(X), float(Y), float(R));
      AreaDamage(X, Y, R, P / 2, owner);
      // The tank that was hit is in reach of AreaDamage too, so the direct hit carries only half
      // the power: 250 of 500, plus a share of the other 250 that falls with distance.
      D = P / 2;
      break;
    case wkPlasma: {
      playEffect("plasma3", 0.3f, 1.0f);
      terrain.Erode(X, Y, 4, P / 5 + 1);
      // Taken after the erosion, so the sparks leave along the surface as the crater has shaped
      // it.
      tVec2 n = terrain.SurfaceNormal(X, Y, 2);
      PlasmaSparkBurst(50, float(X), float(Y), 4, 15, n * 25.0f);
      break;
    }
    case wkDirt: {
      playEffect("dirt", 0.3f, 1.0f);
      tVec2 n = terrain.SurfaceNormal(X, Y, 2);
      DirtSpray(X, Y, roundi(std::sqrt(float(P))), material, 25, n * 25.0f, 1.0f);
      // Dirt does no direct damage, even when it lands on a tank.
      D = 0;
      break;
    }
    // No effects here, but the direct damage and Kill below still apply.
    case wkBeam:
      break;
    default:
      invalidKind(kind);
  }
  if (D > 0 && tank) tank->Damage(X, Y, float(D), owner);
  Kill();
}

void tProjectile::Draw(const tView& view) {
  switch (kind) {
    case wkNone:
      return;
    case wkTracer:
    case wkBlast:
    case wkPlasma:
    case wkDirt:
      if (sprite) sprite->Draw(view, RoundX(), RoundY());
      return;
    case wkNuke:
      // The sprite is turned to the flight direction, in degrees: equal positive x and y speeds
      // give 45.
      if (sprite)
        sprite->DrawRotated(view, float(RoundX()), float(RoundY()),
                            trig::atan2(velocity.y, velocity.x) * 180 / std::numbers::pi_v<float>, 0.75f);
      return;
    default:
      invalidKind(kind);
  }
}

// Damage falls off linearly from the full amount at the centre to 0 at the radius: with radius 45
// and amount 250, a tank 9 away takes 200. The source's own tank is not spared. The radius must be
// above 0, as the distance is divided by it.
void AreaDamage(int32_t x, int32_t y, int32_t radius, int32_t amount, tTank* source) {
  tTankList& tanks = *World().tanks;
  for (int32_t i = 0; i < tanks.Count(); ++i) {
    auto* t = static_cast<tTank*>(tanks.Get(i));
    int32_t tx = t->RoundX(), ty = t->RoundY();
    float d = std::sqrt(float((tx - x) * (tx - x) + (ty - y) * (ty - y)));
    if (d <= float(radius))
      t->Damage(tx, ty, float(roundi((1 - d / float(radius)) * float(amount))), source);
  }
}

}  // namespace dustup
