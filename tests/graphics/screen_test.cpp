#include "graphics/screen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "foundation/debug.h"
#include "graphics/screen_fixture.h"
#include "graphics/vesa_driver.h"
#include "platform/pc/pc.h"

namespace dustup {
namespace {

TEST_F(ScreenTest, FirstFlipSendsEverythingThenOnlyWhatChanged) {
  setMode(32);
  screen->canvas->Fill(RGBA(1, 2, 3));
  screen->Flip();
  EXPECT_EQ(video32(319, 239), 0xFF010203u);
  EXPECT_FALSE(screen->fullUpload);
  std::memset(platform::videoMemory(), 0, 320 * 240 * 4);
  screen->Flip();
  EXPECT_EQ(screen->runsSent, 0);
  EXPECT_EQ(video32(0, 0), 0u) << "a frame with nothing drawn sends nothing";
}

// Moving the viewport changes what every pixel of video memory shows: the next flip sends it all
// even though no cell was drawn, and the one after sends nothing again.
TEST_F(ScreenTest, AViewportChangeSendsTheWholeView) {
  setMode(32);
  screen->canvas->Fill(RGBA(1, 2, 3));
  screen->Flip();
  screen->canvas->pixels[8 * 320 + 16] = RGBA(9, 9, 9);  // written past the cell tracking
  std::memset(platform::videoMemory(), 0, 320 * 240 * 4);
  screen->viewport = Rect(16, 8, 320, 240);
  screen->Flip();
  EXPECT_EQ(video32(0, 0), 0xFF090909u);
  EXPECT_EQ(video32(200, 100), 0xFF010203u);
  std::memset(platform::videoMemory(), 0, 320 * 240 * 4);
  screen->Flip();
  EXPECT_EQ(screen->runsSent, 0);
  EXPECT_EQ(video32(0, 0), 0u);
}

TEST_F(ScreenTest, OnePixelMarksOneCellAndSendsItsBlock) {
  setMode(32);
  screen->Flip();
  std::memset(platform::videoMemory(), 0, 320 * 240 * 4);
  tView v = screen->CanvasView();
  v.PutPixel(tPoint{9, 17}, RGBA(255, 0, 0));
  for (int cy = 0; cy < 30; ++cy) {
    for (int cx = 0; cx < 40; ++cx) {
      EXPECT_EQ(screen->CellFlags(cx, cy), (cx == 1 && cy == 2) ? 3 : 0) << cx << "," << cy;
    }
  }
  screen->Flip();
  EXPECT_EQ(screen->runsSent, 1);
  EXPECT_EQ(screen->cellsSent, 1);
  EXPECT_EQ(video32(9, 17), 0xFFFF0000u);
  EXPECT_EQ(video32(8, 16), 0xFF000000u) << "the whole 8 x 8 block went";
  EXPECT_EQ(video32(15, 23), 0xFF000000u);
  EXPECT_EQ(video32(16, 16), 0u) << "its neighbour did not";
  EXPECT_EQ(screen->CellFlags(1, 2), 2) << "still to be restored at the next Clear";
}

TEST_F(ScreenTest, OutsidePixelsMarkNothing) {
  setMode(32);
  tView v = screen->CanvasView();
  v.PutPixel(tPoint{-1, 5}, RGBA(255, 0, 0));
  v.PutPixel(tPoint{320, 5}, RGBA(255, 0, 0));
  screen->MarkChanged(Rect(400, 0, 10, 10), 3);
  for (int cy = 0; cy < 30; ++cy) {
    for (int cx = 0; cx < 40; ++cx) ASSERT_EQ(screen->CellFlags(cx, cy), 0);
  }
}

// Rects across the canvas's edges, empty or reaching the ends of the int32 range mark exactly
// the cells holding a pixel they cover inside the canvas, whichever way they are marked.
TEST_F(ScreenTest, RectsMarkTheCellsOfTheirPixelsInsideTheCanvas) {
  setMode(32);
  const tRect cases[] = {Rect(-5, -3, 12, 12),          Rect(-8, 0, 8, 8),       Rect(313, 233, 20, 20),
                         Rect(7, 7, 2, 2),              Rect(100, 50, 0, 9),     Rect(100, 50, 9, -1),
                         Rect(319, 239, 1, 1),          Rect(320, 0, 1, 1),      Rect(INT32_MIN, 10, INT32_MAX, 1),
                         Rect(300, 10, INT32_MAX, 9),   Rect(9, 230, 1, INT32_MAX), Rect(0, 0, 1, 1),
                         Rect(-1, 3, 1, 1),             Rect(5, 240, 1, 1),      Rect(8, -1, 1, 1),
                         Rect(16, 8, 8, 8),             Rect(17, 9, 7, 7),       Rect(23, 15, 2, 1)};
  for (const tRect& r : cases) {
    for (bool layered : {false, true}) {
      screen->Setup(320, 240, false);
      if (layered) screen->MarkLayered(r);
      else screen->MarkChanged(r, cfSend | cfDrawn);
      for (int32_t cy = 0; cy < 30; ++cy) {
        for (int32_t cx = 0; cx < 40; ++cx) {
          // The cell's pixels against the rect, in 64 bits.
          const bool covered = int64_t(r.x) < cx * 8 + 8 && int64_t(r.x) + r.w > cx * 8 && int64_t(r.y) < cy * 8 + 8 &&
                               int64_t(r.y) + r.h > cy * 8 && r.w > 0 && r.h > 0;
          const uint8_t want = covered ? (layered ? cfSend | cfLayered : cfSend | cfDrawn) : 0;
          ASSERT_EQ(screen->CellFlags(cx, cy), want) << r.x << "," << r.y << " " << r.w << "x" << r.h << " cell " << cx
                                                     << "," << cy << (layered ? " layered" : "");
        }
      }
    }
  }
}

TEST_F(ScreenTest, MarkedCellsMergeIntoRuns) {
  setMode(32);
  screen->Flip();
  screen->MarkChanged(Rect(0, 0, 1, 1), 3);      // cell 0
  screen->MarkChanged(Rect(16, 0, 1, 1), 3);     // cell 2: a gap at cell 1
  screen->MarkChanged(Rect(40, 8, 24, 8), 3);    // cells 5..7 of row 1
  screen->Flip();
  EXPECT_EQ(screen->runsSent, 3);
  EXPECT_EQ(screen->cellsSent, 5);
}

TEST_F(ScreenTest, ClearRestoresDrawnCellsFromTheBackground) {
  setMode(32);
  tPage background(320, 240);
  background.Fill(RGBA(0, 0, 200));
  screen->background = &background;
  screen->Flip();
  tView v = screen->CanvasView();
  v.FillRect(Rect(100, 100, 3, 3), RGBA(255, 255, 0));
  screen->Clear();
  EXPECT_EQ(screen->runsRestored, 1);
  EXPECT_EQ(screen->cellsRestored, 1);
  EXPECT_EQ(screen->canvas->GetPixel(101, 101), RGBA(0, 0, 200));
  EXPECT_EQ(screen->canvas->GetPixel(100, 110), RGBA(0, 0, 0)) << "outside the cell: untouched";
  EXPECT_EQ(screen->CellFlags(12, 12), 1) << "restored cells are sent again";
  screen->Flip();
  EXPECT_EQ(video32(96, 96), 0xFF0000C8u);
}

// A logical page wider than the visible one (as a scrolling mode sets it up): every row goes to
// its place in the wider page, the first flip and the marked cells after it alike.
TEST_F(ScreenTest, ALogicalPageWiderThanTheScreenKeepsEveryRowInItsPlace) {
  setMode(32);
  GetDriver()->SetLogicalSize(400, 240);
  ASSERT_EQ(GetDriver()->LogicalWidth(), 400);
  screen->Setup(400, 240, false);
  auto video = [](int x, int y) {
    uint32_t v;
    std::memcpy(&v, platform::videoMemory() + (size_t(y) * 400 + x) * 4, 4);
    return v;
  };
  for (int y = 0; y < 240; y++)
    for (int x = 0; x < 400; x++) screen->canvas->pixels[size_t(y) * 400 + x] = RGBA(uint8_t(x), uint8_t(y), 7);
  screen->Flip();
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{319, 0}, std::pair{5, 1}, std::pair{200, 120}, std::pair{319, 239}})
    EXPECT_EQ(video(x, y), 0xFF000007u | uint32_t(uint8_t(x)) << 16 | uint32_t(uint8_t(y)) << 8) << x << "," << y;
  EXPECT_EQ(video(320, 0), 0u) << "past the visible width the first flip sends nothing";
  tView v = screen->CanvasView();
  v.FillRect(Rect(16, 200, 4, 4), RGBA(1, 2, 3));
  screen->Flip();
  EXPECT_EQ(video(17, 201), 0xFF010203u);
  EXPECT_EQ(video(24, 201), 0xFF000007u | 24u << 16 | 201u << 8) << "the rest of the row as it was";
}

// A canvas whose sides are not whole cells: the part cells at the right and bottom edges are
// marked, sent and restored like the others.
TEST_F(ScreenTest, PartCellsAtTheCanvasEdgesAreSentAndRestored) {
  setMode(32);
  screen->Setup(301, 197, false);
  tPage background(301, 197);
  background.Fill(RGBA(0, 0, 200));
  screen->background = &background;
  screen->Flip();
  tView v = screen->CanvasView();
  v.PutPixel(tPoint{300, 196}, RGBA(255, 255, 0));
  v.PutPixel(tPoint{300, 3}, RGBA(255, 255, 1));
  v.PutPixel(tPoint{4, 196}, RGBA(255, 255, 2));
  screen->Flip();
  EXPECT_EQ(screen->cellsSent, 3);
  EXPECT_EQ(video32(300, 196), 0xFFFFFF00u);
  EXPECT_EQ(video32(300, 3), 0xFFFFFF01u);
  EXPECT_EQ(video32(4, 196), 0xFFFFFF02u);
  screen->Clear();
  EXPECT_EQ(screen->cellsRestored, 3);
  EXPECT_EQ(screen->canvas->GetPixel(300, 196), RGBA(0, 0, 200));
  EXPECT_EQ(screen->canvas->GetPixel(4, 196), RGBA(0, 0, 200));
  screen->Flip();
  EXPECT_EQ(video32(300, 196), 0xFF0000C8u);
  EXPECT_EQ(video32(300, 3), 0xFF0000C8u);
}

// Set up again keeping the old contents, the canvas is not cleared and every cell counts as
// stale: the next Clear restores all of it from the background. Without keep, nothing is.
TEST_F(ScreenTest, SetupThatKeepsTheContentsRestoresEveryCellAtTheNextClear) {
  setMode(32);
  tPage background(320, 240);
  background.Fill(RGBA(0, 90, 0));
  for (bool keep : {true, false}) {
    SCOPED_TRACE(keep);
    screen->Setup(320, 240, keep);
    screen->background = &background;
    screen->canvas->Fill(RGBA(7, 7, 7));
    screen->Clear();
    EXPECT_EQ(screen->cellsRestored, keep ? 40 * 30 : 0);
    EXPECT_EQ(screen->canvas->GetPixel(319, 239), keep ? RGBA(0, 90, 0) : RGBA(7, 7, 7));
    EXPECT_EQ(screen->canvas->GetPixel(0, 0), keep ? RGBA(0, 90, 0) : RGBA(7, 7, 7));
  }
}

TEST_F(ScreenTest, ShortBackgroundFillsTheRestBlack) {
  setMode(32);
  tPage background(320, 100);
  background.Fill(RGBA(9, 9, 9));
  screen->background = &background;
  screen->canvas->Fill(RGBA(50, 60, 70));
  screen->Restore(Rect(0, 96, 8, 8));
  EXPECT_EQ(screen->canvas->GetPixel(0, 99), RGBA(9, 9, 9));
  EXPECT_EQ(screen->canvas->GetPixel(0, 100), RGBA(0, 0, 0));
  EXPECT_EQ(screen->canvas->GetPixel(7, 103), RGBA(0, 0, 0));
  EXPECT_EQ(screen->canvas->GetPixel(8, 103), RGBA(50, 60, 70));
}

TEST_F(ScreenTest, BackgroundOfAnotherWidthIsAnError) {
  setMode(32);
  tPage narrow(200, 240);
  screen->background = &narrow;
  try {
    screen->RestoreAll();
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.message, "background width must match canvas, 200 != 320 ");
  }
}

TEST_F(ScreenTest, SixteenBitsAreDitheredExactly) {
  setMode(16);
  struct tCase {
    int x, y;
    tColor c;
    uint16_t expected;
  };
  // d = M[y & 3][x & 3]; red and blue + d div 2, green + d div 4, saturating; then 5:6:5.
  const tCase cases[] = {
      {0, 0, RGBA(0, 0, 0), 0x0000},          // d = 0
      {1, 0, RGBA(4, 4, 4), 0x0821},          // d = 8: 8, 6, 8 -> 1, 1, 1
      {1, 0, RGBA(2, 0, 2), 0x0000},          // d = 8, not M[1][0] = 12 (which would carry)
      {2, 1, RGBA(250, 250, 250), 0xFFFF},    // d = 14: saturates
      {3, 3, RGBA(0x7C, 0x7E, 0x7E), 0x7BF0}, // d = 5: green + 1 only: 7E, 7F, 80 -> 0F, 1F, 10
      {7, 6, RGBA(0, 0, 0), 0x0000},          // d = M[2][3] = 9 stays below one step
  };
  for (const tCase& c : cases) {
    screen->canvas->PixelAddr(c.x, c.y)[0] = c.c;
    screen->Upload(Rect(c.x, c.y, 1, 1));
    EXPECT_EQ(video16(c.x, c.y), c.expected) << c.x << "," << c.y;
  }
}

TEST_F(ScreenTest, FifteenAndTwentyFourBitsArePackedExactly) {
  setMode(15);
  screen->canvas->PixelAddr(5, 5)[0] = tColor{0x0F, 0xF7, 0x88, 0x12};  // b, g, r, a
  screen->Upload(Rect(5, 5, 1, 1));
  EXPECT_EQ(video16(5, 5), (0x88 >> 3) << 10 | (0xF7 >> 3) << 5 | (0x0F >> 3));

  platform::tAdapterProfile p = platform::defaultAdapterProfile();
  p.modes.push_back({0x155, 320, 240, 24, p.lfbAddress});
  platform::resetPC(p);
  ReleaseFrameBuffer();
  SetDriver(std::make_unique<tVesaDriver>());
  ASSERT_TRUE(GetDriver()->SetMode(320, 240, 24));
  screen = std::make_unique<tScreen>(1);
  screen->canvas->PixelAddr(2, 1)[0] = tColor{1, 2, 3, 4};
  screen->Upload(Rect(2, 1, 1, 1));
  const uint8_t* px = platform::videoMemory() + (320 + 2) * 3;
  EXPECT_EQ(px[0], 1);
  EXPECT_EQ(px[1], 2);
  EXPECT_EQ(px[2], 3);
  EXPECT_EQ(px[3], 0) << "three bytes a pixel";
}

TEST_F(ScreenTest, UnsupportedDepthAndCopyMode) {
  platform::resetPC();
  SetDriver(std::make_unique<tVGADriver>());
  ASSERT_TRUE(GetDriver()->SetMode(320, 200, 8));
  try {
    tScreen s(1);
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.message, "Bit depth 8 not supported");
  }
  setMode(32);
  screen->presentationMode = 7;
  EXPECT_THROW(screen->Flip(), Exception);
  EXPECT_THROW(screen->Upload(Rect(0, 0, 8, 8)), Exception);
}

// Marking a rect changed keeps only the stale bit of each cell it covers, marking it layered keeps
// every bit; neither changes another cell, next to cells with other bits, at the map's right edge
// or past a narrower canvas's last column.
TEST_F(ScreenTest, MarkingChangesOnlyTheCellsARectCovers) {
  setMode(32);
  std::mt19937 rng(11);
  for (int32_t width : {320, 2048}) {
    screen->Setup(width, 64, true);  // every cell stale
    const int32_t columns = (width + 7) / 8;
    for (int32_t i = 0; i < 200; ++i) {
      // Other bits set here and there, so that a cell's old flags are not all alike.
      const int32_t lx = int32_t(rng() % uint32_t(width)), ly = int32_t(rng() % 64);
      screen->MarkLayered(Rect(lx, ly, 1, 1));
      uint8_t before[8][kCellColumns];
      for (int32_t cy = 0; cy < 8; ++cy)
        for (int32_t cx = 0; cx < kCellColumns; ++cx) before[cy][cx] = screen->CellFlags(cx, cy);
      // Rects of 1 to 13 cells a row, often near either end of the row.
      const int32_t near = int32_t(rng() % 3);
      const int32_t x = near == 0 ? int32_t(rng() % 24) - 4 : near == 1 ? width - int32_t(rng() % 100) : int32_t(rng() % uint32_t(width));
      const tRect r = Rect(x, int32_t(rng() % 72) - 4, 1 + int32_t(rng() % 96), 1 + int32_t(rng() % 24));
      const uint8_t tag = uint8_t(1 + rng() % 3);
      const bool layered = rng() % 3 == 0;
      if (layered) screen->MarkLayered(r);
      else screen->MarkChanged(r, tag);
      for (int32_t cy = 0; cy < 8; ++cy)
        for (int32_t cx = 0; cx < kCellColumns; ++cx) {
          const bool covered = cx < columns && int64_t(r.x) < cx * 8 + 8 && int64_t(r.x) + r.w > cx * 8 &&
                               int64_t(r.y) < cy * 8 + 8 && int64_t(r.y) + r.h > cy * 8;
          const uint8_t old = before[cy][cx];
          const uint8_t want = !covered ? old : layered ? uint8_t(old | cfSend | cfLayered) : uint8_t((old & cfStale) | tag);
          ASSERT_EQ(screen->CellFlags(cx, cy), want) << "width " << width << " rect " << r.x << "," << r.y << " " << r.w
                                                     << "x" << r.h << " cell " << cx << "," << cy
                                                     << (layered ? " layered" : "");
        }
    }
  }
}

// The word-at-a-time run search against a cell-by-cell walk, on canvases whose last column
// ends inside a word, on a word boundary and at the cell map's edge, with cells beyond the
// canvas marked stale by a kept Setup.
TEST_F(ScreenTest, NextRunFindsTheRunsACellByCellWalkFinds) {
  setMode(32);
  std::mt19937 rng(5);
  for (int32_t width : {8, 300, 320, 2048}) {
    screen->Setup(width, 64, true);  // every cell of the map stale, also beyond the canvas
    screen->Clear();
    const int32_t columns = (width + 7) / 8;
    for (int32_t i = 0; i < 3 * columns; ++i) {
      const int32_t cx = int32_t(rng() % uint32_t(columns)), cy = int32_t(rng() % 8), w = int32_t(rng() % 12);
      if (rng() % 2) screen->MarkChanged(Rect(cx * 8, cy * 8, w * 8 + 1, 1), uint8_t(rng() % 4));
      else screen->MarkLayered(Rect(cx * 8, cy * 8, 1, 1));
    }
    for (uint8_t mask : {cfSend, cfDrawn, uint8_t(cfDrawn | cfStale), cfLayered}) {
      for (int32_t cy = 0; cy < 8; ++cy) {
        std::vector<std::pair<int32_t, int32_t>> want, got;
        for (int32_t cx = 0; cx < columns; ++cx) {
          if (!(screen->CellFlags(cx, cy) & mask)) continue;
          if (!want.empty() && want.back().first + want.back().second == cx) want.back().second++;
          else want.push_back({cx, 1});
        }
        int32_t cells = 0;
        for (int32_t cx = screen->NextRun(cy, 0, mask, cells); cells > 0; cx = screen->NextRun(cy, cx + cells, mask, cells))
          got.push_back({cx, cells});
        ASSERT_EQ(got, want) << "width " << width << " mask " << int(mask) << " row " << cy;
      }
    }
  }
}

// Drawing into the presented layer sends its cells without losing what the canvas needs, and
// the next Clear sends them again for composing without restoring the unchanged canvas.
TEST_F(ScreenTest, LayerDrawingSendsAndComposesAgainWithoutRestoring) {
  setMode(32);
  tPage background(320, 240), layer(320, 240);
  background.Fill(RGBA(0, 0, 200));
  screen->background = &background;
  screen->canvas->Fill(RGBA(7, 7, 7));  // unlike the background: a restore would show
  screen->presented = &layer;
  screen->Flip();
  screen->CanvasView().FillRect(Rect(0, 0, 8, 8), RGBA(255, 0, 0));  // cell (0, 0), the canvas
  const tView lv = screen->LayerView(layer);
  lv.FillRect(Rect(0, 0, 24, 8), RGBA(0, 255, 0));  // cells 0..2 of row 0, the layer
  EXPECT_EQ(screen->CellFlags(0, 0), cfSend | cfDrawn | cfLayered);
  EXPECT_EQ(screen->CellFlags(1, 0), cfSend | cfLayered);
  screen->Flip();
  EXPECT_EQ(screen->cellsSent, 3);
  EXPECT_EQ(video32(20, 4), 0xFF00FF00u) << "the layer is what is sent";
  screen->Clear();
  EXPECT_EQ(screen->cellsRestored, 1) << "only the cell drawn into the canvas";
  EXPECT_EQ(screen->canvas->GetPixel(0, 0), RGBA(0, 0, 200));
  EXPECT_EQ(screen->canvas->GetPixel(8, 0), RGBA(7, 7, 7));
  EXPECT_EQ(screen->CellFlags(0, 0), cfSend) << "restored: its canvas changed";
  for (int32_t cx = 1; cx < 3; ++cx) EXPECT_EQ(screen->CellFlags(cx, 0), cfSend | cfCanvasKept) << cx;
  EXPECT_EQ(screen->CellFlags(3, 0), 0);
  // The layer's owner may keep the cells whose canvas was kept; the others stay to be sent.
  screen->KeepLayered(Rect(0, 0, 24, 8));
  EXPECT_EQ(screen->CellFlags(0, 0), cfSend);
  EXPECT_EQ(screen->CellFlags(1, 0), 0);
  EXPECT_EQ(screen->CellFlags(2, 0), 0);
  // Drawing into the canvas takes the mark away.
  screen->Flip();
  lv.FillRect(Rect(8, 0, 8, 8), RGBA(0, 0, 255));
  screen->Clear();
  EXPECT_EQ(screen->CellFlags(1, 0), cfSend | cfCanvasKept);
  screen->CanvasView().PutPixel(tPoint{9, 1}, RGBA(1, 2, 3));
  EXPECT_EQ(screen->CellFlags(1, 0), cfSend | cfDrawn);
  screen->presented = nullptr;
}

}  // namespace
}  // namespace dustup
