/*
 * Holds the loaded pages, sounds, sprites and font in one file-local object and hands them out as
 * bare pointers that the caller must not delete. LoadResources fills it in an order that matters,
 * since the sheet and the HUD sprite are made from the sprite page, and then checks the result, so
 * that damaged data raises an error naming its file. After FreeResources the accessors return null
 * again, except the one for the font.
 */
#include "game/resources.h"

#include <memory>
#include <vector>

#include "audio/mixer.h"
#include "audio/sound.h"
#include "foundation/debug.h"
#include "foundation/stream.h"
#include "graphics/font.h"
#include "graphics/graph32.h"
#include "graphics/sprite.h"
#include "graphics/template.h"

namespace dustup {

namespace {

struct tLoaded {
  std::unique_ptr<tPage> title;
  std::unique_ptr<tSFXLibrary> sounds;
  std::unique_ptr<tPage> spritePage;  // the sheet refers to it and does not own it
  std::unique_ptr<tSpriteSheet> sheet;
  std::unique_ptr<tTemplate> shapes;
  std::unique_ptr<tSprite> hud;
  std::unique_ptr<tFont> font;
};

tLoaded loaded;

}  // namespace

bool IsEffectFile(const std::string& path) { return fileSize(path) <= kMaxEffectFileSize; }

const std::vector<std::string>& GameEffects() {
  static const std::vector<std::string> names = {"launch1", "launch2", "launch3", "launch4", "plasma1", "plasma2",
                                                 "plasma3", "laser",   "explode", "hit1",    "dirt"};
  return names;
}

namespace {

// Damaged game data is found here, naming the file, and not minutes into a battle when an
// effect is first played or the sprites are drawn.
void checkLoaded() {
  for (const std::string& name : GameEffects()) {
    // An effect that is absent, is not a tSound or has no length ends in the same error; a
    // negative index is not passed to getResource.
    const int32_t index = loaded.sounds->indexOf(name);
    const auto* sound = index >= 0 ? dynamic_cast<const tSound*>(loaded.sounds->getResource(index)) : nullptr;
    if (sound == nullptr || sound->length <= 0) {
      raiseErrorFmt("res\\%s.a96 is missing: the game plays it as the effect %s", {name, name});
    }
  }
  const tPage& sheet = *loaded.spritePage;
  // The width must match exactly because a cell's place follows from 256 / 16 = 16 cells to a row.
  // The height is only a minimum: cell 189 lies in row 11, which ends at y = 192, and the HUD
  // strip ends at 208 + 16 = 224.
  if (sheet.width != kSpriteSheetWidth || sheet.height < kSpriteSheetMinHeight) {
    raiseErrorFmt("res\\sprites.p96 is %d x %d pixels: the game draws 16 x 16 cells 0 to %d of a sheet %d wide "
                  "and the HUD strip at (0, 208, 128, 16)",
                  {int(sheet.width), int(sheet.height), kLastSpriteCell, kSpriteSheetWidth});
  }
}

}  // namespace

void LoadResources() {
  logImportant("Loading resources");
  loaded.title = LoadImage("res\\title.p96");
  loaded.sounds = std::make_unique<tSFXLibrary>(false);
  loaded.sounds->addDirectory("res", "*.a96", IsEffectFile);
  loaded.spritePage = LoadImage("res\\sprites.p96");
  loaded.sheet = std::make_unique<tSpriteSheet>(*loaded.spritePage);
  loaded.sheet->Slice(16, 16, true, true);
  loaded.hud = std::make_unique<tSprite>(loaded.spritePage.get(), Rect(0, 208, 128, 16));
  loaded.shapes = LoadTemplate("res\\template.p96");
  loaded.font = LoadGridFont("res\\netfont2.p96");
  SetDefaultFont(loaded.font.get());
  checkLoaded();
}

void FreeResources() {
  loaded.title.reset();
  // The output stage may still be mixing effects from the library.
  if (tSoundMixer* mixer = soundMixer()) mixer->stopAll();
  loaded.sounds.reset();
  // The sheet goes before the page it refers to.
  loaded.sheet.reset();
  loaded.spritePage.reset();
  loaded.shapes.reset();
  loaded.hud.reset();
}

tPage* TitlePage() { return loaded.title.get(); }
tSFXLibrary* SoundLibrary() { return loaded.sounds.get(); }
const tSpriteSheet* SpriteSheet() { return loaded.sheet.get(); }
const tSprite* HudSprite() { return loaded.hud.get(); }
const tTemplate* LoadedTemplate() { return loaded.shapes.get(); }
tFont* GameFont() { return loaded.font.get(); }

}  // namespace dustup
