#include "game/terrain.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/trig.h"
#include "foundation/utils.h"
#include "game/game.h"
#include "graphics/graph32.h"

namespace dustup {

namespace {

// One row per material, in material order: the shade an erosion point removes (below 0: not
// solid; 0: indestructible) and the colour at full shade.
struct tMaterialInfo {
  tMaterial material;
  int32_t softness;
  uint8_t r, g, b;
};

constexpr tMaterialInfo kMaterials[kMaterialCount] = {
    {mtEmpty, -1, 0, 0, 0},            // the sky shows through
    {mtSoil, 3, 141, 128, 68},         // falls straight down
    {mtSand, 6, 255, 229, 153},        // falls, slides diagonally, sometimes sinks through liquids
    {mtRock, 2, 68, 68, 68},           // static
    {mtSoft, 32, 13, 128, 93},         // static, very soft
    {mtWater, -1, 45, 48, 253},        // flows
    {mtLava, -1, 173, 8, 4},           // flows, burns its neighbours, cools into slag
    {mtSlag, 1, 57, 64, 110},          // falls, sometimes sinks through liquids
    {mtBedrock, 0, 48, 32, 16},        // static, indestructible
    {mtTankMarker, 1, 255, 0, 255},    // under every tank: static, drawn as sky
    {mtSpare10, 0, 0, 0, 0},
    {mtSpare11, 0, 0, 0, 0},
};

constexpr bool eachRowAtItsMaterial() {
  for (int32_t m = 0; m < kMaterialCount; m++)
    if (kMaterials[m].material != m) return false;
  return true;
}
static_assert(eachRowAtItsMaterial(), "the materials table lists every material once, in material order");

std::array<tColor, 65536> buildPalette() {
  std::array<tColor, 65536> palette{};
  // The tank marker and the spare numbers have no colour: they are never drawn.
  for (int32_t m = mtEmpty; m <= mtBedrock; m++) {
    const tMaterialInfo& info = kMaterials[m];
    for (int32_t s = 0; s < 256; s++) {
      float t = float(s) / 255.0f;
      // Black scaled down plus the base colour scaled up; both opaque, so alpha stays 255.
      auto mix = [t](int32_t black, int32_t base) {
        return int32_t(std::nearbyint(float(black) * (1.0f - t))) + int32_t(std::nearbyint(float(base) * t));
      };
      palette[size_t(m * 256 + s)] = RGBA(mix(0, info.r), mix(0, info.g), mix(0, info.b), mix(255, 255));
    }
  }
  return palette;
}

// The shade an erosion point removes from each material that erodes, 0 for the others (the sky,
// liquids, the indestructible and every number past the table).
constexpr std::array<uint8_t, 256> erodibleTable() {
  std::array<uint8_t, 256> t{};
  for (int32_t m = 0; m < kMaterialCount; m++) t[size_t(m)] = uint8_t(std::max(kMaterials[m].softness, 0));
  return t;
}
constexpr std::array<uint8_t, 256> kErodible = erodibleTable();

}  // namespace

int32_t materialSoftness(uint8_t material) { return material < kMaterialCount ? kMaterials[material].softness : 0; }

const std::array<tColor, 65536>& terrainPalette() {
  static const std::array<tColor, 65536> palette = buildPalette();
  return palette;
}

tTerrain::tTerrain() : background(std::make_unique<tPage>(kTerrainSize, kTerrainSize)) { tTerrain::Clear(); }

tTerrain::~tTerrain() = default;

void tTerrain::Clear() {
  cells.fill(0);
  blockFlags.fill(0);
}

int32_t tTerrain::ColumnTop(int32_t x) const {
  if (uint32_t(x) >= uint32_t(kTerrainSize)) return 0;
  for (int32_t y = 0; y < kTerrainSize; y++)
    if (cellMaterial(cells[size_t(y * kTerrainSize + x)]) != mtEmpty) return 255 - y;
  return 0;
}

tVec2 tTerrain::SurfaceNormal(int32_t x, int32_t y, int32_t r) const {
  int32_t sx = 0, sy = 0;
  for (int32_t dy = -r; dy <= r; dy++)
    for (int32_t dx = -r; dx <= r; dx++)
      if (IsSolid(x + dx, y + dy)) {
        sx += dx;
        sy += dy;
      }
  float k = -1.0f / float((2 * r + 1) * (2 * r + 1));
  return vec2(float(sx) * k, float(sy) * k);
}

void tTerrain::SetCell(int32_t x, int32_t y, tCell cell) {
  if (!inside(x, y)) return;
  cells[size_t(y * kTerrainSize + x)] = cell;
  markBlock(x, y);
}

int32_t discHalfWidth(int32_t radius, int32_t dy) {
  const int64_t n = int64_t(radius) * radius - int64_t(dy) * dy;
  if (n < 0) return -1;
  int64_t w = int64_t(std::sqrt(double(n)));
  while (w * w > n) w--;
  while ((w + 1) * (w + 1) <= n) w++;
  return int32_t(w);
}

void tTerrain::Erode(int32_t x, int32_t y, int32_t radius, int32_t strength) {
  if (radius <= 0 || strength <= 0) return;
  const float r2 = float(radius * radius), power = float(strength);
  // The shade one point of softness takes from each cell of the row, by its column less the
  // row's first. Held at 256 at most: that takes any shade whatever the softness, and keeps
  // every product within 16 bits.
  int16_t loss[kTerrainSize];
  forEachDiscRow(x, y, radius, [&](int32_t cy, int32_t dy, int32_t x0, int32_t x1) {
    auto d2 = [x, dy](int32_t cx) { return float((cx - x) * (cx - x) + dy * dy); };
    int32_t cx = x0;
#if defined(__SSE2__)
    // Four at a time: the same operations lane by lane, and the conversion rounds as roundi does.
    const __m128 one = _mm_set1_ps(1.0f), r2s = _mm_set1_ps(r2), powers = _mm_set1_ps(power);
    for (; cx + 3 <= x1; cx += 4) {
      const __m128 q = _mm_div_ps(_mm_setr_ps(d2(cx), d2(cx + 1), d2(cx + 2), d2(cx + 3)), r2s);
      const __m128i l = _mm_cvtps_epi32(_mm_mul_ps(_mm_sub_ps(one, q), powers));
      const __m128i held =
          _mm_max_epi16(_mm_min_epi16(_mm_packs_epi32(l, l), _mm_set1_epi16(256)), _mm_setzero_si128());
      _mm_storel_epi64(reinterpret_cast<__m128i*>(&loss[cx - x0]), held);
    }
#endif
    for (; cx <= x1; cx++) loss[cx - x0] = int16_t(std::clamp(roundi((1.0f - d2(cx) / r2) * power), 0, 256));

    tCell* row = &cells[size_t(cy * kTerrainSize)];
    uint8_t* flags = &blockFlags[size_t((cy >> 3) * kTerrainBlocks)];
    cx = x0;
#if defined(__SSE2__)
    // Eight cells at a time, without branches: the sky and hard cells come and go too
    // irregularly to guess.
    const __m128i zero = _mm_setzero_si128(), shadeBits = _mm_set1_epi16(0xFF);
    for (; cx + 7 <= x1; cx += 8) {
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + cx));
      const __m128i m = _mm_srli_epi16(c, 8);
      if (_mm_movemask_epi8(_mm_cmpeq_epi16(m, zero)) == 0xFFFF) continue;  // the sky
      __m128i s = zero;
      for (int32_t k = 1; k < kMaterialCount; k++)
        if (kErodible[size_t(k)] > 0)
          s = _mm_or_si128(s, _mm_and_si128(_mm_cmpeq_epi16(m, _mm_set1_epi16(int16_t(k))),
                                            _mm_set1_epi16(int16_t(kErodible[size_t(k)]))));
      const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&loss[cx - x0]));
      const __m128i shade = _mm_sub_epi16(_mm_and_si128(c, shadeBits), _mm_mullo_epi16(s, l));
      const __m128i kept = _mm_or_si128(_mm_andnot_si128(shadeBits, c), shade);
      const __m128i eroded = _mm_and_si128(_mm_cmpgt_epi16(shade, zero), kept);
      const __m128i hit = _mm_cmpgt_epi16(s, zero);
      const __m128i out = _mm_or_si128(_mm_and_si128(hit, eroded), _mm_andnot_si128(hit, c));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(row + cx), out);
      // Two mask bits per cell; the eight cells reach into a second block unless they start one.
      const uint32_t hits = uint32_t(_mm_movemask_epi8(hit));
      if (hits == 0) continue;
      const uint32_t split = 2 * uint32_t(kBlockSize - (cx & 7));
      if (hits & ((1u << split) - 1)) flags[cx >> 3] = bfRedraw;
      if (hits >> split) flags[(cx >> 3) + 1] = bfRedraw;
    }
#endif
    for (; cx <= x1; cx++) {
      const tCell c = row[cx];
      const int32_t s = kErodible[cellMaterial(c)];
      if (s == 0) continue;
      const int32_t shade = cellShade(c) - s * loss[cx - x0];
      row[cx] = shade > 0 ? makeCell(cellMaterial(c), uint8_t(shade)) : 0;
      flags[cx >> 3] = bfRedraw;
    }
  });
}

void tTerrain::Fill(int32_t x, int32_t y, int32_t radius, uint8_t material) {
  if (radius <= 0) return;
  for (int32_t dy = -radius; dy <= radius; dy++)
    for (int32_t dx = -radius; dx <= radius; dx++) {
      int32_t cx = x + dx, cy = y + dy;
      if (dx * dx + dy * dy > radius * radius || !inside(cx, cy) || IsSolid(cx, cy)) continue;
      SetCell(cx, cy, tCell(material * 256 + 200 + random(40)));
    }
}

void tTerrain::Deposit(int32_t x, int32_t y, tCell cell) {
  static const int32_t offsets[8][2] = {{0, 0},  {0, -1}, {1, -1}, {-1, -1},
                                        {1, 0},  {-1, 0}, {1, 1},  {-1, 1}};
  for (const auto& o : offsets) {
    int32_t cx = x + o[0], cy = y + o[1];
    if (IsSolid(cx, cy)) continue;
    SetCell(cx, cy, cell);
    return;
  }
}

void tTerrain::Generate(int32_t offset) {
  Clear();
  double p[6];
  for (double& phase : p) phase = double(randomByte()) / 256.0 * 2.0 * std::numbers::pi;
  int32_t h1[kTerrainSize], h2[kTerrainSize];
  for (int32_t x = 0; x < kTerrainSize; x++) {
    auto wave = [x](double a, double b, double c) {
      return int32_t(std::nearbyint(30.0 * trig::sin(0.0197 * x + a) - 67.0 * trig::cos(0.003 * x + b) +
                                    15.0 * trig::sin(0.023 * x + c)));
    };
    h1[x] = offset + 158 + wave(p[0], p[1], p[2]);
    h2[x] = offset + 220 + wave(p[3], p[4], p[5]) / 4;
  }
  for (int32_t y = 0; y < kTerrainSize; y++)
    for (int32_t x = 0; x < kTerrainSize; x++) {
      uint8_t m = y >= h2[x] ? mtRock : y >= h1[x] ? mtSoil : mtEmpty;
      if (m == mtEmpty) continue;
      int32_t shade = 220 + random(30);
      if (y == std::min(h1[x], h2[x])) shade -= 50;
      cells[size_t(y * kTerrainSize + x)] = makeCell(m, uint8_t(shade));
    }
  for (int32_t y = 235; y < kTerrainSize; y++) {
    float threshold = y >= 238 ? 1.0f : float(y - 234) * 0.25f;
    for (int32_t x = 0; x < kTerrainSize; x++) {
      float r = float(randomByte()) / 255.0f;
      if (r <= threshold) cells[size_t(y * kTerrainSize + x)] = makeCell(mtBedrock, uint8_t(200 + random(50)));
    }
  }
  blockFlags.fill(bfRedraw);
}

void tTerrain::Update(float dt) {
  stepTimer -= dt;
  while (stepTimer < 0) {
    stepCount++;
    for (int32_t by = kTerrainBlocks - 2; by >= 1; by--)
      for (int32_t bx = 0; bx < kTerrainBlocks; bx++) {
        uint8_t f = BlockFlags(bx, by);
        if ((f & bfAsleep) || ((f & bfHalfRate) && (stepCount & 1))) continue;
        stepBlock(bx, by);
      }
    stepTimer += 1.0f / 30.0f;
  }
}

// ---- the block step ----
//
// Each cell of a block is visited from the bottom row up, left to right, and its material's rule
// decides where it goes. A move swaps the visited cell with its target, so what falls leaves
// the target's old contents behind (a liquid rises as sand sinks through it).

struct tTerrain::tCellVisit {
  tTerrain& terrain;
  int32_t x, y;      // the visited cell
  int32_t bx, by;    // its block
  tCell& here;       // the cell in the grid, written by the rules
  const tCell c;     // its value when the visit began: what a move carries
  const uint8_t m;   // its material
  int32_t (&moved)[3][3];  // cells moved into each block around this one
  bool& anyMoved;
  bool& fire;

  bool isEmpty(int32_t tx, int32_t ty) const { return cellMaterial(terrain.CellAt(tx, ty)) == mtEmpty; }
  bool solid(int32_t tx, int32_t ty) const { return terrain.IsSolid(tx, ty); }
  uint8_t materialAt(int32_t tx, int32_t ty) const { return cellMaterial(terrain.CellAt(tx, ty)); }

  // Swaps the visited cell with the target; a target outside the grid swallows it. Lava moving
  // does not count as movement: its block stays awake through the fire flag alone.
  void move(int32_t tx, int32_t ty) {
    const tCell target = terrain.CellAt(tx, ty);
    if (inside(tx, ty)) terrain.cells[size_t(ty * kTerrainSize + tx)] = c;
    here = target;
    moved[(ty >> 3) - by + 1][(tx >> 3) - bx + 1]++;
    if (m != mtLava) anyMoved = true;
  }

  // A liquid: down, else diagonally down and then sideways, each only into an empty cell. The
  // side is -1 or +3 (bit 1 of a random byte doubled, less one) and then the other way round, so
  // a liquid spreads faster to the right, by design.
  void flow() {
    if (isEmpty(x, y + 1)) return move(x, y + 1);
    const int32_t d = (randomByte() & 2) * 2 - 1;
    if (isEmpty(x + d, y + 1)) return move(x + d, y + 1);
    if (isEmpty(x - d, y + 1)) return move(x - d, y + 1);
    if (isEmpty(x + d, y)) return move(x + d, y);
    if (isEmpty(x - d, y)) return move(x - d, y);
  }
};

namespace {

using tCellVisit = tTerrain::tCellVisit;

// A sand grain sinks through a liquid below it when a random byte is at most this: 11 times in
// 256 steps. Otherwise it falls only into an empty cell.
constexpr uint8_t kSandSinkChance = 10;
// Above this random byte a grain that cannot fall slides down to the right first, else to the left.
constexpr uint8_t kSandSlideRight = 128;
// Slag falls only into an empty cell when a random byte is at most this (129 times in 256);
// otherwise it sinks through any liquid below it.
constexpr uint8_t kSlagFallOnly = 128;
// A burning cell throws a spark (into the air) or a puff of smoke (under cover) when a random
// byte is 0: one step in 256; the smoke needs a second byte whose low three bits are 0 (1 in 8).
constexpr uint8_t kSmokeMask = 7;
// Lava burns the neighbours below and beside it, in this order: each touch erodes the
// neighbour with radius 1 and the strength given (hardest straight down), burns a tank marker
// through the change hook, and costs the lava one point of shade. Empty cells, lava and slag do
// not burn.
struct tBurn {
  int32_t dx, dy, strength;
};
constexpr tBurn kBurnTable[] = {{0, 1, 3}, {-1, 1, 2}, {1, 1, 2}, {-1, 0, 1}, {1, 0, 1}};
// A cooled lava cell becomes slag of shade kSlagShade + random(kSlagShadeRange).
constexpr uint8_t kSlagShade = 200;
constexpr int32_t kSlagShadeRange = 40;

void stepSoil(tCellVisit& v) {
  if (v.isEmpty(v.x, v.y + 1)) v.move(v.x, v.y + 1);
}

void stepSand(tCellVisit& v) {
  const uint8_t r1 = randomByte(), r2 = randomByte();
  const bool sinks = r2 <= kSandSinkChance;
  const uint8_t below = v.materialAt(v.x, v.y + 1);
  if (sinks ? (!v.solid(v.x, v.y + 1) && below != mtSand) : below == mtEmpty) return v.move(v.x, v.y + 1);
  const int32_t d = r1 > kSandSlideRight ? 1 : -1;
  if (v.isEmpty(v.x + d, v.y + 1))
    v.move(v.x + d, v.y + 1);
  else if (v.isEmpty(v.x - d, v.y + 1))
    v.move(v.x - d, v.y + 1);
}

void stepWater(tCellVisit& v) { v.flow(); }

void lavaSparks(const tCellVisit& v) {
  if (randomByte() != 0) return;
  if (tTerrain::inside(v.x, v.y - 1) && v.isEmpty(v.x, v.y - 1)) {
    tParticle* p = NewParticle();
    p->position = vec2(float(v.x), float(v.y));
    p->collide = false;
    p->color = RGBA(200, 100, 2, 255);
    const float vx = float((int32_t(randomByte()) - 128) / 16);
    const float vy = float(randomByte() / 16 - 12);
    p->velocity = vec2(vx, vy);
    p->drawMode = 0;
    p->radius = 1;
    p->lifetime = 0.5f;
  } else if (!v.isEmpty(v.x, v.y - 1) && (randomByte() & kSmokeMask) == 0) {
    tParticle* p = NewParticle();
    p->position = vec2(float(v.x), float(v.y));
    p->collide = false;
    const int32_t blue = 100 - random(32);
    const int32_t green = 100 - random(64);
    const int32_t red = 50 - random(32);
    p->color = RGBA(red, green, blue, 255);
    const float vx = float(randomByte() / 16 - 8);
    const float vy = float(randomByte() / 16 - 8);
    p->velocity = vec2(vx, vy);
    p->drawMode = 1;
    p->radius = 1;
    p->lifetime = 0.5f;
  }
}

// Lava keeps its block awake, acts on every second step only, and flows while its shade lasts:
// every neighbour it burns costs a point, and when the cost reaches the shade it cools into slag.
void stepLava(tCellVisit& v) {
  v.fire = true;
  if (v.terrain.StepCount() & 1) return;
  lavaSparks(v);
  int32_t count = 0;
  for (const tBurn& b : kBurnTable) {
    const int32_t nx = v.x + b.dx, ny = v.y + b.dy;
    if (!tTerrain::inside(nx, ny)) continue;
    const uint8_t nm = v.materialAt(nx, ny);
    if (nm == mtEmpty || nm == mtLava || nm == mtSlag) continue;
    if (nm == mtTankMarker) {
      if (v.terrain.changeHook) v.terrain.changeHook(nx, ny, 1);
    } else {
      v.terrain.Erode(nx, ny, 1, b.strength);
    }
    count++;
  }
  if (count < cellShade(v.c)) {
    v.here = makeCell(mtLava, uint8_t(cellShade(v.c) - count));
    v.flow();
  } else {
    v.here = makeCell(mtSlag, uint8_t(kSlagShade + random(kSlagShadeRange)));
  }
}

void stepSlag(tCellVisit& v) {
  if (randomByte() <= kSlagFallOnly) {
    if (v.isEmpty(v.x, v.y + 1)) v.move(v.x, v.y + 1);
  } else if (!v.solid(v.x, v.y + 1) && v.materialAt(v.x, v.y + 1) != mtSlag) {
    v.move(v.x, v.y + 1);
  }
}

// The materials that have a rule; the others stay where they are.
constexpr uint32_t kMovingMaterials = 1u << mtSoil | 1u << mtSand | 1u << mtWater | 1u << mtLava | 1u << mtSlag;
static_assert(kMaterialCount <= 32, "one bit per material");

// The rule of the visited cell's material, chosen by a switch so that the rules inline into the
// block's loop (a block step visits thousands of soil cells that never move).
void stepCell(tCellVisit& v) {
  switch (v.m) {
    case mtSoil: return stepSoil(v);
    case mtSand: return stepSand(v);
    case mtWater: return stepWater(v);
    case mtLava: return stepLava(v);
    case mtSlag: return stepSlag(v);
    default: return;
  }
}

}  // namespace

void tTerrain::stepBlock(int32_t bx, int32_t by) {
  int32_t moved[3][3] = {};
  bool anyMoved = false, fire = false;
  const int32_t x0 = bx * kBlockSize, y0 = by * kBlockSize;

  // A block whose cells cannot move has nothing to visit: sky, hard cells, and soil resting on
  // something. Every other moving material is visited, as its rule may draw random bytes. A
  // blast wakes hundreds of such blocks.
  bool anyRule = true;
#if defined(__SSE2__)
  if (by < kTerrainBlocks - 1) {
    __m128i moves = _mm_setzero_si128();
    const __m128i soil = _mm_set1_epi16(mtSoil), zero = _mm_setzero_si128();
    for (int32_t y = y0; y < y0 + kBlockSize; y++) {
      // Above the bottom row of blocks the row below lies on the grid.
      const auto* row = reinterpret_cast<const __m128i*>(&cells[size_t(y * kTerrainSize + x0)]);
      const __m128i m = _mm_srli_epi16(_mm_loadu_si128(row), 8);
      const __m128i below = _mm_srli_epi16(_mm_loadu_si128(row + kTerrainSize / 8), 8);
      moves = _mm_or_si128(moves, _mm_and_si128(_mm_cmpeq_epi16(m, soil), _mm_cmpeq_epi16(below, zero)));
      for (int32_t k = 0; k < kMaterialCount; k++)
        if (k != mtSoil && (kMovingMaterials >> k & 1))
          moves = _mm_or_si128(moves, _mm_cmpeq_epi16(m, _mm_set1_epi16(int16_t(k))));
    }
    anyRule = _mm_movemask_epi8(moves) != 0;
  }
#endif

  for (int32_t y = y0 + kBlockSize - 1; anyRule && y >= y0; y--)
    for (int32_t x = x0; x < x0 + kBlockSize; x++) {
      tCell& here = cells[size_t(y * kTerrainSize + x)];
      const uint8_t m = cellMaterial(here);
      if (m >= kMaterialCount || !(kMovingMaterials >> m & 1)) continue;
      tCellVisit visit{*this, x, y, bx, by, here, here, m, moved, anyMoved, fire};
      stepCell(visit);
    }

  uint8_t& flags = blockFlags[size_t(by * kTerrainBlocks + bx)];
  flags &= uint8_t(~bfHalfRate);
  if (!anyMoved && !fire) {
    flags |= bfAsleep;
    return;
  }
  flags |= bfRedraw;
  for (int32_t j = -1; j <= 1; j++)
    for (int32_t i = -1; i <= 1; i++) {
      const int32_t nx = bx + i, ny = by + j;
      if (uint32_t(nx) >= uint32_t(kTerrainBlocks) || uint32_t(ny) >= uint32_t(kTerrainBlocks)) continue;
      uint8_t& f = blockFlags[size_t(ny * kTerrainBlocks + nx)];
      f &= uint8_t(~bfAsleep);
      if (moved[j + 1][i + 1]) f |= bfRedraw;
    }
}

void tTerrain::Draw(const tView& view, bool outline) {
  if (!view.page) return;
  for (int32_t by = 0; by < 30; by++)
    for (int32_t bx = 0; bx < kTerrainBlocks; bx++) {
      if (outline) drawOutline(view, bx, by);
      uint8_t& f = blockFlags[size_t(by * kTerrainBlocks + bx)];
      if (f & bfRedraw) {
        drawBlock(view, bx, by);
        f &= uint8_t(~bfRedraw);
      }
    }
}

void tTerrain::drawBlock(const tView& view, int32_t bx, int32_t by) {
  const auto& palette = terrainPalette();
  tPage& page = *view.page;
  const int32_t px = bx * kBlockSize + view.origin.x, py = by * kBlockSize + view.origin.y;
  for (int32_t j = 0; j < kBlockSize; j++) {
    const int32_t wy = by * kBlockSize + j;
    tColor* dst = page.PixelAddr(px, py + j);
    tColor* dstEnd = page.PixelAddr(px + kBlockSize - 1, py + j);
    const tCell* src = &cells[size_t(wy * kTerrainSize + bx * kBlockSize)];
    const tColor* sky = background->PixelAddr(bx * kBlockSize, wy);
    if (dst && dstEnd) {
      // The whole row lies on the page: eight plain stores.
      for (int32_t i = 0; i < kBlockSize; i++) {
        uint8_t m = cellMaterial(src[i]);
        dst[i] = (m == mtEmpty || m == mtTankMarker) ? sky[i] : palette[src[i]];
      }
      continue;
    }
    for (int32_t i = 0; i < kBlockSize; i++)
      if (tColor* d = page.PixelAddr(px + i, py + j)) {
        uint8_t m = cellMaterial(src[i]);
        *d = (m == mtEmpty || m == mtTankMarker) ? sky[i] : palette[src[i]];
      }
  }
  // The listener counts in page pixels, so the block is reported where it was drawn.
  view.notify(tRect{px, py, kBlockSize, kBlockSize});
}

void tTerrain::drawOutline(const tView& view, int32_t bx, int32_t by) {
  const uint8_t f = BlockFlags(bx, by);
  tColor c = colorBlack();
  if (f & bfRedraw) c.r = 255;
  if (f & bfAsleep) c.b = 255;
  if (f & bfHalfRate) c.g = 255;
  view.FrameRect(tRect{bx * kBlockSize, by * kBlockSize, 9, 9}, c);
}

}  // namespace dustup
