#include "assets.h"

#include "blob.h"
#include "music.h"
#include "sprites.h"
#include "title.h"

namespace dustup::mkres {

tAssets buildAssets() {
  tAssets a;
  a.sheet = buildSpriteSheet();
  a.title = buildTitle(a.sheet);
  a.icon = a.sheet.crop(0, 128, 16, 16).scaled(2);  // sprite 128, the blue helicopter
  a.gridFont = buildGridFont();
  a.descriptorFont = buildDescriptorFont("font.p96");
  a.blob = buildBlob();
  a.effects = buildEffects();
  a.music = buildMusic();
  return a;
}

}  // namespace dustup::mkres
