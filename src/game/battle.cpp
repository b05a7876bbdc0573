/*
 * Prepares what a demonstration or battle starts from. The two start functions generate the
 * terrain first, because choosing a place for a tank reads the ground height. The set-up then
 * frees the tank slots, fills six of them from a table and binds new controllers to slots 0 and 5.
 * The sky painter stands apart and touches only the page it is given and the random byte
 * generator.
 */
#include "game/battle.h"

#include <algorithm>
#include <cmath>

#include "foundation/utils.h"
#include "game/controller.h"
#include "game/game.h"
#include "game/tank.h"
#include "graphics/graph32.h"
#include "graphics/graph32_ref.h"

namespace dustup {

namespace {

// The sky from the top (0) to the horizon (6).
const uint8_t skyTable[7][3] = {{47, 22, 40},   {45, 25, 41},   {43, 29, 47},   {40, 44, 64},
                                {40, 89, 120},  {206, 131, 99}, {253, 252, 134}};

// Blends the two neighbouring table rows: 0.75 becomes 4.5, halfway between rows 4 and 5. At a
// whole number both rows are the same, so 1.0 reads row 6 and not past the end.
tColor skyGradient(double s) {
  s = std::clamp(s, 0.0, 1.0) * 6.0;
  int32_t lo = int32_t(std::floor(s));
  int32_t hi = int32_t(std::ceil(s));
  float t = float(s - lo);
  tColor a = RGBA(skyTable[lo][0], skyTable[lo][1], skyTable[lo][2]);
  tColor b = RGBA(skyTable[hi][0], skyTable[hi][1], skyTable[hi][2]);
  tColor c = Lerp(a, b, t);
  c.a = 255;
  return c;
}

void blendOnto(tPage& page, int32_t x, int32_t y, tColor c) {
  if (tColor* p = page.PixelAddr(x, y)) *p = blendSinglePixel(*p, c);
}

struct tPlacement {
  int32_t index;
  int32_t side;
  uint8_t team;
  tChassisType demonstration;
  tChassisType battle;
};

// The modes differ in slot 5 alone, a tank or a helicopter.
const tPlacement placements[6] = {
    {0, 1, 0, CT_TANK, CT_TANK},         {1, 1, 0, CT_LAUNCHER, CT_LAUNCHER}, {2, 1, 0, CT_HEAVY, CT_HEAVY},
    {5, 2, 1, CT_TANK, CT_HELI},         {6, 2, 1, CT_LAUNCHER, CT_LAUNCHER}, {7, 2, 1, CT_HEAVY, CT_HEAVY},
};

// All slots are freed before the first placement, or SpawnPosition would still avoid tanks of the
// previous round.
void placeTanks(bool battle) {
  tTankList& tanks = *World().tanks;
  for (int32_t i = 0; i < tanks.Count(); i++) {
    tGameObject* t = tanks.Get(i);
    t->Reset();
    t->status = osFree;
  }
  for (const tPlacement& p : placements)
    TankByIndex(p.index)->Init(SpawnPosition(p.side), p.team, battle ? p.battle : p.demonstration);
  for (int32_t i = 0; i < tanks.Count(); i++)
    if (tanks.Get(i)->IsAlive()) TankByIndex(i)->ClearSpawn();
}

}  // namespace

void PaintSky(tPage& page) {
  const int32_t w = page.width, h = page.height;
  const int32_t cx = w / 2, cy = 5 * h;
  for (int32_t y = 0; y < h; y++)
    for (int32_t x = 0; x < w; x++) {
      double dx = x - cx, dy = y - cy;
      double d = std::sqrt(dx * dx + dy * dy) / h;
      double a = std::atan2(dy, dx);
      // In the middle column the distance runs from 5 page heights at the top to about 4 at the
      // bottom, so 5 - v goes from 0 to 1. The waves shift it by at most 0.015, which makes the
      // bands uneven.
      double v = d + 0.003 * std::sin(97 * a + 3) - 0.007 * std::cos(3 * a + 2) + 0.005 * std::sin(23 * a + 1);
      *page.PixelAddr(x, y) = skyGradient(5 - v);
    }
  for (int32_t i = 0; i < 301; i++) {
    int32_t r1 = randomByte(), r2 = randomByte(), r3 = randomByte(), r4 = randomByte();
    // Stars spread from 256 pixels left of the centre to 254 right, in rows 0 to 199. Alpha falls
    // by 2 a row: 55 at row 100, and 0 from row 128 on.
    int32_t x = cx - 256 + 2 * r1, y = r2 % 200;
    tColor c = RGBA(255 - r4 / 2, 255 - r3 / 4, 255, std::max(255 - 2 * y, 0));
    blendOnto(page, x, y, c);
    // At half alpha the four neighbours get one layer and the centre two more, leaving a bright
    // core with a faint cross.
    c.a /= 2;
    blendOnto(page, x - 1, y, c);
    blendOnto(page, x, y - 1, c);
    blendOnto(page, x, y, c);
    blendOnto(page, x, y, c);
    blendOnto(page, x + 1, y, c);
    blendOnto(page, x, y + 1, c);
  }
}

tPoint SpawnPosition(int32_t side) {
  bool taken[kTerrainSize] = {};
  const tTankList& tanks = *World().tanks;
  for (int32_t i = 0; i < tanks.Count(); i++) {
    const tGameObject* t = tanks.Get(i);
    if (!t->IsAlive()) continue;
    // Blocks 25 columns around a live tank. The unsigned comparison also drops negative columns,
    // which turn into huge values.
    for (int32_t c = t->RoundX() - 12; c <= t->RoundX() + 12; c++)
      if (uint32_t(c) < uint32_t(kTerrainSize)) taken[c] = true;
  }
  // The left side covers columns 10 to 118, the right 138 to 246.
  const int32_t start = side == 1 ? 10 : 138;
  int32_t free = 0;
  for (int32_t c = start; c <= start + 108; c++) free += taken[c] ? 0 : 1;
  int32_t x = start;
  if (free > 0) {
    // Picks among the free columns only: a pick of 2 passes two free ones and takes the third, as
    // pick counts down on free columns alone.
    int32_t pick = random(free);
    for (int32_t c = start; c <= start + 108; c++)
      if (!taken[c] && pick-- == 0) {
        x = c;
        break;
      }
  } else {
    x = start + random(108);
  }
  return tPoint{x, 250 - Terrain().ColumnTop(x)};
}

void DemonstrationSetUp() {
  placeTanks(false);
  tWorld& w = World();
  w.controller1.reset();
  w.controller2.reset();
  w.controller1 = std::make_unique<tAIController>(0);
  w.controller2 = std::make_unique<tAIController>(5);
}

// The numbers cross over: player 1 has controller 2 and the first key set, while a second player
// replaces the computer on controller 1 with the second set.
void BattleSetUp(const tPlayers& players) {
  placeTanks(true);
  tWorld& w = World();
  w.controller1.reset();
  w.controller2.reset();
  if (players.count >= 2)
    w.controller1 = std::make_unique<tHumanController>(0, players.keys[1], 2);
  else
    w.controller1 = std::make_unique<tAIController>(0);
  w.controller2 = std::make_unique<tHumanController>(5, players.keys[0], 1);
}

void StartDemonstration() {
  Terrain().Generate(-16);
  DemonstrationSetUp();
}

void StartBattle(const tPlayers& players) {
  Terrain().Generate(0);
  BattleSetUp(players);
}

}  // namespace dustup
