#include "game/fingerprint.h"

#include "foundation/debug.h"
#include "foundation/utils.h"
#include "game/game.h"
#include "game/video_setup.h"
#include "graphics/screen.h"
#include "platform/files.h"

namespace dustup {

uint64_t fingerprint(const void* data, size_t size, uint64_t hash) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; i++) hash = (hash ^ p[i]) * 1099511628211ull;
  return hash;
}

// The last frame's picture as the screen presents it (the canvas, or the title's layer over it;
// before the pointer is laid over it).
uint64_t pictureFingerprint() {
  const tPage& canvas = GetScreen()->presented ? *GetScreen()->presented : *GetScreen()->canvas;
  uint64_t hash = fingerprint(nullptr, 0);
  for (int32_t y = 0; y < GetScreen()->CanvasHeight(); y++)
    hash = fingerprint(canvas.PixelAddr(0, y), size_t(GetScreen()->CanvasWidth()) * sizeof(tColor), hash);
  return hash;
}

uint64_t terrainFingerprint() {
  uint64_t hash = fingerprint(nullptr, 0);
  for (int32_t y = 0; y < kTerrainSize; y++)
    for (int32_t x = 0; x < kTerrainSize; x++) {
      const tCell c = Terrain().CellAt(x, y);
      const uint8_t bytes[2] = {uint8_t(c), uint8_t(c >> 8)};
      hash = fingerprint(bytes, 2, hash);
    }
  return hash;
}

// The picture and the terrain's cells, for comparing seeded runs with stored results.
void writeSummary(const std::string& fileName) {
  const std::string text =
      format("canvas %s\nterrain %s\n", {intToHex(pictureFingerprint(), 16), intToHex(terrainFingerprint(), 16)});
  std::string error;
  if (!platform::writeWholeFile(platform::hostPath(fileName), text.data(), text.size(), error)) {
    throw tIOError(format("Could not write the summary %s: %s", {fileName, error}));
  }
}

// What a replay compares: the terrain and the picture, which shows every object of the world.
uint64_t worldFingerprint() {
  const uint64_t parts[2] = {pictureFingerprint(), terrainFingerprint()};
  return fingerprint(parts, sizeof parts);
}

}  // namespace dustup
