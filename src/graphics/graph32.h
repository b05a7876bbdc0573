#pragma once
// 32-bit pages and the views through which all drawing goes.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/resource.h"
#include "graphics/color.h"

namespace dustup {

// Colour spaces of a page; everything but the decoders works in csRGB.
enum tColorSpace : uint8_t { csRGB = 0, csRedDiff = 1, csYCoCg = 2 };

class tPage : public tResource {
 public:
  tPage();
  // A page of w x h pixels, opaque black when clear is set (contents undefined otherwise).
  tPage(int32_t w, int32_t h, bool clear = true);
  ~tPage() override;
  tPage(const tPage&) = delete;
  tPage& operator=(const tPage&) = delete;

  uint16_t width = 0;
  uint16_t height = 0;
  tColor* pixels = nullptr;       // width x height, row-major, rows packed; null when empty
  tColor outsideColor = colorMagenta();
  uint8_t colorSpace = csRGB;

  std::unique_ptr<tPage> Clone() const;
  // New size; the old contents land at (x, y), the rest is transparent black.
  void Resize(int32_t w, int32_t h, int32_t x = 0, int32_t y = 0);
  tRect Bounds() const { return tRect{0, 0, width, height}; }
  // Address of a pixel on the page, null for anything outside.
  tColor* PixelAddr(int32_t x, int32_t y) const {
    return uint32_t(x) < width && uint32_t(y) < height ? pixels + size_t(y) * width + x : nullptr;
  }
  tColor GetPixel(int32_t x, int32_t y) const {
    const tColor* p = PixelAddr(x, y);
    return p ? *p : outsideColor;
  }
  tColor SampleBilinear(float x, float y) const;
  void Fill(tColor c);
  void Clear() { Fill(colorBlack()); }
  // Converts the page's pixels to the target colour space (csRGB from csRedDiff or csYCoCg, or
  // back); any other pair raises "Invalid color space conversion".
  void SetColourSpace(uint8_t target);

 private:
  // The pixels the page allocated itself; empty while `pixels` shows memory of someone else,
  // which the page then never frees.
  std::unique_ptr<tColor[]> ownPixels;

  void allocate(int32_t w, int32_t h);
  void release();
};

// The pixel conversion of SetColourSpace over n pixels, for a known pair of colour spaces.
void convertPixels(tColor* pixels, size_t n, uint8_t from, uint8_t to);

enum tDrawMode : uint8_t { dmNone = 0, dmCopy = 1, dmBlend = 2, dmMultiply = 3 };
enum tSampleFilter : uint8_t { sfNearest = 0, sfBilinear = 1 };
// dbASM runs the same routines as dbREF; dbMMX is the packed-integer span set.
enum tDrawBackend : uint8_t { dbREF = 0, dbASM = 1, dbMMX = 2 };

// The backend a new view gets: dbMMX when the processor has the vector unit, dbASM otherwise.
tDrawBackend defaultDrawBackend();

// Told the changed rectangle (page coordinates) and the view's listener tag.
using tChangeListener = std::function<void(const tRect& changed, uint8_t tag)>;

// A drawing context, copied by value; never owns its page. Drawing changes the page, never the
// view. A view without a page draws nothing.
struct tView {
  tPage* page = nullptr;
  tPoint origin;
  tRect clip;
  uint8_t drawMode = dmNone;
  tColor tint = colorWhite();
  tDrawBackend backend = dbREF;
  uint8_t filter = sfNearest;
  uint8_t listenerTag = 0;
  tChangeListener listener;
  void* damageMap = nullptr;  // kept for the view's owner; drawing never reads it
  int32_t damageStride = 0;

  tView withMode(uint8_t mode) const;
  tView withTint(tColor t) const;

  void PutPixel(tPoint p, tColor c) const;
  void FillRect(const tRect& r, tColor c) const;
  void HLine(tPoint p, int32_t length, tColor c) const;
  void VLine(tPoint p, int32_t length, tColor c) const;
  void FrameRect(const tRect& r, tColor c) const;
  void DrawPage(const tPage& src, tPoint p, const tRect& srcRect) const;
  void DrawPage(const tPage& src, tPoint p) const;
  void StretchPage(const tPage& src, const tRect& dst, const tRect& srcRect) const;
  void StretchPage(const tPage& src, const tRect& dst) const;
  void DrawBordered(const tPage& src, tPoint p, uint8_t frameMode, uint8_t centreMode, int32_t b) const;

  // Calls the listener when the tag is not 0 and one is set. Inline: drawing thousands of
  // single pixels reports each.
  void notify(const tRect& changed) const {
    if (listenerTag != 0 && listener) listener(changed, listenerTag);
  }
};

tView MakeView(tPage& page, uint8_t drawMode = dmCopy);

// n pixels of s with c mixed over them as a blended FillRect mixes it, stored in d (which may
// be s): alpha 0 copies s, alpha 255 stores c. The backend picks the routine as a view's does.
void FillSpanOver(tColor* d, const tColor* s, int32_t n, tColor c, tDrawBackend backend);

// Loads an image through the loader registry by the file's extension.
std::unique_ptr<tPage> LoadImage(const std::string& fileName);

// The resource library that holds images: everything added is a page or a lazy placeholder.
class tGFXLibrary : public tResourceLibrary {
 public:
  using tResourceLibrary::tResourceLibrary;
  tResource* addResource(const std::string& fileName) override;
};

}  // namespace dustup
