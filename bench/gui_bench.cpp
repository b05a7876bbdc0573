// The GUI's share of a frame: update and draw of the game's tree (frame-rate label, two weapon
// panels, title and version labels) into a 320 x 240 canvas, beside a full-canvas copy fill as the
// reference a frame always pays.
#include <benchmark/benchmark.h>

#include "game/controller.h"
#include "game/game.h"
#include "game/hud.h"
#include "game/tank.h"
#include "graphics/font.h"
#include "gui/gui.h"
#include "input/input.h"

namespace dustup {
namespace {

struct tGuiBenchWorld {
  tGuiBenchWorld() {
    initInputModule();
    initTanks();
    initGame();
    initGui();
    guiSwitches().bilinearFiltering = false;  // as the game runs it
    guiSwitches().cachePages = false;
    font.page = std::make_unique<tPage>(4, 6, false);
    font.page->Fill(colorWhite());
    for (int c = 33; c < 127; ++c) font.glyphs[size_t(c)] = tGlyph{c, 0, 0, 4, 6, 0, 0, 5};
    font.lineHeight = 6;
    SetDefaultFont(&font);
    TankByIndex(0)->Init(tPoint{40, 100}, 0, CT_TANK);
    TankByIndex(5)->Init(tPoint{200, 100}, 1, CT_HELI);
    ui = BuildUserInterface(&one, &two);
    strip.Fill(RGBA(60, 60, 80));
    hud = std::make_unique<tSprite>(&strip);
    ui.hud1->hudSprite = ui.hud2->hudSprite = hud.get();
  }
  ~tGuiBenchWorld() {
    ui = tUserInterface{};
    SetDefaultFont(nullptr);
    closeGui();
    closeGame();
    closeInputModule();
  }
  tFont font;
  tPage strip{128, 16};
  std::unique_ptr<tSprite> hud;
  tController one{0}, two{5};
  tUserInterface ui;
};

void BM_GuiFrame(benchmark::State& state) {
  tGuiBenchWorld world;
  tPage canvas(320, 240);
  int frame = 0;
  for (auto _ : state) {
    world.ui.fpsLabel->SetText(frame++ % 2 ? "59.94" : "60.02");
    world.ui.root->Update(1.0f / 60);
    world.ui.root->Draw(MakeView(canvas, dmBlend));
    benchmark::DoNotOptimize(canvas.pixels);
  }
}
BENCHMARK(BM_GuiFrame);

void BM_ReferenceCanvasFill(benchmark::State& state) {
  tPage canvas(320, 240);
  tView view = MakeView(canvas, dmCopy);
  for (auto _ : state) {
    view.FillRect(canvas.Bounds(), colorBlack());
    benchmark::DoNotOptimize(canvas.pixels);
  }
}
BENCHMARK(BM_ReferenceCanvasFill);

}  // namespace
}  // namespace dustup

BENCHMARK_MAIN();
