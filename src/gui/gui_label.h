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

  bool autoSize = false;
};

// A label whose background is transparent black, so only its text is drawn.
std::unique_ptr<tGuiLabel> CreatePlain(tPoint pos, const std::string& text);

}  // namespace dustup
