#pragma once
// Video drivers: the base class every driver derives from, the standard-VGA driver that is
// current from the module's start (so the diagnostics can ask for and restore the text mode),
// and the module's current-driver slot.

#include <cstdint>
#include <memory>
#include <string>

namespace dustup {

class tVideoDriver {
 public:
  tVideoDriver() = default;
  virtual ~tVideoDriver() = default;
  tVideoDriver(const tVideoDriver&) = delete;
  tVideoDriver& operator=(const tVideoDriver&) = delete;

  // The selector through which the frame buffer is written (offset 0 is its first byte), 0 if
  // there is none.
  virtual uint16_t GetFrameBuffer() { return frameBufferSelector; }
  virtual uint32_t VideoMemorySize() { return 262144; }
  virtual std::string Description() { return "VGA"; }
  // Returns at the start of the next vertical retrace, or gives up after about 0.05 s.
  virtual void WaitRetrace();
  virtual bool SetMode(uint16_t w, uint16_t h, uint16_t bitsPerPixel);
  virtual void SetLogicalSize(uint16_t w, uint16_t h) = 0;
  virtual void SetDisplayStart(uint16_t x, uint16_t y, bool atRetrace);
  virtual void RestoreTextMode() = 0;

  uint16_t Width() const { return width; }
  uint16_t Height() const { return height; }
  uint16_t BitsPerPixel() const { return bitsPerPixel; }
  uint16_t LogicalWidth() const { return logicalWidth; }
  uint16_t LogicalHeight() const { return logicalHeight; }
  // Text modes (80 x 25, 80 x 50) and a driver that has set no mode yet.
  bool IsTextMode() const { return uint32_t(width) * height < 32000; }
  // Tries 24, 32, 16 and 15 bits per pixel (each only up to maxBitsPerPixel), in that order.
  void SetTrueColourMode(uint16_t w, uint16_t h, uint8_t maxBitsPerPixel);

 protected:
  uint16_t width = 0;
  uint16_t height = 0;
  uint16_t bitsPerPixel = 0;
  uint16_t frameBufferSelector = 0;
  uint16_t logicalWidth = 0;
  uint16_t logicalHeight = 0;
};

// Standard VGA: 320 x 200 x 8 and the text mode.
class tVGADriver : public tVideoDriver {
 public:
  bool SetMode(uint16_t w, uint16_t h, uint16_t bitsPerPixel) override;
  // The standard VGA has no logical screen: calling this is an error.
  void SetLogicalSize(uint16_t w, uint16_t h) override;
  void RestoreTextMode() override;
};

// The current driver (owned by the module; replacing it frees the old one). nullptr allowed.
void SetDriver(std::unique_ptr<tVideoDriver> driver);
tVideoDriver* GetDriver();

// WaitRetrace calls that gave up.
uint32_t RetraceTimeouts();
// On: RestoreTextMode loads the 8 x 8 font for 50 rows; off: the 8 x 16 font and 25 rows.
void SetFiftyLineText(bool on);
bool FiftyLineText();

// Module start: a VGA driver becomes current unless one is; the stop frees the current driver.
void initVgaDriverModule();
void closeVgaDriverModule();

}  // namespace dustup
