#include "game/explosions.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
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

// Debris softness: lava counts as 4, every other loose material as its softness, at least 1; 0
// marks what never flies (the sky, rock, bedrock and the tank marker).
const std::array<uint8_t, 256>& debrisSoftness() {
  static const std::array<uint8_t, 256> table = [] {
    std::array<uint8_t, 256> t{};
    for (int32_t m = 0; m < 256; m++) {
      if (m == mtEmpty || m == mtRock || m == mtBedrock || m == mtTankMarker) continue;
      t[size_t(m)] = uint8_t(m == mtLava ? 4 : std::max(materialSoftness(uint8_t(m)), 1));
    }
    return t;
  }();
  return table;
}

}  // namespace

void Explosion(float x, float y, float r) {
  startTimer("burn");
  Terrain().Erode(roundi(x), roundi(y), roundi(1.1f * r + 1.0f), 25);
  stopTimer("burn");

  startTimer("explosion");
  const float r2 = r * r;
  const int32_t samples = roundi(r2);
  {
    // Nothing else draws while the fireball does.
    tRandomByteRun bytes;
    for (int32_t i = 0; i < samples; i++) {
      float ox = byteOffset(bytes.Next()) / 128.0f * r;
      float oy = byteOffset(bytes.Next()) / 128.0f * r;
      float d2 = ox * ox + oy * oy;
      if (d2 > r2) continue;
      tParticle* p = NewParticle();
      p->position = vec2(x + ox, y + oy);
      p->radius = 1;
      p->lifetime = float(bytes.Next()) / 256.0f * 0.25f + 0.25f + d2 / r2;
      // The distance is also the length normalize would work out for the offset.
      const float d = std::sqrt(d2);
      p->color = fireColors[std::clamp(roundi(3.0f * d / r), 0, 2)];
      float b4 = byteOffset(bytes.Next());
      float b5 = byteOffset(bytes.Next());
      const tVec2 n = d == 0 ? tVec2{} : tVec2{ox / d, oy / d};
      p->velocity = n * (std::sqrt(d) + 0.5f) + vec2(b4, b5) * 0.1f;
      p->drawMode = 2;
      p->collide = false;
      p->gravity = false;
    }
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
  const auto& softness = debrisSoftness();
  // By the cell's column less the row's first, for the loose cells: the distance to the centre
  // and how near the centre that is (1 there, 0 on the rim). Up to 4,096 cells off the distance
  // is also the length normalize works out for the offset, as every square is exact in a float.
  float distance[kTerrainSize], nearness[kTerrainSize];
  const bool exactSquares = r <= 4096;
  // Nothing else draws while the debris does.
  tRandomByteRun bytes;
  forEachDiscRow(x, y, r, [&](int32_t cy, int32_t dy, int32_t x0, int32_t x1) {
    auto d2 = [x, dy](int32_t cx) { return float((cx - x) * (cx - x) + dy * dy); };
    // First which cells of the row fly, then the flying ones in order. A loose cell flies unless
    // its shade is above 2 * softness * nearness * strength.
    uint64_t flies[kTerrainSize / 64] = {};
    const tCell* row = terrain.Row(cy);
    int32_t cx = x0;
#if defined(__SSE2__)
    // Eight cells at a time, without branches but for the groups with nothing loose (the sky,
    // rock): which cells are loose changes too irregularly to guess. Every lane is as exact as
    // the same operation alone.
    const __m128i zero = _mm_setzero_si128(), shadeBits = _mm_set1_epi16(0xFF);
    const __m128 one = _mm_set1_ps(1.0f), radius = _mm_set1_ps(float(r)), two = _mm_set1_ps(2.0f),
                 strengths = _mm_set1_ps(strength);
    for (; cx + 7 <= x1; cx += 8) {
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + cx));
      const __m128i m = _mm_srli_epi16(c, 8);
      if (_mm_movemask_epi8(_mm_cmpeq_epi16(m, zero)) == 0xFFFF) continue;  // the sky
      // Each cell's softness from the table, lane by lane.
      __m128i s = zero;
      s = _mm_insert_epi16(s, softness[row[cx] >> 8], 0);
      s = _mm_insert_epi16(s, softness[row[cx + 1] >> 8], 1);
      s = _mm_insert_epi16(s, softness[row[cx + 2] >> 8], 2);
      s = _mm_insert_epi16(s, softness[row[cx + 3] >> 8], 3);
      s = _mm_insert_epi16(s, softness[row[cx + 4] >> 8], 4);
      s = _mm_insert_epi16(s, softness[row[cx + 5] >> 8], 5);
      s = _mm_insert_epi16(s, softness[row[cx + 6] >> 8], 6);
      s = _mm_insert_epi16(s, softness[row[cx + 7] >> 8], 7);
      if (_mm_movemask_epi8(_mm_cmpgt_epi16(s, zero)) == 0) continue;
      const __m128i shade = _mm_and_si128(c, shadeBits);
      uint32_t bits = 0;
      for (int32_t half = 0; half < 2; half++) {
        const int32_t h = cx + 4 * half;
        const __m128 d = _mm_sqrt_ps(_mm_setr_ps(d2(h), d2(h + 1), d2(h + 2), d2(h + 3)));
        const __m128 f = _mm_sub_ps(one, _mm_div_ps(d, radius));
        _mm_storeu_ps(&distance[h - x0], d);
        _mm_storeu_ps(&nearness[h - x0], f);
        const __m128 sf = _mm_cvtepi32_ps(half ? _mm_unpackhi_epi16(s, zero) : _mm_unpacklo_epi16(s, zero));
        const __m128 shades =
            _mm_cvtepi32_ps(half ? _mm_unpackhi_epi16(shade, zero) : _mm_unpacklo_epi16(shade, zero));
        const __m128 stays = _mm_cmpgt_ps(shades, _mm_mul_ps(_mm_mul_ps(two, sf), _mm_mul_ps(f, strengths)));
        const __m128 loose = _mm_cmpgt_ps(sf, _mm_setzero_ps());
        bits |= uint32_t(_mm_movemask_ps(_mm_andnot_ps(stays, loose))) << (4 * half);
      }
      flies[cx >> 6] |= uint64_t(bits) << (cx & 63);
      if ((cx & 63) > 56) flies[(cx >> 6) + 1] |= uint64_t(bits) >> (64 - (cx & 63));
    }
#endif
    for (; cx <= x1; cx++) {
      const tCell c = row[cx];
      const float s = float(softness[cellMaterial(c)]);
      if (s == 0) continue;
      distance[cx - x0] = std::sqrt(d2(cx));
      nearness[cx - x0] = 1.0f - distance[cx - x0] / float(r);
      if (!(float(cellShade(c)) > 2.0f * s * (nearness[cx - x0] * strength)))
        flies[cx >> 6] |= uint64_t(1) << (cx & 63);
    }

    for (int32_t word = x0 >> 6; word <= x1 >> 6; word++)
      for (uint64_t bits = flies[word]; bits; bits &= bits - 1) {
        const int32_t fx = word * 64 + std::countr_zero(bits), dx = fx - x;
        const tCell c = row[fx];
        terrain.SetCell(fx, cy, 0);
        tParticle* p = NewParticle();
        p->position = vec2(float(fx), float(cy));
        const float b1 = byteOffset(bytes.Next());
        const float b2 = byteOffset(bytes.Next());
        // The offset's direction, as normalize gives it.
        const float len = exactSquares ? distance[fx - x0] : length(vec2(float(dx), float(dy)));
        const tVec2 n = len == 0 ? tVec2{} : tVec2{float(dx) / len, float(dy) / len};
        const tVec2 out = n * 10.0f + vec2(b1, b2) * 0.1f - vec2(0, 75);
        p->velocity = out * std::min(2.0f * nearness[fx - x0], 1.0f);
        p->lifetime = 10;
        p->collide = true;
        p->gravity = true;
        p->radius = 1;
        p->depositCell = c;
        p->color = palette[c];
      }
  });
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
