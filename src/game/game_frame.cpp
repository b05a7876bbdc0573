#include "game/game_frame.h"

#include <cmath>

#include "audio/mixer.h"
#include "game/battle.h"
#include "game/video_setup.h"
#include "game/game.h"
#include "graphics/screen.h"
#include "input/input.h"
#include "input/keyboard.h"
#include "platform/pc.h"

namespace dustup {

namespace {

constexpr tPoint kWorldOrigin{32, 0};
constexpr uint8_t kScanF4 = 0x3E;
constexpr uint8_t kScanF5 = 0x3F;

bool keyIsHeld(uint8_t scanCode) { return KeyHeld(scanCode); }

}  // namespace

tGameFrameParts::~tGameFrameParts() = default;

tGameFrameParts::tGameFrameParts(const tOverlaySettings* overlaySettings) {
  tScreen& screen = *GetScreen();
  GetScreenBackground()->Fill(colorBlack());
  PaintSky(Terrain().Background());
  screen.RestoreAll();
  screen.UploadAll();
  userInterface = BuildUserInterface(World().controller1.get(), World().controller2.get());
  gameView = screen.CanvasView();
  gameView.origin = kWorldOrigin;
  if (overlaySettings) overlay = std::make_unique<tOverlay>(*overlaySettings, userInterface);
}

void tGameFrameParts::updateInput() { GetInput().Update(); }
void tGameFrameParts::fillMusic() { updateMusic(-1); }
// The port's own keys (help, pause, sound) do not start a battle.
bool tGameFrameParts::anyKeyHeld() { return AnyKeyHeld() && !(overlay && overlay->AnyPortKeyHeld()); }
bool tGameFrameParts::keyHeld(uint8_t scanCode) { return KeyHeld(scanCode); }
void tGameFrameParts::showFrameRate(const std::string& text) { userInterface.fpsLabel->SetText(text); }

void tGameFrameParts::pointPanels() {
  userInterface.hud1->controller = World().controller1.get();
  userInterface.hud2->controller = World().controller2.get();
}

void tGameFrameParts::setUpTitle() {
  StartDemonstration();
  userInterface.hud1->visible = userInterface.hud2->visible = false;
  userInterface.titleLabel->visible = userInterface.versionLabel->visible = true;
  pointPanels();
}

void tGameFrameParts::setUpBattle() {
  StartBattle();
  userInterface.hud1->visible = userInterface.hud2->visible = true;
  userInterface.titleLabel->visible = userInterface.versionLabel->visible = false;
  pointPanels();
}

void tGameFrameParts::setTitleColour(tColor colour) { userInterface.titleLabel->textColour = colour; }

void tGameFrameParts::debugKeys(float dt) {
  const tInput& input = GetInput();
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
  DrawWorld(gameView);
  if (hitMasks) DrawHitMasks(gameView);
  hitMasks = false;
}

void tGameFrameParts::drawTerrain() {
  tView background = GetScreen()->BackgroundView();
  background.origin = gameView.origin;
  Terrain().Draw(background);
}

void tGameFrameParts::drawScanLines() {
  for (int32_t y = 0; y <= 240; ++y)
    gameView.FillRect(Rect(0, y, 256, 1), RGBA(0, 128, 0, y % 4 == 0 || y % 4 == 2 ? 96 : 64));
  GetScreen()->MarkChanged(GetScreen()->CanvasBounds(), 3);
}

void tGameFrameParts::drawGui() { userInterface.root->Draw(GetScreen()->CanvasView()); }

void tGameFrameParts::drawFade(float f) {
  const tRect all = Rect(0, 0, 320, 240);
  if (f == 1.0f)
    gameView.FillRect(all, colorBlack());
  else if (f > 0.0f)
    gameView.FillRect(all, RGBA(0, 0, 0, int32_t(std::nearbyint(255.0f * f))));
}

void tGameFrameParts::portKeys(tGlobalState& state, float dt) {
  if (overlay) overlay->input(state, dt);
}

void tGameFrameParts::drawOverlay(const tGlobalState& state) {
  if (overlay) overlay->draw(state, GetScreen()->CanvasView());
}

void tGameFrameParts::flip() { GetScreen()->Flip(); }
int32_t tGameFrameParts::liveTanks(int32_t team) { return CountLiveTanks(uint8_t(team)); }
bool tGameFrameParts::stopRequested() { return platform::breakRequested(); }

}  // namespace dustup
