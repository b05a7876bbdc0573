#pragma once
// The world: the tank, projectile and particle pools, the terrain and the two controllers, with
// the world update (particles by the frame time, tanks and projectiles in fixed steps) and draw.
#include <cstdint>
#include <memory>

#include "game/game_objects.h"
#include "game/terrain.h"

namespace dustup {

class tTank;
class tProjectile;
class tController;

constexpr int32_t kTankCount = 10;
constexpr float kWorldStep = 1.0f / 180.0f;

struct tWorld {
  tWorld();
  ~tWorld();

  std::unique_ptr<tTankList> tanks;
  std::unique_ptr<tGameObjectList> projectiles;
  std::unique_ptr<tParticleList> particles;
  std::unique_ptr<tTerrain> terrain;
  // Either may be absent; replaced at every mode set-up.
  std::unique_ptr<tController> controller1;
  std::unique_ptr<tController> controller2;
  float stepAccumulator = 0;
  int32_t stepCount = 0;
};

namespace detail {
// Here so that World() and NewParticle() inline: effects reach them thousands of times a frame.
inline std::unique_ptr<tWorld> world;
void noWorld();
// Grows the particle pool by one particle and returns it.
tParticle* addParticle();
}  // namespace detail

// The program-wide world; exists between initGame and closeGame.
inline tWorld& World() {
  if (!detail::world) detail::noWorld();
  return *detail::world;
}
inline tTerrain& Terrain() { return *World().terrain; }

// Creates the pools (1024 projectiles, 16384 particles with 2048 made at once, 10 tanks), the
// terrain with its burn hook, and no controllers.
void initGame();
void closeGame();

// A reset, live object from the pool; the pool grows by one when it has no free slot.
inline tParticle* NewParticle() {
  if (tGameObject* o = World().particles->TakeFree()) {
    // The particle pool holds particles only, so the reset needs no virtual call.
    auto* p = static_cast<tParticle*>(o);
    p->tParticle::Reset();
    return p;
  }
  return detail::addParticle();
}
tProjectile* NewProjectile();

// The first live tank other than except whose sprite covers the world point.
tTank* TankAt(int32_t x, int32_t y, const tTank* except);
int32_t CountLiveTanks(uint8_t team);
// A uniformly chosen live tank of the team, or none.
tTank* RandomLiveTank(uint8_t team);
tTank* TankByIndex(int32_t index);

void UpdateWorld(float dt);
void DrawWorld(const tView& view);
// Both controllers think, then both act (either may be absent).
void UpdateControllers(float dt);
// The battle's debug keys that act on the world, with the mouse at world point (mx, my): 1..4, 8
// and 9 dig, fill, spray, blast and throw sparks there, B shows every object's bounds while held.
// keyHeld answers for a set-1 scan code.
void WorldDebugKeys(int32_t mx, int32_t my, float dt, bool (*keyHeld)(uint8_t));
// What F5 shows: magenta wherever a live tank's sprite would take a hit.
void DrawHitMasks(const tView& view);

}  // namespace dustup
