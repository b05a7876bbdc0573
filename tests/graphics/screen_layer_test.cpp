// The layer a screen presents over its canvas: composed only in the cells to be sent, its pieces
// kept while they look the same and nothing else reaches their cells, and never left presented
// after it goes.
#include "graphics/screen_layer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/screen.h"
#include "graphics/screen_fixture.h"

namespace dustup {
namespace {

// Two pieces, filled rects, on a canvas whose composing tints every pixel it takes.
class ScreenLayerTest : public ScreenTest {
 protected:
  void SetUp() override {
    setMode(32);
    background.Fill(RGBA(0, 0, 200));
    screen->background = &background;
    screen->RestoreAll();
    layer = std::make_unique<tScreenLayer>(*screen, &ScreenLayerTest::compose, this);
  }
  void TearDown() override {
    layer.reset();
    ScreenTest::TearDown();
  }
  static void compose(void* test, tPage& page, const tPage& canvas, const tRect& run) {
    auto& t = *static_cast<ScreenLayerTest*>(test);
    t.composedCells += run.w / 8;
    for (int32_t y = run.y; y < run.y + run.h; ++y)
      for (int32_t x = run.x; x < run.x + run.w; ++x) {
        const tColor c = canvas.GetPixel(x, y);
        *page.PixelAddr(x, y) = RGBA(c.r, 1, c.b);
      }
  }
  // One frame as a program draws it: the canvas, the layer's pieces, what goes over them.
  void frame(void (*overCanvas)(tScreen&) = nullptr, void (*overPieces)(const tView&) = nullptr) {
    screen->Clear();
    if (overCanvas) overCanvas(*screen);
    composedCells = 0;
    layer->Compose(2, [this](size_t i) { return same[i]; });
    drawn.clear();
    layer->DrawPieces([this](const tView& view, tScreenLayer::tPieceTest test, void* context) {
      drawn.emplace_back();
      for (size_t i = 0; i < 2; ++i) {
        if (!test(context, i)) continue;
        drawn.back().push_back(i);
        view.FillRect(pieces[i], colours[i]);
      }
    });
    if (overPieces) overPieces(layer->View());
    screen->Flip();
  }
  // Frames with nothing new until no piece is drawn; a few are enough.
  void settle() {
    for (int i = 0; i < 3; ++i) {
      frame();
      if (drawn == std::vector<std::vector<size_t>>{{}}) return;
    }
    FAIL() << "the pieces are drawn every frame";
  }
  // The layer shows each piece's colour in its rect, and the composed canvas elsewhere.
  void expectPicture() {
    const tPage& page = *layer->Page();
    for (int32_t y = 0; y < 240; y += 3)
      for (int32_t x = 0; x < 320; x += 3) {
        tColor expected = RGBA(screen->canvas->GetPixel(x, y).r, 1, screen->canvas->GetPixel(x, y).b);
        for (size_t i = 0; i < 2; ++i)
          if (x >= pieces[i].x && x < pieces[i].x + pieces[i].w && y >= pieces[i].y && y < pieces[i].y + pieces[i].h)
            expected = colours[i];
        ASSERT_EQ(page.GetPixel(x, y), expected) << x << ", " << y;
      }
  }

  tPage background{320, 240};
  std::unique_ptr<tScreenLayer> layer;
  tRect pieces[2] = {Rect(0, 0, 16, 8), Rect(80, 80, 8, 8)};
  const tColor colours[2] = {RGBA(255, 0, 0), RGBA(0, 255, 0)};
  bool same[2] = {true, true};
  int32_t composedCells = 0;
  std::vector<std::vector<size_t>> drawn;  // the pieces each call of the drawing drew
};

TEST_F(ScreenLayerTest, UnchangedPiecesKeepTheirPixelsAndOnlyChangedCellsAreComposed) {
  frame();
  EXPECT_EQ(screen->presented, layer->Page());
  EXPECT_EQ(composedCells, 40 * 30) << "a new layer is composed whole";
  EXPECT_EQ(drawn, (std::vector<std::vector<size_t>>{{0, 1}}));
  expectPicture();
  settle();
  EXPECT_EQ(composedCells, 0);
  EXPECT_EQ(screen->cellsSent, 0) << "both pieces look the same over the same cells";
  expectPicture();

  // The canvas changes under piece 0: it alone is drawn again, over its two composed cells.
  frame([](tScreen& s) { s.CanvasView().PutPixel(tPoint{3, 3}, RGBA(9, 9, 9)); });
  EXPECT_EQ(drawn, (std::vector<std::vector<size_t>>{{0}}));
  EXPECT_EQ(composedCells, 2);
  expectPicture();
  settle();

  // Piece 1 looks different: it alone is drawn again.
  same[1] = false;
  frame();
  EXPECT_EQ(drawn, (std::vector<std::vector<size_t>>{{1}}));
  EXPECT_EQ(composedCells, 1);
  same[1] = true;
  settle();

  // A fade over piece 1 and the cells right of it: in the next frame those cells are composed
  // afresh and piece 1 is drawn again, though it looks the same.
  frame(nullptr, [](const tView& v) { v.FillRect(Rect(84, 84, 20, 2), RGBA(0, 0, 0, 128)); });
  EXPECT_EQ(drawn, (std::vector<std::vector<size_t>>{{}}));
  frame();
  EXPECT_EQ(drawn, (std::vector<std::vector<size_t>>{{1}}));
  EXPECT_EQ(composedCells, 3);
  expectPicture();
}

TEST_F(ScreenLayerTest, PiecesThatMeetAreDrawnAgainAndACrossingRedrawsThemAll) {
  settle();
  // Piece 0 moves onto kept piece 1, which is drawn after it: the cells are composed afresh and
  // every piece drawn again, so piece 1 still shows over piece 0.
  same[0] = false;
  pieces[0] = Rect(84, 84, 16, 8);
  frame();
  EXPECT_EQ(drawn, (std::vector<std::vector<size_t>>{{0}, {0, 1}}));
  expectPicture();
  // Sharing cells, neither keeps its pixels, though both look the same.
  same[0] = true;
  frame();
  EXPECT_EQ(drawn, (std::vector<std::vector<size_t>>{{0, 1}}));
  expectPicture();
  // Apart again, both are drawn once more (piece 1 shared cells with piece 0's last picture),
  // and from then on both keep.
  same[0] = false;
  pieces[0] = Rect(0, 0, 16, 8);
  frame();
  EXPECT_EQ(drawn, (std::vector<std::vector<size_t>>{{0, 1}}));
  same[0] = true;
  frame();
  EXPECT_EQ(drawn, (std::vector<std::vector<size_t>>{{}}));
  expectPicture();
}

TEST_F(ScreenLayerTest, AHiddenOrDestroyedLayerIsNotPresented) {
  frame();
  layer->Show(false);
  EXPECT_EQ(layer->Page(), nullptr);
  EXPECT_EQ(screen->presented, nullptr);
  frame();  // composing shows it again
  ASSERT_NE(layer->Page(), nullptr);
  EXPECT_EQ(screen->presented, layer->Page());
  layer.reset();
  EXPECT_EQ(screen->presented, nullptr);
  screen->MarkChanged(screen->CanvasBounds(), 3);
  screen->Flip();  // under the address sanitizer, a layer left presented is a use after free
}

}  // namespace
}  // namespace dustup
