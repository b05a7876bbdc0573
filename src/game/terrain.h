#pragma once
// The battlefield: a 256 x 256 grid of material cells that is also a small falling-sand
// simulation, stepped 30 times a second in 8 x 8 blocks that sleep while nothing in them moves.
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "game/game_objects.h"
#include "graphics/color.h"

namespace dustup {

class tPage;
struct tView;

// High byte material (0 = empty), low byte shade: brightness and remaining strength.
using tCell = uint16_t;

constexpr int32_t kTerrainSize = 256;
constexpr int32_t kTerrainBlocks = 32;  // blocks per row and per column
constexpr int32_t kBlockSize = 8;

enum tMaterial : uint8_t {
  mtEmpty = 0,
  mtSoil = 1,
  mtSand = 2,
  mtRock = 3,
  mtSoft = 4,
  mtWater = 5,
  mtLava = 6,
  mtSlag = 7,
  mtBedrock = 8,
  mtTankMarker = 9,
  // Two numbers without a role: solid and indestructible, never drawn.
  mtSpare10 = 10,
  mtSpare11 = 11,
};
constexpr int32_t kMaterialCount = 12;

// Block flag bits.
enum : uint8_t { bfAsleep = 1, bfRedraw = 2, bfHalfRate = 4 };

inline uint8_t cellMaterial(tCell c) { return uint8_t(c >> 8); }
inline uint8_t cellShade(tCell c) { return uint8_t(c); }
inline tCell makeCell(uint8_t material, uint8_t shade) { return tCell(material << 8 | shade); }

// Shade removed per point of erosion; below 0 the material is not solid, 0 is indestructible.
// Materials past the table (12 and above) are solid and indestructible.
int32_t materialSoftness(uint8_t material);
// Half the width of row dy of the disc of cells within radius of its centre: the largest w with
// w² + dy² <= radius², or -1 when the row lies outside the disc.
int32_t discHalfWidth(int32_t radius, int32_t dy);
// Calls row(cy, dy, x0, x1) for each row of the disc about (x, y) that meets the grid, top to
// bottom, with its first and last columns clipped to the grid.
template <class Row>
void forEachDiscRow(int32_t x, int32_t y, int32_t radius, Row row) {
  const int32_t top = std::max(y - radius, 0), bottom = std::min(y + radius, kTerrainSize - 1);
  for (int32_t cy = top; cy <= bottom; cy++) {
    const int32_t dy = cy - y, w = discHalfWidth(radius, dy);
    const int32_t x0 = std::max(x - w, 0), x1 = std::min(x + w, kTerrainSize - 1);
    if (x0 <= x1) row(cy, dy, x0, x1);
  }
}
// 65,536 colours indexed by the cell value.
const std::array<tColor, 65536>& terrainPalette();

class tTerrain {
 public:
  tTerrain();
  virtual ~tTerrain();

  // Called when lava burns a tank-marker cell: (x, y, amount).
  std::function<void(int32_t, int32_t, int32_t)> changeHook;

  virtual void Clear();
  void Generate(int32_t offset);

  // The cells of row y, left to right; y must lie on the grid.
  const tCell* Row(int32_t y) const { return &cells[size_t(y * kTerrainSize)]; }
  tCell CellAt(int32_t x, int32_t y) const {
    return inside(x, y) ? cells[size_t(y * kTerrainSize + x)] : 0;
  }
  bool IsSolid(int32_t x, int32_t y) const { return materialSoftness(cellMaterial(CellAt(x, y))) >= 0; }
  // Height of the column: 255 minus its first non-empty row; 0 when empty.
  int32_t ColumnTop(int32_t x) const;
  // Points away from the solid mass around (x, y); longer the more buried the point is.
  tVec2 SurfaceNormal(int32_t x, int32_t y, int32_t r) const;

  void Erode(int32_t x, int32_t y, int32_t radius, int32_t strength);
  void Fill(int32_t x, int32_t y, int32_t radius, uint8_t material);
  // Places one cell at or above (x, y), never below it.
  void Deposit(int32_t x, int32_t y, tCell cell);
  // Writes one cell and marks its block; outside the grid nothing happens.
  void SetCell(int32_t x, int32_t y, tCell cell);

  void Update(float dt);
  // Redraws the blocks that changed into the view's page, from the sky where a cell is empty;
  // with `outline` (the frame passes the G key's state) every block also shows its flags as a
  // coloured outline.
  void Draw(const tView& view, bool outline);

  uint8_t BlockFlags(int32_t bx, int32_t by) const { return blockFlags[size_t(by * kTerrainBlocks + bx)]; }
  void SetBlockFlags(int32_t bx, int32_t by, uint8_t f) { blockFlags[size_t(by * kTerrainBlocks + bx)] = f; }
  int32_t StepCount() const { return stepCount; }
  tPage& Background() { return *background; }

  // One cell's visit in a block step; the rule of each material kind works through it.
  struct tCellVisit;

  static bool inside(int32_t x, int32_t y) {
    return uint32_t(x) < uint32_t(kTerrainSize) && uint32_t(y) < uint32_t(kTerrainSize);
  }

 private:
  std::array<tCell, kTerrainSize * kTerrainSize> cells{};
  std::array<uint8_t, kTerrainBlocks * kTerrainBlocks> blockFlags{};
  float stepTimer = 0;
  int32_t stepCount = 0;
  std::unique_ptr<tPage> background;

  void markBlock(int32_t x, int32_t y) { blockFlags[size_t((y >> 3) * kTerrainBlocks + (x >> 3))] = bfRedraw; }
  void stepBlock(int32_t bx, int32_t by);
  void drawBlock(const tView& view, int32_t bx, int32_t by);
  void drawOutline(const tView& view, int32_t bx, int32_t by);
};

}  // namespace dustup
