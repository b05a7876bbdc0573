#include "game/game_frame.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/mixer.h"
#include "game/battle.h"
#include "game/video_setup.h"
#include "game/game.h"
#include "graphics/screen.h"
#include "gui/gui_label.h"
#include "input/input.h"
#include "input/keyboard.h"
#include "platform/pc/backend.h"
#include "platform/pc/pc.h"

namespace dustup {

namespace {

constexpr tPoint kWorldOrigin{32, 0};

bool keyIsHeld(uint8_t scanCode) { return KeyHeld(scanCode); }

// The two rects touch a common cell.
bool shareCells(const tRect& a, const tRect& b) {
  if (a.isEmpty() || b.isEmpty()) return false;
  return (a.x >> 3) <= ((b.x + b.w - 1) >> 3) && (b.x >> 3) <= ((a.x + a.w - 1) >> 3) &&
         (a.y >> 3) <= ((b.y + b.h - 1) >> 3) && (b.y >> 3) <= ((a.y + a.h - 1) >> 3);
}

}  // namespace

struct tGameFrameParts::tDrawnChild {
  bool drawn = false;  // its last picture is in the layer
  tRect marked{};      // the canvas rect that picture lies in
  bool kept = false;
};

tGameFrameParts::~tGameFrameParts() {
  // The screen outlives these parts: it must not go on sending a layer that is gone.
  tScreen* screen = GetScreen();
  if (screen && titleLayer && screen->presented == titleLayer.get()) screen->presented = nullptr;
}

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
  // The classic game reads held keys only.
  for (tKeySet& k : players.keys) k.latchTaps = overlay != nullptr;
}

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

void tGameFrameParts::pointPanels() {
  userInterface.hud1->controller = World().controller1.get();
  userInterface.hud2->controller = World().controller2.get();
}

void tGameFrameParts::showTitleLayer(bool shown) {
  tScreen& screen = *GetScreen();
  if (shown && !titleLayer) titleLayer = std::make_unique<tPage>(screen.CanvasWidth(), screen.CanvasHeight());
  titleShown = shown;
  screen.presented = shown ? titleLayer.get() : nullptr;
  // Every cell is composed or sent afresh: the layer starts from nothing, or the screen goes
  // back to showing the canvas.
  screen.MarkChanged(screen.CanvasBounds(), 3);
}

tView tGameFrameParts::topView() {
  if (!titleShown) return GetScreen()->CanvasView();
  tView v = GetScreen()->LayerView(*titleLayer);
  v.listener = tChangeListener{[](void* parts, const tRect& r, uint8_t) {
                                 GetScreen()->MarkLayered(r);
                                 Unite(static_cast<tGameFrameParts*>(parts)->othersMarked, r);
                               },
                               this};
  return v;
}

void tGameFrameParts::setModeMusic(const std::string& title, const std::string& battle) {
  modeMusic = std::make_unique<tModeMusic>(title, battle);
}

void tGameFrameParts::setUpTitle() {
  if (modeMusic) modeMusic->enterMode(false);
  showTitleLayer(true);
  StartDemonstration();
  userInterface.hud1->visible = userInterface.hud2->visible = false;
  userInterface.titleLabel->visible = userInterface.versionLabel->visible = true;
  pointPanels();
}

void tGameFrameParts::setUpBattle() {
  if (modeMusic) modeMusic->enterMode(true);
  showTitleLayer(false);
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
  Terrain().Draw(background, KeyboardInstalled() && KeyHeld(kScanG));
}

void tGameFrameParts::drawScanLines() {
  if (!titleShown) showTitleLayer(true);
  chooseKeptChildren();
  composeSentCells();
}

void tGameFrameParts::composeSentCells() {
  tScreen& screen = *GetScreen();
  const tPage& canvas = *screen.canvas;
  tPage& layer = *titleLayer;
  // Scan lines over the world's rows 0 to 240, alternately stronger and weaker green, mixed
  // as a blended fill mixes them.
  const tRect linesArea = Rect(gameView.origin.x, gameView.origin.y, 256, 241);
  const tColor strong = RGBA(0, 128, 0, 96), weak = RGBA(0, 128, 0, 64);
  const tDrawBackend backend = MakeView(layer).backend;
  // Only the cells to be sent have changed in the canvas (restored at the Clear or drawn since);
  // every other cell of the layer still holds this frame's picture.
  const tRect bounds = screen.CanvasBounds();
  const int32_t rows = (bounds.h + 7) / 8;
  auto copy = [](tColor* to, const tColor* from, int32_t n) {
    if (n > 0) std::memcpy(to, from, size_t(n) * sizeof(tColor));
  };
  for (int32_t cy = 0; cy < rows; ++cy) {
    int32_t cells = 0;
    for (int32_t cx = screen.NextRun(cy, 0, cfSend, cells); cells > 0;
         cx = screen.NextRun(cy, cx + cells, cfSend, cells)) {
      tRect run = Rect(cx * 8, cy * 8, cells * 8, 8);
      Intersect(run, bounds);
      // The run's columns left of, inside and right of the lines.
      const int32_t x0 = run.x, x3 = run.x + run.w;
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
        FillSpanOver(out + x1, in + x1, x2 - x1, row % 2 == 0 ? strong : weak, backend);
        copy(out + x2, in + x2, x3 - x2);
      }
    }
  }
}

void tGameFrameParts::chooseKeptChildren() {
  tScreen& screen = *GetScreen();
  const auto& children = userInterface.root->children;
  drawnChildren.resize(children.size());
  // The canvas changed under the rect since it was composed.
  auto canvasChanged = [&](const tRect& rect) {
    tRect r = rect;
    Intersect(r, screen.CanvasBounds());
    if (r.isEmpty()) return false;
    for (int32_t cy = r.y >> 3; cy <= (r.y + r.h - 1) >> 3; ++cy)
      for (int32_t cx = r.x >> 3; cx <= (r.x + r.w - 1) >> 3; ++cx)
        if ((screen.CellFlags(cx, cy) & (cfSend | cfCanvasKept)) == cfSend) return true;
    return false;
  };
  // A label keeps its picture when it looks the same and nothing but its own drawing touched
  // its cells since: not the canvas, no other child, no fade or overlay.
  for (size_t i = 0; i < children.size(); ++i) {
    tDrawnChild& d = drawnChildren[i];
    d.kept = d.drawn && children[i]->visible && children[i]->LooksAsLastDrawn() &&
             !shareCells(d.marked, othersMarked) && !canvasChanged(d.marked);
    for (size_t j = 0; j < drawnChildren.size() && d.kept; ++j)
      if (j != i && shareCells(d.marked, drawnChildren[j].marked)) d.kept = false;
  }
  othersMarked = tRect{};
  for (tDrawnChild& d : drawnChildren) {
    if (d.kept) {
      screen.KeepLayered(d.marked);
    } else if (!d.marked.isEmpty()) {
      // Its last picture goes: the cells are composed afresh.
      screen.MarkLayered(d.marked);
      d.marked = tRect{};
      d.drawn = false;
    }
  }
}

void tGameFrameParts::drawTitleGui() {
  // What the listener and the draw filter share. The filter captures only a reference to it: a
  // callable of one pointer is held inside std::function itself, so setting it takes no memory
  // from the heap, frame after frame.
  struct tDrawing {
    tGameFrameParts& parts;
    tScreen& screen;
    tGui& root;
    int32_t current = -1;  // the child drawing now, -1 the root itself
    bool crossed = false;  // a drawing reached the cells of a kept picture drawn after it
  } drawing{*this, *GetScreen(), *userInterface.root};
  tView view = drawing.screen.LayerView(*titleLayer);
  auto heard = [&drawing](const tRect& r, uint8_t) {
    std::vector<tDrawnChild>& drawn = drawing.parts.drawnChildren;
    drawing.screen.MarkLayered(r);
    Unite(drawing.current >= 0 ? drawn[size_t(drawing.current)].marked : drawing.parts.othersMarked, r);
    for (size_t j = size_t(drawing.current + 1); j < drawn.size(); ++j)
      if (drawn[j].kept && shareCells(drawn[j].marked, r)) drawing.crossed = true;
  };
  view.listener = tChangeListener::Calling(heard);
  drawing.root.drawFilter = [&drawing](tGuiComponent& child) {
    std::vector<tDrawnChild>& drawn = drawing.parts.drawnChildren;
    const auto& children = drawing.root.children;
    size_t i = 0;
    while (i < children.size() && children[i].get() != &child) ++i;
    if (i >= drawn.size()) drawn.resize(i + 1);
    tDrawnChild& d = drawn[i];
    if (d.kept) return false;
    drawing.current = int32_t(i);
    d.marked = tRect{};
    d.drawn = true;
    return true;
  };
  drawing.root.Draw(view);
  if (drawing.crossed) {
    // Rare: draw everything again over freshly composed cells.
    for (tDrawnChild& d : drawnChildren) {
      if (d.kept) drawing.screen.MarkLayered(d.marked);
      d.kept = false;
    }
    composeSentCells();
    drawing.current = -1;
    drawing.root.Draw(view);
  }
  drawing.root.drawFilter = nullptr;
}

void tGameFrameParts::drawGui() {
  if (titleShown) drawTitleGui();
  else userInterface.root->Draw(topView());
}

void tGameFrameParts::drawFade(float f) {
  const tRect all = Rect(0, 0, 320, 240);
  tView v = topView();
  v.origin = gameView.origin;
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

void tGameFrameParts::flip() { GetScreen()->Flip(); }
int32_t tGameFrameParts::liveTanks(int32_t team) { return CountLiveTanks(uint8_t(team)); }
bool tGameFrameParts::stopRequested() { return platform::breakRequested(); }

}  // namespace dustup
