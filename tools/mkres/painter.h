#pragma once
// Shaded pixel-art primitives: every shape is tested at pixel centres in its own
// coordinates and coloured from a five-step ramp by a light from the upper left.
#include <array>
#include <vector>

#include "image.h"

namespace dustup::mkres {

// Five colours from deep shadow to highlight.
using tRamp = std::array<tRGBA, 5>;

namespace ramps {
extern const tRamp team[2];
extern const tRamp metal;
extern const tRamp track;
extern const tRamp glass;
extern const tRamp brass;
extern const tRamp dirt;
extern const tRamp lava;
extern const tRamp plasma;
extern const tRamp bone;   // off-white bodies (missiles)
extern const tRamp signal; // red noses and warning paint
}  // namespace ramps

struct tVec {
  float x = 0, y = 0;
};

class tPainter {
 public:
  explicit tPainter(tImage& target) : img_(target) {}

  // All later shapes are rotated by angle degrees (clockwise on screen) about the pivot
  // and shifted by (ox, oy).
  void setTransform(float angleDeg, tVec pivot, tVec offset = {});
  void clearTransform() { setTransform(0, {}, {}); }

  // Spherical shading, lit from the upper left.
  void ellipse(float cx, float cy, float rx, float ry, const tRamp& ramp, int bias = 0);
  // Flat box, top edge lit and bottom edge in shadow.
  void box(float x0, float y0, float x1, float y1, const tRamp& ramp, int bias = 0);
  // Convex or concave polygon (even-odd), shaded like a box over its own height.
  void polygon(const std::vector<tVec>& pts, const tRamp& ramp, int bias = 0);
  // A rod of the given radius, lit on its upper side.
  void capsule(tVec a, tVec b, float radius, const tRamp& ramp, int bias = 0);
  // One exact pixel, untouched by the transform.
  void dot(int x, int y, tRGBA c) { img_.put(x, y, c); }

 private:
  tVec toLocal(float px, float py) const;
  void paint(int x, int y, const tRamp& ramp, float light, int bias);
  template <class F>
  void scan(float cx, float cy, float reach, F&& f);

  tImage& img_;
  float cos_ = 1, sin_ = 0;
  tVec pivot_{}, offset_{};
};

}  // namespace dustup::mkres
