#include "title.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fonts.h"
#include "sprites.h"
#include "synth.h"

namespace dustup::mkres {

tRGBA duskAt(float s) {
  static const tRGBA stops[7] = {rgba(47, 22, 40),  rgba(45, 25, 41),   rgba(43, 29, 47),  rgba(40, 44, 64),
                                 rgba(40, 89, 120), rgba(206, 131, 99), rgba(253, 252, 134)};
  s = std::clamp(s, 0.0f, 1.0f) * 6.0f;
  int i = std::min(int(s), 5);
  return mix(stops[i], stops[i + 1], s - float(i));
}

namespace {

float dune(float x, float base, float a1, float f1, float a2, float f2, float phase) {
  return base + a1 * std::sin(x * f1 + phase) + a2 * std::sin(x * f2 + phase * 1.7f);
}

void paintLandscape(tImage& img, tNoise& n) {
  for (int y = 0; y < kTitleHeight; ++y)
    for (int x = 0; x < kTitleWidth; ++x) img.put(x, y, duskAt(std::pow(float(y) / 172.0f, 1.5f)));
  // Stars in the upper, darker sky.
  for (int i = 0; i < 160; ++i) {
    int x = int(n.next() % kTitleWidth), y = int(n.next() % 120);
    int a = 255 - y * 2;
    img.blend(x, y, rgba(255, 240 - int(n.next() % 60), 255, std::max(a, 0)));
  }
  // Three dune ridges, far to near: darker and bluer far away, warm sand in front.
  struct tRidge {
    float base, a1, f1, a2, f2, phase;
    tRGBA top, bottom;
  };
  const tRidge ridges[3] = {
      {150, 10, 0.021f, 4, 0.063f, 1.0f, rgba(120, 70, 72), rgba(88, 48, 60)},
      {172, 12, 0.017f, 5, 0.051f, 2.4f, rgba(176, 112, 70), rgba(130, 78, 56)},
      {196, 9, 0.013f, 6, 0.041f, 4.1f, rgba(222, 170, 102), rgba(166, 110, 64)},
  };
  for (const tRidge& r : ridges)
    for (int x = 0; x < kTitleWidth; ++x) {
      int top = int(dune(float(x), r.base, r.a1, r.f1, r.a2, r.f2, r.phase));
      for (int y = std::max(top, 0); y < kTitleHeight; ++y) {
        float t = std::min(1.0f, float(y - top) / 40.0f);
        tRGBA c = mix(r.top, r.bottom, t);
        // Falling-sand grain: a little per-pixel noise.
        float g = 0.92f + 0.16f * n.uniform();
        c = shade(c, g);
        if (y == top) c = shade(r.top, 1.18f);
        img.put(x, y, c);
      }
    }
}

// The letters of the name as drawn for the logo: nine rows, the baseline under row 6 and the
// p's tail below it.
const char* const kLogoLetters[6][9] = {
    {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####.", ".....", "....."},  // D
    {"....", "....", "#..#", "#..#", "#..#", "#..#", ".###", "....", "...."},         // u
    {"....", "....", ".###", "#...", ".##.", "...#", "###.", "....", "...."},         // s
    {".#..", ".#..", "####", ".#..", ".#..", ".#..", "..##", "....", "...."},         // t
    {"....", "....", "#..#", "#..#", "#..#", "#..#", ".###", "....", "...."},         // u
    {"....", "....", "###.", "#..#", "#..#", "#..#", "###.", "#...", "#..."},         // p
};

std::vector<std::string> logoRows() {
  std::vector<std::string> rows(9);
  for (const auto& letter : kLogoLetters)
    for (int r = 0; r < 9; ++r) rows[size_t(r)] += std::string(letter[r]) + ".";
  return rows;
}

// The name in chunky bevelled blocks, sand-gold with a dark rim and a drop shadow.
void paintLogo(tImage& img, int scale, int top) {
  std::vector<std::string> rows = logoRows();
  int width = int(rows[0].size() - 1) * scale;
  int left = (kTitleWidth - width) / 2;
  tImage mask(kTitleWidth, kTitleHeight);
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t k = 0; k < rows[r].size(); ++k)
      if (rows[r][k] == '#') mask.fillRect(left + int(k) * scale, top + int(r) * scale, scale, scale, rgba(255, 255, 255));
  auto ink = [&](int px, int py) { return alphaOf(mask.at(px, py)) != 0; };
  // Shadow.
  for (int y = 0; y < kTitleHeight; ++y)
    for (int x2 = 0; x2 < kTitleWidth; ++x2)
      if (ink(x2 - 4, y - 5)) img.blend(x2, y, rgba(20, 8, 24, 150));
  for (int y = 0; y < kTitleHeight; ++y)
    for (int x2 = 0; x2 < kTitleWidth; ++x2) {
      if (!ink(x2, y)) {
        bool rim = ink(x2 - 1, y) || ink(x2 + 1, y) || ink(x2, y - 1) || ink(x2, y + 1) || ink(x2 - 2, y) ||
                   ink(x2 + 2, y) || ink(x2, y - 2) || ink(x2, y + 2);
        if (rim) img.put(x2, y, rgba(34, 16, 30));
        continue;
      }
      // Vertical gold gradient with a bright top bevel and a dark lower bevel.
      float t = float(y - top) / float(7 * scale);
      tRGBA c = mix(rgba(255, 238, 150), rgba(214, 104, 40), t);
      bool lit = !ink(x2, y - 2) || !ink(x2 - 2, y);
      bool dark = !ink(x2, y + 2) || !ink(x2 + 2, y);
      if (lit) c = shade(c, 1.25f);
      if (dark) c = shade(c, 0.62f);
      // A band of sand running through the letters.
      if (((x2 + y * 2) / 3) % 9 == 0) c = shade(c, 0.93f);
      img.put(x2, y, c);
    }
}

void paintSprite(tImage& img, const tImage& sheet, int frame, int x, int y, int scale, bool mirror) {
  tImage cell = sheet.crop((frame % 16) * kCell, (frame / 16) * kCell, kCell, kCell);
  if (mirror) cell = cell.mirrored();
  img.paste(cell.scaled(scale), x, y);
}

// A shell in flight: a dotted arc with a glowing head.
void paintArc(tImage& img, float x0, float y0, float vx, float vy, float seconds) {
  for (float t = 0; t < seconds; t += 0.012f) {
    float x = x0 + vx * t, y = y0 + vy * t + 120.0f * t * t;
    float fade = t / seconds;
    img.blend(int(x), int(y), rgba(255, 220, 140, int(40 + 160 * fade)));
  }
  float t = seconds;
  int hx = int(x0 + vx * t), hy = int(y0 + vy * t + 120.0f * t * t);
  img.blend(hx, hy, rgba(255, 255, 230));
  img.blend(hx + 1, hy, rgba(255, 200, 90, 200));
  img.blend(hx, hy + 1, rgba(255, 200, 90, 200));
}

// A burst of sand where a shell came down.
void paintBurst(tImage& img, tNoise& n, int cx, int cy) {
  for (int i = 0; i < 220; ++i) {
    float a = float(M_PI) * (1.0f + n.uniform());  // upper half
    float r = 2.0f + 18.0f * n.uniform() * n.uniform();
    int x = cx + int(std::cos(a) * r * 1.3f), y = cy + int(std::sin(a) * r);
    tRGBA c = mix(rgba(255, 240, 160), rgba(200, 110, 50), r / 20.0f);
    img.blend(x, y, rgba(redOf(c), greenOf(c), blueOf(c), 220));
  }
  for (int i = 0; i < 30; ++i) img.blend(cx + int(n.next() % 7) - 3, cy - int(n.next() % 5), rgba(255, 255, 220));
}

}  // namespace

tImage buildTitle(const tImage& sheet) {
  tImage img(kTitleWidth, kTitleHeight);
  tNoise n(1996);
  paintLandscape(img, n);
  // Blue column on the left, red column on the right, facing each other.
  paintSprite(img, sheet, 12, 18, 160, 2, false);
  paintSprite(img, sheet, 2, 52, 166, 2, false);
  paintSprite(img, sheet, 7, 80, 170, 2, false);
  paintSprite(img, sheet, 16 + 13, 268, 162, 2, true);
  paintSprite(img, sheet, 16 + 2, 238, 168, 2, true);
  paintSprite(img, sheet, 128 + 16 + 10, 220, 104, 2, true);
  paintArc(img, 104, 172, 88, -150, 1.26f);
  paintBurst(img, n, 212, 188);
  paintLogo(img, 8, 26);
  std::string sub = "artillery on shifting sand";
  int w = textWidth(sub);
  drawText(img, (kTitleWidth - w) / 2 + 1, 106, sub, rgba(30, 12, 30));
  drawText(img, (kTitleWidth - w) / 2, 105, sub, rgba(255, 236, 190));
  return img;
}

}  // namespace dustup::mkres
