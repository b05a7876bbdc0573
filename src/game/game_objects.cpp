#include "game/game_objects.h"

#include <algorithm>
#include <bit>
#include <numbers>

#include "foundation/trig.h"
#include "game/game.h"
#include "game/resources.h"
#include "graphics/graph32.h"
#include "graphics/graph32_ref.h"
#include "graphics/sprite.h"
#include "graphics/template.h"

namespace dustup {

bool debugBounds = false;

tVec2 normalize(tVec2 a) {
  float len = length(a);
  return len == 0 ? tVec2{} : tVec2{a.x / len, a.y / len};
}

tVec2 fromAngle(float degrees, float len) {
  double a = double(degrees) * std::numbers::pi / 180.0;
  return tVec2{float(len * trig::sin(a)), float(-len * trig::cos(a))};
}

void tGameObject::Update(float dt) {
  position += velocity * dt;
  age += dt;
  if (gravity) velocity.y += kGravity * dt;
  if (lifetime > 0 && age >= lifetime) status = osDying;
}

void tGameObject::Draw(const tView& view) { view.PutPixel(tPoint{RoundX(), RoundY()}, color); }

void tGameObject::SetSprite(const tSprite* s) {
  sprite = s;
  if (!s) return;
  float hw = float(s->rect.w) / 2.0f, hh = float(s->rect.h) / 2.0f;
  radius = int32_t(std::ceil(std::sqrt(hw * hw + hh * hh)));
}

tRect tGameObject::Bounds(int32_t dx, int32_t dy) const {
  int32_t x = RoundX() + dx, y = RoundY() + dy;
  if (radius < 1) return tRect{x, y, 0, 0};
  return tRect{x - radius + 1, y - radius + 1, 2 * radius - 1, 2 * radius - 1};
}

tColor tGameObject::PixelAt(int32_t x, int32_t y) const {
  if (!sprite) return colorTransparent();
  return sprite->PixelAt(x + sprite->cw / 2 - RoundX(), y + sprite->ch / 2 - RoundY());
}

void tGameObject::DrawDebug(const tView& view) {
  view.PutPixel(tPoint{RoundX(), RoundY()}, color);
  if (radius >= 2) view.FrameRect(Bounds(0, 0), color);
}

namespace {

// The particles' slots: blocks of kBlockSlots lines, a free list of returned slots, and the
// number of slots in use, so that the blocks go back once every particle is gone.
constexpr size_t kSlot = 64, kBlockSlots = 1024;
static_assert(sizeof(tParticle) <= kSlot && alignof(tParticle) <= kSlot);
struct tParticleSlots {
  std::vector<void*> blocks;  // as allocated; the slots start at the first line boundary
  std::vector<void*> returned;
  size_t nextInBlock = kBlockSlots;
  size_t inUse = 0;
};
tParticleSlots particleSlots;

}  // namespace

void* tParticle::operator new(std::size_t size) {
  if (size != sizeof(tParticle)) return ::operator new(size);
  tParticleSlots& s = particleSlots;
  if (!s.returned.empty()) {
    void* p = s.returned.back();
    s.returned.pop_back();
    s.inUse++;
    return p;
  }
  if (s.nextInBlock == kBlockSlots) {
    // Room for every slot to come back, so that giving one back never allocates.
    s.returned.reserve((s.blocks.size() + 1) * kBlockSlots);
    s.blocks.reserve(s.blocks.size() + 1);
    s.blocks.push_back(::operator new(kSlot * (kBlockSlots + 1)));
    s.nextInBlock = 0;
  }
  const auto first = (reinterpret_cast<uintptr_t>(s.blocks.back()) + kSlot - 1) & ~uintptr_t(kSlot - 1);
  s.inUse++;
  return reinterpret_cast<void*>(first + kSlot * s.nextInBlock++);
}

void tParticle::operator delete(void* p, std::size_t size) {
  if (size != sizeof(tParticle)) {
    ::operator delete(p);
    return;
  }
  tParticleSlots& s = particleSlots;
  if (--s.inUse > 0) {
    s.returned.push_back(p);
    return;
  }
  for (void* block : s.blocks) ::operator delete(block);
  s = tParticleSlots{};
}

namespace {

// A particle that hit the terrain at (x, y) digs, leaves its cell and dies.
[[gnu::noinline]] void land(tParticle& p, int32_t x, int32_t y, tTerrain& terrain) {
  if (p.digStrength > 0) terrain.Erode(x, y, 1, p.digStrength);
  if (cellMaterial(p.depositCell) != mtEmpty) terrain.Deposit(x, y, p.depositCell);
  p.Kill();
}

// The particle's update, inline in the particle pool's pass.
inline void updateParticle(tParticle& p, float dt) {
  p.tGameObject::Update(dt);
  // A particle without a lifetime never fades (and never divides by zero).
  if (p.lifetime > 0) p.color.a = uint8_t(std::clamp(roundi((1.0f - p.age / p.lifetime) * 255.0f), 0, 255));
  if (!p.collide) return;
  const int32_t x = p.RoundX(), y = p.RoundY();
  tTerrain& terrain = Terrain();
  if (cellMaterial(terrain.CellAt(x, y)) != mtEmpty) land(p, x, y, terrain);
}

}  // namespace

void tParticle::Update(float dt) { updateParticle(*this, dt); }

void tParticle::Draw(const tView& view) {
  if (radius < 1 || !view.page) return;
  int32_t x = RoundX() + view.origin.x, y = RoundY() + view.origin.y;
  if (radius == 1 && drawMode == dmBlend) {
    if (tColor* p = view.page->PixelAddr(x, y)) *p = blendSinglePixel(*p, color);
    view.notify(tRect{x, y, 1, 1});
    return;
  }
  const tTemplate* shapes = LoadedTemplate();
  if (!shapes) return;
  tRect changed;
  DrawTemplate(*shapes, *view.page, x, y, uint16_t(radius - 1), color, drawMode, changed, view.backend);
  view.notify(changed);
}

tGameObjectList::tGameObjectList(int32_t capacity) : freeStack(size_t(std::max(capacity, 1))) {}

void tGameObjectList::SetInUse(int32_t index, bool used) {
  const size_t word = size_t(index) >> 6;
  if (word >= inUse.size()) {
    inUse.resize(word + 1, 0);
    wordsInUse.resize((word >> 6) + 1, 0);
  }
  if (used) {
    MarkInUse(size_t(index));
    return;
  }
  inUse[word] &= ~(uint64_t(1) << (index & 63));
  if (inUse[word] == 0) wordsInUse[word >> 6] &= ~(uint64_t(1) << (word & 63));
}

int32_t tGameObjectList::NextInUseAfterWord(int32_t index) const {
  const int32_t count = Count();
  if (index >= count) return count;
  // The next word with any object in use, found 64 words at a time.
  size_t word = (size_t(index) >> 6) + 1;
  size_t group = word >> 6;
  if (group >= wordsInUse.size()) return count;
  uint64_t words = wordsInUse[group] & (~uint64_t(0) << (word & 63));
  while (words == 0) {
    if (++group >= wordsInUse.size()) return count;
    words = wordsInUse[group];
  }
  word = group * 64 + size_t(std::countr_zero(words));
  return std::min(count, int32_t(word * 64 + size_t(std::countr_zero(inUse[word]))));
}

void tGameObjectList::Add(std::unique_ptr<tGameObject> object) {
  items.push_back(std::move(object));
  // In use whatever its status: the tank pool's objects are switched on and off directly.
  SetInUse(Count() - 1, true);
}

void tGameObjectList::Update(float dt) {
  UpdatePass([dt](tGameObject& o) { o.Update(dt); });
}

void tGameObjectList::Draw(const tView& view) {
  DrawPass([&view](tGameObject& o) {
    o.Draw(view);
    if (debugBounds) o.DrawDebug(view);
  });
}

void tParticleList::Update(float dt) {
  UpdatePass([dt](tGameObject& o) { updateParticle(static_cast<tParticle&>(o), dt); });
}

void tParticleList::Draw(const tView& view) {
  if (debugBounds || !view.page) {
    tGameObjectList::Draw(view);
    return;
  }
  // The single blended pixels wait in a run, their page pixels fetched as they join it, and
  // are drawn and reported in the order of the pool as the run fills or another kind of
  // particle comes.
  constexpr int32_t kRun = 32;
  tColor* pixels[kRun];  // none outside the page
  tColor colors[kRun];
  int32_t xs[kRun], ys[kRun];
  int32_t pending = 0;
  auto drawRun = [&] {
    for (int32_t k = 0; k < pending; k++) {
      if (pixels[k]) *pixels[k] = blendSinglePixel(*pixels[k], colors[k]);
      view.notify(tRect{xs[k], ys[k], 1, 1});
    }
    pending = 0;
  };
  tPage& page = *view.page;
  DrawPass([&](tGameObject& o) {
    auto& p = static_cast<tParticle&>(o);
    if (p.radius != 1 || p.drawMode != dmBlend) {
      drawRun();
      p.tParticle::Draw(view);
      return;
    }
    const int32_t x = p.RoundX() + view.origin.x, y = p.RoundY() + view.origin.y;
    tColor* pixel = page.PixelAddr(x, y);
    if (pixel) __builtin_prefetch(pixel, 1);
    pixels[pending] = pixel;
    colors[pending] = p.color;
    xs[pending] = x;
    ys[pending] = y;
    pending++;
    if (pending == kRun) drawRun();
  });
  drawRun();
}

}  // namespace dustup
