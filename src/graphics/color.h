#pragma once
// Colours, points and rectangles: the small value types every drawing routine passes around.
#include <cstdint>
#include <string>

namespace dustup {

// One pixel, bytes in memory order blue, green, red, alpha (the word 0xAARRGGBB).
struct tColor {
  uint8_t b = 0, g = 0, r = 0, a = 0;
};
static_assert(sizeof(tColor) == 4, "tColor is one 32-bit pixel");

inline bool operator==(tColor x, tColor y) {
  return x.b == y.b && x.g == y.g && x.r == y.r && x.a == y.a;
}

// Each argument is clamped to 0..255.
tColor RGBA(int32_t r, int32_t g, int32_t b, int32_t a = 255);
inline tColor colorWhite() { return tColor{255, 255, 255, 255}; }
inline tColor colorBlack() { return tColor{0, 0, 0, 255}; }
inline tColor colorTransparent() { return tColor{0, 0, 0, 0}; }
inline tColor colorMagenta() { return tColor{255, 0, 255, 255}; }

inline uint32_t colorToDWord(tColor c) {
  return uint32_t(c.b) | uint32_t(c.g) << 8 | uint32_t(c.r) << 16 | uint32_t(c.a) << 24;
}
inline tColor dwordToColor(uint32_t v) {
  return tColor{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

// Per channel round((1 - t) * a) + round(t * b), clamped; t outside 0..1 extrapolates.
tColor Lerp(tColor a, tColor b, float t);
// Per channel (c * t + 255) div 256: the tint rule; white leaves a colour unchanged.
inline tColor Modulate(tColor c, tColor t) {
  return tColor{uint8_t((c.b * t.b + 255) >> 8), uint8_t((c.g * t.g + 255) >> 8),
                uint8_t((c.r * t.r + 255) >> 8), uint8_t((c.a * t.a + 255) >> 8)};
}

struct tPoint {
  int32_t x = 0, y = 0;
};

inline tPoint operator+(tPoint p, tPoint q) { return tPoint{p.x + q.x, p.y + q.y}; }
inline tPoint operator-(tPoint p, tPoint q) { return tPoint{p.x - q.x, p.y - q.y}; }
inline bool operator==(tPoint p, tPoint q) { return p.x == q.x && p.y == q.y; }
// "(x,y)"
std::string pointToStr(tPoint p);

// x, y is the top-left corner; covers x .. x+w-1 and y .. y+h-1; empty when w or h <= 0.
struct tRect {
  int32_t x = 0, y = 0, w = 0, h = 0;

  int32_t right() const { return x + w; }
  int32_t bottom() const { return y + h; }
  int32_t area() const { return w * h; }
  bool isEmpty() const { return w <= 0 || h <= 0; }
  tPoint topLeft() const { return tPoint{x, y}; }
  tPoint topRight() const { return tPoint{x + w, y}; }
  tPoint bottomLeft() const { return tPoint{x, y + h}; }
  tPoint bottomRight() const { return tPoint{x + w, y + h}; }
  bool Contains(int32_t px, int32_t py) const {
    return x <= px && px < int64_t(x) + w && y <= py && py < int64_t(y) + h;
  }
};

inline bool operator==(const tRect& r, const tRect& s) {
  return r.x == s.x && r.y == s.y && r.w == s.w && r.h == s.h;
}

inline tRect Rect(int32_t x, int32_t y, int32_t w, int32_t h) { return tRect{x, y, w, h}; }
// The point moved inside r: first raised to the top-left, then lowered to the last pixel.
tPoint Clamp(const tRect& r, tPoint p);
// r becomes its overlap with s; an overlap thinner than one pixel makes r all zero.
void Intersect(tRect& r, const tRect& s);
// r becomes the smallest rectangle holding both; an empty one adds nothing.
void Unite(tRect& r, const tRect& s);
// A part of r; negative starts and non-positive ends count from the far edge.
tRect SubRect(const tRect& r, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// Moves the bottom-right corner to p; x and y stay.
void AdjustSize(tRect& r, tPoint p);
inline void Clear(tRect& r) { r = tRect{}; }
// "(x,y,w,h)", for messages and test output.
std::string rectToStr(const tRect& r);

}  // namespace dustup
