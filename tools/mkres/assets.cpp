/*
 * Builds the tool's assets in memory in order of dependence: the title and the icon are made from
 * the sprite sheet, so the sheet comes first.
 */
#include "assets.h"

#include <utility>

#include "blob.h"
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
  for (auto [name, track] : {std::pair{"dance1", tkTitle}, std::pair{"battle1", tkBattle}}) {
    tMusicTrack t{name, buildSong(track), {}};
    // The track starts with empty samples because rendering needs its finished song.
    t.pcm = renderSongLoop(*t.song, songForm(track));
    a.music.push_back(std::move(t));
  }
  return a;
}

}  // namespace dustup::mkres
