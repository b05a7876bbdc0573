// The title's scan lines, composed only where the canvas changed, against the whole-canvas way
// (the lines over the whole world area every frame, the interface and the fades over them),
// frame by frame through the program's own frame loop and game parts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "audio/mixer.h"
#include "game/game_frame.h"
#include "game/headless_game_fixture.h"
#include "game/hud.h"
#include "game/game_mode.h"
#include "graphics/screen.h"
#include "graphics/vga_driver.h"
#include "gui/gui.h"
#include "platform/pc/dpmi.h"
#include "platform/random.h"

namespace dustup {
namespace {

// Every title frame is also drawn the whole-canvas way into `reference`, then compared with
// the layer the screen presents and with what reached video memory.
class tComparedParts : public tGameFrameParts {
 public:
  tPage reference{320, 240};
  bool composing = false;
  int64_t titleFrames = 0, differingFrames = 0, unsentFrames = 0, cellsRestored = 0;

  void idle() override {}
  void drawScanLines() override {
    tGameFrameParts::drawScanLines();
    composing = true;
    const tPage& canvas = *GetScreen()->canvas;
    std::memcpy(reference.pixels, canvas.pixels, sizeof(tColor) * 320 * 240);
    tView v = worldView();
    for (int32_t y = 0; y <= 240; ++y) v.FillRect(Rect(0, y, 256, 1), RGBA(0, 128, 0, y % 4 == 0 || y % 4 == 2 ? 96 : 64));
  }
  void drawGui() override {
    tGameFrameParts::drawGui();
    if (composing) ui().root->Draw(MakeView(reference, dmBlend));
  }
  void drawFade(float f) override {
    tGameFrameParts::drawFade(f);
    if (!composing) return;
    if (f == 1.0f)
      worldView().FillRect(Rect(0, 0, 320, 240), colorBlack());
    else if (f > 0.0f)
      worldView().FillRect(Rect(0, 0, 320, 240), RGBA(0, 0, 0, int32_t(std::nearbyint(255.0f * f))));
  }
  void flip() override {
    tGameFrameParts::flip();
    const tPage* shown = composing ? &reference : GetScreen()->canvas.get();
    if (composing) {
      titleFrames++;
      cellsRestored += GetScreen()->cellsRestored;
      const tPage* layer = TitleLayer();
      if (!layer || std::memcmp(layer->pixels, reference.pixels, sizeof(tColor) * 320 * 240) != 0) differingFrames++;
    }
    if (!videoShows(*shown)) unsentFrames++;
    composing = false;
  }

 private:
  tView worldView() {
    tView v = MakeView(reference, dmBlend);
    v.origin = tPoint{32, 0};
    return v;
  }
  // Video memory holds the page's pixels (the mode is 32 bits per pixel).
  static bool videoShows(const tPage& page) {
    tVideoDriver* d = GetDriver();
    const uint32_t stride = uint32_t(d->LogicalWidth()) * 4;
    for (int32_t y = 0; y < 240; ++y) {
      const uint8_t* row = platform::selectorPointer(d->GetFrameBuffer(), uint32_t(y) * stride, 320 * 4);
      if (!row || std::memcmp(row, page.PixelAddr(0, y), 320 * 4) != 0) return false;
    }
    return true;
  }
};

// The labels as the game draws them (their text every frame) and with cache pages (drawn
// bordered from their pages).
class TitleLayer : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    guiSwitches().cachePages = GetParam();
    guiSwitches().bilinearFiltering = GetParam();
    StartHeadlessGame();
  }
  void TearDown() override { StopHeadlessGame(); }
};

TEST_P(TitleLayer, AMinuteOfTitleShowsTheWholeCanvasWayPicturesThenABattleShowsItsCanvas) {
  platform::seedRandom(8);
  resetRandomByte();
  tComparedParts parts;
  tHeadlessLoop run(parts);
  run.runTo(3600);
  EXPECT_EQ(parts.titleFrames, 3600);
  EXPECT_EQ(parts.differingFrames, 0) << "frames whose layer differs from the whole-canvas picture";
  EXPECT_EQ(parts.unsentFrames, 0) << "frames whose video memory differs from the picture";
  // Only what changed is restored and composed, not the canvas's 1,200 cells every frame.
  EXPECT_LT(parts.cellsRestored / parts.titleFrames, 600);

  // Into a battle: the layer goes, the canvas is shown, without a trace of the lines.
  run.state.mode = gmBattle;
  run.state.phase = gpStarting;
  run.runTo(3600 + 90);
  EXPECT_EQ(parts.titleFrames, 3600);
  EXPECT_EQ(parts.unsentFrames, 0);
  EXPECT_EQ(parts.TitleLayer(), nullptr);
}

// Labels that move across one another, come and go and change their text: a label that looks
// the same keeps its picture only while nothing else reaches its cells.
class tMovingLabels : public tComparedParts {
 public:
  int64_t frame = 0;
  void setTitleColour(tColor colour) override {
    tComparedParts::setTitleColour(colour);
    const tUserInterface& gui = ui();
    ++frame;
    // The first label jumps onto the version label (drawn after it, and kept while it looks
    // the same), back, onto the title, and creeps along the top row.
    const tPoint at[] = {{6, 6}, {248, 6}, {6, 6}, {100, 222}, {6 + int32_t(frame % 40) * 6, 6}};
    gui.fpsLabel->pos = at[(frame / 20) % 5];
    gui.versionLabel->visible = frame % 150 < 120;
    gui.versionLabel->SetText(frame % 300 < 150 ? kVersionText : "v");
  }
};

TEST_P(TitleLayer, LabelsMovingOverOneAnotherShowTheWholeCanvasWayPictures) {
  platform::seedRandom(3);
  resetRandomByte();
  tMovingLabels parts;
  tHeadlessLoop(parts).runTo(1200);
  EXPECT_EQ(parts.titleFrames, 1200);
  EXPECT_EQ(parts.differingFrames, 0) << "frames whose layer differs from the whole-canvas picture";
  EXPECT_EQ(parts.unsentFrames, 0) << "frames whose video memory differs from the picture";
}

// Parts that go while the title shows leave the screen sending its canvas, not their layer.
TEST_P(TitleLayer, PartsThatGoTakeTheirLayerWithThem) {
  {
    tComparedParts parts;
    tHeadlessLoop(parts).runTo(5);
    ASSERT_NE(parts.TitleLayer(), nullptr);
    EXPECT_EQ(GetScreen()->presented, parts.TitleLayer());
  }
  EXPECT_EQ(GetScreen()->presented, nullptr);
  GetScreen()->MarkChanged(GetScreen()->CanvasBounds(), 3);
  GetScreen()->Flip();  // under the address sanitizer, a layer left behind is a use after free
}

INSTANTIATE_TEST_SUITE_P(Labels, TitleLayer, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Cached" : "AsTheGameDrawsThem"; });

}  // namespace
}  // namespace dustup
