/*
 * Draws the title picture with two centred lines of text, and keeps input, music and the picture
 * going while the caller waits. The constructor installs an input diverter that notes Escape and
 * then shows the picture; the destructor removes the diverter, whose lambda holds this object's
 * address. GetScreen must already return a screen when the object is built.
 */
#include "game/waiting_screen.h"

#include <utility>

#include "audio/mixer.h"
#include "game/resources.h"
#include "game/video_setup.h"
#include "graphics/font.h"
#include "graphics/screen.h"
#include "platform/clock.h"
#include "platform/pc/backend.h"
#include "platform/pc/input_tap.h"
#include "platform/pc/pc.h"
#include "platform/pc/scan_codes.h"

namespace dustup {

namespace {

// The picture is still; shown again this often, for a window that was covered or resized.
constexpr uint64_t kShowEveryNs = 100'000'000;
// The music is fed at the game's pace, once a frame of 1/60 s, not at every step of the wait.
constexpr uint64_t kMusicEveryNs = 16'666'667;
constexpr int32_t kTextY = 204;
const tColor kQuietColour = RGBA(200, 200, 210, 255);

void drawCentred(const tView& view, int32_t y, const std::string& text, tColor colour) {
  const tRect box = MeasureText(GameFont(), text);
  const int32_t x = (view.page->width - box.w) / 2;
  RenderText(GameFont(), view, x + 1, y + 1, text, colorBlack());
  RenderText(GameFont(), view, x, y, text, colour);
}

}  // namespace

tWaitingScreen::tWaitingScreen(std::string t) : text(std::move(t)), note(*GetScreen()) {
  platform::setInputDiverter([this](const platform::tInputEvent& e) {
    if (e.kind == platform::tInputEvent::ieKeyByte && e.byte == kScanEscape) escape = true;
    return false;
  });
  show();
}

tWaitingScreen::~tWaitingScreen() { platform::setInputDiverter(nullptr); }

void tWaitingScreen::show() {
  tScreen& screen = *GetScreen();
  note.Show(screen.CanvasBounds(), [this](const tView& view) {
    // The black fill comes first because there may be no title page to cover the old pixels.
    view.withMode(dmCopy).FillRect(view.clip, colorBlack());
    if (const tPage* title = TitlePage()) view.withMode(dmCopy).DrawPage(*title, tPoint{0, 0});
    // The dark band covers rows 198 to 229, behind the text lines that start at 204 and 216.
    view.FillRect(Rect(0, kTextY - 6, view.page->width, 32), RGBA(0, 0, 0, 160));
    drawCentred(view, kTextY, text, colorWhite());
    drawCentred(view, kTextY + 12, "Escape to quit", kQuietColour);
  });
  platform::presentAgain();
  shownAt = platform::timeStampCounter();
}

bool tWaitingScreen::pump() {
  platform::pumpEvents();
  const uint64_t now = platform::timeStampCounter();
  if (now - musicAt >= kMusicEveryNs) {
    updateMusic(-1);
    musicAt = now;
  }
  if (now - shownAt >= kShowEveryNs) show();
  // The escape flag is never cleared, so after one press each later call returns false too.
  return !escape && !platform::breakRequested();
}

}  // namespace dustup
