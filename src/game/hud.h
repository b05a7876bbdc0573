#pragma once
// The player panels and the program's user interface: one GUI root with the frames-per-second
// label, two weapon panels, the title label and the version label.

#include <memory>

#include "gui/gui.h"
#include "gui/gui_label.h"

namespace dustup {

class tController;

// Shows the weapon of the tank its controller drives: the HUD strip, the weapon's icon and name.
class tPlayerGUI : public tGuiComponent {
 public:
  tPlayerGUI(tPoint pos, tController* controller);
  void DrawContents(tView& view) override;

  tController* controller = nullptr;  // replaced by the frame loop at each battle set-up
  const tSprite* hudSprite = nullptr;
  const tSpriteSheet* sheet = nullptr;  // where the weapon icons come from: the loaded sheet
};

// The root and the children the frame loop shows, hides and recolours.
struct tUserInterface {
  std::unique_ptr<tGui> root;
  tGuiLabel* fpsLabel = nullptr;
  tPlayerGUI* hud1 = nullptr;
  tPlayerGUI* hud2 = nullptr;
  tGuiLabel* titleLabel = nullptr;
  tGuiLabel* versionLabel = nullptr;
};

extern const char* const kVersionText;

// Builds the tree once before the frame loop; the panels show the two given controllers.
tUserInterface BuildUserInterface(tController* player1, tController* player2);

}  // namespace dustup
