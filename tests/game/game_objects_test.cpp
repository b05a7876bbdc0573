#include "game/game_objects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "audio/a96.h"
#include "formats/p96.h"
#include "game/resources.h"
#include "game/weapon.h"
#include "graphics/graph32.h"
#include "graphics/sprite.h"
#include "platform/pc/scan_codes.h"
#include "game/world_fixture.h"

namespace dustup {
namespace {

TEST(Vectors, FromAngleIsClockwiseFromUp) {
  struct {
    float angle, len, x, y;
  } cases[] = {{0, 1, 0, -1}, {90, 2, 2, 0}, {180, 1, 0, 1}, {-90, 3, -3, 0}, {45, 1, 0.70710678f, -0.70710678f}};
  for (const auto& c : cases) {
    tVec2 v = fromAngle(c.angle, c.len);
    EXPECT_NEAR(v.x, c.x, 1e-6f) << c.angle;
    EXPECT_NEAR(v.y, c.y, 1e-6f) << c.angle;
  }
  tVec2 n = normalize(vec2(3, -4));
  EXPECT_FLOAT_EQ(n.x, 0.6f);
  EXPECT_FLOAT_EQ(n.y, -0.8f);
  tVec2 z = normalize(vec2(0, 0));
  EXPECT_EQ(z.x, 0);
  EXPECT_EQ(z.y, 0);
}

TEST(GameObject, MovesBeforeGravityAndDiesAtItsLifetime) {
  tGameObject o;
  EXPECT_EQ(o.status, osAlive);
  EXPECT_EQ(o.color, colorMagenta());
  o.velocity = vec2(10, 0);
  o.gravity = true;
  o.lifetime = 0.5f;
  o.Update(0.25f);
  // The position moves with the velocity from before the gravity step.
  EXPECT_FLOAT_EQ(o.position.x, 2.5f);
  EXPECT_FLOAT_EQ(o.position.y, 0.0f);
  EXPECT_FLOAT_EQ(o.velocity.y, kGravity * 0.25f);
  EXPECT_TRUE(o.IsAlive());
  o.Update(0.25f);
  EXPECT_FLOAT_EQ(o.position.y, kGravity * 0.25f * 0.25f);
  EXPECT_EQ(o.status, osDying);
}

TEST(GameObject, BoundsAreTheSquareOfTheRadius) {
  tGameObject o;
  o.position = vec2(10.4f, 20.6f);
  o.radius = 3;
  EXPECT_EQ(o.Bounds(0, 0), Rect(8, 19, 5, 5));
  EXPECT_EQ(o.Bounds(32, 0), Rect(40, 19, 5, 5));
  o.radius = 0;
  EXPECT_EQ(o.Bounds(0, 0), Rect(10, 21, 0, 0));
  // Rounding is to even on ties.
  o.position = vec2(2.5f, 3.5f);
  EXPECT_EQ(o.RoundX(), 2);
  EXPECT_EQ(o.RoundY(), 4);
  EXPECT_EQ(o.PixelAt(2, 4), colorTransparent());
}

TEST(GameObject, SpriteSetsTheRadiusAndIsCentredOnThePosition) {
  tPage page(16, 16);
  for (int32_t y = 0; y < 16; y++)
    for (int32_t x = 0; x < 16; x++) *page.PixelAddr(x, y) = RGBA(x, y, 0, x < 8 ? 255 : 0);
  tSprite sprite(&page, Rect(2, 3, 5, 4));
  sprite.cw = 8;
  sprite.ch = 6;
  tGameObject o;
  o.SetSprite(&sprite);
  EXPECT_EQ(o.radius, 4);  // ceil(sqrt(2.5² + 2²)) = ceil(3.2)
  o.position = vec2(100.4f, 50.6f);
  // The sprite's top-left lies at (100 - 8 div 2, 51 - 6 div 2) = (96, 48).
  EXPECT_EQ(o.PixelAt(96, 48), RGBA(2, 3, 0, 255));
  EXPECT_EQ(o.PixelAt(100, 50), RGBA(6, 5, 0, 255));
  EXPECT_EQ(o.PixelAt(95, 48), colorTransparent());
  EXPECT_EQ(o.PixelAt(101, 48), colorTransparent());
  o.SetSprite(nullptr);
  EXPECT_EQ(o.radius, 4);  // only a sprite sets the radius
  EXPECT_EQ(o.PixelAt(96, 48), colorTransparent());
}

TEST(Particle, FadesOutOverItsLife) {
  tParticle p;
  EXPECT_EQ(p.color, RGBA(255, 0, 0, 255));
  EXPECT_FLOAT_EQ(p.lifetime, 1.0f);
  EXPECT_EQ(p.drawMode, 2);
  p.Update(0.5f);
  EXPECT_TRUE(p.IsAlive());
  EXPECT_EQ(p.color.a, 128);  // round(127.5) to even
  p.Update(0.5f);
  EXPECT_EQ(p.status, osDying);
  EXPECT_EQ(p.color.a, 0);
}

TEST(Particle, SinglePixelBlendIgnoresTheClipButNotThePage) {
  tPage page(64, 16);
  page.Fill(RGBA(0, 0, 200, 255));
  std::vector<tRect> changed;
  tView view = MakeView(page, dmCopy);
  view.origin = tPoint{32, 0};
  view.clip = Rect(0, 0, 8, 8);  // the particle is drawn outside the clip all the same
  view.listenerTag = 3;
  view.listener = [&](const tRect& r, uint8_t) { changed.push_back(r); };
  tParticle p;
  p.position = vec2(10, 5);
  p.color = RGBA(255, 0, 0, 128);
  p.Draw(view);
  EXPECT_EQ(page.GetPixel(42, 5), RGBA(127, 0, 99, 255));  // 255*128 div 256, 200*127 div 256
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0], Rect(42, 5, 1, 1));
  p.position = vec2(40, 5);  // off the page: nothing written
  p.Draw(view);
  p.radius = 0;
  p.position = vec2(11, 5);
  p.Draw(view);
  EXPECT_EQ(page.GetPixel(43, 5), RGBA(0, 0, 200, 255));
}

TEST(Particle, ThePoolDrawsAsEachParticleDrawsItselfInPoolOrder) {
  // With the template loaded, so that larger particles stamp over the single pixels drawn
  // before them, and the single pixels blend over each other.
  std::filesystem::current_path(DUSTUP_BINARY_DIR);
  initP96();
  initA96();
  LoadResources();
  ASSERT_NE(LoadedTemplate(), nullptr);
  tParticleList pool(256);
  for (int32_t i = 0; i < 150; i++) {
    auto p = std::make_unique<tParticle>();
    // Crowded into a few pixels of a small page, some off it.
    p->position = vec2(float(i % 7) - 1.0f, float(i % 5) + float(i % 3) * 0.4f);
    p->color = RGBA(uint8_t(i * 37), uint8_t(i * 11), uint8_t(255 - i), uint8_t(40 + i));
    if (i % 9 == 4) p->radius = 1 + i % 4;  // the template's shapes
    if (i % 13 == 6) p->drawMode = dmCopy;
    if (i % 17 == 8) p->radius = i % 2 ? 0 : 17;  // nothing drawn
    if (i % 19 == 10) p->status = i % 2 ? osDying : osFree;  // not drawn
    pool.Add(std::move(p));
  }
  struct tPicture {
    tPage page{8, 6};
    std::vector<std::pair<tRect, uint8_t>> reports;
    tView view;
    tPicture() {
      page.Fill(RGBA(10, 200, 30, 180));
      view = MakeView(page, dmCopy);
      view.origin = tPoint{1, 0};
      view.listenerTag = 5;
      view.listener = [this](const tRect& r, uint8_t tag) { reports.emplace_back(r, tag); };
    }
  };
  tPicture byPool, byParticle;
  pool.Draw(byPool.view);
  for (int32_t i = 0; i < pool.Count(); i++)
    if (pool.Get(i)->IsAlive()) pool.Get(i)->Draw(byParticle.view);
  for (int32_t y = 0; y < 6; y++)
    for (int32_t x = 0; x < 8; x++) EXPECT_EQ(byPool.page.GetPixel(x, y), byParticle.page.GetPixel(x, y)) << x << "," << y;
  EXPECT_EQ(byPool.reports, byParticle.reports);
  EXPECT_GT(byParticle.reports.size(), 100u);
  FreeResources();
}

TEST(Pool, RecyclesThroughTheFreeStackAndGrowsIt) {
  tGameObjectList list(2);
  EXPECT_EQ(list.Allocate(), nullptr);
  tGameObject* objects[3];
  for (auto& o : objects) {
    auto p = std::make_unique<tParticle>();
    o = p.get();
    p->Kill();
    list.Add(std::move(p));
  }
  EXPECT_EQ(list.FreeCount(), 0);
  // Three dying objects on a stack made for two: the stack grows instead of overflowing.
  list.Update(0.1f);
  EXPECT_EQ(list.FreeCount(), 3);
  for (auto* o : objects) EXPECT_EQ(o->status, osFree);

  objects[2]->age = 7;
  tGameObject* a = list.Allocate();
  EXPECT_EQ(a, objects[2]);  // last freed, first reused
  EXPECT_EQ(a->status, osAlive);
  EXPECT_EQ(a->age, 0);      // handed out reset
  EXPECT_EQ(list.Allocate(), objects[1]);
  EXPECT_EQ(list.Allocate(), objects[0]);
  EXPECT_EQ(list.Allocate(), nullptr);

  // An object that dies during a pass is recycled on the next one.
  a->lifetime = 0.05f;
  list.Update(0.1f);
  EXPECT_EQ(a->status, osDying);
  EXPECT_EQ(list.FreeCount(), 0);
  list.Update(0.1f);
  EXPECT_EQ(a->status, osFree);
  EXPECT_EQ(list.FreeCount(), 1);
}

TEST(Pool, AnObjectTakenFromAWhollyFreedStretchIsVisited) {
  // 5,000 objects, all freed: no word of slots has one in use, nor any group of 64 words.
  tGameObjectList list(8);
  for (int32_t i = 0; i < 5000; i++) {
    auto p = std::make_unique<tGameObject>();
    p->Kill();
    list.Add(std::move(p));
  }
  list.Update(0);
  for (tGameObject* o : {list.Allocate(), list.Allocate(), list.TakeFree()}) {
    ASSERT_NE(o, nullptr);
    o->status = osAlive;
    o->age = 0;
    o->lifetime = 0;
  }
  list.Update(0.25f);
  int32_t updated = 0;
  for (int32_t i = 0; i < list.Count(); i++) updated += list.Get(i)->age == 0.25f ? 1 : 0;
  EXPECT_EQ(updated, 3);
}

TEST(Pool, KillingAFreeObjectLeavesItFree) {
  tGameObjectList list(4);
  auto p = std::make_unique<tParticle>();
  tGameObject* o = p.get();
  p->Kill();
  list.Add(std::move(p));
  list.Update(0);
  ASSERT_EQ(o->status, osFree);
  o->Kill();  // a second kill of a recycled object must not put its slot on the stack again
  list.Update(0);
  EXPECT_EQ(o->status, osFree);
  EXPECT_EQ(list.FreeCount(), 1);
  EXPECT_EQ(list.Allocate(), o);
  EXPECT_EQ(list.Allocate(), nullptr);
}

// An object that, on its first update, takes a free slot of its own pool and records every
// update in a shared log.
class tSpawner : public tGameObject {
 public:
  tSpawner(std::vector<int>& log, int id, tGameObjectList* pool) : log(log), id(id), pool(pool) {}
  void Update(float) override {
    log.push_back(id);
    if (pool) {
      if (tGameObject* o = pool->Allocate()) static_cast<tSpawner*>(o)->pool = nullptr;
      pool = nullptr;
    }
  }
  void Reset() override { status = osAlive; }
  std::vector<int>& log;
  int id;
  tGameObjectList* pool;
};

TEST(Pool, APassVisitsObjectsInIndexOrderIncludingThoseTakenAheadOfIt) {
  for (int freeSlot : {0, 3}) {
    SCOPED_TRACE(freeSlot);
    std::vector<int> log;
    tGameObjectList list(8);
    for (int i = 0; i < 5; i++) {
      auto o = std::make_unique<tSpawner>(log, i, nullptr);
      o->status = i == freeSlot ? osDying : osAlive;
      list.Add(std::move(o));
    }
    list.Update(0);  // the dying one becomes the one free slot
    log.clear();
    static_cast<tSpawner*>(list.Get(1))->pool = &list;  // object 1 takes the free slot
    list.Update(0);
    // A slot behind the spawner is visited in the same pass; one before it only on the next.
    EXPECT_EQ(log, (freeSlot == 0 ? std::vector<int>{1, 2, 3, 4} : std::vector<int>{0, 1, 2, 3, 4}));
    log.clear();
    list.Update(0);
    EXPECT_EQ(log, (std::vector<int>{0, 1, 2, 3, 4}));
  }
}

// A large pool mostly free: a pass finds the few objects in use across word and group edges.
TEST(Pool, APassOverALargePoolVisitsExactlyTheObjectsInUse) {
  const std::vector<int> used = {0, 63, 64, 4095, 4096, 4159, 8191, 8192, 12000, 12287};
  std::vector<int> log;
  tGameObjectList list(16);
  for (int i = 0; i < 12288; i++) {
    auto o = std::make_unique<tSpawner>(log, i, nullptr);
    o->status = std::find(used.begin(), used.end(), i) == used.end() ? osDying : osAlive;
    list.Add(std::move(o));
  }
  list.Update(0);
  log.clear();
  list.Update(0);
  EXPECT_EQ(log, used);
  for (int i : {4095, 4096, 4159, 12287}) list.Get(i)->Kill();
  list.Update(0);
  log.clear();
  list.Update(0);
  EXPECT_EQ(log, (std::vector<int>{0, 63, 64, 8191, 8192, 12000}));
  static_cast<tSpawner*>(list.Get(12000))->pool = &list;  // takes the slot freed last
  list.Update(0);
  log.clear();
  list.Update(0);
  EXPECT_EQ(log, (std::vector<int>{0, 63, 64, 8191, 8192, 12000, 12287}));
}

using ParticleWorld = WorldTest;

TEST_F(ParticleWorld, NewParticleReusesThePoolThenGrowsIt) {
  tGameObjectList& pool = *World().particles;
  EXPECT_EQ(pool.Count(), 2048);
  EXPECT_EQ(pool.FreeCount(), 2048);
  for (int32_t i = 0; i < 2048; i++) NewParticle();
  EXPECT_EQ(pool.Count(), 2048);
  tParticle* extra = NewParticle();
  EXPECT_EQ(pool.Count(), 2049);
  EXPECT_TRUE(extra->IsAlive());
  EXPECT_EQ(liveCount(pool), 2049);
}

TEST_F(ParticleWorld, CollidingParticleDigsDepositsAndDies) {
  fill(100, 100, 110, 110, makeCell(mtRock, 200));
  tParticle* p = NewParticle();
  p->position = vec2(105, 99.4f);
  p->velocity = vec2(0, 60);  // into the rock this update
  p->collide = true;
  p->lifetime = 10;
  p->depositCell = makeCell(mtSand, 210);
  p->digStrength = 50;
  p->Update(0.01f);
  EXPECT_EQ(p->status, osDying);
  // Rock has softness 2: the centre loses 2 * 50 of its shade.
  EXPECT_EQ(Terrain().CellAt(105, 100), makeCell(mtRock, 100));
  // The sand lands on the first free place above.
  EXPECT_EQ(Terrain().CellAt(105, 99), makeCell(mtSand, 210));
}

TEST_F(ParticleWorld, ParticleOutsideTheGridNeverCollides) {
  fill(0, 0, 255, 255, makeCell(mtRock, 200));
  for (tVec2 pos : {vec2(255.6f, 10), vec2(10, -0.6f)}) {
    tParticle* p = NewParticle();
    p->position = pos;
    p->collide = true;
    p->Update(0.001f);
    EXPECT_TRUE(p->IsAlive()) << pos.x << "," << pos.y;
  }
  tParticle* inside = NewParticle();
  inside->position = vec2(255.4f, 10);
  inside->collide = true;
  inside->Update(0.001f);
  EXPECT_EQ(inside->status, osDying);
}

TEST_F(ParticleWorld, FixedStepsFollowTheFrameTime) {
  struct {
    float dt;
    int32_t steps;
  } cases[] = {{0.1f, 18}, {0.05f, 9}, {0.004f, 0}};
  for (const auto& c : cases) {
    World().stepAccumulator = 0;
    World().stepCount = 0;
    UpdateWorld(c.dt);
    EXPECT_EQ(World().stepCount, c.steps) << c.dt;
  }
  // The remainder carries over: two frames of 0.004 s make one step.
  World().stepAccumulator = 0;
  World().stepCount = 0;
  UpdateWorld(0.004f);
  UpdateWorld(0.004f);
  EXPECT_EQ(World().stepCount, 1);
  EXPECT_NEAR(World().stepAccumulator, 0.008f - kWorldStep, 1e-6f);
}

TEST_F(ParticleWorld, ParticlesMoveByTheFrameProjectilesByFixedSteps) {
  tParticle* p = NewParticle();
  p->velocity = vec2(100, 0);
  tGameObject* shot = NewProjectile();
  shot->position = vec2(100, 50);
  shot->velocity = vec2(100, 0);
  UpdateWorld(0.004f);
  EXPECT_FLOAT_EQ(p->position.x, 0.4f);
  EXPECT_FLOAT_EQ(shot->position.x, 100.0f);  // no full step yet
  UpdateWorld(0.004f);
  EXPECT_FLOAT_EQ(p->position.x, 0.8f);
  EXPECT_NEAR(shot->position.x, 100.0f + 100.0f * kWorldStep, 1e-4f);
}

}  // namespace
}  // namespace dustup

namespace dustup {
namespace {

uint8_t heldKey = 0;
bool onlyHeldKey(uint8_t scan) { return scan == heldKey; }

TEST_F(ParticleWorld, DebugKeysActAtTheMousePoint) {
  // Soil of shade 5 below row 128: the mouse is in it at row 130 and above it at row 120.
  struct {
    uint8_t key;
    int32_t y;
    uint8_t material;  // at the mouse point afterwards
    bool particles;
  } cases[] = {{kScan1, 130, mtEmpty, false}, {kScan2, 120, mtSand, false}, {kScan3, 120, mtLava, false},
               {kScan4, 120, mtEmpty, true},  {kScan8, 130, mtEmpty, true},  {kScan9, 130, mtSoil, true}};
  for (const auto& c : cases) {
    Terrain().Clear();
    World().particles->Update(0);
    fill(0, 128, 255, 255, makeCell(mtSoil, 5));
    heldKey = c.key;
    int32_t before = liveCount(*World().particles);
    WorldDebugKeys(100, c.y, 0.1f, onlyHeldKey);
    EXPECT_EQ(cellMaterial(Terrain().CellAt(100, c.y)), c.material) << int(c.key);
    EXPECT_EQ(liveCount(*World().particles) > before, c.particles) << int(c.key);
  }
  heldKey = 0x30;
  WorldDebugKeys(0, 0, 0.1f, onlyHeldKey);
  EXPECT_TRUE(debugBounds);
  heldKey = 0;
  WorldDebugKeys(0, 0, 0.1f, onlyHeldKey);
  EXPECT_FALSE(debugBounds);
}

}  // namespace
}  // namespace dustup
