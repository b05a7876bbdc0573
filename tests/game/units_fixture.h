#pragma once
// A small world for the tank, weapon and controller tests: the game module's pools and terrain,
// a fixed random seed, and a sprite sheet of plain blocks whose colour tells the frame number.
#include <gtest/gtest.h>

#include <memory>

#include "foundation/utils.h"
#include "game/game.h"
#include "game/tank.h"
#include "game/terrain.h"
#include "graphics/graph32.h"
#include "graphics/poly.h"
#include "graphics/sprite.h"
#include "input/keyboard.h"
#include "platform/pc/pc.h"
#include "platform/random.h"

namespace dustup {

// Every 16 x 16 cell holds an opaque 11 x 9 block (columns 2..12, rows 4..12) of red = frame
// number, whose leftmost column is green instead, so that a mirrored drawing shows.
class UnitsWorld : public ::testing::Test {
 protected:
  static constexpr int32_t kBlockW = 11, kBlockH = 9;

  void SetUp() override {
    platform::seedRandom(1234);
    resetRandomByte();
    initPoly();  // mirrored and rotated sprites are drawn as quads
    initTanks();
    initGame();
    page = std::make_unique<tPage>(256, 256);
    page->Fill(colorTransparent());
    for (int32_t n = 0; n < 256; ++n)
      for (int32_t y = 4; y < 4 + kBlockH; ++y)
        for (int32_t x = 2; x < 2 + kBlockW; ++x)
          *page->PixelAddr((n % 16) * 16 + x, (n / 16) * 16 + y) =
              x == 2 ? RGBA(0, 200, 0) : RGBA(n, 0, 0);
    sheet = std::make_unique<tSpriteSheet>(page.get());
    sheet->Slice(16, 16, true, true);
  }

  void TearDown() override {
    closeGame();
    closePoly();
    sheet.reset();
    page.reset();
  }

  // Tank `index` of the list, initialised and drawn from the test sheet.
  tTank* PlaceTank(int32_t index, tPoint pos, uint8_t team, tChassisType type) {
    tTank* t = TankByIndex(index);
    t->Init(pos, team, type);
    t->spriteSheet = sheet.get();
    t->SelectFrame();
    return t;
  }

  // The frame number the tank shows.
  static int32_t Frame(const tTank& t) {
    tColor c{};
    EXPECT_TRUE(t.sprite && t.sprite->PixelAt(1, 0, c));
    return c.r;
  }

  // Fills the rectangle of cells with one cell value.
  static void FillCells(int32_t x, int32_t y, int32_t w, int32_t h, tCell cell) {
    for (int32_t j = y; j < y + h; ++j)
      for (int32_t i = x; i < x + w; ++i) Terrain().SetCell(i, j, cell);
  }

  std::unique_ptr<tPage> page;
  std::unique_ptr<tSpriteSheet> sheet;
};

// The same world with the keyboard handler installed, for code that reads held keys.
class UnitsWorldWithKeyboard : public UnitsWorld {
 protected:
  void SetUp() override {
    UnitsWorld::SetUp();
    platform::resetPC();
    initKeyboardModule();
    InitKeyboard();
  }
  void TearDown() override {
    CloseKeyboard();
    UnitsWorld::TearDown();
  }
};

}  // namespace dustup
