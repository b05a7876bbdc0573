#pragma once
// The game's resources, loaded once before the frame loop and freed by the program body at the
// end: the title page, the sound effects, the sprite sheet with the HUD strip, the template of
// particle shapes and the font.
#include <cstdint>
#include <string>

namespace dustup {

class tPage;
class tSFXLibrary;
class tSpriteSheet;
class tSprite;
class tTemplate;
class tFont;

// Sound files larger than this are music and stay out of the effect library.
constexpr uint32_t kMaxEffectFileSize = 0x20000;
// The filter of the effect library: files of at most kMaxEffectFileSize bytes.
bool IsEffectFile(const std::string& path);

// Loads everything from the folder "res", in the order the game needs it; the font becomes the
// default font.
void LoadResources();
// Frees the title page, the sound-effect library, the sprite sheet, the template and the HUD
// sprite, in this order (the font stays the default font until the program ends).
void FreeResources();

// Each is none until LoadResources has run.
tPage* TitlePage();
tSFXLibrary* SoundLibrary();
const tSpriteSheet* SpriteSheet();
const tSprite* HudSprite();
const tTemplate* LoadedTemplate();
tFont* GameFont();

}  // namespace dustup
