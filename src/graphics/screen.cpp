#include "graphics/screen.h"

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

tView tScreen::CanvasView() {
  tView v = MakeView(*canvas, dmBlend);
  v.listener = [this](const tRect& r, uint8_t tag) { MarkChanged(r, tag); };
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
  v.listener = [this](const tRect& r, uint8_t tag) { MarkChanged(r, tag); };
  v.listenerTag = 3;
  return v;
}

void tScreen::MarkChanged(const tRect& rect, uint8_t tag) {
  if (rect.w == 1 && rect.h == 1) {
    if (!canvasBounds.Contains(rect.x, rect.y)) return;
    uint8_t& f = cellFlags[size_t(rect.y / 8) * kCellColumns + rect.x / 8];
    f = uint8_t((f & cfStale) | tag);
    return;
  }
  tRect r = rect;
  Intersect(r, canvasBounds);
  if (r.isEmpty()) return;
  for (int32_t cy = r.y / 8; cy <= (r.y + r.h - 1) / 8; ++cy) {
    uint8_t* row = &cellFlags[size_t(cy) * kCellColumns];
    for (int32_t cx = r.x / 8; cx <= (r.x + r.w - 1) / 8; ++cx) {
      row[cx] = uint8_t((row[cx] & cfStale) | tag);
    }
  }
}

void tScreen::Clear() {
  startTimer("clear");
  runsRestored = cellsRestored = 0;
  const int32_t columns = (canvasBounds.w + 7) / 8;
  const int32_t rows = (canvasBounds.h + 7) / 8;
  for (int32_t cy = 0; cy < rows; ++cy) {
    uint8_t* row = &cellFlags[size_t(cy) * kCellColumns];
    int32_t start = -1;
    for (int32_t cx = 0; cx <= columns; ++cx) {
      const bool restore = cx < columns && (row[cx] & (cfDrawn | cfStale));
      if (restore) {
        if (start < 0) start = cx;
        row[cx] = uint8_t((row[cx] & ~(cfDrawn | cfStale)) | cfSend);
        ++cellsRestored;
      } else if (start >= 0) {
        Restore(Rect(start * 8, cy * 8, (cx - start) * 8, 8));
        ++runsRestored;
        start = -1;
      }
    }
  }
  stopTimer("clear", 1);
}

void tScreen::Restore(const tRect& rect) {
  tRect r = rect;
  Intersect(r, canvasBounds);
  if (r.isEmpty()) return;
  for (int32_t y = r.y; y < r.y + r.h; ++y) {
    tColor* dst = canvas->PixelAddr(r.x, y);
    if (background && y < background->height) {
      if (background->width != canvas->width) {
        raiseError(format("background width must match canvas, %d != %d ",
                          {int32_t(background->width), int32_t(canvas->width)}));
      }
      std::memcpy(dst, background->PixelAddr(r.x, y), size_t(r.w) * sizeof(tColor));
    } else {
      for (int32_t i = 0; i < r.w; ++i) dst[i] = clearColour;
    }
    std::memset(&changeMap[size_t(y) * canvasBounds.w + r.x], 0, size_t(r.w));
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
    for (int32_t y = 0; y < canvasBounds.h && y < logicalHeight; ++y) {
      tRect src = Rect(viewport.x, viewport.y + y, viewport.w, 1);
      Intersect(src, canvasBounds);
      if (!src.isEmpty()) uploadRows(src, src.x - viewport.x, y);
    }
    for (int32_t cy = 0; cy < rows; ++cy) {
      for (int32_t cx = 0; cx < columns; ++cx) cellFlags[size_t(cy) * kCellColumns + cx] &= uint8_t(~cfSend);
    }
  } else {
    for (int32_t cy = 0; cy < rows; ++cy) {
      uint8_t* row = &cellFlags[size_t(cy) * kCellColumns];
      int32_t start = -1;
      for (int32_t cx = 0; cx <= columns; ++cx) {
        const bool send = cx < columns && (row[cx] & cfSend);
        if (send) {
          if (start < 0) start = cx;
          row[cx] &= uint8_t(~cfSend);
          ++cellsSent;
        } else if (start >= 0) {
          Upload(Rect(start * 8, cy * 8, (cx - start) * 8, 8));
          ++runsSent;
          start = -1;
        }
      }
    }
  }
  fullUpload = false;
  lastViewport = viewport;
  stopTimer("flip", 1);
}

void tScreen::Upload(const tRect& rect) {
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
  platform::tLockGuard interruptsOff;
  const tPage& source = presented ? *presented : *canvas;
  for (int32_t row = 0; row < src.h; ++row) {
    const int32_t y = src.y + row;
    const tColor* in = source.PixelAddr(src.x, y);
    const uint32_t bytes = uint32_t(src.w) * bpp;
    uint8_t* out = platform::selectorPointer(selector, uint32_t(dy + row) * stride + uint32_t(dx) * bpp, bytes);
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
