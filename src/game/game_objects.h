#pragma once
// Everything that moves in the world: the game object base class, particles, and the pools that
// recycle them so that nothing is created or freed during play.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>
#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

#include "graphics/color.h"

namespace dustup {

class tSprite;
struct tView;

// 2-D float vector for positions (world pixels) and velocities (pixels per second).
struct tVec2 {
  float x = 0, y = 0;
};

inline tVec2 vec2(float x, float y) { return tVec2{x, y}; }
inline tVec2 operator+(tVec2 a, tVec2 b) { return tVec2{a.x + b.x, a.y + b.y}; }
inline tVec2 operator-(tVec2 a, tVec2 b) { return tVec2{a.x - b.x, a.y - b.y}; }
inline tVec2 operator*(tVec2 a, float s) { return tVec2{a.x * s, a.y * s}; }
inline tVec2 operator*(float s, tVec2 a) { return tVec2{a.x * s, a.y * s}; }
inline tVec2& operator+=(tVec2& a, tVec2 b) { return a = a + b; }
inline tVec2& operator-=(tVec2& a, tVec2 b) { return a = a - b; }
inline tVec2& operator*=(tVec2& a, float s) { return a = a * s; }
inline float lengthSq(tVec2 a) { return a.x * a.x + a.y * a.y; }
inline float length(tVec2 a) { return std::sqrt(lengthSq(a)); }
// The vector divided by its length; the zero vector stays zero.
tVec2 normalize(tVec2 a);
// Angle in degrees, 0 = up, growing clockwise: (len * sin a, -len * cos a).
tVec2 fromAngle(float degrees, float len);

// Round to nearest, ties to even, as every world coordinate is rounded. On x86 one conversion
// instruction does it in the default rounding mode (nearbyint is a library call there).
inline int32_t roundi(float v) {
#if defined(__SSE__) || defined(_M_X64)
  return _mm_cvtss_si32(_mm_set_ss(v));
#else
  return int32_t(std::nearbyint(v));
#endif
}

// Gravity of everything that falls, pixels per second squared, downwards.
constexpr float kGravity = 241.5f;

enum tObjectStatus : uint8_t { osFree = 0, osDying = 1, osAlive = 2 };

class tGameObject {
 public:
  tGameObject() { tGameObject::Reset(); }
  virtual ~tGameObject() = default;

  tVec2 position;
  tVec2 velocity;
  int32_t radius = 1;
  const tSprite* sprite = nullptr;
  tColor color = colorMagenta();
  float age = 0;
  float lifetime = 0;  // 0 = unlimited
  bool gravity = false;
  uint8_t status = osAlive;

  virtual void Reset();
  virtual void Draw(const tView& view);
  virtual void Update(float dt);

  // A free object stays free: it is already on its pool's free stack.
  void Kill() {
    if (status != osFree) status = osDying;
  }
  bool IsAlive() const { return status == osAlive; }
  int32_t RoundX() const { return roundi(position.x); }
  int32_t RoundY() const { return roundi(position.y); }
  // Stores the sprite; the radius becomes the half diagonal of its rectangle, rounded up.
  void SetSprite(const tSprite* s);
  tRect Bounds(int32_t dx, int32_t dy) const;
  // Colour of the sprite under a world point, the sprite centred on the position as drawn.
  tColor PixelAt(int32_t x, int32_t y) const;
  void DrawDebug(const tView& view);
};

class tParticle : public tGameObject {
 public:
  tParticle() { tParticle::Reset(); }

  bool collide = false;       // test the terrain on every update
  int32_t digStrength = 0;    // erosion strength on impact, radius 1
  uint8_t drawMode = 2;       // blend
  uint16_t depositCell = 0;   // placed in the terrain on impact when its material is not 0

  void Reset() override;
  void Draw(const tView& view) override;
  void Update(float dt) override;

  // Particles come from blocks of slots of a cache line each, handed out in order, so that the
  // pool's passes walk memory forwards a line per particle.
  static void* operator new(std::size_t size);
  static void operator delete(void* p, std::size_t size);
};

// Inline, so that the particle pool's allocation resets without a call.
inline void tGameObject::Reset() {
  position = tVec2{};
  velocity = tVec2{};
  radius = 1;
  sprite = nullptr;
  color = colorMagenta();
  age = 0;
  lifetime = 0;
  status = osAlive;
  gravity = false;
}

inline void tParticle::Reset() {
  tGameObject::Reset();
  lifetime = 1.0f;
  color = tColor{0, 0, 255, 255};
  collide = false;
  digStrength = 0;
  drawMode = 2;  // blend
  depositCell = 0;
}

// A pool of objects. A dead object is recycled through the free stack instead of being freed.
// The pool keeps a bit per object that is in use (added, or allocated and not yet recycled), so
// that its passes visit those objects only, in index order, whatever the pool's size.
class tGameObjectList {
 public:
  explicit tGameObjectList(int32_t capacity);
  virtual ~tGameObjectList() = default;

  virtual void Draw(const tView& view);
  virtual void Update(float dt);

  // The list owns the object.
  void Add(std::unique_ptr<tGameObject> object);
  // A free object, reset, or none when the free stack is empty.
  tGameObject* Allocate() {
    tGameObject* o = TakeFree();
    if (o) o->Reset();
    return o;
  }
  // A free object as its last user left it, or none: for a caller that knows the pool's type
  // and resets the object itself, without the virtual call.
  tGameObject* TakeFree() {
    if (freeCount == 0) return nullptr;
    const int32_t index = freeStack[size_t(--freeCount)];
    // Its bit's word and the word's summary bit exist: the object was in use before it was freed.
    MarkInUse(size_t(index));
    return items[size_t(index)].get();
  }
  tGameObject* Get(int32_t index) const { return items[size_t(index)].get(); }
  int32_t Count() const { return int32_t(items.size()); }
  int32_t FreeCount() const { return freeCount; }

 protected:
  // The update pass with update(object) for a live object: a dying one is recycled, a free
  // one skipped. The set is read afresh at every step: an object allocated or added during the
  // pass behind the current one is updated in this pass, as one allocated before it waits for
  // the next.
  template <class tUpdate>
  void UpdatePass(tUpdate&& update) {
    for (int32_t i = NextInUse(0); i < Count(); i = NextInUse(i + 1)) {
      tGameObject& o = *items[size_t(i)];
      if (o.status == osFree) continue;
      if (o.status == osDying) {
        if (size_t(freeCount) == freeStack.size()) freeStack.resize(freeStack.size() * 2);
        freeStack[size_t(freeCount++)] = i;
        o.status = osFree;
        SetInUse(i, false);
      } else {
        update(o);
      }
    }
  }
  // draw(object) for every live object; objects added while drawing wait for the next pass.
  template <class tDraw>
  void DrawPass(tDraw&& draw) const {
    const int32_t n = Count();
    for (int32_t i = NextInUse(0); i < n; i = NextInUse(i + 1)) {
      tGameObject& o = *items[size_t(i)];
      if (o.status == osAlive) draw(o);
    }
  }

 private:
  // The first object in use at or after index, or Count() when there is none. The rest of the
  // index's word inline, as the passes step from one object to the next.
  int32_t NextInUse(int32_t index) const {
    if (index < Count()) {
      const size_t word = size_t(index) >> 6;
      if (const uint64_t bits = inUse[word] & (~uint64_t(0) << (index & 63)))
        return std::min(Count(), int32_t(word * 64 + size_t(std::countr_zero(bits))));
    }
    return NextInUseAfterWord(index);
  }
  // The same, for an index whose word has no object in use at or after it.
  int32_t NextInUseAfterWord(int32_t index) const;
  void SetInUse(int32_t index, bool used);
  // Sets the bit of an index whose word exists already, and its word's summary bit.
  void MarkInUse(size_t index) {
    const size_t word = index >> 6;
    inUse[word] |= uint64_t(1) << (index & 63);
    wordsInUse[word >> 6] |= uint64_t(1) << (word & 63);
  }

  std::vector<std::unique_ptr<tGameObject>> items;
  std::vector<uint64_t> inUse;
  // A bit per word of inUse that has any bit set, so that a pass skips 4,096 free slots at a time.
  std::vector<uint64_t> wordsInUse;
  // Starts at the capacity and grows when more objects die at once than it can hold.
  std::vector<int32_t> freeStack;
  int32_t freeCount = 0;
};

// The particle pool: it holds particles only, so its passes call their update and draw without
// the virtual call, and the single blended pixels are drawn in runs that fetch their page
// pixels ahead.
class tParticleList : public tGameObjectList {
 public:
  using tGameObjectList::tGameObjectList;
  void Draw(const tView& view) override;
  void Update(float dt) override;
};

class tTankList : public tGameObjectList {
 public:
  using tGameObjectList::tGameObjectList;
};

struct tTankEnumerator {
  const tTankList* list = nullptr;
  int32_t index = -1;
  bool MoveNext() { return ++index < list->Count(); }
  tGameObject* Current() const { return list->Get(index); }
};

// Drawn with every object when set: the key B in a battle holds it.
extern bool debugBounds;

}  // namespace dustup
