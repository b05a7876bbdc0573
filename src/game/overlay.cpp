#include "game/overlay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "audio/mixer.h"
#include "game/backend_setup.h"
#include "game/controller.h"
#include "game/game.h"
#include "game/hud.h"
#include "game/game_mode.h"
#include "game/resources.h"
#include "game/tank.h"
#include "graphics/font.h"
#include "input/keyboard.h"
#include "platform/pc/scan_codes.h"
#include "platform/pc/window_focus.h"

namespace dustup {

namespace {

const char* const kTeamNames[2] = {"Blue", "Red"};
const tColor kTeamColours[2] = {RGBA(96, 176, 255, 255), RGBA(255, 96, 72, 255)};
const tColor kMarkerColour = RGBA(255, 255, 128, 255);
constexpr int32_t kBarWidth = 12;
// The title picture's name, and where its half-size copy stands at the title.
constexpr tRect kLogoSource{32, 12, 256, 80};
constexpr tPoint kLogoAt{96, 28};

const char* const kHelp[] = {
    "Keys",
    "Left Right   helicopter: fly   ground tank: barrel",
    "Up Down      helicopter: climb, sink   ground: power",
    "Space        fire",
    "[ ]          next and previous weapon",
    "N            your team's next tank",
    "X (held)     the computer takes the flat shot",
    "P  pause     M  mute     - =  volume",
    "Alt+Enter F11  fullscreen   PrintScreen  picture",
    "Escape F12   quit",
    "Debug (battle, at the mouse):",
    "1 dig  2 sand  3 lava  4 spray  8 blast  9 sparks",
    "B bounds  F4 upload  F5 hit masks  G blocks",
    "Gamepad: stick, D-pad  arrows    A  fire",
    "X next tank   B flat shot   shoulders  weapon",
    "Start  pause; held a second, quit",
    "Any key to go back",
};

const tController* humanController() {
  const tWorld& w = World();
  for (const tController* c : {w.controller1.get(), w.controller2.get()})
    if (dynamic_cast<const tHumanController*>(c)) return c;
  return nullptr;
}

tColor healthColour(float f) {
  if (f > 0.5f) return RGBA(64, 220, 64, 255);
  if (f > 0.25f) return RGBA(240, 200, 48, 255);
  return RGBA(240, 64, 48, 255);
}

// A half-size copy of the name, each pixel the mean of four.
std::unique_ptr<tPage> cutLogo(const tPage* title) {
  if (!title || title->width < kLogoSource.x + kLogoSource.w || title->height < kLogoSource.y + kLogoSource.h) return nullptr;
  auto page = std::make_unique<tPage>(kLogoSource.w / 2, kLogoSource.h / 2);
  for (int32_t y = 0; y < page->height; y++)
    for (int32_t x = 0; x < page->width; x++) {
      int32_t r = 0, g = 0, b = 0;
      for (int32_t k = 0; k < 4; k++) {
        const tColor c = title->GetPixel(kLogoSource.x + 2 * x + k % 2, kLogoSource.y + 2 * y + k / 2);
        r += c.r, g += c.g, b += c.b;
      }
      *page->PixelAddr(x, y) = RGBA(r / 4, g / 4, b / 4, 255);
    }
  return page;
}

}  // namespace

tOverlay::tOverlay(const tOverlaySettings& settings, const tUserInterface& u) : ui(u), font(GameFont()) {
  mute = settings.mute;
  volumeStep = std::clamp(settings.volume, 0, kVolumeSteps);
  applyVolume();
  scoreText.reserve(48);
  panelText.reserve(48);
  volumeText.reserve(16);
  for (const char* line : kHelp) helpLines.emplace_back(line);
  logo = cutLogo(TitlePage());
}

bool tOverlay::IsPortKey(uint8_t s) {
  return s == kScanF1 || s == kScanP || s == kScanM || s == kScanMinus || s == kScanEquals;
}

bool tOverlay::AnyPortKeyHeld() const {
  for (uint8_t s : {kScanF1, kScanP, kScanM, kScanMinus, kScanEquals})
    if (KeyHeld(s)) return true;
  return help || paused;
}

bool tOverlay::pressed(uint8_t s) {
  const bool held = KeyHeld(s);
  const bool was = wasHeld[s] != 0;
  wasHeld[s] = held;
  return held && !was;
}

void tOverlay::applyVolume() {
  setMasterVolume(mute ? 0.0f : float(volumeStep) / float(kVolumeSteps));
}

void tOverlay::passControl() {
  auto* player = const_cast<tController*>(humanController());
  if (!player || player->CurrentTank()->IsAlive()) return;
  // As N would: the next live tank of the team, at once.
  player->tankCooldown = 0;
  player->ChangeTank();
}

void tOverlay::input(tGlobalState& state, float dt) {
  // Keys other than the port's own close the key table; they reach the game as well.
  bool other = false;
  for (uint8_t s = 1; s < 0x59; s++) {
    if (IsPortKey(s)) continue;
    other |= pressed(s);
  }
  if (help && other) help = false;
  if (pressed(kScanF1)) help = !help;
  if (pressed(kScanP)) paused = !paused;
  if (pressed(kScanM)) {
    mute = !mute;
    applyVolume();
    volumeShown = 1;
  }
  const bool down = pressed(kScanMinus), up = pressed(kScanEquals);
  if (down || up) {
    volumeStep = std::clamp(volumeStep + (up ? 1 : -1), 0, kVolumeSteps);
    mute = false;
    applyVolume();
    volumeShown = 1;
  }
  volumeShown = std::max(0.0f, volumeShown - dt);
  const bool nowFocused = platform::windowFocused();
  if (focused && !nowFocused) paused = true;  // minimised or in the background
  focused = nowFocused;
  const bool stopped = paused || help;
  if (stopped != state.paused) setSoundPaused(stopped);
  state.paused = stopped;
  if (stopped) return;

  if (state.mode == gmBattle && state.phase == gpRunning) {
    tallied = false;
    passControl();
  }
  if (state.mode == gmBattle && state.phase == gpEnding && !tallied) {
    tallied = true;
    const int32_t live0 = CountLiveTanks(0), live1 = CountLiveTanks(1);
    winner = live0 > 0 && live1 == 0 ? 0 : live1 > 0 && live0 == 0 ? 1 : -1;
    if (winner >= 0) wins[size_t(winner)]++;
    scored = true;
    char text[48];
    std::snprintf(text, sizeof text, "%s %d : %d %s", kTeamNames[1], wins[1], wins[0], kTeamNames[0]);
    scoreText.assign(text);
  }
}

void tOverlay::drawCentred(const tView& canvas, int32_t y, const std::string& text, tColor colour) const {
  const tRect box = MeasureText(font, text);
  RenderText(font, canvas, 160 - box.w / 2 + 1, y + 1, text, colorBlack());
  RenderText(font, canvas, 160 - box.w / 2, y, text, colour);
}

void tOverlay::drawTankMarks(const tView& world, const tController* player) const {
  const tTank* driven = player ? player->CurrentTank() : nullptr;
  const tTankList& tanks = *World().tanks;
  for (int32_t i = 0; i < tanks.Count(); i++) {
    const auto* t = static_cast<const tTank*>(tanks.Get(i));
    if (!t->IsAlive() || t->chassis.hitPoints <= 0) continue;
    const int32_t x = t->RoundX() - kBarWidth / 2, y = t->RoundY() - 10;
    const float f = std::clamp(t->health / float(t->chassis.hitPoints), 0.0f, 1.0f);
    world.FillRect(Rect(x - 1, y - 1, kBarWidth + 2, 4), RGBA(0, 0, 0, 200));
    world.FillRect(Rect(x, y, int32_t(std::lrint(f * kBarWidth)), 2), healthColour(f));
    if (t != driven) continue;
    // A small arrow above the bar points at the tank the player drives.
    for (int32_t r = 0; r < 3; r++) world.HLine(tPoint{t->RoundX() - 2 + r, y - 6 + r}, 5 - 2 * r, kMarkerColour);
  }
}

void tOverlay::drawPanel(const tView& canvas, const tController* player) {
  const tTank* tank = player ? player->CurrentTank() : nullptr;
  if (!tank) return;
  const tPoint at = player == World().controller1.get() ? ui.hud1->pos : ui.hud2->pos;
  const uint8_t team = tank->team & 1;
  RenderText(font, canvas, at.x + 104, at.y + 5, kTeamNames[team], kTeamColours[team]);
  char text[48];
  if (tank->IsAir())
    std::snprintf(text, sizeof text, "Health %d", int(std::ceil(std::max(tank->health, 0.0f))));
  else
    std::snprintf(text, sizeof text, "Health %d  Angle %d  Power %d", int(std::ceil(std::max(tank->health, 0.0f))),
                  int(std::lrint(tank->aimAngle)), int(std::lrint(tank->power)));
  panelText.assign(text);
  RenderText(font, canvas, at.x + 3, at.y + 18, panelText, colorBlack());
  RenderText(font, canvas, at.x + 2, at.y + 17, panelText, colorWhite());
}

void tOverlay::draw(const tGlobalState& state, const tView& canvas) {
  if (state.mode == gmBattle) {
    const tController* player = humanController();
    tView world = canvas;
    world.origin = tPoint{32, 0};
    drawTankMarks(world, player);
    drawPanel(canvas, player);
    if (state.phase == gpEnding && tallied) {
      drawCentred(canvas, 104, winner < 0 ? std::string("Both sides fell") : std::string(kTeamNames[winner]) + " wins",
                  winner < 0 ? colorWhite() : kTeamColours[winner]);
    }
  }
  if (state.mode == gmTitle) {
    if (logo) canvas.DrawPage(*logo, kLogoAt);
    const tRect label = ui.titleLabel->AbsoluteRect();
    RenderText(font, canvas, label.x + label.w / 2 + 50, 226, "F1 keys", RGBA(200, 200, 210, 255));
  }
  if (scored) {
    const tRect box = MeasureText(font, scoreText);
    RenderText(font, canvas, 316 - box.w, 230, scoreText, RGBA(230, 230, 230, 255));
  }
  if (volumeShown > 0) {
    char text[16];
    if (mute)
      std::snprintf(text, sizeof text, "Muted");
    else
      std::snprintf(text, sizeof text, "Volume %d/%d", int(volumeStep), int(kVolumeSteps));
    volumeText.assign(text);
    drawCentred(canvas, 40, volumeText, colorWhite());
  }
  if (help) {
    canvas.FillRect(Rect(0, 0, 320, 240), RGBA(0, 0, 0, 200));
    for (size_t i = 0; i < helpLines.size(); i++)
      RenderText(font, canvas, 24, 12 + 13 * int32_t(i), helpLines[i], i == 0 ? kMarkerColour : colorWhite());
  } else if (paused) {
    canvas.FillRect(Rect(0, 0, 320, 240), RGBA(0, 0, 0, 128));
    drawCentred(canvas, 108, "Paused", colorWhite());
    drawCentred(canvas, 122, "P to go on", RGBA(200, 200, 210, 255));
  }
}

}  // namespace dustup
