/*
 * Paints the game's sprite sheet in code: vehicles for two teams, projectiles, weapon icons and
 * the panel behind a player's weapon. Each picture is built in a cell of its own, mostly from
 * shaded shapes laid one over another, and buildSpriteSheet then pastes it at a frame number
 * counted 16 to a row. Painting order matters, since later shapes cover earlier ones and a rim
 * goes on only after the shapes it surrounds. Ground vehicles get their rim in buildSpriteSheet,
 * while helicopters and projectiles that need one add it themselves. The only scattered detail
 * comes from fixed seeds, so each run gives the same picture.
 */
#include "sprites.h"

#include <algorithm>
#include <cmath>

#include "painter.h"

namespace dustup::mkres {

// Gun elevation in degrees for the five frames of a ground vehicle. The index is added to the
// vehicle's first frame number, so the order here is the order in the sheet.
const float kFrameElevation[5] = {0, 18, 36, 54, 72};

namespace {

// Marks a pixel as unpainted: the rotor and the grains of clod test for alpha 0 to tell empty
// pixels from painted ones.
constexpr tRGBA kClear = 0;

tVec polar(tVec from, float elevationDeg, float length) {
  // Screen y grows downwards, so the sine is subtracted to make a positive elevation point up. The
  // tank's gun, 6.2 long from (8.6, 7.2), ends at (14.8, 7.2) when level and near (10.5, 1.3) at
  // 72 degrees.
  float a = elevationDeg * float(M_PI) / 180.0f;
  return {from.x + std::cos(a) * length, from.y - std::sin(a) * length};
}

// p turned by a radians (clockwise on screen) about the pivot.
tVec turn(tVec p, tVec pivot, float a) {
  float dx = p.x - pivot.x, dy = p.y - pivot.y;
  return {pivot.x + dx * std::cos(a) - dy * std::sin(a), pivot.y + dx * std::sin(a) + dy * std::cos(a)};
}

// Medium tank: sloped hull on one track, a dome turret and a slim gun.
void drawTank(tImage& cell, const tRamp& team, float elevation) {
  tPainter p(cell);
  tVec pivot{8.6f, 7.2f};
  // The gun comes first so that the turret, whose ellipse contains the pivot, hides its root at
  // every elevation.
  p.capsule(pivot, polar(pivot, elevation, 6.2f), 0.55f, ramps::metal);
  p.capsule({4.2f, 11.6f}, {11.8f, 11.6f}, 1.25f, ramps::track);
  for (float x : {4.5f, 6.8f, 9.2f, 11.5f}) p.ellipse(x, 11.6f, 0.7f, 0.7f, ramps::track, 2);
  p.polygon({{3.4f, 8.6f}, {12.2f, 8.6f}, {13.8f, 10.6f}, {2.4f, 10.6f}}, team);
  p.ellipse(7.6f, 8.4f, 3.0f, 2.2f, team, 0);
  p.box(3.0f, 8.6f, 4.0f, 9.6f, team, -1);  // rear stowage
}

// Rocket launcher: a six-wheeled carrier with its cab in front and a missile pod that
// swings up from the rear of the bed.
void drawLauncher(tImage& cell, const tRamp& team, float elevation) {
  tPainter p(cell);
  tVec pivot{4.2f, 9.0f};
  // The pod turns about its rear end, so only the front moves with the elevation. The tips and the
  // band are measured along the same line from the pivot and so swing with it.
  tVec front = polar(pivot, elevation, 6.4f);
  p.box(3.4f, 8.6f, 5.2f, 10.4f, ramps::metal, -1);  // pod mount
  p.capsule(pivot, front, 1.45f, team, 0);
  // Warhead tips in the pod's mouth, and a band around the pod.
  p.capsule(polar(pivot, elevation, 6.6f), polar(pivot, elevation, 7.4f), 0.9f, ramps::signal, 1);
  p.capsule(polar(pivot, elevation, 2.6f), polar(pivot, elevation, 3.4f), 1.45f, team, -2);
  p.box(2.4f, 10.2f, 13.4f, 11.6f, ramps::track, 1);  // chassis rail
  // Painted after the pod: at elevation 0 the pod reaches behind the cab, which hides nearly all
  // of the warhead tips. They show once the pod is raised.
  p.polygon({{10.2f, 7.6f}, {12.2f, 7.6f}, {14.0f, 9.6f}, {14.0f, 11.2f}, {10.2f, 11.2f}}, team);
  p.polygon({{11.0f, 8.2f}, {12.0f, 8.2f}, {13.2f, 9.6f}, {11.0f, 9.6f}}, ramps::glass);
  for (float x : {3.6f, 6.4f, 11.8f}) {
    p.ellipse(x, 12.1f, 1.3f, 1.3f, ramps::track);
    p.ellipse(x, 12.1f, 0.45f, 0.45f, ramps::metal, 1);
  }
}

// Heavy tank: long double-width tracks, an angular hull with a skirt, a wide turret and a
// thick gun with a muzzle brake.
void drawHeavy(tImage& cell, const tRamp& team, float elevation) {
  tPainter p(cell);
  // Short enough that the muzzle brake keeps its rim inside the cell at every elevation.
  tVec pivot{8.6f, 7.0f};
  // At 72 degrees the tip lies at y = 7.0 - 5.6 * 0.951, about 1.67. A longer gun or a higher
  // pivot would push the brake into row 0, where the rim has to go.
  tVec tip = polar(pivot, elevation, 5.6f);
  p.capsule(pivot, tip, 0.95f, ramps::metal);
  p.capsule(polar(pivot, elevation, 4.9f), tip, 1.05f, ramps::metal, -1);
  p.capsule({2.6f, 11.7f}, {13.4f, 11.7f}, 1.5f, ramps::track);
  for (float x : {2.9f, 5.4f, 8.0f, 10.6f, 13.1f}) p.ellipse(x, 11.8f, 0.8f, 0.8f, ramps::track, 2);
  p.polygon({{2.0f, 7.6f}, {12.0f, 7.6f}, {14.8f, 10.4f}, {1.2f, 10.4f}}, team, -1);
  p.box(1.6f, 9.4f, 14.2f, 10.4f, team, -2);  // side skirt
  p.polygon({{4.6f, 5.2f}, {10.0f, 5.2f}, {11.6f, 7.8f}, {4.0f, 7.8f}}, team);
  p.box(5.4f, 5.4f, 6.6f, 6.4f, ramps::metal, 1);  // commander's hatch
}

// Helicopter in side view, nose to the right. tilt > 0 dips the nose; rotor picks one of
// the four blade positions.
void drawHeli(tImage& cell, const tRamp& team, float tilt, int rotor) {
  {
    tPainter p(cell);
    // The body is laid out level and tilted by the painter. The rotors below are set pixel by
    // pixel in cell coordinates, so they repeat this tilt themselves, about the same pivot.
    p.setTransform(tilt, {8.0f, 8.5f});
    p.capsule({1.8f, 7.2f}, {7.0f, 8.4f}, 0.95f, team);  // tail boom
    p.polygon({{0.4f, 4.4f}, {1.8f, 4.4f}, {3.0f, 7.6f}, {1.2f, 7.6f}}, team, -1);  // fin
    p.capsule({5.6f, 12.5f}, {12.6f, 12.5f}, 0.55f, ramps::metal);  // skid
    p.box(6.6f, 10.6f, 7.5f, 12.2f, ramps::metal, -1);
    p.box(10.4f, 10.6f, 11.3f, 12.2f, ramps::metal, -1);
    p.ellipse(8.8f, 8.7f, 4.4f, 2.6f, team);
    p.ellipse(11.0f, 7.9f, 2.3f, 1.7f, ramps::glass);
    p.box(8.0f, 5.2f, 9.2f, 6.4f, ramps::metal);  // mast
  }
  // The rim must go on before the rotors, or they would get one too. For the same reason
  // buildSpriteSheet adds no rim to helicopters.
  addOutline(cell);
  // The blades are thin and fast; they stay without a rim. Their seen length swings as
  // the rotor turns.
  static const float reach[4] = {7.4f, 4.6f, 1.6f, 4.6f};
  float a = tilt * float(M_PI) / 180.0f;
  // The pivot must match the one given to setTransform, or the rotor leaves the mast. At 14
  // degrees the hub moves from (8.6, 4.6) to about (9.5, 4.9).
  tVec hub = turn({8.6f, 4.6f}, {8.0f, 8.5f}, a);
  float r = reach[rotor & 3];
  for (int i = -8; i <= 8; ++i) {
    // Seventeen points run from -r to r. At the longest reach they are 7.4 / 8 = 0.925 apart, less
    // than a pixel, so the blade has no gaps.
    float t = float(i) / 8.0f * r;
    int x = int(std::floor(hub.x + std::cos(a) * t));
    int y = int(std::floor(hub.y + std::sin(a) * t));
    // Needed for the long blade: tilted by 14 degrees, its right end comes to about x = 16.7,
    // beyond the last column.
    if (x < 0 || x > 15 || y < 0 || y > 15) continue;
    // The last 1.2 of each end is darker and slightly see-through. The shortest blade, 1.6, is
    // left plain, as most of it would count as tip.
    bool tipSide = std::fabs(t) > r - 1.2f && r > 2;
    cell.put(x, y, tipSide ? rgba(120, 124, 136, 220) : rgba(206, 210, 220, 255));
    // The shadow fills only empty pixels, so it never covers the mast, the body or blade points
    // already set.
    if (y + 1 < 16 && alphaOf(cell.at(x, y + 1)) == 0) cell.put(x, y + 1, rgba(24, 22, 32, 200));
  }
  // Motion blur above the blade on the turning frames.
  if ((rotor & 1) != 0)
    for (int i = -6; i <= 6; ++i) {
      float t = float(i) / 6.0f * 6.6f;
      int x = int(std::floor(hub.x + std::cos(a) * t));
      // One pixel above the blade line. The blur keeps a fixed half length of 6.6 whatever the
      // blade's reach, and the alpha test keeps it off painted pixels.
      int y = int(std::floor(hub.y + std::sin(a) * t)) - 1;
      if (x >= 0 && x < 16 && y >= 0 && alphaOf(cell.at(x, y)) == 0) cell.put(x, y, rgba(210, 215, 225, 90));
    }
  // Tail rotor disc.
  tVec tail = turn({1.4f, 5.4f}, {8.0f, 8.5f}, a);
  // For the tilts in use, 0 and 14 degrees, the centre falls on pixels (1, 5) and (2, 3), so the
  // spoke ends one pixel away stay inside the cell.
  int tx = int(std::floor(tail.x)), ty = int(std::floor(tail.y));
  static const int spokeX[4] = {0, 1, 0, -1}, spokeY[4] = {-1, 0, 1, 0};
  cell.blend(tx, ty, rgba(40, 40, 48, 255));
  // Both ends of the spoke are drawn, so rotor 0 and 2 show the same upright spoke, and 1 and 3
  // the same level one. The spoke does not follow the tilt.
  cell.blend(tx + spokeX[rotor & 3], ty + spokeY[rotor & 3], rgba(60, 60, 70, 220));
  cell.blend(tx - spokeX[rotor & 3], ty - spokeY[rotor & 3], rgba(60, 60, 70, 220));
}

tImage newCell() { return tImage(kCell, kCell, kClear); }

void place(tImage& sheet, int frame, const tImage& cell) {
  // Frame 183, for example, goes to column 183 % 16 = 7 and row 183 / 16 = 11.
  sheet.paste(cell, (frame % 16) * kCell, (frame / 16) * kCell, false);
}

// --- Projectiles, centred in their cells; nukes point right. ---

void glowDot(tImage& c, float cx, float cy, float radius, tRGBA core, tRGBA halo) {
  for (int y = 0; y < kCell; ++y)
    for (int x = 0; x < kCell; ++x) {
      // Measured from the pixel's centre. The core fills half the radius; from there the halo's
      // alpha falls from its own value plus 40 to 40 at the edge, so 150 runs from 190 down to 40.
      // A halo alpha above 215 would carry the sum past 255.
      float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
      if (d <= radius * 0.5f)
        c.blend(x, y, core);
      else if (d <= radius)
        c.blend(x, y, rgba(redOf(halo), greenOf(halo), blueOf(halo),
                           int(alphaOf(halo) * (1.0f - (d - radius * 0.5f) / (radius * 0.5f)) + 40)));
    }
}

tImage tracer() {
  tImage c = newCell();
  c.put(7, 7, rgba(255, 250, 200));
  c.put(8, 7, rgba(255, 230, 120));
  c.put(7, 8, rgba(255, 200, 80));
  c.put(8, 8, rgba(255, 160, 40));
  return c;
}

tImage shell(float r, const tRamp& ramp) {
  tImage c = newCell();
  tPainter p(c);
  p.ellipse(8.0f, 8.0f, r, r, ramp);
  addOutline(c);
  return c;
}

tImage megaShell() {
  tImage c = newCell();
  tPainter p(c);
  p.ellipse(8.0f, 8.2f, 2.6f, 2.6f, ramps::track, 1);
  p.box(7.4f, 4.8f, 8.6f, 6.0f, ramps::metal);  // fuse cap
  addOutline(c);
  // Set after the outline, so the glowing fuse gets no dark rim.
  c.put(8, 4, rgba(255, 220, 90));
  return c;
}

tImage missile(float length, float body, const tRamp& bodyRamp) {
  tImage c = newCell();
  tPainter p(c);
  // The missile is centred on x = 8: length 8 spans 4 to 12, and length 11 spans 2.5 to 13.5.
  float x0 = 8.0f - length / 2, x1 = 8.0f + length / 2;
  // Fins at the tail, above and below.
  p.polygon({{x0, 8.0f - body - 1.4f}, {x0 + 1.6f, 8.0f - body}, {x0 + 1.6f, 8.0f + body},
             {x0, 8.0f + body + 1.4f}},
            ramps::signal, -1);
  // Covers the middle of the fin shape, which runs right through the body, so that only its upper
  // and lower points stick out.
  p.capsule({x0 + 0.6f, 8.0f}, {x1 - 1.4f, 8.0f}, body, bodyRamp);
  p.capsule({x1 - 1.4f, 8.0f}, {x1 - 0.4f, 8.0f}, body * 0.7f, ramps::signal);
  p.box(x0 + length * 0.45f, 8.0f - body, x0 + length * 0.45f + 1.0f, 8.0f + body, ramps::brass);
  addOutline(c);
  return c;
}

tImage clod(float r, uint32_t seed) {
  tImage c = newCell();
  tPainter p(c);
  p.ellipse(8.0f, 8.0f, r, r * 0.85f, ramps::dirt);
  if (r > 2) {
    p.ellipse(9.2f, 7.0f, r * 0.5f, r * 0.45f, ramps::dirt);
    p.ellipse(6.8f, 8.8f, r * 0.45f, r * 0.4f, ramps::dirt, -1);
  }
  // A few grains of a lighter sand.
  for (int i = 0; i < 3; ++i) {
    // A linear congruential step that relies on 32-bit wrap-around. The grain's place is taken
    // from the higher bits, because the low bits of such a generator repeat after a few steps.
    seed = seed * 1103515245u + 12345u;
    int x = 7 + int((seed >> 16) % 3), y = 7 + int((seed >> 20) % 2);
    // The small clod, of radius 1.6, barely reaches column 9, so a grain can fall outside it and
    // is then dropped. Grains may also share a pixel, so three is the most that show.
    if (alphaOf(c.at(x, y))) c.put(x, y, ramps::dirt[4]);
  }
  addOutline(c);
  return c;
}

tImage plasmaBall() {
  tImage c = newCell();
  glowDot(c, 8.0f, 8.0f, 3.6f, rgba(200, 230, 255), rgba(54, 126, 255, 150));
  c.put(7, 7, rgba(255, 255, 255));
  return c;
}

tImage laserBolt() {
  tImage c = newCell();
  for (int x = 4; x <= 11; ++x) {
    c.put(x, 8, rgba(255, 240, 250));
    // The glow lies beside the white core and at its two ends, and no rim is added, as a dark edge
    // would enclose the light.
    c.blend(x, 7, rgba(255, 60, 170, 150));
    c.blend(x, 9, rgba(255, 60, 170, 150));
  }
  c.blend(3, 8, rgba(255, 60, 170, 140));
  c.blend(12, 8, rgba(255, 60, 170, 140));
  return c;
}

// --- HUD icons: larger pictures of the weapons, about 12 x 12. ---

tImage iconTracer() {
  tImage c = newCell();
  for (int i = 0; i < 4; ++i) {
    // Four blocks of 2 x 2 pixels climb to the right, from (3, 11) to (12, 5), turning from orange
    // to pale yellow.
    int x = 3 + i * 3, y = 11 - i * 2;
    tRGBA col = mix(rgba(255, 130, 30), rgba(255, 250, 200), i / 3.0f);
    c.put(x, y, col);
    c.put(x + 1, y, col);
    c.put(x, y + 1, col);
    c.put(x + 1, y + 1, shade(col, 0.8f));
  }
  addOutline(c);
  return c;
}

tImage iconShell(float r, bool spark) {
  tImage c = newCell();
  tPainter p(c);
  p.ellipse(8.0f, 8.5f, r, r, ramps::track, 1);
  p.box(7.0f, 8.5f - r - 1.4f, 9.0f, 8.5f - r + 0.4f, ramps::metal);
  addOutline(c);
  if (spark) {
    // These places are fixed to suit r = 4.6, whose cap starts at y = 2.5. With r = 3.0 the cap
    // starts at 4.1 and the spark would float above it.
    c.put(10, 2, rgba(255, 230, 120));
    c.put(11, 1, rgba(255, 250, 200));
    c.put(9, 2, rgba(255, 160, 40));
    c.put(10, 3, rgba(255, 160, 40));
  }
  return c;
}

tImage iconMissile(float length, float body) {
  tImage c = newCell();
  tPainter p(c);
  // A negative angle lifts the nose, so the missile, laid out level below, points to the upper
  // right.
  p.setTransform(-35.0f, {8.0f, 8.0f});
  float x0 = 8.0f - length / 2, x1 = 8.0f + length / 2;
  p.polygon({{x0, 8.0f - body - 1.8f}, {x0 + 2.2f, 8.0f - body}, {x0 + 2.2f, 8.0f + body},
             {x0, 8.0f + body + 1.8f}},
            ramps::signal, -1);
  p.capsule({x0 + 0.8f, 8.0f}, {x1 - 2.0f, 8.0f}, body, ramps::bone);
  p.capsule({x1 - 2.0f, 8.0f}, {x1 - 0.6f, 8.0f}, body * 0.7f, ramps::signal);
  p.box(x0 + length * 0.42f, 8.0f - body, x0 + length * 0.42f + 1.4f, 8.0f + body, ramps::brass);
  addOutline(c);
  return c;
}

tImage iconDirt(bool large) {
  tImage c = newCell();
  tPainter p(c);
  if (large) {
    p.ellipse(8.0f, 11.0f, 6.0f, 3.4f, ramps::dirt);
    p.ellipse(6.0f, 8.6f, 2.6f, 2.2f, ramps::dirt);
    p.ellipse(10.0f, 8.0f, 2.4f, 2.4f, ramps::dirt, 1);
  } else {
    p.ellipse(8.0f, 11.4f, 4.4f, 2.6f, ramps::dirt);
    p.ellipse(8.6f, 9.0f, 2.0f, 1.8f, ramps::dirt, 1);
  }
  addOutline(c);
  return c;
}

tImage iconPlasma() {
  tImage c = newCell();
  glowDot(c, 8.0f, 8.0f, 6.5f, rgba(190, 225, 255), rgba(54, 126, 255, 170));
  c.put(6, 6, rgba(255, 255, 255));
  c.put(7, 6, rgba(235, 245, 255));
  c.put(6, 7, rgba(235, 245, 255));
  return c;
}

tImage iconLaser() {
  tImage c = newCell();
  // A zig-zag bolt from the upper right.
  static const int path[][2] = {{12, 1}, {11, 2}, {10, 3}, {9, 4}, {8, 5}, {9, 6}, {10, 7},
                                {9, 8},  {8, 9}, {7, 10}, {6, 11}, {5, 12}, {4, 13}, {3, 14}};
  for (auto& q : path) {
    // The path has exactly one point in each row from 1 to 14, so the glow on either side never
    // meets another point's glow or core.
    c.blend(q[0] - 1, q[1], rgba(255, 50, 160, 170));
    c.blend(q[0] + 1, q[1], rgba(255, 50, 160, 170));
  }
  for (auto& q : path) c.put(q[0], q[1], rgba(255, 235, 250));
  return c;
}

// The panel behind a player's weapon: brushed metal with a bevel, a round well for the
// icon at (9, 9) and a dark name plate from x = 18.
tImage hudStrip() {
  tImage s(kHudWidth, kHudHeight);
  for (int y = 0; y < kHudHeight; ++y)
    for (int x = 0; x < kHudWidth; ++x) {
      float t = float(y) / (kHudHeight - 1);
      tRGBA base = mix(rgba(92, 98, 112), rgba(44, 46, 58), t);
      // Brightens every eleventh pixel of a row, two places further left on each row down: x = 0,
      // 11, 22 on row 0, then 9, 20 on row 1.
      if (((x * 7 + y * 3) % 11) == 0) base = shade(base, 1.06f);
      s.put(x, y, base);
    }
  for (int x = 0; x < kHudWidth; ++x) {
    s.put(x, 0, rgba(150, 156, 172));
    s.put(x, kHudHeight - 1, rgba(18, 18, 26));
  }
  // Runs after the top and bottom edges and so decides the corners: the lower left one ends up
  // light and the upper right one dark.
  for (int y = 0; y < kHudHeight; ++y) {
    s.put(0, y, rgba(150, 156, 172));
    s.put(kHudWidth - 1, y, rgba(18, 18, 26));
  }
  // Name plate.
  for (int y = 3; y <= 12; ++y)
    for (int x = 18; x <= 124; ++x) {
      tRGBA c = mix(rgba(14, 16, 24), rgba(26, 30, 42), float(y - 3) / 9);
      if (y == 3 || x == 18) c = rgba(10, 10, 16);
      // Dark above and left, light below and right, the reverse of the panel's own edges, so the
      // plate looks sunken. This test comes second and wins where the two kinds of edge meet.
      if (y == 12 || x == 124) c = rgba(120, 126, 142);
      s.put(x, y, c);
    }
  // Icon well: a sunken disc.
  for (int y = 1; y < kHudHeight - 1; ++y)
    for (int x = 1; x < 18; ++x) {
      float d = std::hypot(x + 0.5f - 9.0f, y + 0.5f - 9.0f);
      if (d < 7.2f) {
        // The shade is spread over rows 2 to 14; the clamp holds it at its end colour on a row
        // below that.
        tRGBA c = mix(rgba(10, 12, 20), rgba(34, 38, 54), std::clamp((y - 2) / 12.0f, 0.0f, 1.0f));
        if (d > 6.2f) c = (y < 9) ? rgba(20, 20, 28) : rgba(130, 136, 152);
        s.put(x, y, c);
      }
    }
  // Rivets on the right end.
  s.put(126 - 1, 2, rgba(200, 204, 214));
  s.put(126 - 1, 13, rgba(200, 204, 214));
  return s;
}

}  // namespace

tImage buildSpriteSheet() {
  tImage sheet(kSheetSize, kSheetSize, kClear);
  for (int team = 0; team < 2; ++team) {
    const tRamp& ramp = ramps::team[team];
    for (int k = 0; k < 5; ++k) {
      float e = kFrameElevation[k];
      tImage tank = newCell(), launcher = newCell(), heavy = newCell();
      drawTank(tank, ramp, e);
      drawLauncher(launcher, ramp, e);
      drawHeavy(heavy, ramp, e);
      // The draw functions for ground vehicles leave out the rim, so it is added here, once gun,
      // hull and wheels are all in place.
      for (tImage* c : {&tank, &launcher, &heavy}) addOutline(*c);
      // Each team has its own row: tank in columns 0 to 4, launcher in 5 to 9, heavy tank in 10 to
      // 14. Team 1's launcher at 36 degrees (k = 2) is frame 16 + 5 + 2 = 23.
      place(sheet, team * 16 + k, tank);
      place(sheet, team * 16 + 5 + k, launcher);
      place(sheet, team * 16 + 10 + k, heavy);
    }
    for (int rotor = 0; rotor < 4; ++rotor) {
      tImage level = newCell(), right = newCell();
      drawHeli(level, ramp, 0.0f, rotor);
      drawHeli(right, ramp, 14.0f, rotor);
      place(sheet, 128 + team * 16 + rotor, level);
      // Flight to the left is the nose-down picture mirrored, in columns 5 to 8; level flight has
      // 0 to 3 and flight to the right 10 to 13. Team 1 flying left with rotor 2 is frame 128 + 16
      // + 5 + 2 = 151.
      place(sheet, 128 + team * 16 + 5 + rotor, right.mirrored());
      place(sheet, 128 + team * 16 + 10 + rotor, right);
    }
  }
  // Projectiles (176..189) and their HUD icons 16 frames earlier.
  place(sheet, 176, tracer());
  place(sheet, 177, shell(1.6f, ramps::metal));
  place(sheet, 178, megaShell());
  place(sheet, 179, missile(8.0f, 1.1f, ramps::bone));
  // The numbers skip 180 to 182, and later 186 and 187; the icons leave the same gaps, so 183
  // pairs with icon 167.
  place(sheet, 183, missile(11.0f, 1.6f, ramps::bone));
  place(sheet, 184, clod(1.6f, 7));
  place(sheet, 185, clod(2.6f, 11));
  place(sheet, 188, laserBolt());
  place(sheet, 189, plasmaBall());
  place(sheet, 160, iconTracer());
  place(sheet, 161, iconShell(3.0f, false));
  place(sheet, 162, iconShell(4.6f, true));
  place(sheet, 163, iconMissile(11.0f, 1.5f));
  place(sheet, 167, iconMissile(13.0f, 2.0f));
  place(sheet, 168, iconDirt(false));
  place(sheet, 169, iconDirt(true));
  place(sheet, 172, iconLaser());
  place(sheet, 173, iconPlasma());
  // Wider than a cell, so it is placed by pixel position instead of frame number. It is pasted
  // last, so its rectangle has to keep clear of the frames above.
  sheet.paste(hudStrip(), kHudX, kHudY, false);
  return sheet;
}

}  // namespace dustup::mkres
