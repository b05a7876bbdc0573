/*
 * Checks the effects that fill the world with particles and tear cells out of the terrain. Some
 * tests look at counts, ranges and colours; two others replay an effect's rule in plain loops from
 * the same random seed and demand identical results. Those replays depend on the order of the
 * random draws, so a reordered or additional draw in an effect breaks them even if it looks the
 * same on screen. Particle pool, terrain and random source are shared, so cases within a test
 * clear or reseed them before the next one.
 */
#include "game/explosions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "game/world_fixture.h"

namespace dustup {
namespace {

using Effects = WorldTest;

TEST_F(Effects, SparkBurstCountsAndKinds) {
  // A count of -1 derives the number from the spread as round(spread²), so 2 gives 4. A count of 0
  // makes none, and a spread of 0 puts all sparks on one point.
  struct {
    int32_t count;
    float spread;
    size_t made;
  } cases[] = {{-1, 2, 4}, {0, 2, 0}, {7, 0, 7}, {-1, 2.5f, 6}};  // round(6.25) = 6
  for (const auto& c : cases) {
    closeGame();
    initGame();
    World().particles->Update(0);
    SparkBurst(c.count, 100, 100, c.spread, 10, vec2(0, 0));
    auto sparks = liveParticles();
    ASSERT_EQ(sparks.size(), c.made) << c.count << " " << c.spread;
    for (tParticle* p : sparks) {
      EXPECT_TRUE(p->collide);
      EXPECT_FALSE(p->gravity);
      EXPECT_FLOAT_EQ(p->lifetime, 0.25f);
      EXPECT_LE(length(p->position - vec2(100, 100)), c.spread + 1e-4f);
      EXPECT_TRUE(p->color == RGBA(254, 199, 41) || p->color == RGBA(244, 120, 23) || p->color == RGBA(197, 54, 29));
    }
  }
  closeGame();
  initGame();
  World().particles->Update(0);
  // Plasma sparks differ from plain ones: they fall, dig into the ground and live eight times as
  // long.
  PlasmaSparkBurst(50, 30, 30, 4, 15, vec2(0, 0));
  auto plasma = liveParticles();
  ASSERT_EQ(plasma.size(), 50u);
  for (tParticle* p : plasma) {
    EXPECT_TRUE(p->gravity);
    EXPECT_EQ(p->digStrength, 3);
    EXPECT_FLOAT_EQ(p->lifetime, 2.0f);
  }
}

TEST_F(Effects, ExplosionErodesAndThrowsAFireball) {
  tTerrain& t = Terrain();
  // With shade 255 in every cell, any erosion shows as a lower shade.
  fill(0, 0, 255, 255, makeCell(mtSoil, 255));
  Explosion(128, 128, 0);
  // Radius 0: a disc of radius 1 loses 3 * 25 at the centre, no particles.
  EXPECT_EQ(t.CellAt(128, 128), makeCell(mtSoil, 180));
  EXPECT_EQ(t.CellAt(129, 128), makeCell(mtSoil, 255));
  EXPECT_TRUE(liveParticles().empty());

  Explosion(60, 60, 10);
  // round(1.1 * 10 + 1) = 12: the rim of that disc is untouched, just inside it is not.
  EXPECT_EQ(t.CellAt(60 + 12, 60), makeCell(mtSoil, 255));
  EXPECT_LT(cellShade(t.CellAt(60 + 11, 60)), 255);
  auto fire = liveParticles();
  // 100 samples, those outside the circle dropped (about 21% of them).
  EXPECT_LE(fire.size(), 100u);
  // About 79 of the 100 samples are expected inside the circle (pi / 4); the bound is loose
  // because they are random.
  EXPECT_GE(fire.size(), 60u);
  for (tParticle* p : fire) {
    float d = length(p->position - vec2(60, 60));
    EXPECT_LE(d, 10.0f + 1e-4f);
    EXPECT_FALSE(p->collide);
    // The outer particles live longer: 0.25 .. 0.5 plus d² / r².
    EXPECT_GE(p->lifetime, 0.25f + d * d / 100.0f - 1e-4f);
    EXPECT_LT(p->lifetime, 0.5f + d * d / 100.0f + 1e-4f);
    // The colour index is round(3 * d / r): 0 below r / 6, 1 below r / 2, and 2 further out.
    tColor expected = d < 10.0f / 6.0f ? RGBA(254, 199, 41) : d < 5.0f ? RGBA(244, 120, 23) : RGBA(197, 54, 29);
    // Right at a border, float rounding may tip the colour either way, so those samples are left
    // out.
    if (std::abs(d - 10.0f / 6.0f) > 1e-3f && std::abs(d - 5.0f) > 1e-3f) {
      EXPECT_EQ(p->color, expected) << d;
    }
  }
}

TEST_F(Effects, ExplosionMatchesTheSampleBySampleRule) {
  // Radii whose sample counts fall on and off the batches of the fireball (1, 17, 400, 3969,
  // 5625), and a negative one.
  const float radii[] = {1, 4.1f, 20, 63, 75, -3};
  for (float r : radii) {
    struct tFire {
      tVec2 position, velocity;
      float lifetime;
      tColor color;
    };
    std::vector<tFire> expected;
    // Seed and byte source are both reset, here and before the real call, so that both sides draw
    // the same bytes from the first one on.
    platform::seedRandom(5);
    resetRandomByte();
    const float x = 100.25f, y = 90.5f, r2 = r * r;
    for (int32_t i = 0; i < roundi(r2); i++) {
      // A byte becomes -1 to just under 1, times the radius. The samples fill a square, and its
      // corners are dropped below.
      const float ox = float(int32_t(randomByte()) - 128) / 128.0f * r;
      const float oy = float(int32_t(randomByte()) - 128) / 128.0f * r;
      const float d2 = ox * ox + oy * oy;
      // A dropped sample has used two bytes, a kept one uses five. Drawing the rest before this
      // test would shift all later samples.
      if (d2 > r2) continue;
      tFire f;
      f.position = vec2(x + ox, y + oy);
      f.lifetime = float(randomByte()) / 256.0f * 0.25f + 0.25f + d2 / r2;
      const tColor fire[3] = {RGBA(254, 199, 41), RGBA(244, 120, 23), RGBA(197, 54, 29)};
      // With the negative radius the quotient is never above 0, so the clamp gives every particle
      // the first colour.
      f.color = fire[std::clamp(roundi(3.0f * std::sqrt(d2) / r), 0, 2)];
      // Separate declarations fix the order of the two draws; as arguments of one call their order
      // would be unspecified.
      const float b4 = float(int32_t(randomByte()) - 128), b5 = float(int32_t(randomByte()) - 128);
      // Outward speed is the square root of the distance plus 0.5, so 3.5 at distance 9, with a
      // jitter of up to 12.8 on each axis.
      f.velocity = normalize(vec2(ox, oy)) * (std::sqrt(std::sqrt(d2)) + 0.5f) + vec2(b4, b5) * 0.1f;
      expected.push_back(f);
    }
    // The byte after the last one used. If the effect drew more or fewer, its next byte would most
    // likely differ.
    const uint8_t nextByte = randomByte();

    platform::seedRandom(5);
    resetRandomByte();
    Explosion(x, y, r);
    EXPECT_EQ(randomByte(), nextByte) << "as many bytes drawn, r " << r;
    // The pool's order is not the order made: both sides in one order of their values.
    auto fire = liveParticles();
    ASSERT_EQ(fire.size(), expected.size()) << "r " << r;
    auto key = [](tVec2 p, tVec2 v, float t) { return std::tuple(p.x, p.y, v.x, v.y, t); };
    std::sort(fire.begin(), fire.end(), [&](const tParticle* a, const tParticle* b) {
      return key(a->position, a->velocity, a->lifetime) < key(b->position, b->velocity, b->lifetime);
    });
    std::sort(expected.begin(), expected.end(), [&](const tFire& a, const tFire& b) {
      return key(a.position, a.velocity, a.lifetime) < key(b.position, b.velocity, b.lifetime);
    });
    for (size_t k = 0; k < fire.size(); k++) {
      const tParticle& p = *fire[k];
      const tFire& e = expected[k];
      // Compared exactly, without a tolerance: even a changed order of the float operations can
      // fail here.
      EXPECT_EQ(p.position.x, e.position.x) << "r " << r << " #" << k;
      EXPECT_EQ(p.position.y, e.position.y) << "r " << r << " #" << k;
      EXPECT_EQ(p.velocity.x, e.velocity.x) << "r " << r << " #" << k;
      EXPECT_EQ(p.velocity.y, e.velocity.y) << "r " << r << " #" << k;
      EXPECT_EQ(p.lifetime, e.lifetime) << "r " << r << " #" << k;
      EXPECT_EQ(p.color, e.color) << "r " << r << " #" << k;
      EXPECT_EQ(p.radius, 1);
      EXPECT_EQ(p.drawMode, 2);
      EXPECT_FALSE(p.collide || p.gravity);
    }
    for (tParticle* p : fire) p->Kill();
    World().particles->Update(0);
  }
}

TEST_F(Effects, DebrisBlastThrowsLooseCellsAndNeverRock) {
  tTerrain& t = Terrain();
  // Left half: hard materials; right half: soft sand of a low shade.
  fill(80, 80, 99, 120, makeCell(mtRock, 1));
  fill(90, 90, 99, 110, makeCell(mtBedrock, 1));
  t.SetCell(95, 100, makeCell(mtTankMarker, 1));
  fill(100, 80, 120, 120, makeCell(mtSand, 10));
  DebrisBlast(100, 100, 20, 1000);
  for (int32_t y = 80; y <= 120; y++)
    for (int32_t x = 80; x < 100; x++) ASSERT_NE(t.CellAt(x, y), 0) << x << "," << y;
  EXPECT_EQ(t.CellAt(95, 100), makeCell(mtTankMarker, 1));
  // Every sand cell of the disc but the rim (f = 0) is loosened.
  int32_t removed = 0;
  for (int32_t y = 80; y <= 120; y++)
    for (int32_t x = 100; x <= 120; x++) removed += t.CellAt(x, y) == 0 ? 1 : 0;
  auto debris = liveParticles();
  // Each loosened cell becomes exactly one particle, which carries the cell along to deposit it
  // later.
  EXPECT_EQ(size_t(removed), debris.size());
  // Half a disc of radius 20 holds about 630 cells.
  EXPECT_GT(removed, 500);
  for (tParticle* p : debris) {
    EXPECT_EQ(p->depositCell, makeCell(mtSand, 10));
    EXPECT_EQ(p->color, terrainPalette()[makeCell(mtSand, 10)]);
    EXPECT_TRUE(p->collide);
    EXPECT_TRUE(p->gravity);
    EXPECT_FLOAT_EQ(p->lifetime, 10.0f);
  }
  // A weak blast leaves a shade above 2 * softness * strength.
  closeGame();
  initGame();
  Terrain().Clear();
  World().particles->Update(0);
  fill(20, 20, 40, 40, makeCell(mtSoil, 61));
  // The limit is inclusive: shade 60 at the centre flies, while the 61 around it stays, where the
  // limit is lower still.
  Terrain().SetCell(30, 30, makeCell(mtSoil, 60));
  DebrisBlast(30, 30, 5, 10);  // centre: 2 * 3 * 10 = 60
  EXPECT_EQ(Terrain().CellAt(30, 30), 0);
  EXPECT_EQ(liveParticles().size(), 1u);
}

TEST_F(Effects, DebrisBlastMatchesTheCellByCellRuleWhereverTheDiscLies) {
  struct {
    // Discs inside the grid, over its edges, with their centre outside it, as small as radius 1
    // and larger than the whole grid.
    int32_t x, y, r;
    float strength;
  } cases[] = {{128, 171, 79, 40}, {128, 128, 79, 40}, {3, 250, 20, 70}, {-10, 40, 30, 25},
               {250, 260, 20, 70}, {40, 40, 1, 5},     {100, 100, 300, 9}};
  for (const auto& c : cases) {
    // Every material and shade, scattered.
    auto scatter = [&] {
      for (int32_t y = 0; y < kTerrainSize; y++)
        for (int32_t x = 0; x < kTerrainSize; x++) {
          // Depends only on position and radius, so the second call of scatter rebuilds the same
          // grid. The unsigned product wraps around, which mixes the bits.
          const uint32_t k = (uint32_t(x * 7919 + y * 104729) ^ uint32_t(c.r)) * 2654435761u;
          Terrain().SetCell(x, y, makeCell(uint8_t((k >> 24) % 14), uint8_t(k >> 8)));
        }
    };
    scatter();
    // The rule cell by cell, row by row, drawing the same bytes in the same order.
    struct tDebris {
      tVec2 velocity;
      tCell cell;
    };
    std::map<std::pair<int32_t, int32_t>, tDebris> expected;
    std::vector<tCell> before(size_t(kTerrainSize * kTerrainSize));
    for (int32_t y = 0; y < kTerrainSize; y++)
      for (int32_t x = 0; x < kTerrainSize; x++) before[size_t(y * kTerrainSize + x)] = Terrain().CellAt(x, y);
    platform::seedRandom(77);
    resetRandomByte();
    // Rows outside, columns inside: the bytes are drawn in this order, so swapping the loops would
    // give the cells other velocities.
    for (int32_t dy = -c.r; dy <= c.r; dy++)
      for (int32_t dx = -c.r; dx <= c.r; dx++) {
        const int32_t d2 = dx * dx + dy * dy, cx = c.x + dx, cy = c.y + dy;
        const tCell cell = Terrain().CellAt(cx, cy);
        const uint8_t m = cellMaterial(cell);
        if (d2 > c.r * c.r || m == mtEmpty || m == mtRock || m == mtBedrock || m == mtTankMarker) continue;
        // Lava counts as softness 4, and a softness below 1 is raised to 1, so such a material can
        // still be loosened.
        const float s = m == mtLava ? 4.0f : float(std::max(materialSoftness(m), 1));
        const float f = 1.0f - std::sqrt(float(d2)) / float(c.r);
        // Soil has softness 3: at strength 40 and half the radius the limit is 2 * 3 * 20 = 120.
        // At the rim it is 0, so only shade 0 goes. Cells that stay draw no bytes.
        if (float(cellShade(cell)) > 2.0f * s * (f * c.strength)) continue;
        const float b1 = float(int32_t(randomByte()) - 128), b2 = float(int32_t(randomByte()) - 128);
        // 10 outwards and 75 upwards, with a jitter of up to 12.8 on each axis.
        const tVec2 out = normalize(vec2(float(dx), float(dy))) * 10.0f + vec2(b1, b2) * 0.1f - vec2(0, 75);
        // Full speed out to half the radius, then falling to 0 at the rim.
        expected[{cx, cy}] = tDebris{out * std::min(2.0f * f, 1.0f), cell};
      }
    const uint8_t nextByte = randomByte();
    scatter();
    platform::seedRandom(77);
    resetRandomByte();
    DebrisBlast(c.x, c.y, c.r, c.strength);
    EXPECT_EQ(randomByte(), nextByte) << "as many bytes drawn, disc at " << c.x << "," << c.y;
    auto debris = liveParticles();
    ASSERT_EQ(debris.size(), expected.size()) << "disc at " << c.x << "," << c.y << " r " << c.r;
    for (tParticle* p : debris) {
      // No update has run since the blast, so the rounded position still names the cell the
      // particle came from.
      auto e = expected.find({p->RoundX(), p->RoundY()});
      ASSERT_NE(e, expected.end()) << p->position.x << "," << p->position.y;
      EXPECT_EQ(p->velocity.x, e->second.velocity.x) << p->position.x << "," << p->position.y;
      EXPECT_EQ(p->velocity.y, e->second.velocity.y) << p->position.x << "," << p->position.y;
      EXPECT_EQ(p->depositCell, e->second.cell);
    }
    // What flew is gone; everything else is as it was.
    for (int32_t y = 0; y < kTerrainSize; y++)
      for (int32_t x = 0; x < kTerrainSize; x++)
        ASSERT_EQ(Terrain().CellAt(x, y), expected.count({x, y}) ? 0 : before[size_t(y * kTerrainSize + x)])
            << x << "," << y << " in the disc at " << c.x << "," << c.y;
    for (tParticle* p : debris) p->Kill();
    World().particles->Update(0);
  }
}

TEST_F(Effects, DebrisLandsAndStaysInTheTerrain) {
  tTerrain& t = Terrain();
  fill(0, 200, 255, 255, makeCell(mtRock, 200));
  // 17 by 10 cells, so 170 of sand on a rock floor that a blast cannot loosen.
  fill(120, 190, 136, 199, makeCell(mtSand, 10));
  int32_t before = 0;
  for (int32_t y = 0; y < 256; y++)
    for (int32_t x = 0; x < 256; x++) before += cellMaterial(t.CellAt(x, y)) == mtSand ? 1 : 0;
  DebrisBlast(128, 199, 12, 100);
  // At most 10 s, the lifetime of debris, and shorter if all of it has landed before.
  for (int32_t i = 0; i < 600 && liveCount(*World().particles) > 0; i++) World().particles->Update(1.0f / 60.0f);
  EXPECT_EQ(liveCount(*World().particles), 0);
  int32_t after = 0;
  for (int32_t y = 0; y < 256; y++)
    for (int32_t x = 0; x < 256; x++) after += cellMaterial(t.CellAt(x, y)) == mtSand ? 1 : 0;
  // Debris that leaves the world is lost; everything that lands goes back into the grid.
  EXPECT_GT(after, before / 2);
  EXPECT_LE(after, before);
}

TEST_F(Effects, DirtSprayFillsTheEmptyPartOfTheDisc) {
  tTerrain& t = Terrain();
  // Covers the centre row and what lies below. Of the 317 cells in the disc, 148 lie above the
  // rock.
  fill(50, 60, 90, 90, makeCell(mtRock, 100));
  t.SetCell(70, 55, makeCell(mtWater, 100));
  DirtSpray(70, 60, 10, mtLava, 25, vec2(0, 0), 1.0f);
  int32_t open = 0;
  for (int32_t dy = -10; dy <= 10; dy++)
    for (int32_t dx = -10; dx <= 10; dx++)
      if (dx * dx + dy * dy <= 100 && !t.IsSolid(70 + dx, 60 + dy)) open++;
  auto dirt = liveParticles();
  EXPECT_EQ(size_t(open), dirt.size());
  for (tParticle* p : dirt) {
    EXPECT_FALSE(t.IsSolid(p->RoundX(), p->RoundY()));
    EXPECT_EQ(cellMaterial(p->depositCell), mtLava);
    EXPECT_GE(cellShade(p->depositCell), 200);
    EXPECT_LT(cellShade(p->depositCell), 240);
    EXPECT_EQ(p->color, terrainPalette()[p->depositCell]);
  }
}

TEST_F(Effects, SmokeBurstMakesGreyPuffs) {
  SmokeBurst(40, 40, 3, 4, vec2(1, 1));
  auto smoke = liveParticles();
  // Nine puffs for a size of 3, its square.
  ASSERT_EQ(smoke.size(), 9u);
  for (tParticle* p : smoke) {
    EXPECT_TRUE(p->radius == 2 || p->radius == 3);
    EXPECT_EQ(p->color.r, p->color.g);
    EXPECT_TRUE(p->color.r == 200 || p->color.r == 170 || p->color.r == 128);
    EXPECT_FALSE(p->collide);
  }
}

}  // namespace
}  // namespace dustup
