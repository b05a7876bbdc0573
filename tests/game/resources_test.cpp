#include "game/resources.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "audio/a96.h"
#include "audio/sound.h"
#include "formats/p96.h"
#include "graphics/font.h"
#include "graphics/graph32.h"
#include "graphics/sprite.h"
#include "game/game_objects.h"

namespace dustup {
namespace {

TEST(Resources, EffectFilterStopsAtOneHundredTwentyEightKiB) {
  const auto dir = std::filesystem::temp_directory_path() / ("dustup_effect_filter_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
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
  std::filesystem::remove_all(dir);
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

}  // namespace
}  // namespace dustup
