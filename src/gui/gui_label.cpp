/*
 * A text label on an optional panel that can tell whether drawing it again would change nothing:
 * Draw notes the look and caption it paints, and LooksAsLastDrawn compares them with the current
 * ones. Only plain labels can answer yes; for others lookOf fails.
 */
#include "gui/gui_label.h"

#include <typeinfo>

namespace dustup {

tGuiLabel::tGuiLabel(tPoint p, const std::string& text) {
  // A style of its own, so changing one label's border touches neither other labels nor the skin.
  auto own = Clone(*currentSkin()->Style("panel"));
  own->border = tBorder{3, 3, 3, 3};
  AdoptStyle(std::move(own));
  centredText = false;
  textShadow = true;
  textColour = RGBA(250, 250, 250, 230);
  // Off before SetText below, so the label keeps its 120 x 20 whatever the text.
  autoSize = false;
  SetBounds(tRect{p.x, p.y, 120, 20});
  background = RGBA(128, 128, 255, 138);
  SetText(text);
}

void tGuiLabel::SetText(const std::string& text) {
  tGuiComponent::SetText(text);
  if (autoSize) AutoSize();
}

bool tGuiLabel::lookOf(tLook& look) const {
  // A derived class may paint more than tLook holds, hence the exact type test.
  if (typeid(*this) != typeid(tGuiLabel) || HasCanvas() || image || !parent) return false;
  look = tLook{textColour,       background,  tint,          AbsoluteRect(),    ClientRect(),
               parent->AbsoluteRect(), parent->ClientRect(), font, GetSprite(), uint8_t(GetState()),
               textShadow,       centredText, pressed,       guiSwitches().bilinearFiltering};
  return true;
}

void tGuiLabel::Draw(const tView& view) {
  drawnPlain = lookOf(drawnLook);
  drawnCaption = caption;
  tGuiComponent::Draw(view);
}

bool tGuiLabel::LooksAsLastDrawn() const {
  tLook look;
  return drawnPlain && lookOf(look) && look == drawnLook && caption == drawnCaption;
}

std::unique_ptr<tGuiLabel> CreatePlain(tPoint p, const std::string& text) {
  auto label = std::make_unique<tGuiLabel>(p, text);
  label->background = colorTransparent();
  return label;
}

}  // namespace dustup
