#include "game/resources.h"

#include <memory>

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
}

void FreeResources() {
  loaded.title.reset();
  // The output stage may still be mixing effects from the library.
  if (tSoundMixer* mixer = soundMixer()) mixer->stopAll();
  loaded.sounds.reset();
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
