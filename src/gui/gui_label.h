#pragma once
// The one ready-made component: a text on an optional coloured panel.

#include <memory>
#include <string>

#include "gui/gui.h"

namespace dustup {

class tGuiLabel : public tGuiComponent {
 public:
  tGuiLabel(tPoint pos, const std::string& text);
  // With autoSize set, every text change (also to the same text) resizes the label to its text.
  void SetText(const std::string& text) override;
  void Draw(const tView& view) override;
  // A label of this very class, without a cache page or an image, whose look and caption are
  // those of its last Draw.
  bool LooksAsLastDrawn() const override;

  bool autoSize = false;

 private:
  // Everything but the caption that a plain label's picture depends on.
  struct tLook {
    tColor textColour, background, tint;
    tRect at, client, parentAt, parentClient;  // the parent's rects give its view's origin and clip
    const void* font;
    const void* sprite;
    uint8_t state;
    bool shadow, centred, pressed, bilinear;
    bool operator==(const tLook&) const = default;
  };
  // False for a label that is not plain: its look is not all that its picture depends on.
  bool lookOf(tLook& look) const;
  bool drawnPlain = false;  // its last Draw was of a plain label, with this look and caption
  tLook drawnLook{};
  std::string drawnCaption;
};

// A label whose background is transparent black, so only its text is drawn.
std::unique_ptr<tGuiLabel> CreatePlain(tPoint pos, const std::string& text);

}  // namespace dustup
