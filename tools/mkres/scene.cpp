/*
 * Composes a mock game screen of 320 by 240 from the sprite sheet and the particle template.
 * buildScene paints sky and ground, places tanks on the dunes, then copies the picture to an
 * engine page for the particles and back again for the last sprites and the panels. groundAt is
 * the shared height function: the ground, the tanks and the crater burst all take their position
 * from it.
 */
#include "scene.h"

#include <cmath>
#include <memory>

#include "blob.h"
#include "fonts.h"
#include "graphics/graph8.h"
#include "graphics/template.h"
#include "page_convert.h"
#include "sprites.h"
#include "synth.h"
#include "title.h"

namespace dustup::mkres {

namespace {

constexpr int kScreenW = 320, kScreenH = 240, kWorldX = 32, kWorld = 256;

// Height of the ground at world column x: rolling dunes with a crater dug near the middle.
int groundAt(int x) {
  float h = 172.0f + 22.0f * std::sin(x * 0.021f + 0.4f) + 9.0f * std::sin(x * 0.067f + 2.0f);
  float crater = float(x - 150);
  // Larger values lie lower on screen, so the half ellipse digs up to 10 pixels down at column
  // 150. The width test also keeps the square root's argument positive.
  if (std::fabs(crater) < 14) h += 10.0f * std::sqrt(1.0f - (crater / 14.0f) * (crater / 14.0f));
  return int(h);
}

void paintWorld(tImage& img, tNoise& n) {
  for (int y = 0; y < kScreenH; ++y)
    for (int x = 0; x < kScreenW; ++x) {
      bool world = x >= kWorldX && x < kWorldX + kWorld;
      tRGBA sky = duskAt(std::pow(float(y) / 205.0f, 1.4f));
      img.put(x, y, world ? sky : shade(sky, 0.35f));
    }
  for (int i = 0; i < 120; ++i) {
    int x = kWorldX + int(n.next() % kWorld), y = int(n.next() % 110);
    // Stars fade towards the horizon: alpha is 230 on the top row and 12 on row 109, the lowest
    // one used.
    img.blend(x, y, rgba(255, 245, 255, std::max(0, 230 - 2 * y)));
  }
  // Falling-sand ground: sand over dirt over rock, every cell a little different.
  for (int x = 0; x < kWorld; ++x) {
    int top = groundAt(x);
    for (int y = top; y < kWorld; ++y) {
      int depth = y - top;
      tRGBA c = depth < 14 ? rgba(222, 178, 104) : depth < 56 ? rgba(150, 98, 58) : rgba(104, 100, 108);
      if (depth >= 14 && depth < 16) c = mix(rgba(222, 178, 104), rgba(150, 98, 58), 0.5f);
      c = shade(c, 0.88f + 0.2f * n.uniform());
      if (depth == 0) c = shade(c, 1.12f);
      // World row 16 is the top of the screen, so the last world row, 255, lands on screen row
      // 239. Whatever stands on the ground must subtract the same 16.
      img.put(kWorldX + x, y - 16, c);
    }
  }
}

void sprite(tImage& img, const tImage& sheet, int frame, int x, int y, bool mirror = false) {
  tImage cell = sheet.crop((frame % 16) * kCell, (frame / 16) * kCell, kCell, kCell);
  if (mirror) cell = cell.mirrored();
  img.paste(cell, x - kCell / 2, y - kCell / 2);
}

void tank(tImage& img, const tImage& sheet, int frame, int worldX, bool mirror = false) {
  // The cell's centre sits 5 pixels above the ground surface at its column.
  sprite(img, sheet, frame, kWorldX + worldX, groundAt(worldX) - 16 - 5, mirror);
}

void panel(tImage& img, const tImage& sheet, int x, int icon, const char* name) {
  img.paste(sheet.crop(kHudX, kHudY, kHudWidth, kHudHeight), x, 0, false);
  sprite(img, sheet, icon, x + 9, 9);
  drawText(img, x + 20, 5, name, rgba(255, 255, 255));
}

}  // namespace

tImage buildScene(const tImage& sheet, const std::vector<uint8_t>& blob) {
  tImage img(kScreenW, kScreenH);
  // paintWorld draws from this same generator, so adding or removing a draw there changes the
  // numbers the particles below receive.
  tNoise n(42);
  paintWorld(img, n);

  tank(img, sheet, 2, 30);
  tank(img, sheet, 6, 62);
  tank(img, sheet, 13, 96);
  tank(img, sheet, 16 + 3, 180, true);
  tank(img, sheet, 16 + 12, 236, true);
  sprite(img, sheet, 128 + 16 + 6, kWorldX + 205, 84);

  // Particles through the engine's template: a burst of fire and sand in the crater, a
  // plasma trail, smoke.
  tTemplate t;
  t.source = std::make_unique<tPage8>(kBlobSize, kBlobSize, 0);
  for (int y = 0; y < kBlobSize; ++y)
    for (int x = 0; x < kBlobSize; ++x) t.source->PutPixel(x, y, blob[size_t(y) * kBlobSize + size_t(x)]);
  BuildShapes(t);
  // The page is a copy of the picture so far. What is painted into img between here and the
  // fromPage call below is lost, so later sprites wait until after it.
  std::unique_ptr<tPage> page = toPage(img);
  tRect changed;
  auto stamp = [&](float x, float y, int size, tColor c, uint8_t mode) {
    DrawTemplate(t, *page, int(x), int(y), uint16_t(size), c, mode, changed);
  };
  // groundAt(150) is 168 with the crater, which puts the burst at (182, 150).
  const float bx = kWorldX + 150, by = float(groundAt(150) - 16 - 2);
  for (int i = 0; i < 60; ++i) {
    // Angles between pi and two pi have a negative sine, which points up on screen. Multiplying
    // two random factors crowds the fire towards the centre.
    float a = float(M_PI) * (1.05f + 0.9f * n.uniform()), r = 22.0f * n.uniform() * n.uniform();
    stamp(bx + std::cos(a) * r * 1.4f, by + std::sin(a) * r, 1 + int(n.next() % 5), tColor{30, 120, 255, 200}, tmAdd);
  }
  for (int i = 0; i < 30; ++i) {
    float a = float(M_PI) * (1.1f + 0.8f * n.uniform()), r = 30.0f * n.uniform();
    stamp(bx + std::cos(a) * r * 1.6f, by + std::sin(a) * r, 0, tColor{104, 178, 222, 255}, tmBlend);
  }
  stamp(bx, by - 4, 6, tColor{160, 230, 255, 255}, tmAdd);
  // Each puff sits 2 pixels right of and 3 above the one before, and the size grows from 3 to 6.
  for (int i = 0; i < 12; ++i)
    stamp(bx - 10 + float(i) * 2, by - 26 - float(i) * 3, 3 + i / 3, tColor{70, 60, 60, 70}, tmBlend);
  // A plasma ball on its way from the heavy tank, trailing sparks.
  for (int i = 0; i < 24; ++i) {
    // As s nears 1 the trail approaches (190, 96), next to the centre of the ball sprite pasted at
    // (192, 96) afterwards.
    float s = float(i) / 24.0f;
    static const tColor trail[3] = {{255, 126, 54, 255}, {255, 73, 32, 255}, {255, 132, 90, 255}};
    stamp(kWorldX + 108 + s * 50, 126 - s * 30 + std::sin(s * 9) * 2, 1, trail[i % 3], tmAdd);
  }
  img = fromPage(*page);
  sprite(img, sheet, 189, kWorldX + 160, 96);
  // A micro nuke climbing from the launcher, and its smoke.
  sprite(img, sheet, 179, kWorldX + 84, 112);
  // The panels go on last so that nothing in the scene covers them.
  panel(img, sheet, 32, 173, "Plasma");
  panel(img, sheet, 160, 163, "Micro Nuke");
  return img;
}

}  // namespace dustup::mkres
