#pragma once
// The visible side of every hit: effects that erode the terrain and throw particles from the
// shared pool. None of them hurts a tank; the projectile and the nuke's area damage do that.
#include <cstdint>

#include "game/game_objects.h"

namespace dustup {

// A fireball: erodes a disc of radius round(1.1 r + 1), then about r² particles, yellow at the
// centre and red at the rim.
void Explosion(float x, float y, float r);
// Loosens the cells of a disc and throws them as debris that lands back in the terrain.
void DebrisBlast(int32_t x, int32_t y, int32_t r, float strength);
void SmokeBurst(float x, float y, float spread, float speed, tVec2 v);
// count < 0 means round(spread²).
void SparkBurst(int32_t count, float x, float y, float spread, float speed, tVec2 v);
// Blue sparks that fall and nibble the terrain where they land.
void PlasmaSparkBurst(int32_t count, float x, float y, float spread, float speed, tVec2 v);
// Fills the empty part of a disc with flying material that settles where it lands.
void DirtSpray(int32_t x, int32_t y, int32_t r, uint8_t material, float speed, tVec2 v, float density);

}  // namespace dustup
