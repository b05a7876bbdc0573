#pragma once
// The game's resources, loaded once before the frame loop and freed by the program body at the
// end: the title page, the sound effects, the sprite sheet with the HUD strip, the template of
// particle shapes and the font.
#include <cstdint>
#include <string>
#include <vector>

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

// The effects the game plays by name; each must be in the effect library.
const std::vector<std::string>& GameEffects();
// The sprite sheet the game draws from: 16 x 16 cells, frame n at cell (n mod 16, n div 16), the
// last one drawn at 189, and the HUD strip at (0, 208, 128, 16).
constexpr int32_t kSpriteSheetWidth = 256;
constexpr int32_t kSpriteSheetMinHeight = 224;
constexpr int32_t kLastSpriteCell = 189;

// Loads everything from the folder "res", in the order the game needs it; the font becomes the
// default font. Then checks what the game relies on, naming the file: every effect of
// GameEffects is there and holds sound, and the sprite sheet has the cells the game draws.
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
