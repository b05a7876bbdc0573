#include "game/resources.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <string>

#include <unistd.h>

#include "audio/a96.h"
#include "audio/sound.h"
#include "formats/p96.h"
#include "formats_encode/p96_encoder.h"
#include "foundation/debug.h"
#include "graphics/font.h"
#include "graphics/graph32.h"
#include "graphics/sprite.h"
#include "game/game_objects.h"
#include "foundation/temp_dir.h"

namespace dustup {
namespace {

TEST(Resources, EffectFilterStopsAtOneHundredTwentyEightKiB) {
  const testing::tTempDir scratch;
  const std::filesystem::path& dir = scratch.path;
  struct {
    const char* name;
    size_t size;
    bool effect;
  } cases[] = {{"small.a96", 100, true}, {"exact.a96", 131072, true}, {"over.a96", 131073, false}};
  for (const auto& c : cases) {
    const std::string path = (dir / c.name).string();
    std::ofstream(path, std::ios::binary) << std::string(c.size, 'x');
    EXPECT_EQ(IsEffectFile(path), c.effect) << c.name;
  }
}

// The game's own res/ folder, as the build makes it.
TEST(Resources, LoadResourcesFillsEveryReferenceAndFreeClearsThem) {
  std::filesystem::current_path(DUSTUP_BINARY_DIR);
  ASSERT_TRUE(std::filesystem::exists("res/sprites.p96")) << "the build makes res/ with mkres";
  initP96();
  initA96();
  LoadResources();
  ASSERT_NE(TitlePage(), nullptr);
  ASSERT_NE(SpriteSheet(), nullptr);
  EXPECT_EQ(SpriteSheet()->sprites.size(), 256u);
  ASSERT_NE(HudSprite(), nullptr);
  EXPECT_EQ(HudSprite()->rect, Rect(0, 208, 128, 16));
  EXPECT_NE(LoadedTemplate(), nullptr);
  ASSERT_NE(GameFont(), nullptr);
  EXPECT_EQ(GetDefaultFont(), GameFont());
  // Cells are centred on their 16 x 16 square and trimmed to what is visible.
  const tSprite* tank = SpriteSheet()->Sprite(0);
  EXPECT_LE(tank->rect.w, 16);
  EXPECT_GT(tank->rect.w, 0);
  ASSERT_NE(SoundLibrary(), nullptr);
  EXPECT_GE(SoundLibrary()->indexOf("explode"), 0);
  EXPECT_GE(SoundLibrary()->indexOf("launch1"), 0);
  EXPECT_EQ(SoundLibrary()->indexOf("dance1"), -1);  // the music is larger than an effect may be
  // With the template loaded, larger particles stamp its shapes; shapes end at radius 16.
  tPage page(64, 64);
  page.Fill(colorBlack());
  tView view = MakeView(page, dmCopy);
  tParticle p;
  p.position = vec2(20, 20);
  p.color = RGBA(255, 255, 255, 255);
  p.radius = 3;
  p.drawMode = 0;  // add
  p.Draw(view);
  EXPECT_GT(page.GetPixel(20, 20).r, 200);
  EXPECT_GT(page.GetPixel(21, 20).r, 0);
  EXPECT_EQ(page.GetPixel(24, 20), colorBlack());
  p.position = vec2(45, 45);
  p.radius = 17;
  p.Draw(view);
  EXPECT_EQ(page.GetPixel(45, 45), colorBlack());
  FreeResources();
  EXPECT_EQ(TitlePage(), nullptr);
  EXPECT_EQ(SpriteSheet(), nullptr);
  EXPECT_EQ(SoundLibrary(), nullptr);
  EXPECT_EQ(LoadedTemplate(), nullptr);
  EXPECT_EQ(HudSprite(), nullptr);
}

// Damaged game data is found at start, and the error names the file: an effect the game plays
// that is missing (or too large to be an effect), a sprite sheet without the cells the game draws.
TEST(Resources, MissingEffectsAndAShortSpriteSheetAreFoundAtStart) {
  namespace fs = std::filesystem;
  const testing::tTempDir scratch;
  const fs::path& dir = scratch.path;
  initP96();
  initA96();
  tPage small(64, 64, true);
  tBytes smallSheet = encodeP96(small, tP96Options{});
  const std::pair<std::function<void()>, std::string> cases[] = {
      {[&] { fs::remove(dir / "res" / "laser.a96"); }, "res\\laser.a96 is missing: the game plays it as the effect laser"},
      {[&] { fs::resize_file(dir / "res" / "hit1.a96", kMaxEffectFileSize + 1); },
       "res\\hit1.a96 is missing: the game plays it as the effect hit1"},
      {[&] {
         std::ofstream f(dir / "res" / "sprites.p96", std::ios::binary);
         f.write(reinterpret_cast<const char*>(smallSheet.data()), std::streamsize(smallSheet.size()));
       },
       "res\\sprites.p96 is 64 x 64 pixels: the game draws 16 x 16 cells 0 to 189 of a sheet 256 wide "
       "and the HUD strip at (0, 208, 128, 16)"},
  };
  for (const auto& [damage, message] : cases) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy(fs::path(DUSTUP_BINARY_DIR) / "res", dir / "res");
    damage();
    fs::current_path(dir);
    try {
      LoadResources();
      ADD_FAILURE() << message;
    } catch (const Exception& e) {
      EXPECT_EQ(e.message, message);
    }
    FreeResources();
  }
  fs::current_path(DUSTUP_BINARY_DIR);
}

}  // namespace
}  // namespace dustup
