/*
 * Supplies the real steps behind the frame loop: each override passes one step to the screen, the
 * world, the terrain, the user interface or the sound. The constructor needs the screen and the
 * world to exist already, since it binds the title layer and the corner note to the one and paints
 * the other's background. On the title, pictures go through a layer of their own, composed with
 * scan lines before the interface is drawn over it; in battle they go straight to the canvas. An
 * optional overlay adds the port's behaviour, and without it the methods fall back to the classic
 * one.
 */
#include "game/game_frame.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "audio/mixer.h"
#include "game/battle.h"
#include "game/video_setup.h"
#include "game/game.h"
#include "game/resources.h"
#include "graphics/font.h"
#include "graphics/screen.h"
#include "gui/gui_label.h"
#include "input/input.h"
#include "input/keyboard.h"
#include "platform/pc/backend.h"
#include "platform/pc/pc.h"

namespace dustup {

namespace {

// World point (0, 0) lies at canvas column 32, which leaves a margin on the left for the frame
// rate and the corner note.
constexpr tPoint kWorldOrigin{32, 0};
constexpr int32_t kCornerNoteHeight = 20;
// As the frame rate's figure and the word under it.
const tColor kCornerValueColour = RGBA(255, 255, 255, 255), kCornerLabelColour = RGBA(170, 170, 180, 255);

bool keyIsHeld(uint8_t scanCode) { return KeyHeld(scanCode); }

// The scan lines over the world's rows 0 to 240, alternately stronger and weaker green, mixed
// as a blended fill mixes them, into one run of the title's layer.
void composeScanLines(void*, tPage& layer, const tPage& canvas, const tRect& run) {
  // 241 rows, as row 240 is included.
  const tRect linesArea = Rect(kWorldOrigin.x, kWorldOrigin.y, 256, 241);
  const tColor strong = RGBA(0, 128, 0, 96), weak = RGBA(0, 128, 0, 64);
  const tDrawBackend backend = defaultDrawBackend();
  auto copy = [](tColor* to, const tColor* from, int32_t n) {
    if (n > 0) std::memcpy(to, from, size_t(n) * sizeof(tColor));
  };
  // The run's columns left of, inside and right of the lines.
  const int32_t x0 = run.x, x3 = run.x + run.w;
  // Clamping keeps x0 <= x1 <= x2 <= x3 for any run. A run over columns 0 to 320 gives x1 = 32 and
  // x2 = 288; one wholly beside the lines gives x1 == x2 and is copied unchanged.
  const int32_t x1 = std::clamp(linesArea.x, x0, x3), x2 = std::clamp(linesArea.x + linesArea.w, x1, x3);
  tColor* out = layer.pixels + size_t(run.y) * layer.width;
  const tColor* in = canvas.pixels + size_t(run.y) * canvas.width;
  for (int32_t y = run.y; y < run.y + run.h; ++y, out += layer.width, in += canvas.width) {
    const int32_t row = y - linesArea.y;
    if (row < 0 || row >= linesArea.h || x1 == x2) {
      copy(out + x0, in + x0, x3 - x0);
      continue;
    }
    copy(out + x0, in + x0, x1 - x0);
    // The parity counts from the top of the lines' area, not of the run, so runs composed
    // separately continue the same pattern.
    FillSpanOver(out + x1, in + x1, x2 - x1, row % 2 == 0 ? strong : weak, backend);
    copy(out + x2, in + x2, x3 - x2);
  }
}

}  // namespace

tGameFrameParts::~tGameFrameParts() = default;

tGameFrameParts::tGameFrameParts(const tOverlaySettings* overlaySettings)
    : titleLayer(*GetScreen(), composeScanLines, nullptr), cornerNote(*GetScreen()) {
  tScreen& screen = *GetScreen();
  GetScreenBackground()->Fill(colorBlack());
  PaintSky(Terrain().Background());
  screen.RestoreAll();
  screen.UploadAll();
  userInterface = BuildUserInterface(World().controller1.get(), World().controller2.get());
  gameView = screen.CanvasView();
  gameView.origin = kWorldOrigin;
  if (overlaySettings) overlay = std::make_unique<tOverlay>(*overlaySettings, userInterface);
  // The classic game reads held keys only.
  for (tKeySet& k : players.keys) k.latchTaps = overlay != nullptr;
}

// Presses are taken once a frame, ahead of the steps that ask for held or pressed keys.
void tGameFrameParts::updateInput() {
  GetInput().Update();
  if (KeyboardInstalled()) TakeKeyPresses();
}
void tGameFrameParts::fillMusic() { updateMusic(-1); }
// The port's own keys (help, pause, sound) do not start a battle; a tap between two frames does.
bool tGameFrameParts::anyKeyHeld() {
  if (!overlay) return AnyKeyHeld();
  return (AnyKeyHeld() || AnyKeyPressed()) && !overlay->AnyPortKeyHeld();
}
bool tGameFrameParts::keyHeld(uint8_t scanCode) { return KeyHeld(scanCode); }
bool tGameFrameParts::quitAsked() { return overlay ? overlay->QuitAsked() : KeyHeld(kScanEscape); }
void tGameFrameParts::showFrameRate(const std::string& text) { userInterface.fpsLabel->SetText(text); }

// The panels hold plain pointers to controllers the world owns and replaces at each mode set-up.
// Both set-ups therefore call this after starting their mode; otherwise the panels would point at
// destroyed controllers.
void tGameFrameParts::pointPanels() {
  userInterface.hud1->controller = World().controller1.get();
  userInterface.hud2->controller = World().controller2.get();
}

tView tGameFrameParts::topView() { return titleLayer.Shown() ? titleLayer.View() : GetScreen()->CanvasView(); }

void tGameFrameParts::setModeMusic(const std::string& title, const std::string& battle) {
  modeMusic = std::make_unique<tModeMusic>(title, battle);
}

void tGameFrameParts::setUpTitle() {
  if (modeMusic) modeMusic->enterMode(false);
  titleLayer.Show(true);
  StartDemonstration();
  userInterface.hud1->visible = userInterface.hud2->visible = false;
  userInterface.titleLabel->visible = userInterface.versionLabel->visible = true;
  pointPanels();
}

void tGameFrameParts::setUpBattle() {
  if (modeMusic) modeMusic->enterMode(true);
  titleLayer.Show(false);
  // The choice is stored back, so the next battle offers the current count to the overlay. It must
  // be settled before StartBattle and the pad plan, which both use it.
  if (overlay) players.count = overlay->ChosenPlayers(players.count);
  StartBattle(players);
  if (platform::tBackend* backend = platform::currentBackend()) backend->setPadPlan(padPlan(players.count, players.keys));
  userInterface.hud1->visible = userInterface.hud2->visible = true;
  userInterface.titleLabel->visible = userInterface.versionLabel->visible = false;
  pointPanels();
}

// The designed colour pulses olive over the green scan lines; the port's title keeps it light.
void tGameFrameParts::setTitleColour(tColor colour) {
  userInterface.titleLabel->textColour = overlay ? RGBA(255, 244, 200, 255) : colour;
}

void tGameFrameParts::debugKeys(float dt) {
  const tInput& input = GetInput();
  // From canvas to world coordinates: a pointer at canvas column 100 is at world column 68.
  const int32_t mx = input.x - gameView.origin.x, my = input.y - gameView.origin.y;
  if (KeyHeld(kScanF4)) GetScreen()->UploadAll();
  // Drawn with the world, after the screen's clear, which would otherwise wipe it unseen.
  hitMasks = KeyHeld(kScanF5);
  WorldDebugKeys(mx, my, dt, keyIsHeld);
}

void tGameFrameParts::clearScreen() { GetScreen()->Clear(); }
void tGameFrameParts::updateWorld(float dt) { UpdateWorld(dt); }
void tGameFrameParts::updateTerrain(float dt) { Terrain().Update(dt); }
void tGameFrameParts::updateGui(float dt) { userInterface.root->Update(dt); }
void tGameFrameParts::updateControllers(float dt) { UpdateControllers(dt); }
void tGameFrameParts::drawWorld() {
  // The masks go over the finished world and the flag is spent at once. A paused frame skips
  // debugKeys, so it shows none.
  DrawWorld(gameView);
  if (hitMasks) DrawHitMasks(gameView);
  hitMasks = false;
}

void tGameFrameParts::drawTerrain() {
  // The terrain draws into the background, not the canvas, so that view needs the world's origin
  // too or the two would be 32 columns apart.
  tView background = GetScreen()->BackgroundView();
  background.origin = gameView.origin;
  Terrain().Draw(background, KeyboardInstalled() && KeyHeld(kScanG));
}

void tGameFrameParts::drawScanLines() {
  const auto& children = userInterface.root->children;
  // The index is a child's place in the root's list. A child counts as unchanged when it is
  // visible and looks as it was last drawn; a hidden one never does.
  titleLayer.Compose(children.size(), [&children](size_t i) {
    return children[i]->visible && children[i]->LooksAsLastDrawn();
  });
}

void tGameFrameParts::drawGui() {
  tGui& root = *userInterface.root;
  if (!titleLayer.Shown()) {
    root.Draw(topView());
    return;
  }
  titleLayer.DrawPieces([&root](const tView& view, tScreenLayer::tPieceTest changed, void* context) {
    root.DrawChanged(view, changed, context);
  });
}

void tGameFrameParts::drawFade(float f) {
  const tRect all = Rect(0, 0, 320, 240);
  tView v = topView();
  v.origin = gameView.origin;
  // 1 fills with plain black and 0 draws nothing. Between them the factor becomes the alpha, so
  // 0.5 gives 127.5, rounded to 128.
  if (f == 1.0f)
    v.FillRect(all, colorBlack());
  else if (f > 0.0f)
    v.FillRect(all, RGBA(0, 0, 0, int32_t(std::nearbyint(255.0f * f))));
}

void tGameFrameParts::portKeys(tGlobalState& state, float dt) {
  if (overlay) overlay->input(state, dt);
}

void tGameFrameParts::drawOverlay(const tGlobalState& state) {
  if (overlay) overlay->draw(state, topView());
}

void tGameFrameParts::setCornerNote(std::string value, std::string label) {
  cornerValue = std::move(value);
  cornerLabel = std::move(label);
}

void tGameFrameParts::flip() {
  // The note comes after the flip, through its own object, and so is not part of the canvas
  // picture drawn this frame.
  GetScreen()->Flip();
  if (overlay && !cornerValue.empty()) showCornerNote();
}

// In the margin left of the world, in the frame rate's column.
void tGameFrameParts::showCornerNote() {
  const int32_t x = userInterface.fpsLabel->AbsoluteRect().x;
  const int32_t y = GetScreen()->CanvasHeight() - kCornerNoteHeight;
  // The strip is as wide as the margin, so the note stays off the world. The label sits 9 rows
  // below the value, within the strip's 20.
  cornerNote.Show(Rect(0, y, kWorldOrigin.x, kCornerNoteHeight), [&](const tView& view) {
    RenderText(GameFont(), view, x, y, cornerValue, kCornerValueColour);
    RenderText(GameFont(), view, x, y + 9, cornerLabel, kCornerLabelColour);
  });
}
int32_t tGameFrameParts::liveTanks(int32_t team) { return CountLiveTanks(uint8_t(team)); }
bool tGameFrameParts::stopRequested() { return platform::breakRequested(); }

}  // namespace dustup
