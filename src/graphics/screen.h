#pragma once
// The screen presenter. The game draws into the canvas, a 32-bit page in system memory, through
// views whose change listener marks the touched 8 x 8 cells. Clear copies the background back
// over every cell drawn in the previous frame; Flip sends only the changed cells to video
// memory, converted to the mode's pixel format (15 bits, 16 bits dithered, 24 or 32 bits).

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/graph32.h"

namespace dustup {

// Cell flag bits.
constexpr uint8_t cfSend = 1;      // to be sent at the next Flip
constexpr uint8_t cfDrawn = 2;     // drawn since the last Clear: restore at the next Clear
constexpr uint8_t cfStale = 4;     // restore at the next Clear (Setup kept old contents)
// Drawn into the presented layer only: send, and at the next Clear mark to send again (the
// layer's owner composes such cells afresh) without restoring the canvas, which is unchanged.
constexpr uint8_t cfLayered = 8;
// Set by Clear on a cell sent again only because the layer was drawn over it: the canvas there
// is as it was when the layer's owner last composed the cell. Any mark or restore clears it.
constexpr uint8_t cfCanvasKept = 16;

constexpr int32_t kCellColumns = 256;
constexpr int32_t kCellRows = 128;

class tScreen {
 public:
  // Presentation mode 1 sends the canvas's viewport to the top-left of video memory; it is the
  // only mode this program uses.
  explicit tScreen(uint8_t presentationMode = 1);
  ~tScreen();
  tScreen(const tScreen&) = delete;
  tScreen& operator=(const tScreen&) = delete;

  // A new canvas of w x h (at most 2,048 x 1,024 pixels: the cell map's size).
  void Setup(int32_t w, int32_t h, bool keep);
  int32_t CanvasWidth() const { return canvasBounds.w; }
  int32_t CanvasHeight() const { return canvasBounds.h; }
  const tRect& CanvasBounds() const { return canvasBounds; }

  tView CanvasView();
  tView BackgroundView();
  // A view of a page of the canvas's size whose drawing marks the canvas cells it touches.
  tView MarkingView(tPage& page);
  // A view of the presented layer, whose drawing adds cfSend and cfLayered to the cells it
  // touches, keeping their other bits.
  tView LayerView(tPage& layer);
  // Inline for the single pixels that particles report by the thousand; the canvas bounds
  // start at (0, 0), so one unsigned compare per axis tests them.
  void MarkChanged(const tRect& rect, uint8_t tag) {
    if (rect.w == 1 && rect.h == 1) {
      if (uint32_t(rect.x) >= uint32_t(canvasBounds.w) || uint32_t(rect.y) >= uint32_t(canvasBounds.h)) return;
      uint8_t& f = cellFlags[(uint32_t(rect.y) >> 3) * kCellColumns + (uint32_t(rect.x) >> 3)];
      f = uint8_t((f & cfStale) | tag);
      return;
    }
    markCells(rect, tag);
  }
  void MarkLayered(const tRect& rect);
  // The layer's owner keeps its pixels in the cells of rect whose canvas was kept: they are
  // neither composed nor sent this frame.
  void KeepLayered(const tRect& rect);
  void Clear();
  void Flip();
  void Restore(const tRect& rect);
  void Upload(const tRect& rect);
  void RestoreAll() { Restore(canvasBounds); }
  void UploadAll() { Upload(canvasBounds); }

  uint8_t CellFlags(int32_t cx, int32_t cy) const { return cellFlags[size_t(cy) * kCellColumns + cx]; }
  // The first run of adjacent canvas cells of row cy, at column `from` or after it, whose flags
  // have any bit of mask: its first column, and its length in `cells` (0 when there is none).
  int32_t NextRun(int32_t cy, int32_t from, uint8_t mask, int32_t& cells) const;

  tRect viewport;
  tRect lastViewport;
  uint8_t depthCode = 3;  // 0: 15, 1: 16, 2: 24, 3: 32 bits per pixel
  bool fullUpload = false;
  std::unique_ptr<tPage> canvas;
  tPage* background = nullptr;  // not owned
  // When set (a page of the canvas's size, not owned), Flip and Upload send its pixels instead
  // of the canvas's: a layer composed from the canvas, such as the title's scan lines.
  tPage* presented = nullptr;
  tColor clearColour = colorBlack();
  std::vector<uint8_t> changeMap;
  bool cellTracking = true;
  uint8_t presentationMode = 1;
  int32_t runsSent = 0, cellsSent = 0, runsRestored = 0, cellsRestored = 0;

 private:
  std::array<uint8_t, kCellColumns * kCellRows> cellFlags{};
  tRect canvasBounds;
  // MarkChanged for any rect but a single pixel.
  void markCells(const tRect& rect, uint8_t tag);
  // Upload without taking the lock, which the caller holds.
  void uploadLocked(const tRect& rect);
  void uploadRows(const tRect& src, int32_t dx, int32_t dy);
};

}  // namespace dustup
