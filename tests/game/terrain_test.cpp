#include "game/terrain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/world_fixture.h"
#include "graphics/graph32.h"

namespace dustup {
namespace {

TEST(TerrainPalette, ScalesEachBaseColourByTheShade) {
  const auto& pal = terrainPalette();
  EXPECT_EQ(pal[makeCell(mtSoil, 255)], RGBA(141, 128, 68, 255));
  EXPECT_EQ(pal[makeCell(mtSoil, 0)], RGBA(0, 0, 0, 255));
  // round(255 * 100 / 255) = 100, round(229 * 100 / 255) = 90, round(153 * 100 / 255) = 60.
  EXPECT_EQ(pal[makeCell(mtSand, 100)], RGBA(100, 90, 60, 255));
  EXPECT_EQ(pal[makeCell(mtBedrock, 255)], RGBA(48, 32, 16, 255));
  EXPECT_EQ(pal[makeCell(mtTankMarker, 255)], tColor{});
  EXPECT_EQ(pal[makeCell(11, 40)], tColor{});
  // Every drawn material of the table, at full shade its base colour and at shade 128 about half.
  const tColor base[] = {RGBA(0, 0, 0),      RGBA(141, 128, 68), RGBA(255, 229, 153), RGBA(68, 68, 68),
                         RGBA(13, 128, 93),  RGBA(45, 48, 253),  RGBA(173, 8, 4),     RGBA(57, 64, 110),
                         RGBA(48, 32, 16)};
  for (uint8_t m = mtEmpty; m <= mtBedrock; m++) {
    EXPECT_EQ(pal[makeCell(m, 255)], base[m]) << int(m);
    const tColor half = pal[makeCell(m, 128)];
    auto halfOf = [](uint8_t v) { return uint8_t(std::nearbyint(v * 128 / 255.0)); };
    EXPECT_EQ(half, RGBA(halfOf(base[m].r), halfOf(base[m].g), halfOf(base[m].b), 255)) << int(m);
  }
}

TEST(TerrainMaterials, SoftnessDecidesSolidAndErodible) {
  struct {
    uint8_t m;
    int32_t softness;
  } cases[] = {{0, -1}, {1, 3}, {2, 6}, {3, 2}, {4, 32}, {5, -1}, {6, -1}, {7, 1}, {8, 0}, {9, 1}, {10, 0}, {11, 0},
               {200, 0}};
  for (const auto& c : cases) EXPECT_EQ(materialSoftness(c.m), c.softness) << int(c.m);
}

using TerrainOps = WorldTest;

TEST_F(TerrainOps, ErodeRemovesShadeByDistanceAndSoftness) {
  tTerrain& t = Terrain();
  fill(80, 80, 120, 120, makeCell(mtSoil, 9));
  t.SetCell(101, 100, makeCell(mtSoil, 10));
  t.SetCell(100, 101, makeCell(mtBedrock, 9));
  t.SetCell(100, 99, makeCell(mtWater, 9));
  t.Erode(100, 100, 20, 3);
  // Centre: 3 * round(3) = 9 removed, so shade 9 goes and shade 10 keeps 1.
  EXPECT_EQ(t.CellAt(100, 100), 0);
  // d² = 1: round((1 - 1/400) * 3) = 3.
  EXPECT_EQ(t.CellAt(101, 100), makeCell(mtSoil, 1));
  EXPECT_EQ(t.CellAt(100, 101), makeCell(mtBedrock, 9));  // indestructible
  EXPECT_EQ(t.CellAt(100, 99), makeCell(mtWater, 9));     // not solid, not erodible
  // d² = 200: round(0.5 * 3) = 2 (ties to even), 3 * 2 = 6 removed.
  EXPECT_EQ(t.CellAt(110, 110), makeCell(mtSoil, 3));
  // On the rim the rounded factor is 0 and nothing is removed; outside the disc nothing either.
  EXPECT_EQ(t.CellAt(120, 100), makeCell(mtSoil, 9));
  EXPECT_EQ(t.CellAt(115, 115), makeCell(mtSoil, 9));

  tCell before = t.CellAt(90, 90);
  t.Erode(90, 90, 0, 10);
  t.Erode(90, 90, 5, 0);
  EXPECT_EQ(t.CellAt(90, 90), before);
  // A disc reaching past the grid's edge is cut off, not wrapped.
  fill(0, 0, 3, 3, makeCell(mtSoil, 200));
  fill(252, 0, 255, 3, makeCell(mtSoil, 200));
  t.Erode(0, 0, 3, 100);
  EXPECT_EQ(t.CellAt(0, 0), 0);
  EXPECT_EQ(t.CellAt(255, 0), makeCell(mtSoil, 200));
  EXPECT_EQ(t.CellAt(255, 1), makeCell(mtSoil, 200));
}

// Every material and shade, scattered: the disc's rows cross sky, hard and loose cells alike.
void scatterMaterials(uint32_t seed) {
  for (int32_t y = 0; y < kTerrainSize; y++)
    for (int32_t x = 0; x < kTerrainSize; x++) {
      const uint32_t k = (uint32_t(x * 7919 + y * 104729) ^ seed) * 2654435761u;
      Terrain().SetCell(x, y, makeCell(uint8_t((k >> 24) % 14), uint8_t(k >> 8)));
    }
}

TEST_F(TerrainOps, ErodeMatchesTheCellByCellRuleWhereverTheDiscLies) {
  // Centres inside, on the edges and outside the grid; radii from 1 to past the grid's size.
  struct {
    int32_t x, y, radius, strength;
  } cases[] = {{128, 128, 63, 80}, {130, 170, 70, 25}, {0, 0, 5, 40},   {255, 255, 9, 7},   {-20, 128, 30, 90},
               {128, 300, 50, 60}, {7, 250, 1, 3},     {40, 40, 300, 5}, {300, -40, 200, 200}, {250, 3, 2, 1000}};
  for (const auto& c : cases) {
    scatterMaterials(uint32_t(c.x * 31 + c.radius));
    tTerrain& t = Terrain();
    for (int32_t by = 0; by < kTerrainBlocks; by++)
      for (int32_t bx = 0; bx < kTerrainBlocks; bx++) t.SetBlockFlags(bx, by, bfAsleep);
    std::vector<tCell> expected(size_t(kTerrainSize * kTerrainSize));
    std::vector<bool> marked(size_t(kTerrainBlocks * kTerrainBlocks));
    const float r2 = float(c.radius * c.radius);
    for (int32_t y = 0; y < kTerrainSize; y++)
      for (int32_t x = 0; x < kTerrainSize; x++) {
        const tCell cell = t.CellAt(x, y);
        const int32_t d2 = (x - c.x) * (x - c.x) + (y - c.y) * (y - c.y);
        const int32_t s = materialSoftness(cellMaterial(cell));
        tCell& e = expected[size_t(y * kTerrainSize + x)];
        e = cell;
        if (d2 > c.radius * c.radius || cellMaterial(cell) == mtEmpty || s <= 0) continue;
        const int32_t shade =
            cellShade(cell) - s * int32_t(std::nearbyint((1.0f - float(d2) / r2) * float(c.strength)));
        e = shade > 0 ? makeCell(cellMaterial(cell), uint8_t(shade)) : 0;
        marked[size_t((y / kBlockSize) * kTerrainBlocks + x / kBlockSize)] = true;
      }
    t.Erode(c.x, c.y, c.radius, c.strength);
    for (int32_t y = 0; y < kTerrainSize; y++)
      for (int32_t x = 0; x < kTerrainSize; x++)
        ASSERT_EQ(t.CellAt(x, y), expected[size_t(y * kTerrainSize + x)])
            << x << "," << y << " in the disc at " << c.x << "," << c.y << " r " << c.radius;
    for (int32_t by = 0; by < kTerrainBlocks; by++)
      for (int32_t bx = 0; bx < kTerrainBlocks; bx++)
        ASSERT_EQ(t.BlockFlags(bx, by), marked[size_t(by * kTerrainBlocks + bx)] ? bfRedraw : bfAsleep)
            << "block " << bx << "," << by << " of the disc at " << c.x << "," << c.y;
  }
}

TEST(TerrainDisc, HalfWidthIsTheLargestWholeOffsetInside) {
  for (int32_t r : {1, 2, 7, 63, 79, 46340})
    for (int32_t dy : {0, 1, r / 2, r - 1, r, r + 1}) {
      const int32_t w = discHalfWidth(r, dy);
      const int64_t rest = int64_t(r) * r - int64_t(dy) * dy;
      if (rest < 0) {
        EXPECT_EQ(w, -1) << r << " " << dy;
        continue;
      }
      EXPECT_LE(int64_t(w) * w, rest) << r << " " << dy;
      EXPECT_GT(int64_t(w + 1) * (w + 1), rest) << r << " " << dy;
    }
}

TEST_F(TerrainOps, FillReplacesOnlyWhatIsNotSolid) {
  tTerrain& t = Terrain();
  fill(50, 50, 60, 60, makeCell(mtWater, 255));
  t.SetCell(55, 56, makeCell(mtRock, 77));
  t.Fill(55, 55, 2, mtSand);
  for (int32_t dy = -2; dy <= 2; dy++)
    for (int32_t dx = -2; dx <= 2; dx++) {
      tCell c = t.CellAt(55 + dx, 55 + dy);
      if (dx == 0 && dy == 1) {
        EXPECT_EQ(c, makeCell(mtRock, 77));
      } else if (dx * dx + dy * dy <= 4) {
        EXPECT_EQ(cellMaterial(c), mtSand);
        EXPECT_GE(cellShade(c), 200);
        EXPECT_LT(cellShade(c), 240);
      } else {
        EXPECT_EQ(c, makeCell(mtWater, 255));
      }
    }
  // Empty cells are filled too.
  t.Fill(10, 10, 1, mtLava);
  EXPECT_EQ(cellMaterial(t.CellAt(10, 9)), mtLava);
  EXPECT_EQ(cellMaterial(t.CellAt(9, 9)), mtEmpty);
}

TEST_F(TerrainOps, DepositTakesTheFirstFreePlaceNeverBelow) {
  struct {
    const char* name;
    int32_t solidMask;  // bit i: the i-th candidate is rock
    int32_t dx, dy;     // where the cell lands
  } cases[] = {
      {"at the point", 0, 0, 0},
      {"above", 0b1, 0, -1},
      {"above right", 0b11, 1, -1},
      {"above left", 0b111, -1, -1},
      {"right", 0b1111, 1, 0},
      {"left", 0b11111, -1, 0},
      {"below right", 0b111111, 1, 1},
      {"below left", 0b1111111, -1, 1},
  };
  const int32_t candidates[8][2] = {{0, 0}, {0, -1}, {1, -1}, {-1, -1}, {1, 0}, {-1, 0}, {1, 1}, {-1, 1}};
  const tCell sand = makeCell(mtSand, 123);
  for (const auto& c : cases) {
    Terrain().Clear();
    for (int32_t i = 0; i < 8; i++)
      if (c.solidMask >> i & 1) Terrain().SetCell(40 + candidates[i][0], 40 + candidates[i][1], makeCell(mtRock, 1));
    Terrain().Deposit(40, 40, sand);
    EXPECT_EQ(Terrain().CellAt(40 + c.dx, 40 + c.dy), sand) << c.name;
  }
  // All eight candidates rock: nothing is written, not even into the free cell straight below.
  Terrain().Clear();
  for (const auto& o : candidates) Terrain().SetCell(40 + o[0], 40 + o[1], makeCell(mtRock, 1));
  Terrain().Deposit(40, 40, sand);
  EXPECT_EQ(Terrain().CellAt(40, 41), 0);
  for (int32_t y = 38; y <= 42; y++)
    for (int32_t x = 38; x <= 42; x++) EXPECT_NE(Terrain().CellAt(x, y), sand) << x << "," << y;
  // Water is not solid: it is replaced in place.
  Terrain().SetCell(70, 70, makeCell(mtWater, 9));
  Terrain().Deposit(70, 70, sand);
  EXPECT_EQ(Terrain().CellAt(70, 70), sand);
  // A first candidate outside the grid ends the search without writing.
  Terrain().Clear();
  Terrain().Deposit(-1, 5, sand);
  EXPECT_EQ(Terrain().CellAt(0, 4), 0);  // its second candidate (0, 4) was never tried
  EXPECT_EQ(Terrain().ColumnTop(0), 0);
}

TEST_F(TerrainOps, ColumnTopAndSurfaceNormal) {
  tTerrain& t = Terrain();
  EXPECT_EQ(t.ColumnTop(5), 0);
  t.SetCell(5, 255, makeCell(mtRock, 1));
  EXPECT_EQ(t.ColumnTop(5), 0);  // same as an empty column
  t.SetCell(5, 100, makeCell(mtWater, 1));
  EXPECT_EQ(t.ColumnTop(5), 155);  // any material counts, not only solid ones
  EXPECT_EQ(t.ColumnTop(-1), 0);
  EXPECT_EQ(t.ColumnTop(256), 0);

  // Flat ground under the point: the three cells below sum to (0, 3), times -1/9.
  fill(0, 201, 255, 255, makeCell(mtRock, 100));
  tVec2 n = t.SurfaceNormal(128, 200, 1);
  EXPECT_FLOAT_EQ(n.x, 0);
  EXPECT_FLOAT_EQ(n.y, -1.0f / 3.0f);
  // A wall on the right pushes to the left; deeper means longer.
  fill(131, 0, 140, 255, makeCell(mtRock, 100));
  tVec2 m = t.SurfaceNormal(130, 100, 2);
  EXPECT_LT(m.x, 0);
  EXPECT_FLOAT_EQ(m.y, 0);
  EXPECT_GT(length(m), length(t.SurfaceNormal(129, 100, 2)));
  EXPECT_EQ(length(t.SurfaceNormal(20, 20, 2)), 0);
}

TEST_F(TerrainOps, GenerateLayersSkySoilRockAndBedrock) {
  tTerrain& t = Terrain();
  for (int32_t offset : {0, -16}) {
    t.Generate(offset);
    for (int32_t by = 0; by < kTerrainBlocks; by++)
      for (int32_t bx = 0; bx < kTerrainBlocks; bx++) ASSERT_EQ(t.BlockFlags(bx, by), bfRedraw);
    for (int32_t x = 0; x < kTerrainSize; x++) {
      EXPECT_EQ(t.CellAt(x, 0), 0);
      // From the top: empty, then soil, then rock (the top cell darker); bedrock at the bottom.
      int32_t y = 0;
      while (y < 235 && cellMaterial(t.CellAt(x, y)) == mtEmpty) y++;
      if (y < 235) {
        uint8_t top = cellShade(t.CellAt(x, y));
        EXPECT_GE(top, 170) << "column " << x;
        EXPECT_LE(top, 199) << "column " << x;
      }
      uint8_t last = mtEmpty;
      for (y = 0; y < 235; y++) {
        uint8_t m = cellMaterial(t.CellAt(x, y));
        ASSERT_TRUE(m == mtEmpty || m == mtSoil || m == mtRock) << x << "," << y;
        ASSERT_GE(m, last) << x << "," << y;
        if (m != mtEmpty) {
          ASSERT_GE(cellShade(t.CellAt(x, y)), 170);
          ASSERT_LT(cellShade(t.CellAt(x, y)), 250);
        }
        last = m;
      }
      for (y = 238; y < kTerrainSize; y++) {
        ASSERT_EQ(cellMaterial(t.CellAt(x, y)), mtBedrock);
        ASSERT_GE(cellShade(t.CellAt(x, y)), 200);
        ASSERT_LT(cellShade(t.CellAt(x, y)), 250);
      }
    }
  }
}

using TerrainSim = WorldTest;

TEST_F(TerrainSim, ClockRunsThirtyStepsASecond) {
  tTerrain& t = Terrain();
  t.Update(0);
  EXPECT_EQ(t.StepCount(), 0);
  t.Update(0.001f);
  EXPECT_EQ(t.StepCount(), 1);  // time is owed, one step pays it
  t.Update(0.01f);
  EXPECT_EQ(t.StepCount(), 1);
  t.Update(0.1f);
  EXPECT_EQ(t.StepCount(), 4);
  for (int32_t i = 0; i < 60; i++) t.Update(1.0f / 60.0f);
  EXPECT_NEAR(t.StepCount(), 34, 1);
}

TEST_F(TerrainSim, SoilFallsAndSandSlides) {
  tTerrain& t = Terrain();
  t.SetCell(20, 100, makeCell(mtSoil, 99));
  step();
  EXPECT_EQ(t.CellAt(20, 100), 0);
  EXPECT_EQ(t.CellAt(20, 101), makeCell(mtSoil, 99));

  // Sand on a rock pillar slides off diagonally to one side or the other.
  t.SetCell(60, 101, makeCell(mtRock, 1));
  t.SetCell(60, 100, makeCell(mtSand, 7));
  step();
  EXPECT_EQ(t.CellAt(60, 100), 0);
  EXPECT_TRUE(t.CellAt(59, 101) == makeCell(mtSand, 7) || t.CellAt(61, 101) == makeCell(mtSand, 7));

  // Soil on soil on rock stays, and so does soil in the block rows never simulated (0 and 31).
  t.SetCell(100, 50, makeCell(mtSoil, 1));
  t.SetCell(100, 51, makeCell(mtSoil, 2));
  t.SetCell(100, 52, makeCell(mtRock, 2));
  t.SetCell(30, 3, makeCell(mtSoil, 3));
  t.SetCell(30, 250, makeCell(mtSoil, 4));
  step();
  EXPECT_EQ(t.CellAt(100, 50), makeCell(mtSoil, 1));
  EXPECT_EQ(t.CellAt(100, 51), makeCell(mtSoil, 2));
  EXPECT_EQ(t.CellAt(30, 3), makeCell(mtSoil, 3));
  EXPECT_EQ(t.CellAt(30, 250), makeCell(mtSoil, 4));
}

TEST_F(TerrainSim, SandSinksThroughWaterButSoilDoesNot) {
  tTerrain& t = Terrain();
  // Two water columns in rock walls thick enough that the water cannot jump out.
  auto column = [&](int32_t x, tCell top) {
    fill(x - 4, 99, x + 4, 141, makeCell(mtRock, 1));
    fill(x, 100, x, 140, makeCell(mtWater, 50));
    t.SetCell(x, 99, top);
  };
  column(40, makeCell(mtSand, 5));
  column(60, makeCell(mtSoil, 5));
  // Sand sinks now and then (11 times in 256 per step); a step without movement puts the block
  // to sleep, so the test keeps it awake as activity nearby would.
  for (int32_t i = 0; i < 300 && t.CellAt(40, 99) == makeCell(mtSand, 5); i++) {
    t.SetBlockFlags(5, 12, 0);
    t.SetBlockFlags(7, 12, 0);
    step();
  }
  EXPECT_EQ(cellMaterial(t.CellAt(40, 99)), mtWater);
  int32_t sandRows = 0;
  for (int32_t y = 100; y <= 140; y++) sandRows += t.CellAt(40, y) == makeCell(mtSand, 5) ? 1 : 0;
  EXPECT_EQ(sandRows, 1);
  EXPECT_EQ(t.CellAt(60, 99), makeCell(mtSoil, 5));
}

// The chances of the rules, by the random byte each draws: the byte at a threshold takes the
// one way, the byte past it the other.
TEST_F(TerrainSim, SandSinksThroughALiquidWhenItsByteIsAtMostTen) {
  tTerrain& t = Terrain();
  for (const auto& [byte, sinks] : {std::pair{0, true}, std::pair{10, true}, std::pair{11, false}, std::pair{255, false}}) {
    SCOPED_TRACE(byte);
    t.Clear();
    // One water cell on rock in a rock well, a sand grain on it. The water is visited first and
    // draws its side: a byte with bit 1 clear keeps it at -1, where rock holds it.
    fill(19, 99, 21, 102, makeCell(mtRock, 1));
    t.SetCell(20, 101, makeCell(mtWater, 50));
    t.SetCell(20, 100, makeCell(mtSand, 9));
    t.SetCell(20, 99, 0);
    scriptRandomBytes({0, -1, byte});
    step();
    EXPECT_EQ(t.CellAt(20, 101), sinks ? makeCell(mtSand, 9) : makeCell(mtWater, 50));
    EXPECT_EQ(t.CellAt(20, 100), sinks ? makeCell(mtWater, 50) : makeCell(mtSand, 9));
  }
}

TEST_F(TerrainSim, SandSlidesRightOnlyAboveByte128) {
  tTerrain& t = Terrain();
  for (const auto& [byte, side] : {std::pair{0, -1}, std::pair{128, -1}, std::pair{129, 1}, std::pair{255, 1}}) {
    SCOPED_TRACE(byte);
    t.Clear();
    t.SetCell(60, 101, makeCell(mtRock, 1));
    t.SetCell(60, 100, makeCell(mtSand, 7));
    scriptRandomBytes({byte, -1});
    step();
    EXPECT_EQ(t.CellAt(60, 100), 0);
    EXPECT_EQ(t.CellAt(60 + side, 101), makeCell(mtSand, 7));
    EXPECT_EQ(t.CellAt(60 - side, 101), 0);
  }
}

TEST_F(TerrainSim, SlagSinksThroughALiquidOnlyAboveByte128) {
  tTerrain& t = Terrain();
  for (const auto& [byte, sinks] : {std::pair{0, false}, std::pair{128, false}, std::pair{129, true}, std::pair{255, true}}) {
    SCOPED_TRACE(byte);
    t.Clear();
    fill(19, 99, 21, 102, makeCell(mtRock, 1));
    t.SetCell(20, 101, makeCell(mtWater, 50));
    t.SetCell(20, 100, makeCell(mtSlag, 210));
    t.SetCell(20, 99, 0);
    scriptRandomBytes({0, byte});
    step();
    EXPECT_EQ(t.CellAt(20, 101), sinks ? makeCell(mtSlag, 210) : makeCell(mtWater, 50));
  }
  // Into an empty cell it falls whatever the byte.
  for (int32_t byte : {0, 128, 129, 255}) {
    t.Clear();
    t.SetCell(30, 100, makeCell(mtSlag, 210));
    scriptRandomBytes({byte});
    step();
    EXPECT_EQ(t.CellAt(30, 101), makeCell(mtSlag, 210)) << byte;
  }
}

// Burning lava throws a spark into open air when its byte is 0; under cover it makes a puff of
// smoke when the byte is 0 and the next one has its low three bits clear.
TEST_F(TerrainSim, LavaSparksAndSmokeByTheirBytes) {
  tTerrain& t = Terrain();
  struct tCase {
    bool covered;
    int32_t first, second;
    int32_t drawMode;  // of the particle made, -1 none
  };
  const tCase cases[] = {{false, 0, -1, 0}, {false, 1, -1, -1}, {true, 0, 0, 1}, {true, 0, 8, 1},
                         {true, 0, 4, -1}, {true, 0, 1, -1},   {true, 1, 0, -1}};
  for (const tCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.covered ? "covered" : "open") << " " << c.first << " " << c.second);
    t.Clear();
    World().particles->Update(10);  // every earlier particle ends
    fill(79, 99, 81, 102, makeCell(mtRock, 200));
    t.SetCell(80, 100, makeCell(mtLava, 200));
    if (!c.covered) t.SetCell(80, 99, 0);
    step();  // an odd step: the lava only keeps its block awake
    const size_t before = liveParticles().size();
    scriptRandomBytes({c.first, c.second});
    step();
    const std::vector<tParticle*> after = liveParticles();
    if (c.drawMode < 0) {
      EXPECT_EQ(after.size(), before);
    } else {
      ASSERT_EQ(after.size(), before + 1);
      EXPECT_EQ(after.back()->drawMode, c.drawMode);
    }
  }
}

TEST_F(TerrainSim, WaterSidestepsByMinusOneOrPlusThree) {
  tTerrain& t = Terrain();
  // Everything around is rock except the cell three to the right and one below (in the same
  // block, so the water is not visited again in this step).
  fill(83, 100, 95, 102, makeCell(mtRock, 1));
  t.SetCell(88, 100, makeCell(mtWater, 42));
  t.SetCell(91, 101, 0);
  for (int32_t i = 0; i < 100 && t.CellAt(88, 100) != 0; i++) {
    t.SetBlockFlags(11, 12, 0);
    step();
    // With d = -1 every candidate is rock and the water waits; only +3 lets it go.
    ASSERT_TRUE(t.CellAt(88, 100) == makeCell(mtWater, 42) || t.CellAt(88, 100) == 0);
  }
  EXPECT_EQ(t.CellAt(88, 100), 0);
  EXPECT_EQ(t.CellAt(91, 101), makeCell(mtWater, 42));
}

TEST_F(TerrainSim, LavaBurnsItsNeighboursAndCools) {
  tTerrain& t = Terrain();
  // Lava of shade 5 in a pocket of soil: five burning neighbours on an even step make slag.
  fill(70, 100, 74, 104, makeCell(mtSoil, 200));
  fill(70, 105, 74, 105, makeCell(mtRock, 200));
  t.SetCell(72, 102, makeCell(mtLava, 5));
  step();  // step 1 is odd: lava only keeps its block awake
  EXPECT_EQ(t.CellAt(72, 102), makeCell(mtLava, 5));
  EXPECT_EQ(t.CellAt(72, 103), makeCell(mtSoil, 200));
  step();
  EXPECT_EQ(cellMaterial(t.CellAt(72, 102)), mtSlag);
  EXPECT_GE(cellShade(t.CellAt(72, 102)), 200);
  EXPECT_LT(cellShade(t.CellAt(72, 102)), 240);
  // Softness 3 times strength 3 below, 2 below the sides, 1 beside.
  EXPECT_EQ(t.CellAt(72, 103), makeCell(mtSoil, 191));
  EXPECT_EQ(t.CellAt(71, 103), makeCell(mtSoil, 194));
  EXPECT_EQ(t.CellAt(73, 103), makeCell(mtSoil, 194));
  EXPECT_EQ(t.CellAt(71, 102), makeCell(mtSoil, 197));
  EXPECT_EQ(t.CellAt(73, 102), makeCell(mtSoil, 197));
  EXPECT_EQ(t.CellAt(72, 101), makeCell(mtSoil, 200));  // above is never burnt
}

TEST_F(TerrainSim, LavaBurningATankMarkerCallsTheHook) {
  tTerrain& t = Terrain();
  std::vector<std::array<int32_t, 3>> calls;
  t.changeHook = [&](int32_t x, int32_t y, int32_t amount) { calls.push_back({x, y, amount}); };
  // Boxed in so that the lava cannot flow: rock below and at every sideways target.
  fill(100, 100, 124, 100, makeCell(mtRock, 200));
  t.SetCell(109, 99, makeCell(mtRock, 255));
  t.SetCell(115, 99, makeCell(mtRock, 255));
  t.SetCell(112, 99, makeCell(mtLava, 200));
  t.SetCell(113, 99, makeCell(mtTankMarker, 255));
  t.SetCell(111, 99, makeCell(mtRock, 255));
  step();
  step();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], (std::array<int32_t, 3>{113, 99, 1}));
  // Five burnt neighbours: the shade drops by five and the lava, boxed in, stays.
  EXPECT_EQ(t.CellAt(112, 99), makeCell(mtLava, 195));
  EXPECT_EQ(t.CellAt(113, 99), makeCell(mtTankMarker, 255));
}

TEST_F(TerrainSim, LavaFlowsDown) {
  tTerrain& t = Terrain();
  t.SetCell(150, 100, makeCell(mtLava, 210));
  step();
  step();
  EXPECT_EQ(t.CellAt(150, 100), 0);
  EXPECT_EQ(t.CellAt(150, 101), makeCell(mtLava, 210));
}

TEST_F(TerrainSim, BlocksSleepWhenStillAndWakeTheirNeighbours) {
  tTerrain& t = Terrain();
  // A soil cell at the bottom of block (4, 10) that falls into block (4, 11).
  t.SetCell(35, 87, makeCell(mtSoil, 1));
  t.SetCell(35, 89, makeCell(mtRock, 1));
  for (int32_t by = 9; by <= 12; by++)
    for (int32_t bx = 3; bx <= 5; bx++) t.SetBlockFlags(bx, by, bfAsleep);
  t.SetBlockFlags(4, 10, bfRedraw);
  step();
  EXPECT_EQ(t.CellAt(35, 88), makeCell(mtSoil, 1));
  // The moving block stays awake and is redrawn; its neighbours wake, and only the one that
  // received the cell is redrawn.
  EXPECT_EQ(t.BlockFlags(4, 10), bfRedraw);
  EXPECT_EQ(t.BlockFlags(4, 11), bfRedraw);
  EXPECT_EQ(t.BlockFlags(3, 10), 0);
  EXPECT_EQ(t.BlockFlags(5, 11), 0);
  EXPECT_EQ(t.BlockFlags(4, 12), bfAsleep);  // outside the 3 x 3
  // Nothing moves any more: every awake block falls asleep, keeping its redraw bit.
  step();
  EXPECT_EQ(t.BlockFlags(4, 10), bfAsleep | bfRedraw);
  EXPECT_EQ(t.BlockFlags(3, 9), bfAsleep);
  // A write wakes the block again.
  t.Erode(35, 89, 1, 10);
  EXPECT_EQ(t.BlockFlags(4, 11), bfRedraw);
  step();
  EXPECT_EQ(t.CellAt(35, 89), makeCell(mtSoil, 1));
}

TEST_F(TerrainSim, HalfRateBlocksSkipOddSteps) {
  tTerrain& t = Terrain();
  t.SetCell(200, 100, makeCell(mtSoil, 1));
  t.SetBlockFlags(25, 12, bfHalfRate);
  step();  // step 1: skipped
  EXPECT_EQ(t.CellAt(200, 100), makeCell(mtSoil, 1));
  step();  // step 2: runs and clears the half-rate bit
  EXPECT_EQ(t.CellAt(200, 101), makeCell(mtSoil, 1));
  EXPECT_EQ(t.BlockFlags(25, 12) & bfHalfRate, 0);
}

TEST_F(TerrainOps, DrawRedrawsChangedBlocksFromPaletteOrSky) {
  tTerrain& t = Terrain();
  t.Generate(0);
  t.Background().Fill(RGBA(1, 2, 3, 255));
  t.SetCell(10, 10, makeCell(mtTankMarker, 255));
  tPage page(320, 256);
  std::vector<tRect> changed;
  tView view = MakeView(page, dmCopy);
  view.origin = tPoint{32, 0};
  view.listenerTag = 3;
  auto heard = [&](const tRect& r, uint8_t) { changed.push_back(r); };
  view.listener = tChangeListener::Calling(heard);
  t.Draw(view, false);
  // Every block of rows 0..29 once, in page coordinates.
  ASSERT_EQ(changed.size(), 30u * 32u);
  EXPECT_EQ(changed.front(), Rect(32, 0, 8, 8));
  EXPECT_EQ(changed.back(), Rect(32 + 248, 232, 8, 8));
  for (int32_t by = 0; by < kTerrainBlocks; by++)
    EXPECT_EQ(t.BlockFlags(7, by), by < 30 ? 0 : bfRedraw) << by;
  EXPECT_EQ(page.GetPixel(32 + 10, 10), RGBA(1, 2, 3, 255));  // marker shows the sky
  EXPECT_EQ(page.GetPixel(32 + 0, 0), RGBA(1, 2, 3, 255));
  EXPECT_EQ(page.GetPixel(32 + 100, 239), terrainPalette()[t.CellAt(100, 239)]);
  EXPECT_EQ(page.GetPixel(32 + 100, 240), colorBlack());  // row 30 is never drawn
  // Nothing changed: nothing is drawn.
  changed.clear();
  t.Draw(view, false);
  EXPECT_TRUE(changed.empty());
  t.SetCell(100, 100, makeCell(mtSand, 255));
  t.Draw(view, false);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0], Rect(32 + 96, 96, 8, 8));
  EXPECT_EQ(page.GetPixel(132, 100), terrainPalette()[makeCell(mtSand, 255)]);
  // The G-key outline: a 9 x 9 frame per block, blue for asleep, red for needs-redraw.
  t.SetBlockFlags(3, 3, bfAsleep);
  t.SetBlockFlags(5, 3, bfAsleep | bfHalfRate);
  tColor inside = page.GetPixel(32 + 28, 28);
  t.Draw(view, true);
  EXPECT_EQ(page.GetPixel(32 + 24, 24), RGBA(0, 0, 255));
  EXPECT_EQ(page.GetPixel(32 + 40, 30), RGBA(0, 255, 255));
  EXPECT_EQ(page.GetPixel(32 + 28, 28), inside);
}

}  // namespace
}  // namespace dustup
