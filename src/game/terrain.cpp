#include "game/terrain.h"

#include <cmath>
#include <numbers>

#include "foundation/utils.h"
#include "game/game.h"
#include "graphics/graph32.h"

namespace dustup {

namespace {

struct tMaterialInfo {
  int32_t softness;
  uint8_t r, g, b;
};

const tMaterialInfo materials[12] = {
    {-1, 0, 0, 0},       {3, 141, 128, 68}, {6, 255, 229, 153}, {2, 68, 68, 68},
    {32, 13, 128, 93},   {-1, 45, 48, 253}, {-1, 173, 8, 4},    {1, 57, 64, 110},
    {0, 48, 32, 16},     {1, 255, 0, 255},  {0, 0, 0, 0},       {0, 0, 0, 0},
};

std::array<tColor, 65536> buildPalette() {
  std::array<tColor, 65536> palette{};
  for (int32_t m = 0; m <= 8; m++) {
    const tMaterialInfo& info = materials[m];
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

}  // namespace

int32_t materialSoftness(uint8_t material) { return material < 12 ? materials[material].softness : 0; }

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

void tTerrain::Erode(int32_t x, int32_t y, int32_t radius, int32_t strength) {
  if (radius <= 0 || strength <= 0) return;
  float r2 = float(radius * radius);
  for (int32_t dy = -radius; dy <= radius; dy++) {
    int32_t cy = y + dy;
    if (uint32_t(cy) >= uint32_t(kTerrainSize)) continue;
    for (int32_t dx = -radius; dx <= radius; dx++) {
      int32_t d2 = dx * dx + dy * dy;
      int32_t cx = x + dx;
      if (d2 > radius * radius || uint32_t(cx) >= uint32_t(kTerrainSize)) continue;
      tCell& c = cells[size_t(cy * kTerrainSize + cx)];
      uint8_t m = cellMaterial(c);
      int32_t s = materialSoftness(m);
      if (m == mtEmpty || s <= 0) continue;
      int32_t shade = cellShade(c) - s * int32_t(std::nearbyint((1.0f - float(d2) / r2) * float(strength)));
      c = shade > 0 ? makeCell(m, uint8_t(shade)) : 0;
      markBlock(cx, cy);
    }
  }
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
      return int32_t(std::nearbyint(30.0 * std::sin(0.0197 * x + a) - 67.0 * std::cos(0.003 * x + b) +
                                    15.0 * std::sin(0.023 * x + c)));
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

void tTerrain::stepBlock(int32_t bx, int32_t by) {
  int32_t moved[3][3] = {};
  bool anyMoved = false, fire = false;
  int32_t x0 = bx * kBlockSize, y0 = by * kBlockSize;

  auto isEmpty = [this](int32_t x, int32_t y) { return cellMaterial(CellAt(x, y)) == mtEmpty; };
  auto solid = [this](int32_t x, int32_t y) { return IsSolid(x, y); };

  for (int32_t y = y0 + kBlockSize - 1; y >= y0; y--)
    for (int32_t x = x0; x < x0 + kBlockSize; x++) {
      tCell& here = cells[size_t(y * kTerrainSize + x)];
      const tCell c = here;
      const uint8_t m = cellMaterial(c);
      // Swaps the visited cell with the target; a target outside the grid swallows it.
      auto move = [&](int32_t tx, int32_t ty) {
        tCell target = CellAt(tx, ty);
        if (inside(tx, ty)) cells[size_t(ty * kTerrainSize + tx)] = c;
        here = target;
        moved[(ty >> 3) - by + 1][(tx >> 3) - bx + 1]++;
        if (m != mtLava) anyMoved = true;
      };
      // Down, else sideways by -1 or +3 and back the other way, each only into an empty cell.
      auto flow = [&]() {
        if (isEmpty(x, y + 1)) return move(x, y + 1);
        int32_t d = (randomByte() & 2) * 2 - 1;
        if (isEmpty(x + d, y + 1)) return move(x + d, y + 1);
        if (isEmpty(x - d, y + 1)) return move(x - d, y + 1);
        if (isEmpty(x + d, y)) return move(x + d, y);
        if (isEmpty(x - d, y)) return move(x - d, y);
      };

      switch (m) {
        case mtSoil:
          if (isEmpty(x, y + 1)) move(x, y + 1);
          break;
        case mtSand: {
          uint8_t r1 = randomByte(), r2 = randomByte();
          bool sinks = r2 <= 10;
          uint8_t below = cellMaterial(CellAt(x, y + 1));
          if (sinks ? (!solid(x, y + 1) && below != mtSand) : below == mtEmpty) {
            move(x, y + 1);
            break;
          }
          int32_t d = r1 > 128 ? 1 : -1;
          if (isEmpty(x + d, y + 1))
            move(x + d, y + 1);
          else if (isEmpty(x - d, y + 1))
            move(x - d, y + 1);
          break;
        }
        case mtWater:
          flow();
          break;
        case mtLava: {
          fire = true;
          if (stepCount & 1) break;
          if (randomByte() == 0) {
            if (inside(x, y - 1) && isEmpty(x, y - 1)) {
              tParticle* p = NewParticle();
              p->position = vec2(float(x), float(y));
              p->collide = false;
              p->color = RGBA(200, 100, 2, 255);
              float vx = float((int32_t(randomByte()) - 128) / 16);
              float vy = float(randomByte() / 16 - 12);
              p->velocity = vec2(vx, vy);
              p->drawMode = 0;
              p->radius = 1;
              p->lifetime = 0.5f;
            } else if (!isEmpty(x, y - 1) && (randomByte() & 7) == 0) {
              tParticle* p = NewParticle();
              p->position = vec2(float(x), float(y));
              p->collide = false;
              int32_t blue = 100 - random(32);
              int32_t green = 100 - random(64);
              int32_t red = 50 - random(32);
              p->color = RGBA(red, green, blue, 255);
              float vx = float(randomByte() / 16 - 8);
              float vy = float(randomByte() / 16 - 8);
              p->velocity = vec2(vx, vy);
              p->drawMode = 1;
              p->radius = 1;
              p->lifetime = 0.5f;
            }
          }
          static const int32_t burn[5][3] = {{0, 1, 3}, {-1, 1, 2}, {1, 1, 2}, {-1, 0, 1}, {1, 0, 1}};
          int32_t count = 0;
          for (const auto& b : burn) {
            int32_t nx = x + b[0], ny = y + b[1];
            if (!inside(nx, ny)) continue;
            uint8_t nm = cellMaterial(CellAt(nx, ny));
            if (nm == mtEmpty || nm == mtLava || nm == mtSlag) continue;
            if (nm == mtTankMarker) {
              if (changeHook) changeHook(nx, ny, 1);
            } else {
              Erode(nx, ny, 1, b[2]);
            }
            count++;
          }
          if (count < cellShade(c)) {
            here = makeCell(mtLava, uint8_t(cellShade(c) - count));
            flow();
          } else {
            here = makeCell(mtSlag, uint8_t(200 + random(40)));
          }
          break;
        }
        case mtSlag:
          if (randomByte() <= 128) {
            if (isEmpty(x, y + 1)) move(x, y + 1);
          } else if (!solid(x, y + 1) && cellMaterial(CellAt(x, y + 1)) != mtSlag) {
            move(x, y + 1);
          }
          break;
        default:
          break;
      }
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
      int32_t nx = bx + i, ny = by + j;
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
