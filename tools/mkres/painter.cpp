/*
 * Draws shaded shapes into an image held by reference. Each shape gives its centre and reach to
 * scan, which walks a square of image pixels around the transformed centre and hands every pixel's
 * local position to the shape's lambda. The lambda rejects points outside, works out a light value
 * and calls paint, which picks the ramp colour. Shading uses local coordinates, so it turns with a
 * rotated shape.
 */
#include "painter.h"

#include <algorithm>
#include <cmath>

namespace dustup::mkres {

namespace ramps {
const tRamp team[2] = {
    {rgba(20, 34, 78), rgba(34, 68, 138), rgba(50, 108, 196), rgba(92, 160, 236), rgba(170, 214, 255)},
    {rgba(80, 18, 22), rgba(142, 32, 30), rgba(204, 58, 42), rgba(240, 112, 70), rgba(255, 184, 136)}};
const tRamp metal = {rgba(38, 40, 48), rgba(76, 80, 92), rgba(118, 124, 136), rgba(168, 174, 184),
                     rgba(222, 226, 232)};
const tRamp track = {rgba(24, 22, 28), rgba(42, 40, 48), rgba(62, 60, 68), rgba(92, 90, 98),
                     rgba(128, 126, 134)};
const tRamp glass = {rgba(24, 52, 72), rgba(46, 102, 136), rgba(84, 164, 204), rgba(150, 218, 240),
                     rgba(232, 250, 255)};
const tRamp brass = {rgba(92, 58, 18), rgba(150, 102, 28), rgba(206, 152, 44), rgba(240, 204, 86),
                     rgba(255, 242, 170)};
const tRamp dirt = {rgba(58, 36, 20), rgba(96, 62, 34), rgba(138, 94, 54), rgba(176, 128, 78),
                    rgba(212, 170, 112)};
const tRamp lava = {rgba(110, 20, 8), rgba(186, 48, 10), rgba(240, 104, 18), rgba(255, 176, 40),
                    rgba(255, 240, 150)};
const tRamp plasma = {rgba(24, 40, 150), rgba(40, 90, 230), rgba(70, 140, 255), rgba(140, 200, 255),
                      rgba(236, 248, 255)};
const tRamp bone = {rgba(100, 96, 92), rgba(160, 156, 150), rgba(206, 202, 194), rgba(236, 234, 228),
                    rgba(255, 255, 252)};
const tRamp signal = {rgba(90, 10, 10), rgba(160, 24, 20), rgba(220, 44, 32), rgba(250, 96, 64),
                      rgba(255, 170, 140)};
}  // namespace ramps

void tPainter::setTransform(float angleDeg, tVec pivot, tVec offset) {
  float a = angleDeg * float(M_PI) / 180.0f;
  cos_ = std::cos(a);
  sin_ = std::sin(a);
  pivot_ = pivot;
  offset_ = offset;
}

// Must stay the exact inverse of the forward mapping in scan, hence the swapped signs on the sin_
// terms. If the two drift apart, scan searches the wrong square and shapes are cut off.
tVec tPainter::toLocal(float px, float py) const {
  // Undo the offset, then rotate back about the pivot.
  float dx = px - offset_.x - pivot_.x;
  float dy = py - offset_.y - pivot_.y;
  return {pivot_.x + cos_ * dx + sin_ * dy, pivot_.y - sin_ * dx + cos_ * dy};
}

void tPainter::paint(int x, int y, const tRamp& ramp, float light, int bias) {
  // The 0.999 cap puts full light on step 4 before the bias is added, so light 1.0 with bias -1
  // gives step 3. The second clamp keeps any bias inside the ramp.
  int level = int(std::floor(std::clamp(light, 0.0f, 0.999f) * 5.0f)) + bias;
  img_.put(x, y, ramp[size_t(std::clamp(level, 0, 4))]);
}

template <class F>
void tPainter::scan(float cx, float cy, float reach, F&& f) {
  // The shape's bounding circle in image space: its centre carried by the transform.
  float r = reach + 1.5f;
  float dx = cx - pivot_.x, dy = cy - pivot_.y;
  float wx = pivot_.x + cos_ * dx - sin_ * dy + offset_.x;
  float wy = pivot_.y + sin_ * dx + cos_ * dy + offset_.y;
  // Rotation keeps distances, so this square holds the shape at any angle.
  int x0 = int(std::floor(wx - r)), x1 = int(std::ceil(wx + r));
  int y0 = int(std::floor(wy - r)), y1 = int(std::ceil(wy + r));
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      tVec l = toLocal(x + 0.5f, y + 0.5f);
      f(x, y, l);
    }
}

void tPainter::ellipse(float cx, float cy, float rx, float ry, const tRamp& ramp, int bias) {
  scan(cx, cy, std::max(rx, ry), [&](int x, int y, tVec l) {
    float nx = (l.x - cx) / rx, ny = (l.y - cy) / ry;
    float d2 = nx * nx + ny * ny;
    // Leaving here also keeps a negative number out of the square root. At the centre nz is 1 and
    // light is 0.42 + 0.5 * 0.6 = 0.72, step 3.
    if (d2 > 1.0f) return;
    float nz = std::sqrt(1.0f - d2);
    // Light from the upper left and a little from the front.
    float light = 0.42f + 0.5f * (-0.45f * nx - 0.65f * ny + 0.6f * nz);
    paint(x, y, ramp, light, bias);
  });
}

void tPainter::box(float x0, float y0, float x1, float y1, const tRamp& ramp, int bias) {
  polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, ramp, bias);
}

void tPainter::polygon(const std::vector<tVec>& pts, const tRamp& ramp, int bias) {
  float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
  for (auto p : pts) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  float cx = (minX + maxX) / 2, cy = (minY + maxY) / 2;
  float reach = std::hypot(maxX - minX, maxY - minY) / 2;
  scan(cx, cy, reach, [&](int x, int y, tVec l) {
    bool in = false;
    for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
      const tVec& a = pts[i];
      const tVec& b = pts[j];
      // Each edge crossed to the right of the point flips in. The first test holds only when the
      // edge's ends differ in y, so the division never has a zero divisor.
      if ((a.y > l.y) != (b.y > l.y) && l.x < (b.x - a.x) * (l.y - a.y) / (b.y - a.y) + a.x) in = !in;
    }
    if (!in) return;
    float h = std::max(maxY - minY, 0.01f);
    float t = (l.y - minY) / h;  // 0 at the top
    float light;
    // Halfway down a tall shape t is 0.5 and light 0.55, step 2; the top edge's 0.85 gives step 4.
    if (l.y - minY < 1.0f)
      light = 0.85f;  // lit top edge
    else if (maxY - l.y < 1.0f)
      light = 0.25f;  // shadowed bottom edge
    else
      light = 0.7f - 0.3f * t;
    paint(x, y, ramp, light, bias);
  });
}

void tPainter::capsule(tVec a, tVec b, float radius, const tRamp& ramp, int bias) {
  float cx = (a.x + b.x) / 2, cy = (a.y + b.y) / 2;
  float len = std::hypot(b.x - a.x, b.y - a.y);
  scan(cx, cy, len / 2 + radius, [&](int x, int y, tVec l) {
    float vx = b.x - a.x, vy = b.y - a.y;
    // Clamping t to the segment makes the rounded ends. When a equals b, t is 0 and the shape is a
    // disc.
    float t = len > 0 ? ((l.x - a.x) * vx + (l.y - a.y) * vy) / (len * len) : 0;
    t = std::clamp(t, 0.0f, 1.0f);
    float qx = l.x - (a.x + vx * t), qy = l.y - (a.y + vy * t);
    float d = std::hypot(qx, qy);
    if (d > radius) return;
    // Signed side: the normal pointing up (screen) is the lit one.
    float nx = len > 0 ? -vy / len : 0, ny = len > 0 ? vx / len : -1;
    // Image y grows downwards, so a normal with positive y is turned round. A horizontal rod gets
    // (0, -1): light 0.95 on its top rim, 0.15 on its bottom rim.
    if (ny > 0) {
      nx = -nx;
      ny = -ny;
    }
    float side = radius > 0 ? (qx * nx + qy * ny) / radius : 0;  // +1 on the upper side
    // Rotating the rod with the transform keeps "up" in image space close enough.
    float light = 0.55f + 0.4f * side;
    paint(x, y, ramp, light, bias);
  });
}

}  // namespace dustup::mkres
