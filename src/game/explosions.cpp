#include "game/explosions.h"

#include <algorithm>
#include <cmath>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "foundation/debug.h"
#include "foundation/timer.h"
#include "foundation/utils.h"
#include "game/game.h"
#include "game/terrain.h"

namespace dustup {

namespace {

// The three fire colours, hottest first.
const tColor fireColors[3] = {tColor{41, 199, 254, 255}, tColor{23, 120, 244, 255}, tColor{29, 54, 197, 255}};
const tColor plasmaColors[3] = {tColor{255, 223, 175, 255}, tColor{255, 73, 32, 255}, tColor{255, 132, 90, 255}};

float byteOffset(uint8_t b) { return float(int32_t(b) - 128); }

void sparks(int32_t count, float x, float y, float spread, float speed, tVec2 v, const tColor (&colors)[3],
            float lifetime, bool gravity, int32_t dig) {
  if (count < 0) count = roundi(spread * spread);
  for (int32_t i = 0; i < count; i++) {
    float f = float(randomByte()) / 255.0f;
    float a = float(randomByte()) / 255.0f * 360.0f;
    tParticle* p = NewParticle();
    p->position = vec2(x, y) + fromAngle(a, spread * f);
    p->color = colors[randomByte() % 3];
    p->velocity = v + fromAngle(a, f + speed);
    p->lifetime = lifetime;
    p->collide = true;
    p->gravity = gravity;
    p->digStrength = dig;
    p->radius = 1;
    p->drawMode = 2;
  }
}

}  // namespace

void Explosion(float x, float y, float r) {
  startTimer("burn");
  Terrain().Erode(roundi(x), roundi(y), roundi(1.1f * r + 1.0f), 25);
  stopTimer("burn");

  startTimer("explosion");
  const float r2 = r * r;
  const int32_t samples = roundi(r2);
  for (int32_t i = 0; i < samples; i++) {
    float ox = byteOffset(randomByte()) / 128.0f * r;
    float oy = byteOffset(randomByte()) / 128.0f * r;
    float d2 = ox * ox + oy * oy;
    if (d2 > r2) continue;
    tParticle* p = NewParticle();
    p->position = vec2(x + ox, y + oy);
    p->radius = 1;
    p->lifetime = float(randomByte()) / 256.0f * 0.25f + 0.25f + d2 / r2;
    // The distance is also the length normalize would work out for the offset.
    const float d = std::sqrt(d2);
    p->color = fireColors[std::clamp(roundi(3.0f * d / r), 0, 2)];
    float b4 = byteOffset(randomByte());
    float b5 = byteOffset(randomByte());
    const tVec2 n = d == 0 ? tVec2{} : tVec2{ox / d, oy / d};
    p->velocity = n * (std::sqrt(d) + 0.5f) + vec2(b4, b5) * 0.1f;
    p->drawMode = 2;
    p->collide = false;
    p->gravity = false;
  }
  stopTimer("explosion");

  logNoteFmt("Explosion took explode:%fms burn:%fms",
             {1000.0 * findTimer("explosion")->last, 1000.0 * findTimer("burn")->last});
}

void DebrisBlast(int32_t x, int32_t y, int32_t r, float strength) {
  // A disc without a radius has no rim to fall off towards.
  if (r <= 0) return;
  tTerrain& terrain = Terrain();
  const auto& palette = terrainPalette();
  // By the distance |dx| - near of the row: the distance to the centre, the same for the two
  // halves of the disc. Up to 4,096 cells off it is also the length normalize works out for the
  // offset, as every square is exact in a float.
  float distance[kTerrainSize];
  const bool exactSquares = r <= 4096;
  const int32_t top = std::max(y - r, 0), bottom = std::min(y + r, kTerrainSize - 1);
  for (int32_t cy = top; cy <= bottom; cy++) {
    const int32_t dy = cy - y, w = discHalfWidth(r, dy);
    const int32_t x0 = std::max(x - w, 0), x1 = std::min(x + w, kTerrainSize - 1);
    if (x0 > x1) continue;
    const int32_t near = x0 <= x && x <= x1 ? 0 : std::min(std::abs(x0 - x), std::abs(x1 - x));
    const int32_t far = std::max(std::abs(x0 - x), std::abs(x1 - x));
    int32_t k = near;
#if defined(__SSE__)
    // Four square roots at a time, each as exact as one alone.
    for (; k + 3 <= far; k += 4) {
      const __m128 d2 = _mm_setr_ps(float(k * k + dy * dy), float((k + 1) * (k + 1) + dy * dy),
                                    float((k + 2) * (k + 2) + dy * dy), float((k + 3) * (k + 3) + dy * dy));
      _mm_storeu_ps(&distance[k - near], _mm_sqrt_ps(d2));
    }
#endif
    for (; k <= far; k++) distance[k - near] = std::sqrt(float(k * k + dy * dy));
    for (int32_t cx = x0; cx <= x1; cx++) {
      const tCell c = terrain.CellAt(cx, cy);
      const uint8_t m = cellMaterial(c);
      if (m == mtEmpty || m == mtRock || m == mtBedrock || m == mtTankMarker) continue;
      const float s = m == mtLava ? 4.0f : float(std::max(materialSoftness(m), 1));
      const int32_t dx = cx - x, k = std::abs(dx) - near;
      const float f = 1.0f - distance[k] / float(r);
      if (float(cellShade(c)) > 2.0f * s * (f * strength)) continue;
      terrain.SetCell(cx, cy, 0);
      tParticle* p = NewParticle();
      p->position = vec2(float(cx), float(cy));
      const float b1 = byteOffset(randomByte());
      const float b2 = byteOffset(randomByte());
      // The offset's direction, as normalize gives it.
      const float len = exactSquares ? distance[k] : length(vec2(float(dx), float(dy)));
      const tVec2 n = len == 0 ? tVec2{} : tVec2{float(dx) / len, float(dy) / len};
      const tVec2 out = n * 10.0f + vec2(b1, b2) * 0.1f - vec2(0, 75);
      p->velocity = out * std::min(2.0f * f, 1.0f);
      p->lifetime = 10;
      p->collide = true;
      p->gravity = true;
      p->radius = 1;
      p->depositCell = c;
      p->color = palette[c];
    }
  }
}

void SmokeBurst(float x, float y, float spread, float speed, tVec2 v) {
  const int32_t count = roundi(spread * spread);
  static const uint8_t greys[3] = {200, 170, 128};
  for (int32_t i = 0; i < count; i++) {
    float f = float(randomByte()) / 255.0f;
    float a = float(randomByte()) / 255.0f * 360.0f;
    tParticle* p = NewParticle();
    p->position = vec2(x, y) + fromAngle(a, spread * f);
    uint8_t g = greys[std::clamp(roundi(3.0f * f), 0, 2)];
    p->color = tColor{g, g, g, 255};
    p->velocity = v + fromAngle(a, f + speed);
    p->lifetime = float(randomByte()) / 256.0f * 0.1f + 0.15f;
    p->collide = false;
    p->gravity = false;
    p->radius = 2 + random(2);
    p->drawMode = 2;
  }
}

void SparkBurst(int32_t count, float x, float y, float spread, float speed, tVec2 v) {
  sparks(count, x, y, spread, speed, v, fireColors, 0.25f, false, 0);
}

void PlasmaSparkBurst(int32_t count, float x, float y, float spread, float speed, tVec2 v) {
  sparks(count, x, y, spread, speed, v, plasmaColors, 2.0f, true, 3);
}

void DirtSpray(int32_t x, int32_t y, int32_t r, uint8_t material, float speed, tVec2 v, float density) {
  if (r <= 0) return;
  tTerrain& terrain = Terrain();
  const auto& palette = terrainPalette();
  for (int32_t dy = -r; dy <= r; dy++)
    for (int32_t dx = -r; dx <= r; dx++) {
      uint8_t b = randomByte();
      if (density < float(b) / 255.0f) continue;
      int32_t d2 = dx * dx + dy * dy;
      if (d2 > r * r || terrain.IsSolid(x + dx, y + dy)) continue;
      tParticle* p = NewParticle();
      p->position = vec2(float(x + dx), float(y + dy));
      float b1 = byteOffset(randomByte());
      float b2 = byteOffset(randomByte());
      p->velocity = normalize(vec2(float(dx), float(dy))) * (std::sqrt(float(d2)) / float(r) * speed) + v +
                    vec2(b1, b2) * 0.1f;
      p->lifetime = 10;
      p->collide = true;
      p->gravity = true;
      p->radius = 1;
      p->depositCell = tCell(material * 256 + 200 + random(40));
      p->color = palette[p->depositCell];
    }
}

}  // namespace dustup
