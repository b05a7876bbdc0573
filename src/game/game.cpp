/*
 * Creates and destroys the one world behind World(), and moves, searches and draws what it holds.
 * initGame has to come first, because the lookups, updates and drawing reach the pools through
 * that world. Tanks are made once and then picked by status and team, while projectiles and
 * particles come from pools that grow on demand.
 */
#include "game/game.h"

#include "foundation/debug.h"
#include "foundation/utils.h"
#include "game/controller.h"
#include "game/explosions.h"
#include "game/tank.h"
#include "game/weapon.h"
#include "graphics/graph32.h"
#include "platform/pc/scan_codes.h"

namespace dustup {

namespace {

// Particles made at start-up, so that the first effects take no allocation.
constexpr int32_t kWarmParticles = 2048;

}  // namespace

// Defined here, where tController is a complete type: the header only forward-declares it, and
// unique_ptr needs the full type to delete one.
tWorld::tWorld() = default;
tWorld::~tWorld() = default;

void detail::noWorld() {
  // The message is built only on failure: the world is reached many times per frame.
  assertTrue(false, "The world is not created");
}

void initGame() {
  detail::world = std::make_unique<tWorld>();
  tWorld& w = *detail::world;
  w.projectiles = std::make_unique<tGameObjectList>(1024);
  w.particles = std::make_unique<tParticleList>(16384);
  w.tanks = std::make_unique<tTankList>(kTankCount);
  // Every tank slot is filled now, so TankByIndex finds an object at 0 to kTankCount - 1 even
  // while that tank is out of play.
  for (int32_t i = 0; i < kTankCount; i++) {
    auto tank = std::make_unique<tTank>();
    tank->status = osFree;
    w.tanks->Add(std::move(tank));
  }
  for (int32_t i = 0; i < kWarmParticles; i++) {
    auto p = std::make_unique<tParticle>();
    p->Kill();
    w.particles->Add(std::move(p));
  }
  w.terrain = std::make_unique<tTerrain>();
  w.terrain->changeHook = TankTerrainChange;
}

// unique_ptr empties itself before deleting, so destructors run from here can no longer reach the
// world through World().
void closeGame() { detail::world.reset(); }

tParticle* detail::addParticle() {
  auto p = std::make_unique<tParticle>();
  // Taken before the move empties p; the pool owns the particle from then on.
  tParticle* result = p.get();
  World().particles->Add(std::move(p));
  return result;
}

tProjectile* NewProjectile() {
  tGameObjectList& list = *World().projectiles;
  if (tGameObject* o = list.Allocate()) return static_cast<tProjectile*>(o);
  auto p = std::make_unique<tProjectile>();
  tProjectile* result = p.get();
  list.Add(std::move(p));
  return result;
}

tTank* TankByIndex(int32_t index) { return static_cast<tTank*>(World().tanks->Get(index)); }

tTank* TankAt(int32_t x, int32_t y, const tTank* except) {
  const tTankList& tanks = *World().tanks;
  for (int32_t i = 0; i < tanks.Count(); i++) {
    auto* t = static_cast<tTank*>(tanks.Get(i));
    // The cheap tests come first, and where sprites overlap the lowest index wins.
    if (t != except && t->IsAlive() && t->PixelAt(x, y).a > 0) return t;
  }
  return nullptr;
}

int32_t CountLiveTanks(uint8_t team) {
  const tTankList& tanks = *World().tanks;
  int32_t n = 0;
  for (int32_t i = 0; i < tanks.Count(); i++) {
    auto* t = static_cast<tTank*>(tanks.Get(i));
    if (t->IsAlive() && t->team == team) n++;
  }
  return n;
}

tTank* RandomLiveTank(uint8_t team) {
  int32_t n = CountLiveTanks(team);
  if (n == 0) return nullptr;
  int32_t pick = random(n);
  const tTankList& tanks = *World().tanks;
  for (int32_t i = 0; i < tanks.Count(); i++) {
    auto* t = static_cast<tTank*>(tanks.Get(i));
    // pick drops only on tanks that match, as && stops early: with pick 1, the first match lowers
    // it to 0 and the second is returned.
    if (t->IsAlive() && t->team == team && pick-- == 0) return t;
  }
  return nullptr;
}

void UpdateWorld(float dt) {
  tWorld& w = World();
  w.particles->Update(dt);
  w.stepAccumulator += dt;
  // Whole steps only, the remainder being kept: from an empty accumulator, a frame of 0.02 s runs
  // 3 steps and leaves about 0.0033 s.
  while (w.stepAccumulator >= kWorldStep) {
    for (int32_t i = 0; i < w.tanks->Count(); i++) {
      tGameObject* t = w.tanks->Get(i);
      if (t->IsAlive()) t->Update(kWorldStep);
    }
    w.projectiles->Update(kWorldStep);
    w.stepAccumulator -= kWorldStep;
    w.stepCount++;
  }
}

void DrawWorld(const tView& view) {
  tWorld& w = World();
  // Later draws cover earlier ones, so projectiles end up on top.
  w.tanks->Draw(view);
  w.particles->Draw(view);
  w.projectiles->Draw(view);
}

void UpdateControllers(float dt) {
  tWorld& w = World();
  if (w.controller1) w.controller1->Think(dt);
  if (w.controller2) w.controller2->Think(dt);
  // Acting waits until both have thought, so controller2 doesn't decide on a world controller1 has
  // already changed this frame.
  if (w.controller1) w.controller1->Act(dt);
  if (w.controller2) w.controller2->Act(dt);
}

void DrawHitMasks(const tView& view) {
  for (int32_t y = 0; y < kTerrainSize; y++)
    for (int32_t x = 0; x < kTerrainSize; x++)
      if (TankAt(x, y, nullptr)) view.PutPixel(tPoint{x, y}, colorMagenta());
}

void WorldDebugKeys(int32_t mx, int32_t my, float dt, bool (*keyHeld)(uint8_t)) {
  tTerrain& terrain = Terrain();
  if (keyHeld(kScan1)) terrain.Erode(mx, my, 20, 3);
  if (keyHeld(kScan2)) terrain.Fill(mx, my, 20, mtSand);
  if (keyHeld(kScan3)) terrain.Fill(mx, my, 15, mtLava);
  if (keyHeld(kScan4)) DirtSpray(mx, my, 20, mtSand, 25, vec2(0, 0), dt);
  if (keyHeld(kScan8)) DebrisBlast(mx, my, 30, 50);
  // Scaled by dt for about 1000 sparks a second at any frame rate: 20 for a frame of 0.02 s.
  if (keyHeld(kScan9)) SparkBurst(roundi(dt * 1000.0f), float(mx), float(my), 20, 100, vec2(0, 0));
  debugBounds = keyHeld(kScanB);
}

}  // namespace dustup
