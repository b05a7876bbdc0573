#include "graphics/screen.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "foundation/debug.h"
#include "foundation/timer.h"
#include "foundation/utils.h"
#include "graphics/vga_driver.h"
#include "platform/pc/dpmi.h"
#include "platform/lock.h"

namespace dustup {

namespace {

// Ordered dither for 16-bit modes, indexed [y & 3][x & 3].
constexpr uint8_t kDither[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

constexpr uint8_t bytesPerPixel(uint8_t depthCode) { return depthCode == 3 ? 4 : depthCode == 2 ? 3 : 2; }

inline uint32_t raise(uint32_t c, uint32_t d) { return c + d > 255 ? 255 : c + d; }

// Each channel raised by its share of the dither value (saturating) and already shifted into
// its place in the 5:6:5 word: red and blue by d div 2, green by d div 4.
struct tDitherTables {
  uint16_t red[8][256];
  uint16_t green[4][256];
  uint16_t blue[8][256];
};

const tDitherTables& ditherTables() {
  static const tDitherTables tables = [] {
    tDitherTables t{};
    for (uint32_t c = 0; c < 256; ++c) {
      for (uint32_t k = 0; k < 8; ++k) {
        t.red[k][c] = uint16_t((raise(c, k) >> 3) << 11);
        t.blue[k][c] = uint16_t(raise(c, k) >> 3);
      }
      for (uint32_t k = 0; k < 4; ++k) t.green[k][c] = uint16_t((raise(c, k) >> 2) << 5);
    }
    return t;
  }();
  return tables;
}

}  // namespace

tScreen::tScreen(uint8_t mode) : presentationMode(mode) {
  tVideoDriver* d = GetDriver();
  Setup(d ? d->LogicalWidth() : 0, d ? d->LogicalHeight() : 0, false);
}

tScreen::~tScreen() = default;

void tScreen::Setup(int32_t w, int32_t h, bool keep) {
  if (w > kCellColumns * 8 || h > kCellRows * 8 || w < 0 || h < 0) {
    raiseError(format("Canvas %dx%d larger than 2048x1024", {w, h}));
  }
  canvas.reset();
  canvas = std::make_unique<tPage>(w, h, !keep);
  if (keep) {
    changeMap.resize(size_t(w) * h);
  } else {
    changeMap.assign(size_t(w) * h, 0);
  }
  tVideoDriver* d = GetDriver();
  const uint16_t bpp = d ? d->BitsPerPixel() : 32;
  switch (bpp) {
    case 15: depthCode = 0; break;
    case 16: depthCode = 1; break;
    case 24: depthCode = 2; break;
    case 32: depthCode = 3; break;
    default: raiseError(format("Bit depth %d not supported", {int32_t(bpp)}));
  }
  cellFlags.fill(keep ? cfStale : 0);
  fullUpload = true;
  viewport = Rect(0, 0, d ? d->Width() : 0, d ? d->Height() : 0);
  canvasBounds = Rect(0, 0, w, h);
  runsSent = cellsSent = runsRestored = cellsRestored = 0;
}

namespace {

// The listener of the canvas's views: MarkChanged of the screen.
tChangeListener changeMarker(tScreen& screen) {
  return tChangeListener{[](void* s, const tRect& r, uint8_t tag) { static_cast<tScreen*>(s)->MarkChanged(r, tag); },
                         &screen};
}

}  // namespace

tView tScreen::CanvasView() {
  tView v = MakeView(*canvas, dmBlend);
  v.listener = changeMarker(*this);
  v.listenerTag = 3;
  v.damageMap = changeMap.data();
  v.damageStride = canvasBounds.w;
  return v;
}

tView tScreen::BackgroundView() {
  if (!background) raiseError("background not assigned");
  return MarkingView(*background);
}

tView tScreen::MarkingView(tPage& page) {
  tView v = MakeView(page, dmBlend);
  v.listener = changeMarker(*this);
  v.listenerTag = 3;
  return v;
}

tView tScreen::LayerView(tPage& layer) {
  tView v = MakeView(layer, dmBlend);
  v.listener = tChangeListener{[](void* s, const tRect& r, uint8_t) { static_cast<tScreen*>(s)->MarkLayered(r); }, this};
  v.listenerTag = cfSend | cfLayered;
  return v;
}

namespace {

// The cells a rect covers inside the canvas: columns cx0..cx1 and rows cy0..cy1, inclusive;
// false when it covers none. The clipped corners are not negative, so shifts divide them.
struct tCellSpan {
  int32_t cx0, cy0, cx1, cy1;
};
inline bool cellSpan(const tRect& r, const tRect& bounds, tCellSpan& cells) {
  const int64_t x0 = std::max<int64_t>(r.x, bounds.x), y0 = std::max<int64_t>(r.y, bounds.y);
  const int64_t x1 = std::min<int64_t>(int64_t(r.x) + r.w, int64_t(bounds.x) + bounds.w);
  const int64_t y1 = std::min<int64_t>(int64_t(r.y) + r.h, int64_t(bounds.y) + bounds.h);
  if (x1 <= x0 || y1 <= y0) return false;
  cells = tCellSpan{int32_t(x0 >> 3), int32_t(y0 >> 3), int32_t((x1 - 1) >> 3), int32_t((y1 - 1) >> 3)};
  return true;
}

// Every cell of the span of the cell map `flags` becomes (cell & keep) | set. Up to eight cells
// a row, as a terrain block, a glyph, a sprite or a stamp covers, take a word a row without a
// loop's set-up; the word stays inside its row.
// Inlined into each caller: a call of its own would cost about what the marking does.
[[gnu::always_inline]] inline void setCells(uint8_t* flags, const tCellSpan& c, uint8_t keep, uint8_t set) {
  const int32_t n = c.cx1 - c.cx0 + 1;
  if (n <= 8 && c.cx0 + 8 <= kCellColumns) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    static_assert(std::endian::native == std::endian::little, "the first cell is the low byte");
    const uint64_t inside = ~uint64_t(0) >> (64 - 8 * n);  // the n cells' bytes
    const uint64_t keepWord = ~inside | uint64_t(keep) * kOnes, setWord = uint64_t(set) * kOnes & inside;
    for (int32_t cy = c.cy0; cy <= c.cy1; ++cy) {
      uint8_t* cells = flags + size_t(cy) * kCellColumns + c.cx0;
      uint64_t word;
      std::memcpy(&word, cells, 8);
      word = (word & keepWord) | setWord;
      std::memcpy(cells, &word, 8);
    }
    return;
  }
  for (int32_t cy = c.cy0; cy <= c.cy1; ++cy) {
    uint8_t* row = flags + size_t(cy) * kCellColumns;
    for (int32_t cx = c.cx0; cx <= c.cx1; ++cx) row[cx] = uint8_t((row[cx] & keep) | set);
  }
}

}  // namespace

void tScreen::MarkLayered(const tRect& rect) {
  tCellSpan c;
  if (cellSpan(rect, canvasBounds, c)) setCells(cellFlags.data(), c, 0xFF, cfSend | cfLayered);
}

void tScreen::KeepLayered(const tRect& rect) {
  tCellSpan c;
  if (!cellSpan(rect, canvasBounds, c)) return;
  for (int32_t cy = c.cy0; cy <= c.cy1; ++cy) {
    uint8_t* row = &cellFlags[size_t(cy) * kCellColumns];
    for (int32_t cx = c.cx0; cx <= c.cx1; ++cx)
      if (row[cx] & cfCanvasKept) row[cx] &= uint8_t(~(cfSend | cfCanvasKept));
  }
}

// Kept out of line: inlined, its set-up would burden the single pixels' path too.
[[gnu::noinline]] void tScreen::markCells(const tRect& rect, uint8_t tag) {
  tCellSpan c;
  if (cellSpan(rect, canvasBounds, c)) setCells(cellFlags.data(), c, cfStale, tag);
}

int32_t tScreen::NextRun(int32_t cy, int32_t from, uint8_t mask, int32_t& cells) const {
  const int32_t columns = (canvasBounds.w + 7) / 8;
  const uint8_t* row = &cellFlags[size_t(cy) * kCellColumns];
  // Eight cells at a time: a byte of the masked word is below 0x80, so adding 0x7F sets its top
  // bit exactly when it is not 0, without a carry into the next byte.
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  const uint64_t wordMask = uint64_t(mask & 0x7F) * kOnes;
  // Cells past the canvas may be marked (stale after a kept Setup): both searches stop at the
  // canvas's last column whatever the words say beyond it.
  auto marked = [&](int32_t cx) {  // bit 7 of byte k: cell cx + k is marked
    uint64_t word;
    std::memcpy(&word, row + cx, 8);
    return ((word & wordMask) + 0x7F * kOnes) & (0x80 * kOnes);
  };
  int32_t cx = from;
  // Words are read only where they stay inside the row's 256 cells; the rest one by one.
  for (; cx < columns; cx += 8) {
    if (cx + 8 > kCellColumns) break;
    if (const uint64_t m = marked(cx)) {
      cx += std::countr_zero(m) / 8;
      break;
    }
  }
  for (; cx < columns && !(row[cx] & mask); ++cx) {
  }
  if (cx >= columns) {
    cells = 0;
    return columns;
  }
  int32_t end = cx + 1;
  for (; end < columns; end += 8) {
    if (end + 8 > kCellColumns) break;
    const uint64_t unmarked = ~marked(end) & (0x80 * kOnes);
    if (unmarked) {
      end += std::countr_zero(unmarked) / 8;
      break;
    }
  }
  for (; end < columns && (row[end] & mask); ++end) {
  }
  end = std::min(end, columns);
  cells = end - cx;
  return cx;
}

void tScreen::Clear() {
  startTimer("clear");
  runsRestored = cellsRestored = 0;
  const int32_t rows = (canvasBounds.h + 7) / 8;
  for (int32_t cy = 0; cy < rows; ++cy) {
    uint8_t* row = &cellFlags[size_t(cy) * kCellColumns];
    int32_t cells = 0;
    for (int32_t cx = NextRun(cy, 0, cfLayered, cells); cells > 0; cx = NextRun(cy, cx + cells, cfLayered, cells))
      for (int32_t i = cx; i < cx + cells; ++i) row[i] = uint8_t((row[i] & ~cfLayered) | cfSend | cfCanvasKept);
    for (int32_t cx = NextRun(cy, 0, cfDrawn | cfStale, cells); cells > 0;
         cx = NextRun(cy, cx + cells, cfDrawn | cfStale, cells)) {
      for (int32_t i = cx; i < cx + cells; ++i)
        row[i] = uint8_t((row[i] & ~(cfDrawn | cfStale | cfCanvasKept)) | cfSend);
      Restore(Rect(cx * 8, cy * 8, cells * 8, 8));
      cellsRestored += cells;
      ++runsRestored;
    }
  }
  stopTimer("clear", 1);
}

void tScreen::Restore(const tRect& rect) {
  tRect r = rect;
  Intersect(r, canvasBounds);
  if (r.isEmpty()) return;
  // The rows run downwards, so the first row shows whether any comes from the background.
  const int32_t backgroundRows = background ? background->height : 0;
  if (r.y < backgroundRows && background->width != canvas->width) {
    raiseError(format("background width must match canvas, %d != %d ",
                      {int32_t(background->width), int32_t(canvas->width)}));
  }
  const size_t stride = canvas->width;
  tColor* dst = canvas->pixels + size_t(r.y) * stride + r.x;
  uint8_t* changes = &changeMap[size_t(r.y) * canvasBounds.w + r.x];
  for (int32_t y = r.y; y < r.y + r.h; ++y, dst += stride, changes += canvasBounds.w) {
    if (y < backgroundRows) {
      std::memcpy(dst, background->pixels + size_t(y) * stride + r.x, size_t(r.w) * sizeof(tColor));
    } else {
      for (int32_t i = 0; i < r.w; ++i) dst[i] = clearColour;
    }
    std::memset(changes, 0, size_t(r.w));
  }
}

void tScreen::Flip() {
  startTimer("flip");
  runsSent = cellsSent = 0;
  if (presentationMode != 1) raiseError("Invalid copy mode");
  const bool whole = fullUpload || !cellTracking || !(viewport == lastViewport);
  const int32_t columns = (canvasBounds.w + 7) / 8;
  const int32_t rows = (canvasBounds.h + 7) / 8;
  if (whole) {
    tVideoDriver* d = GetDriver();
    const int32_t logicalHeight = d ? d->LogicalHeight() : 0;
    platform::tLockGuard interruptsOff;
    for (int32_t y = 0; y < canvasBounds.h && y < logicalHeight; ++y) {
      tRect src = Rect(viewport.x, viewport.y + y, viewport.w, 1);
      Intersect(src, canvasBounds);
      if (!src.isEmpty()) uploadRows(src, src.x - viewport.x, y);
    }
    for (int32_t cy = 0; cy < rows; ++cy) {
      for (int32_t cx = 0; cx < columns; ++cx) cellFlags[size_t(cy) * kCellColumns + cx] &= uint8_t(~cfSend);
    }
  } else {
    // One locked stretch for the whole frame rather than one per run.
    platform::tLockGuard interruptsOff;
    for (int32_t cy = 0; cy < rows; ++cy) {
      uint8_t* row = &cellFlags[size_t(cy) * kCellColumns];
      int32_t cells = 0;
      for (int32_t cx = NextRun(cy, 0, cfSend, cells); cells > 0; cx = NextRun(cy, cx + cells, cfSend, cells)) {
        for (int32_t i = cx; i < cx + cells; ++i) row[i] &= uint8_t(~cfSend);
        uploadLocked(Rect(cx * 8, cy * 8, cells * 8, 8));
        cellsSent += cells;
        ++runsSent;
      }
    }
  }
  fullUpload = false;
  lastViewport = viewport;
  stopTimer("flip", 1);
}

void tScreen::Upload(const tRect& rect) {
  platform::tLockGuard interruptsOff;
  uploadLocked(rect);
}

void tScreen::uploadLocked(const tRect& rect) {
  tRect r = rect;
  Intersect(r, canvasBounds);
  if (presentationMode == 1) {
    Intersect(r, viewport);
  } else if (presentationMode != 0 && presentationMode != 2) {
    raiseError("Invalid scroll mode");
  }
  if (r.isEmpty()) return;
  uploadRows(r, r.x - viewport.x, r.y - viewport.y);
}

// Canvas rect `src` to video memory at (dx, dy), converted to the mode's depth.
void tScreen::uploadRows(const tRect& src, int32_t dx, int32_t dy) {
  tVideoDriver* d = GetDriver();
  if (!d || dx < 0 || dy < 0) return;
  const uint16_t selector = d->GetFrameBuffer();
  const uint32_t bpp = bytesPerPixel(depthCode);
  const uint32_t stride = uint32_t(d->LogicalWidth()) * bpp;
  const tDitherTables& t = ditherTables();
  // Rows are converted into a local line first: stores into video memory (bytes, which may
  // alias anything) would otherwise keep the compiler from holding anything in registers.
  static_assert(std::endian::native == std::endian::little, "video words are stored little-endian");
  uint8_t line[kCellColumns * 8 * 3];
  uint16_t words[kCellColumns * 8];
  const tPage& source = presented ? *presented : *canvas;
  const uint32_t bytes = uint32_t(src.w) * bpp;
  const uint32_t first = uint32_t(dy) * stride + uint32_t(dx) * bpp;
  // One look-up for the whole rect when all of it lies in the frame buffer; else one per row,
  // which skips the rows outside.
  uint8_t* block = src.h > 0 ? platform::selectorPointer(selector, first, uint32_t(src.h - 1) * stride + bytes) : nullptr;
  // 32 bits with the whole rect in both pages: straight row copies, nothing to look up per row.
  if (depthCode == 3 && block && source.PixelAddr(src.x, src.y) &&
      source.PixelAddr(src.x + src.w - 1, src.y + src.h - 1)) {
    const tColor* in = source.PixelAddr(src.x, src.y);
    for (int32_t row = 0; row < src.h; ++row, in += source.width, block += stride) std::memcpy(block, in, bytes);
    return;
  }
  for (int32_t row = 0; row < src.h; ++row) {
    const int32_t y = src.y + row;
    const tColor* in = source.PixelAddr(src.x, y);
    uint8_t* out = block ? block + size_t(row) * stride
                         : platform::selectorPointer(selector, first + uint32_t(row) * stride, bytes);
    if (!in || !out) continue;
    switch (depthCode) {
      case 3: std::memcpy(out, in, bytes); continue;
      case 2:
        for (int32_t i = 0; i < src.w; ++i) {
          line[3 * i] = in[i].b;
          line[3 * i + 1] = in[i].g;
          line[3 * i + 2] = in[i].r;
        }
        break;
      case 1: {
        const uint8_t* m = kDither[y & 3];
        for (int32_t i = 0; i < src.w; ++i) {
          const uint8_t dv = m[(src.x + i) & 3];
          words[i] = uint16_t(t.red[dv / 2][in[i].r] | t.green[dv / 4][in[i].g] | t.blue[dv / 2][in[i].b]);
        }
        break;
      }
      default:
        for (int32_t i = 0; i < src.w; ++i) {
          words[i] = uint16_t((in[i].r >> 3) << 10 | (in[i].g >> 3) << 5 | in[i].b >> 3);
        }
        break;
    }
    std::memcpy(out, depthCode == 2 ? static_cast<const void*>(line) : words, bytes);
  }
}

}  // namespace dustup
