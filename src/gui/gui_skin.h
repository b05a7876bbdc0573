#pragma once
// Styles and skins: how much border a component leaves around its client area, which sprite panel
// it draws for each state and which sound it plays for each sound key. One skin is current for
// the whole program; every new component takes its "default" style.

#include <memory>
#include <string>

#include "audio/sound.h"
#include "foundation/list.h"
#include "graphics/graph32.h"
#include "graphics/sprite.h"

namespace dustup {

class tGuiStyle {
 public:
  tBorder border;                   // client inset; all zero after creation
  tStringMap<tSprite> sprites;     // by state key and "default"; not owned
  tStringMap<tSound> sounds;        // by sound key ("clickdown", "clickup"); not owned
};

// A new style with a copy of the border and maps holding the same pairs; sprites and sounds are
// shared with the source.
std::unique_ptr<tGuiStyle> Clone(const tGuiStyle& style);

class tGuiSkin {
 public:
  tGuiSkin();
  ~tGuiSkin();
  tGuiSkin(const tGuiSkin&) = delete;
  tGuiSkin& operator=(const tGuiSkin&) = delete;

  // Raises "Key not found" for a name the skin does not have.
  tGuiStyle* Style(const std::string& name) const { return styles.get(name); }

  tGFXLibrary images{true};
  tSFXLibrary sounds{true};
  tStringMap<tGuiStyle> styles;  // the skin owns every style in it

 private:
  friend void initGuiSkin();
  std::vector<std::unique_ptr<tGuiStyle>> ownedStyles;
};

// The skin in use; null before the GUI module has started.
tGuiSkin* currentSkin();

// Creates the default skin (five equal styles "default", "box", "button", "toggle", "panel") and
// makes it current; the GUI module runs it before any component exists.
void initGuiSkin();
void closeGuiSkin();

}  // namespace dustup
