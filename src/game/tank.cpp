/*
 * Moves, arms, damages and draws the tanks. A controller's Drive, Aim and Fire change velocity,
 * aim and timers; Update then advances the object, runs a beam in progress, picks the sprite and
 * applies ground or air physics. Damage just lowers health and darkens the scorch mask, and the
 * next Update turns health of zero or less into Die. Ground tanks also keep a block of marker
 * cells in the terrain, which has to follow them and be cleared at death. Init must precede play,
 * since it sets the chassis, team and weapons the rest relies on.
 */
#include "game/tank.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "foundation/debug.h"
#include "foundation/trig.h"
#include "foundation/utils.h"
#include "game/controller.h"
#include "game/explosions.h"
#include "game/game.h"
#include "game/resources.h"
#include "game/terrain.h"
#include "graphics/graph32.h"
#include "graphics/sprite.h"

namespace dustup {

namespace {

constexpr float kAirGravity = kGravity / 4;
constexpr float kMaxSpeed = 500;
// The helicopter keeps this share of its speed per 1/kDampingRate seconds of steering.
constexpr float kAirDampingPerFrame = 0.97f;
constexpr float kDampingRate = 60;
// A beam held on a tank for its whole length deals the weapon's power: sin(pi t) averages 2/pi.
constexpr float kBeamDamageScale = std::numbers::pi_v<float> / 2;

// Colours of the damage marks, [column][row].
std::array<std::array<tColor, 16>, 16> scorch{};

float degSin(float degrees) { return trig::sin(degrees * std::numbers::pi_v<float> / 180); }
float degCos(float degrees) { return trig::cos(degrees * std::numbers::pi_v<float> / 180); }

tColor grey(int32_t g) { return RGBA(g, g, g, 255); }

// Centring size of a sprite: where its drawing position sits inside its rectangle.
tPoint centring(const tSprite* s) { return s ? tPoint{s->cw, s->ch} : tPoint{}; }

}  // namespace

const std::array<tChassis, kChassisTypeCount>& chassisTable() {
  // Init indexes this table with the enum value, so the rows must stay in enum order: CT_HELI is 4
  // and picks the fifth row. The two numbers are hit points and first sprite; sprite 128 starts
  // row 8 of the 16-column sheet.
  static const std::array<tChassis, kChassisTypeCount> table = {{
      {"Null", CT_NULL, mbNone, 0, 0, {}},
      {"Tank", CT_TANK, mbGround, 350, 0, {wtTracer, wtBlast, wtSmallDirt, wtLargeDirt}},
      {"Launcher", CT_LAUNCHER, mbGround, 200, 5, {wtMicroNuke, wtMiniNuke}},
      {"Heavy Tank", CT_HEAVY, mbGround, 700, 10, {wtBlast, wtMegaBlast, wtPlasma}},
      {"Helicopter", CT_HELI, mbAir, 700, 128, {wtPlasma, wtPulseLaser, wtLavaBomb, wtBlast}},
  }};
  return table;
}

// Fills the colours Draw uses for damage marks: dark, with red reaching higher than green and
// blue. The alpha set here is replaced by the mask value when a mark is drawn.
void initTanks() {
  for (auto& column : scorch)
    for (tColor& c : column) {
      // Drawn blue first, then green, then red.
      c.b = uint8_t(random(10));
      c.g = uint8_t(random(10));
      c.r = uint8_t(random(30));
      c.a = 255;
    }
}

void tTank::Reset() {
  tGameObject::Reset();
  weaponIndex = 0;
  // A tank taken for a new battle starts with no shot pending.
  reloadTimer = 0;
  beamTimer = 0;
  beamDuration = 0;
  beamPower = 0;
  aimAngle = 0;
  power = 10;
  health = 500;
  chassis = tChassis{};
  color = colorWhite();
  spriteSheet = SpriteSheet();
}

void tTank::Init(tPoint pos, uint8_t newTeam, tChassisType type) {
  logNote(format("Initializing tank at position %s", {pointToStr(pos)}));
  // Reset comes first because it puts back default health, chassis and aim, which the lines below
  // and SetChassis then replace. The team must be set before SetChassis, whose SelectFrame reads
  // it.
  Reset();
  status = osAlive;
  position = vec2(float(pos.x), float(pos.y));
  markerX = kNoMarker;
  markerY = kNoMarker;
  damageMask = {};
  team = newTeam;
  SetChassis(chassisTable()[type]);
}

void tTank::SetChassis(const tChassis& c) {
  chassis = c;
  health = float(c.hitPoints);
  weapons.clear();
  for (tWeaponType w : c.weapons) weapons.push_back(weaponSpec(w));
  SelectFrame();
  aimAngle = IsAir() ? 180.0f : 0.0f;
}

void tTank::ClearSpawn() { Terrain().Erode(RoundX(), RoundY(), 10, 100); }

const tWeaponSpec& tTank::CurrentWeapon() const {
  // A chassis without weapons, such as the null one, still yields a valid reference.
  if (weapons.empty()) return weaponSpec(wtNull);
  return weapons[size_t(weaponIndex)];
}

void tTank::Update(float dt) {
  if (health <= 0) {
    Die();
    return;
  }
  velocity.x = std::clamp(velocity.x, -kMaxSpeed, kMaxSpeed);
  velocity.y = std::clamp(velocity.y, -kMaxSpeed, kMaxSpeed);
  tGameObject::Update(dt);
  if (reloadTimer > 0) reloadTimer -= dt;
  if (beamTimer > 0) {
    // The beam is traced before its timer drops, so the first step sees the full duration, and
    // UpdateBeam never divides by a zero duration because the timer must be positive.
    UpdateBeam(dt);
    beamTimer -= dt;
  }
  SelectFrame();
  if (IsAir())
    AirPhysics(dt);
  else
    GroundPhysics(dt);
}

void tTank::GroundPhysics(float dt) {
  tTerrain& terrain = Terrain();
  const int32_t X = RoundX(), Y = RoundY();
  int32_t count = 0;
  // The feet are a row of 11 cells five below the centre, just under the marker block, so the tank
  // does not count its own marker as ground.
  for (int32_t c = X - 5; c <= X + 5; ++c)
    if (terrain.IsSolid(c, Y + 5)) ++count;
  if (count == 0) {
    velocity.y += kGravity * dt;
    return;  // the marker stays where it was while the tank falls
  }
  if (velocity.y > 0) {
    // Landing: throw dust and dig in, harder the faster the tank came down.
    const int32_t impact = roundi(velocity.y * 10);
    // The force is shared among the supporting cells. At speed 200 on all 11 cells it is 2000 / 11
    // * 0.0625, rounded to 11; on a single cell it is 125, so a tank landing on a peak digs far
    // deeper.
    const int32_t strength = roundi(float(impact) / float(count) * 0.0625f);
    for (int32_t c = X - 5; c <= X + 5; ++c) {
      for (int k = 0; k < 2; ++k) {
        tParticle* p = NewParticle();
        p->position = vec2(float(c), float(Y + 8));
        // The two random draws are separate statements because C++ leaves the evaluation order of
        // function arguments open; the same seed has to give the same motion.
        float vx = float(int32_t(randomByte()) - 128) * 0.1f;
        float vy = float(int32_t(randomByte()) - 128) * 0.1f - 10;
        p->velocity = vec2(vx, vy);
        p->collide = false;
        p->color = grey(70 + random(70));
        p->lifetime = float(randomByte()) / 256 * 0.35f + 0.25f;
        p->radius = 1;
      }
      terrain.Erode(c, Y + 5, 2, strength);
    }
    velocity.y = 0;
  }
  if (X != markerX || Y != markerY) {
    // The old block is cleared before the new one is stamped: after a move of one pixel they
    // overlap, and the other order would wipe part of the new marker.
    StampMarker(markerX, markerY, mtEmpty);
    StampMarker(X, Y, mtTankMarker);
    markerX = X;
    markerY = Y;
  }
}

void tTank::AirPhysics(float dt) {
  tTerrain& terrain = Terrain();
  const int32_t X = RoundX(), Y = RoundY();
  velocity.y += kAirGravity * dt;
  bool contact = false;
  for (int32_t cy = Y - 5; cy <= Y + 5; ++cy)
    for (int32_t cx = X - 5; cx <= X + 5; ++cx) {
      // Contact needs an opaque sprite pixel over a solid cell, so the transparent corners of the
      // 11 x 11 square do not touch the ground.
      if (PixelAt(cx, cy).a == 0 || !terrain.IsSolid(cx, cy)) continue;
      contact = true;
      tParticle* p = NewParticle();
      float px = float(cx + random(3) - 1);
      float py = float(cy + random(3) - 1);
      p->position = vec2(px, py);
      float vx = float(int32_t(randomByte()) - 128) * 0.2f;
      float vy = float(int32_t(randomByte()) - 128) * 0.2f;
      p->velocity = vec2(vx, vy) - vec2(float(cx - X), float(cy + 2 - Y)) * 4.0f;
      p->collide = true;
      p->gravity = true;
      p->color = grey(64 + random(128));
      p->lifetime = float(randomByte()) / 256 * 0.2f + 0.2f;
      p->radius = 1;
    }
  // The push is applied once per step, however many pixels touch, along the terrain's surface
  // normal, and scales with dt.
  if (contact) velocity += normalize(terrain.SurfaceNormal(X, Y, 8)) * (3000 * dt);
  position.x = std::clamp(position.x, 0.0f, 256.0f);
  // Soft walls keep the helicopter over the battlefield and below the panels.
  if (position.x < 16) velocity.x += (16 - position.x) * 130 * dt;
  if (position.x > 240) velocity.x -= (position.x - 240) * 130 * dt;
  if (position.y < 32) velocity.y += (32 - position.y) * 130 * dt;
}

void tTank::StampMarker(int32_t x, int32_t y, uint8_t material) {
  const tCell cell = material == mtTankMarker ? makeCell(mtTankMarker, 255) : tCell(0);
  tTerrain& terrain = Terrain();
  // The launcher's marker is lower: its body sits higher above the ground.
  for (int32_t r = chassis.chassisType == CT_LAUNCHER ? 3 : 1; r <= 4; ++r)
    for (int32_t cx = x - 4; cx <= x + 4; ++cx) terrain.SetCell(cx, y + r, cell);
}

void tTank::Drive(float x, float y, float dt) {
  // std::clamp lets NaN through, and one NaN axis would spoil aim, power or velocity for good.
  if (std::isnan(x) || std::isnan(y)) return;
  x = std::clamp(x, -1.0f, 1.0f);
  y = std::clamp(y, -1.0f, 1.0f);
  if (!IsAir()) {
    Aim(x * 100 * dt, y * 10 * dt);
    return;
  }
  // The damping is a rate: 0.97 of the speed is kept per sixtieth of a second, at any frame rate.
  velocity *= std::pow(kAirDampingPerFrame, dt * kDampingRate);
  if (x == 0 && y == 0) y = 0.05f;  // hover assist
  // Positive y climbs, since screen y grows downwards. Climbing accelerates at 750 and descending
  // at 250, where gravity helps.
  const float k = y < 0 ? 250.0f : 750.0f;
  velocity.y -= k * y * dt;
  velocity.x += x * 750 * dt;
  // Air angles centre on 180, straight down, so steering right lowers the angle and turns the aim
  // to the right.
  Aim(-x * 100 * dt, 0);
}

void tTank::Aim(float angleDelta, float powerDelta) {
  if (status != osAlive) return;
  if (IsAir()) {
    aimAngle = std::clamp(aimAngle + angleDelta, 135.0f, 225.0f);
  } else {
    aimAngle = std::clamp(aimAngle + angleDelta, -90.0f, 90.0f);
    power = std::clamp(power + powerDelta, 2.0f, 16.0f);
  }
}

void tTank::Fire() {
  // A destroyed tank is not updated: a beam armed now would fire by itself in the next battle.
  if (status != osAlive) return;
  const tWeaponSpec& w = CurrentWeapon();
  if (w.kind != wkBeam) {
    Launch();
    return;
  }
  if (beamTimer > 0 || reloadTimer > 0) return;
  playEffect("plasma2", 0.4f, 1.0f);
  playEffect("laser", 0.7f, 0.5f);
  // The beam ends at three quarters of the reload time, so one beam is over before the next can be
  // armed. The power is copied, and a later weapon change does not alter the running beam.
  beamDuration = 0.75f * w.reload;
  beamTimer = beamDuration;
  beamPower = float(w.power);
  reloadTimer = w.reload;
}

void tTank::Launch() {
  if (status != osAlive || reloadTimer > 0) return;
  const tWeaponSpec& w = CurrentWeapon();
  tProjectile* p = NewProjectile();
  p->SetWeapon(w);
  p->position = position;
  // Plasma leaves at a fixed speed; other shots scale with power, so power 10 also gives 200.
  const float speed = w.kind == wkPlasma ? 200.0f : 20 * power;
  p->velocity = vec2(speed * degSin(aimAngle), -speed * degCos(aimAngle));
  // Start clear of the barrel.
  p->position += normalize(p->velocity) * 6.0f;
  p->owner = this;
  reloadTimer = w.reload;
  if (w.kind == wkNuke) {
    // Power sets a nuke's fuse as well as its speed: power 10 gives a fuse of 0.5 and a speed of
    // 200 * 0.1 = 20.
    p->fuse = power / 20;
    p->velocity *= 0.1f;
  }
  switch (w.kind) {
    case wkTracer: playEffect("launch4", 0.2f, 1.0f); break;
    case wkBlast: playEffect("launch2", 0.2f, 1.0f); break;
    case wkNuke: playEffect("launch3", 0.2f, 1.0f); break;
    case wkPlasma: playEffect("plasma1", 0.2f, 1.0f); break;
    case wkDirt: playEffect("launch1", 0.2f, 1.0f); break;
    default: break;
  }
  lastProjectile = p;
}

void tTank::UpdateBeam(float dt) {
  // t runs from 0 to 1 over the beam's life. The length reaches its full 150 at t = 0.5, while the
  // intensity rises from 0 to 1 at the middle and falls again.
  const float t = 1 - beamTimer / beamDuration;
  const float len = std::clamp(2 * t, 0.0f, 1.0f) * 150;
  const float intensity = trig::sin(std::numbers::pi_v<float> * t);
  tBeamHit h = TraceBeam(RoundX(), RoundY(), roundi(len), intensity, aimAngle);
  if (!h.hit) return;
  if (h.tank) {
    // The share dt / beamDuration makes the total independent of the frame rate: over the whole
    // beam the intensity averages 2/pi, which the scale pi/2 cancels, leaving beamPower.
    const float amount = beamPower * intensity * kBeamDamageScale * dt / beamDuration;
    h.tank->Damage(roundi(h.x), roundi(h.y), amount, this);
  }
  tVec2 d = normalize(vec2(h.x, h.y) - position) * -50.0f;
  SparkBurst(1, h.x, h.y, 4, 10, d);
  Terrain().Erode(roundi(h.x), roundi(h.y), 2, 10);
}

tBeamHit tTank::TraceBeam(int32_t x0, int32_t y0, int32_t len, float intensity, float angle) const {
  const tVec2 dir = vec2(degSin(angle), -degCos(angle));
  tVec2 p = vec2(float(x0) + 0.5f, float(y0) + 0.5f);
  const tTerrain& terrain = Terrain();
  // Walks one pixel per step. The unsigned cast turns a negative x into a huge number, so a single
  // comparison stops the beam at both side edges.
  for (int32_t step = 0; step <= len && uint32_t(roundi(p.x)) <= 255; ++step) {
    if (intensity * 64 > float(randomByte())) {
      tParticle* s = NewParticle();
      s->position = p;
      s->color = RGBA(255, roundi(70 * intensity), roundi(30 * intensity), 255);
      s->drawMode = dmNone;
      s->radius = 1;
      float gx = float(randomNormal());
      float gy = float(randomNormal());
      s->velocity = vec2(20 * gx, 20 * gy);
      s->lifetime = 0.1f;
    }
    const int32_t px = roundi(p.x), py = roundi(p.y);
    if (terrain.IsSolid(px, py)) return tBeamHit{nullptr, true, p.x, p.y};
    tTank* t = TankAt(px, py, nullptr);
    // The beam starts at the centre of the firing tank, which must therefore be passed over.
    if (t && t != this) return tBeamHit{t, true, p.x, p.y};
    p += dir;
  }
  return tBeamHit{};
}

// Takes the amount off health and scatters nine marks around the hit point. Death is left to the
// next Update, so callers may go on using the tank. Zero or negative amounts do nothing and cannot
// heal.
void tTank::Damage(int32_t x, int32_t y, float amount, tTank* /*source*/) {
  if (amount <= 0) return;
  health -= amount;
  const float a = 3 * amount;
  const tPoint c = centring(sprite);
  for (int k = 0; k < 9; ++k) {
    float g1 = float(randomNormal());
    float g2 = float(randomNormal());
    int32_t column = std::clamp(x + roundi(1.5f * g1) - RoundX() + c.x / 2, 0, 15);
    int32_t row = std::clamp(y + roundi(1.5f * g2) - RoundY() + c.y / 2, 0, 15);
    int32_t increment;
    // Small amounts would round to no mark, so they are applied by chance: amount 0.1 gives a =
    // 0.3, and about three draws in ten add 1. Continuous burning thus still darkens the tank.
    if (a >= 1)
      increment = roundi(a);
    else
      increment = a > float(randomByte()) / 255 ? 1 : 0;
    uint8_t& m = damageMask[size_t(row)][size_t(column)];
    m = uint8_t(std::clamp(int32_t(m) + increment, 0, 255));
  }
}

void tTank::Die() {
  // Guards against a second explosion when the tank is already dead.
  if (status != osAlive) return;
  playEffect("explode", 0.6f, 1.0f);
  Explosion(float(RoundX()), float(RoundY()), 20);
  DebrisBlast(RoundX(), RoundY(), 30, 50);
  Kill();
  StampMarker(markerX, markerY, mtEmpty);
}

bool tTank::IsControlled() const {
  const tWorld& w = World();
  return (w.controller1 && w.controller1->CurrentTank() == this) ||
         (w.controller2 && w.controller2->CurrentTank() == this);
}

// Chooses the sprite from chassis, team and aim. Team 1's sprites lie 16 further on, one row down
// the sheet. A helicopter adds a rotor phase 0..3 that changes every 8 world steps, plus 10 or 5
// once it leans past 170 or 190 degrees.
void tTank::SelectFrame() {
  int32_t n = chassis.firstFrame + (team == 1 ? 16 : 0);
  if (IsAir()) {
    n += (World().stepCount / 8) % 4;  // rotor
    if (aimAngle < 170) n += 10;
    if (aimAngle > 190) n += 5;
  } else {
    // Five frames cover level to upright: at 90 degrees the frame is 0, at 60 it is 30 * 5 / 90,
    // rounded to 2, and at 0 the result 5 is clamped to 4. The sign is dropped because Draw
    // mirrors the sprite for negative angles.
    n += std::clamp(roundi((90 - std::abs(aimAngle)) * 5 / 90), 0, 4);
  }
  SetSprite(spriteSheet ? spriteSheet->Sprite(n) : nullptr);
}

void tTank::Draw(const tView& view) {
  if (!sprite) return;
  const int32_t X = RoundX(), Y = RoundY();
  if (!IsAir() && aimAngle < 0)
    sprite->DrawMirrored(view, X, Y);
  else
    sprite->Draw(view, X, Y);
  const tRect r = sprite->rect;
  const tPoint c = centring(sprite);
  const int32_t columns = std::min(r.w, 16);
  for (int32_t j = 0; j < r.h && j < 16; ++j) {
    const std::array<uint8_t, 16>& row = damageMask[size_t(j)];
    // Most rows have no damage: they are told by two words.
    uint64_t words[2];
    // memcpy reads the 16 bytes as two words without breaking alignment or aliasing rules.
    std::memcpy(words, row.data(), sizeof words);
    if ((words[0] | words[1]) == 0) continue;
    for (int32_t i = 0; i < columns; ++i) {
      const uint8_t m = row[size_t(i)];
      if (m == 0 || sprite->PixelAt(i, j).a == 0) continue;
      tColor s = scorch[size_t(i)][size_t(j)];
      s.a = m;
      view.PutPixel(tPoint{X + i - c.x / 2, Y + j - c.y / 2}, s);
    }
  }
  // The aim cross lies 2 * power pixels from the centre, so power 10 puts it 20 pixels out and its
  // distance shows the launch power.
  const tPoint aim{roundi(float(X) + 2 * power * degSin(aimAngle)),
                   roundi(float(Y) - 2 * power * degCos(aimAngle))};
  tColor col = IsControlled() ? RGBA(255, 255, 128, 255) : RGBA(128, 128, 128, 255);
  view.PutPixel(aim, col);
  col.a = col.a / 2;
  view.PutPixel(tPoint{aim.x - 1, aim.y}, col);
  view.PutPixel(tPoint{aim.x + 1, aim.y}, col);
  view.PutPixel(tPoint{aim.x, aim.y - 1}, col);
  view.PutPixel(tPoint{aim.x, aim.y + 1}, col);
}

void TankTerrainChange(int32_t x, int32_t y, int32_t amount) {
  // A change with no tank at that cell is ignored. An amount of 10 costs 1.5 health, and no tank
  // is named as the source.
  if (tTank* t = TankAt(x, y, nullptr)) t->Damage(x, y, 0.15f * float(amount), nullptr);
}

}  // namespace dustup
