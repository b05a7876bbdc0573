/*
 * Draws a player's weapon panel and builds the GUI tree it hangs in. The builder creates each
 * child, gives it to the root, which owns it from then on, and keeps the bare pointer that Add
 * returns for the frame loop. A panel asks its controller for the tank at each draw, so a change
 * of controller or tank shows in the next picture.
 */
#include "game/hud.h"

#include "game/controller.h"
#include "game/resources.h"
#include "game/tank.h"
#include "game/weapon.h"
#include "graphics/font.h"
#include "graphics/sprite.h"

namespace dustup {

const char* const kVersionText = "0.4a (16/03/1996)";

tPlayerGUI::tPlayerGUI(tPoint p, tController* c)
    : controller(c), hudSprite(HudSprite()), sheet(SpriteSheet()) {
  // Without the strip picture the panel still gets a size, 128 by 16.
  const tRect strip = hudSprite ? hudSprite->rect : tRect{0, 0, 128, 16};
  SetBounds(tRect{p.x, p.y, strip.w, strip.h});
}

void tPlayerGUI::DrawContents(tView& view) {
  if (hudSprite) hudSprite->Draw(view.withMode(dmCopy), 0, 0);
  const tTank* tank = controller ? controller->CurrentTank() : nullptr;
  if (!tank) return;
  const tWeaponSpec& weapon = tank->CurrentWeapon();
  // Weapon frames are numbered 16 above the sprites taken here: frame 18 shows sprite 2.
  const int32_t icon = weapon.frame - 16;
  if (const tSprite* sprite = sheet ? sheet->Sprite(icon) : nullptr)
    sprite->Draw(view.withMode(dmBlend), 9, 9);
  RenderText(font, view, 20, 5, weapon.name, colorWhite());
}

tUserInterface BuildUserInterface(tController* player1, tController* player2) {
  tUserInterface ui;
  ui.root = std::make_unique<tGui>();
  ui.root->keyEvents = false;

  auto fps = CreatePlain(tPoint{6, 6}, "");
  fps->SetSize(40, 8);
  fps->textShadow = false;
  ui.fpsLabel = ui.root->Add(std::move(fps));

  ui.hud1 = ui.root->Add(std::make_unique<tPlayerGUI>(tPoint{32, 0}, player1));
  ui.hud2 = ui.root->Add(std::make_unique<tPlayerGUI>(tPoint{160, 0}, player2));

  auto title = CreatePlain(tPoint{100, 220}, "Press any key to start");
  title->centredText = true;
  title->textShadow = true;
  ui.titleLabel = ui.root->Add(std::move(title));

  auto version = CreatePlain(tPoint{248, 6}, kVersionText);
  version->textColour = RGBA(228, 228, 238, 255);
  version->textShadow = false;
  ui.versionLabel = ui.root->Add(std::move(version));
  return ui;
}

}  // namespace dustup
