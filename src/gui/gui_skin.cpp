/*
 * Holds the program's one skin and builds its five default styles, each an independent clone whose
 * maps share sprites and sounds.
 */
#include "gui/gui_skin.h"

namespace dustup {

namespace {
std::unique_ptr<tGuiSkin> skin;
}

std::unique_ptr<tGuiStyle> Clone(const tGuiStyle& style) {
  auto copy = std::make_unique<tGuiStyle>();
  copy->border = style.border;
  copy->sprites = *style.sprites.clone();
  copy->sounds = *style.sounds.clone();
  return copy;
}

tGuiSkin::tGuiSkin() = default;
tGuiSkin::~tGuiSkin() = default;

tGuiSkin* currentSkin() { return skin.get(); }

void initGuiSkin() {
  auto created = std::make_unique<tGuiSkin>();
  tGuiStyle model;
  for (const char* name : {"default", "box", "button", "toggle", "panel"}) {
    created->ownedStyles.push_back(Clone(model));
    created->styles.set(name, created->ownedStyles.back().get());
  }
  // Stored only when complete; a skin already in place is freed here together with its styles.
  skin = std::move(created);
}

void closeGuiSkin() { skin.reset(); }

}  // namespace dustup
