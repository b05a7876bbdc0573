// The world's side of the title demonstration, with the game's own resources: what a seed
// decides, and that the computer players fire, hit and dig.
#include <gtest/gtest.h>

#include <filesystem>

#include "audio/a96.h"
#include "formats/p96.h"
#include "foundation/debug.h"
#include "foundation/utils.h"
#include "game/battle.h"
#include "game/game.h"
#include "game/resources.h"
#include "game/tank.h"
#include "graphics/poly.h"
#include "input/keyboard.h"
#include "platform/pc/pc.h"
#include "platform/random.h"

namespace dustup {
namespace {

struct tOutcome {
  uint64_t hash = 1469598103934665603ull;  // over the cells and the tanks
  int32_t cellsChanged = 0;                // against the terrain right after the set-up
  int32_t explosions = 0;
  float damage = 0;  // hit points lost by all tanks
};

void mix(tOutcome& o, uint64_t v) { o.hash = (o.hash ^ v) * 1099511628211ull; }

class DemonstrationTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::filesystem::current_path(DUSTUP_BINARY_DIR);
    initP96();
    initA96();
    LoadResources();
  }
  static void TearDownTestSuite() { FreeResources(); }
  void SetUp() override {
    platform::resetPC();
    initPoly();
    initKeyboardModule();
    InitKeyboard();
  }
  void TearDown() override {
    CloseKeyboard();
    closePoly();
  }

  // frames at 60 per second of one demonstration, as the frame loop steps the world.
  static tOutcome run(uint64_t seed, int32_t frames) {
    platform::seedRandom(seed);
    resetRandomByte();
    initTanks();
    initGame();
    StartDemonstration();
    std::vector<tCell> start(size_t(kTerrainSize * kTerrainSize));
    for (int32_t y = 0; y < kTerrainSize; y++)
      for (int32_t x = 0; x < kTerrainSize; x++) start[size_t(y * kTerrainSize + x)] = Terrain().CellAt(x, y);
    float health = 0;
    for (int32_t i = 0; i < kTankCount; i++) health += TankByIndex(i)->IsAlive() ? TankByIndex(i)->health : 0;
    const size_t logStart = logHistory().size();
    const float dt = 1.0f / 60.0f;
    for (int32_t f = 0; f < frames; f++) {
      UpdateWorld(dt);
      Terrain().Update(dt);
      UpdateControllers(dt);
    }
    tOutcome o;
    for (int32_t y = 0; y < kTerrainSize; y++)
      for (int32_t x = 0; x < kTerrainSize; x++) {
        tCell c = Terrain().CellAt(x, y);
        mix(o, c);
        o.cellsChanged += c != start[size_t(y * kTerrainSize + x)] ? 1 : 0;
      }
    float left = 0;
    for (int32_t i = 0; i < kTankCount; i++) {
      tTank* t = TankByIndex(i);
      mix(o, uint64_t(t->status) << 32 | uint32_t(t->RoundX()) << 16 | uint32_t(t->RoundY()));
      left += t->status != osFree ? std::max(t->health, 0.0f) : 0;
    }
    o.damage = health - left;
    for (size_t i = logStart; i < logHistory().size(); i++)
      o.explosions += logHistory()[i].message.rfind("Explosion took", 0) == 0 ? 1 : 0;
    closeGame();
    return o;
  }
};

TEST_F(DemonstrationTest, SameSeedSameBattleAsStoredAndTheTanksFireHitAndDig) {
  const tOutcome a = run(42, 1800);
  const tOutcome b = run(42, 1800);
  EXPECT_EQ(a.hash, b.hash);
  EXPECT_EQ(a.cellsChanged, b.cellsChanged);
  // The stored result of this seed: a change of the game's rules or numbers shows here first.
  // Update it only in a commit that says why the demonstration plays differently.
  EXPECT_EQ(a.hash, 0x45786b02ee965a5aull);
  EXPECT_EQ(a.cellsChanged, 7907);
  EXPECT_EQ(a.explosions, 17);
  // Thirty seconds of play: shots land, dig into the ground and hurt tanks.
  EXPECT_GT(a.explosions, 0);
  EXPECT_GT(a.cellsChanged, 500);
  EXPECT_GT(a.damage, 0);
  const tOutcome c = run(43, 1800);
  EXPECT_NE(a.hash, c.hash);
}

}  // namespace
}  // namespace dustup
