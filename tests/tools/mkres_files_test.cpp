// The files of res/ as the game reads them: loaded through the game's own LoadResources (the
// loaders for P96, A96, the grid font and the template), and checked for what the game relies
// on, plus the descriptor font, the music stream and a second run of mkres.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "audio/a96.h"
#include "audio/sound.h"
#include "audio/x96.h"
#include "effects.h"
#include "formats/p96.h"
#include "foundation/debug.h"
#include "foundation/stream.h"
#include "game/hud.h"
#include "game/resources.h"
#include "game/tank.h"
#include "game/weapon.h"
#include "graphics/font.h"
#include "graphics/graph32.h"
#include "graphics/sprite.h"
#include "graphics/template.h"
#include "song.h"
#include "foundation/temp_dir.h"

namespace dustup {
namespace {

namespace fs = std::filesystem;

const char* const kEffects[] = {"launch1", "launch2", "launch3", "launch4", "plasma1", "plasma2", "plasma3",
                                "laser",   "explode", "hit1",    "dirt",    "clickdown", "clickup"};

class MkresFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The game reads "res\..." relative to its working folder: the build folder.
    previous_ = fs::current_path();
    fs::current_path(DUSTUP_BINARY_DIR);
    initP96();
    initA96();
    LoadResources();
  }
  static void TearDownTestSuite() {
    FreeResources();
    fs::current_path(previous_);
  }

  static const tSprite& frame(int n) {
    const tSprite* s = SpriteSheet()->Sprite(n);
    EXPECT_NE(s, nullptr) << "frame " << n;
    return *s;
  }
  // Cell-relative bounds of a trimmed sprite: left, top, right, bottom (inclusive).
  static std::array<int, 4> cellBounds(int n) {
    const tRect& r = frame(n).rect;
    int cx = (n % 16) * 16, cy = (n / 16) * 16;
    return {r.x - cx, r.y - cy, r.x - cx + r.w - 1, r.y - cy + r.h - 1};
  }

  static inline fs::path previous_;
};

// Every frame number the chassis and weapon tables lead to, with SelectFrame's offsets.
std::vector<int> framesInUse() {
  std::vector<int> out;
  for (const tChassis& c : chassisTable()) {
    if (c.chassisType == CT_NULL) continue;
    for (int team = 0; team < 2; ++team) {
      int base = c.firstFrame + 16 * team;
      if (c.mobility == mbAir) {
        for (int facing : {0, 5, 10})
          for (int rotor = 0; rotor < 4; ++rotor) out.push_back(base + facing + rotor);
      } else {
        for (int k = 0; k < 5; ++k) out.push_back(base + k);
      }
    }
  }
  for (const tWeaponSpec& w : weaponTable()) {
    out.push_back(w.frame);
    out.push_back(w.frame - 16);
  }
  return out;
}

TEST_F(MkresFiles, EveryFrameTheTablesUseTrimsToAVisibleSprite) {
  ASSERT_NE(SpriteSheet(), nullptr);
  ASSERT_EQ(SpriteSheet()->page->width, 256);
  ASSERT_EQ(SpriteSheet()->page->height, 256);
  ASSERT_EQ(SpriteSheet()->sprites.size(), 256u);
  for (int n : framesInUse()) {
    const tSprite& s = frame(n);
    EXPECT_GT(s.rect.w, 0) << "frame " << n;
    EXPECT_GT(s.rect.h, 0) << "frame " << n;
  }
}

TEST_F(MkresFiles, GroundFramesRaiseTheBarrelFromLevelToUpright) {
  // Frame 0 of a chassis is the barrel pointing right, frame 4 straight up: the art reaches
  // higher frame by frame.
  for (int chassis : {CT_TANK, CT_LAUNCHER, CT_HEAVY})
    for (int team = 0; team < 2; ++team) {
      int base = chassisTable()[size_t(chassis)].firstFrame + 16 * team;
      SCOPED_TRACE(base);
      for (int k = 1; k < 5; ++k) EXPECT_LE(cellBounds(base + k)[1], cellBounds(base + k - 1)[1]);
      EXPECT_LT(cellBounds(base + 4)[1], cellBounds(base)[1] - 3);
      // The body stands on the cell's lower half, around the marker block under the position.
      EXPECT_GE(cellBounds(base)[3], 12);
    }
}

// Mean colour of a sprite's opaque pixels.
std::array<double, 3> meanColour(const tSprite& s) {
  std::array<double, 3> sum{};
  int n = 0;
  for (int y = 0; y < s.rect.h; ++y)
    for (int x = 0; x < s.rect.w; ++x) {
      tColor c = s.page->GetPixel(s.rect.x + x, s.rect.y + y);
      if (c.a == 0) continue;
      sum[0] += c.r;
      sum[1] += c.g;
      sum[2] += c.b;
      ++n;
    }
  for (double& v : sum) v /= std::max(n, 1);
  return sum;
}

TEST_F(MkresFiles, TeamsDifferByColourAndChassisByShape) {
  for (int chassis : {CT_TANK, CT_LAUNCHER, CT_HEAVY, CT_HELI}) {
    int base = chassisTable()[size_t(chassis)].firstFrame;
    auto blue = meanColour(frame(base)), red = meanColour(frame(base + 16));
    EXPECT_GT(blue[2], blue[0] + 20) << "team 0 of chassis " << chassis << " is not blue";
    EXPECT_GT(red[0], red[2] + 20) << "team 1 of chassis " << chassis << " is not red";
    // Same shape, other paint.
    EXPECT_EQ(frame(base).rect.w, frame(base + 16).rect.w);
    EXPECT_EQ(frame(base).rect.h, frame(base + 16).rect.h);
  }
  // The three ground chassis differ in outline: no two share the size of their level frame
  // and of their upright frame.
  auto size = [&](int n) { return std::pair(frame(n).rect.w, frame(n).rect.h); };
  for (int a : {CT_TANK, CT_LAUNCHER, CT_HEAVY})
    for (int b : {CT_TANK, CT_LAUNCHER, CT_HEAVY}) {
      if (a >= b) continue;
      int fa = chassisTable()[size_t(a)].firstFrame, fb = chassisTable()[size_t(b)].firstFrame;
      EXPECT_FALSE(size(fa) == size(fb) && size(fa + 4) == size(fb + 4)) << a << " and " << b;
    }
}

TEST_F(MkresFiles, HelicopterFacesLeftAndRightAndTurnsItsRotor) {
  for (int team = 0; team < 2; ++team) {
    int base = 128 + 16 * team;
    for (int rotor = 0; rotor < 4; ++rotor) {
      // +5 is the mirror image of +10.
      const tSprite& left = frame(base + 5 + rotor);
      const tSprite& right = frame(base + 10 + rotor);
      ASSERT_EQ(left.rect.w, right.rect.w);
      ASSERT_EQ(left.rect.h, right.rect.h);
      bool mirrored = true;
      for (int y = 0; y < left.rect.h; ++y)
        for (int x = 0; x < left.rect.w; ++x)
          mirrored = mirrored && left.page->GetPixel(left.rect.x + x, left.rect.y + y) ==
                                     right.page->GetPixel(right.rect.x + right.rect.w - 1 - x, right.rect.y + y);
      EXPECT_TRUE(mirrored) << "frame " << base + 5 + rotor;
    }
    // Consecutive rotor frames differ.
    for (int rotor = 0; rotor < 4; ++rotor) {
      const tSprite& a = frame(base + rotor);
      const tSprite& b = frame(base + (rotor + 1) % 4);
      bool differ = a.rect.w != b.rect.w || a.rect.h != b.rect.h;
      for (int y = 0; y < a.rect.h && !differ; ++y)
        for (int x = 0; x < a.rect.w && !differ; ++x)
          differ = !(a.page->GetPixel(a.rect.x + x, a.rect.y + y) == b.page->GetPixel(b.rect.x + x, b.rect.y + y));
      EXPECT_TRUE(differ) << "rotor frames " << base + rotor;
    }
  }
}

TEST_F(MkresFiles, HudStripIsOpaqueAndEveryIconFitsBeforeTheName) {
  const tSprite* hud = HudSprite();
  ASSERT_NE(hud, nullptr);
  EXPECT_EQ(hud->rect.x, 0);
  EXPECT_EQ(hud->rect.y, 208);
  EXPECT_EQ(hud->rect.w, 128);
  EXPECT_EQ(hud->rect.h, 16);
  int seeThrough = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 128; ++x) seeThrough += hud->page->GetPixel(x, 208 + y).a != 255;
  EXPECT_EQ(seeThrough, 0);
  // The panel draws the icon at (9, 9) and the name from x = 20.
  for (const tWeaponSpec& w : weaponTable()) {
    const tSprite& icon = frame(w.frame - 16);
    int left = 9 - icon.cw / 2, top = 9 - icon.ch / 2;
    EXPECT_GE(left, 0) << w.name;
    EXPECT_LE(left + icon.rect.w, 20) << w.name;
    EXPECT_GE(top, 0) << w.name;
    EXPECT_LE(top + icon.rect.h, 16) << w.name;
  }
  // Nukes are rotated to their flight direction, so they are drawn lying, pointing right.
  for (int nuke : {179, 183}) EXPECT_GT(frame(nuke).rect.w, frame(nuke).rect.h) << nuke;
}

void expectTypeface(const tFont& font, const char* what) {
  SCOPED_TRACE(what);
  for (int c = 32; c <= 126; ++c) {
    const tGlyph& g = font.glyphs[size_t(c)];
    EXPECT_GT(g.width, 0) << "character " << c;
    EXPECT_GT(g.height, 0) << "character " << c;
    EXPECT_LE(g.height, 6) << "character " << c;
    EXPECT_EQ(g.xadvance, g.width) << "character " << c;
  }
  // Proportional: an i is narrower than an m.
  EXPECT_LT(font.glyphs['i'].width, font.glyphs['m'].width);
  // A weapon name draws ink, and nothing lands outside the measured box.
  tPage page(128, 16);
  page.Fill(tColor{0, 0, 0, 0});
  tRect r = RenderText(&font, MakeView(page, dmBlend), 2, 2, "Micro Nuke", tColor{255, 255, 255, 255});
  int inside = 0, outside = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 128; ++x) {
      if (page.GetPixel(x, y).a == 0) continue;
      bool in = x >= r.x && x < r.x + r.w && y >= 2 && y < 2 + 6;
      (in ? inside : outside)++;
    }
  EXPECT_GT(inside, 40);
  EXPECT_EQ(outside, 0);
}

TEST_F(MkresFiles, GridFontAndDescriptorFontCoverPrintableAscii) {
  ASSERT_NE(GameFont(), nullptr);
  expectTypeface(*GameFont(), "netfont2.p96");
  EXPECT_EQ(GameFont()->lineHeight, -1);
  EXPECT_EQ(GetDefaultFont(), GameFont());

  std::unique_ptr<tFont> fnt = LoadFont("res/font", false);
  expectTypeface(*fnt, "font.fnt");
  EXPECT_EQ(fnt->lineHeight, 6);
  EXPECT_EQ(fnt->kerning['T']['o'], -1);
  // The same typeface in both files.
  for (int c = 32; c <= 126; ++c) EXPECT_EQ(fnt->glyphs[size_t(c)].width, GameFont()->glyphs[size_t(c)].width) << c;
}

// The labels stand where the user interface puts them; their texts must end on the screen.
TEST_F(MkresFiles, LabelTextsFitTheScreen) {
  struct Case {
    const char* text;
    int32_t x;  // the label's left edge; the caption starts 3 pixels in
  };
  for (const Case& c : {Case{kVersionText, 248}, Case{"Press any key to start", 100}}) {
    const tRect r = MeasureText(GameFont(), c.text);
    EXPECT_LE(c.x + 3 + r.w + 1, 320) << c.text << " is " << r.w << " pixels wide, shadow included";
  }
}

TEST_F(MkresFiles, TemplateShapesAreRoundWithASoftEdge) {
  const tTemplate* t = LoadedTemplate();
  ASSERT_NE(t, nullptr);
  ASSERT_NE(t->source, nullptr);
  EXPECT_EQ(t->source->width, t->source->height);
  const tPage8& big = *t->shapes[15];
  const int n = 31, c = 15;
  EXPECT_EQ(big.GetPixel(c, c), 250);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // Round: symmetric in both axes and the diagonal (up to the resampling's uneven box
      // weights), next to nothing outside the circle.
      EXPECT_NEAR(big.GetPixel(x, y), big.GetPixel(n - 1 - x, y), 16) << x << "," << y;
      EXPECT_NEAR(big.GetPixel(x, y), big.GetPixel(x, n - 1 - y), 16) << x << "," << y;
      EXPECT_NEAR(big.GetPixel(x, y), big.GetPixel(y, x), 1) << x << "," << y;
      if (std::hypot(x - c, y - c) > 15.5) {
        EXPECT_LE(big.GetPixel(x, y), 8) << x << "," << y;
      }
    }
  // Soft: from the centre outwards the coverage falls step by step, through middle values.
  int middle = 0;
  for (int x = c; x < n; ++x) {
    if (x > c) {
      EXPECT_LE(big.GetPixel(x, c), big.GetPixel(x - 1, c));
    }
    int v = big.GetPixel(x, c);
    middle += v > 30 && v < 220;
  }
  EXPECT_GE(middle, 4);
  EXPECT_EQ(t->shapes[0]->GetPixel(0, 0), 250);
}

TEST_F(MkresFiles, TitleIsAnOpaquePictureOfTheScreenSize) {
  ASSERT_NE(TitlePage(), nullptr);
  EXPECT_EQ(TitlePage()->width, 320);
  EXPECT_EQ(TitlePage()->height, 240);
  int seeThrough = 0;
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) seeThrough += TitlePage()->GetPixel(x, y).a != 255;
  EXPECT_EQ(seeThrough, 0);
}

TEST_F(MkresFiles, EffectsLoadBelowTheSizeLimitAndSoundAsMade) {
  auto made = mkres::buildEffects();
  for (const char* name : kEffects) {
    SCOPED_TRACE(name);
    std::string file = std::string("res/") + name + ".a96";
    EXPECT_LE(fs::file_size(file), kMaxEffectFileSize);
    tSound* s = getSound(*SoundLibrary(), name);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->format, sf16Mono);
    auto it = std::find_if(made.begin(), made.end(), [&](const mkres::tEffect& e) { return e.name == name; });
    ASSERT_NE(it, made.end());
    ASSERT_EQ(size_t(s->length), it->samples.size());
    // The coding is lossy; the error stays far below the sound itself.
    const int16_t* got = reinterpret_cast<const int16_t*>(s->data);
    double signal = 0, error = 0;
    for (size_t i = 0; i < it->samples.size(); ++i) {
      signal += double(it->samples[i]) * it->samples[i];
      double d = double(got[i]) - it->samples[i];
      error += d * d;
    }
    EXPECT_GT(10 * std::log10(signal / std::max(error, 1.0)), 25.0) << "signal to noise in dB";
  }
  // The music is too large for the library and stays out of it.
  EXPECT_GT(fs::file_size("res/dance1.a96"), kMaxEffectFileSize);
  EXPECT_THROW(SoundLibrary()->getByName("dance1"), tValueError);
}

TEST_F(MkresFiles, MusicIsASongAndItsRenderingInTransformMode) {
  for (auto [name, track] : {std::pair{"dance1", mkres::tkTitle}, std::pair{"battle1", mkres::tkBattle}}) {
    SCOPED_TRACE(name);
    const std::string base = std::string("res/") + name;
    // What mkres coded: the song's looping body as the player renders it.
    const mkres::tSongForm& form = mkres::songForm(track);
    const std::vector<int16_t> music = mkres::renderSongLoop(*mkres::buildSong(track), form);
    const size_t end = size_t(form.loopFrames());

    // The stored song loads and renders to exactly that.
    std::unique_ptr<tMemoryStream> x96 = tMemoryStream::fromFile(base + ".x96");
    ASSERT_TRUE(x96);
    std::unique_ptr<tX96Song> song = loadX96(*x96);
    EXPECT_EQ(mkres::renderSongLoop(*song, form), music);

    tLA96Reader reader;
    reader.open(base + ".a96");
    ASSERT_TRUE(reader.isOpen());
    EXPECT_EQ(reader.header.streamType, 0);
    EXPECT_EQ(reader.header.codingMode, cmTransform);
    ASSERT_EQ(size_t(reader.header.sampleCount), end);
    std::unique_ptr<tSound> decoded = reader.decodeAll();
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->format, sf16Stereo);
    ASSERT_EQ(size_t(decoded->length), end);
    const int16_t* got = reinterpret_cast<const int16_t*>(decoded->data);
    double signal = 0, error = 0;
    for (size_t i = 0; i < music.size(); ++i) {
      signal += double(music[i]) * music[i];
      double d = double(got[i]) - music[i];
      error += d * d;
    }
    const double snr = 10 * std::log10(signal / std::max(error, 1.0));
    std::printf("%s: %ju bytes (song %ju bytes), SNR %.1f dB against the rendering\n", name,
                uintmax_t(fs::file_size(base + ".a96")), uintmax_t(fs::file_size(base + ".x96")), snr);
    EXPECT_GT(snr, 30.0) << "signal to noise in dB";
    // Large enough that the game streams it rather than keeping it with the effects.
    EXPECT_GT(fs::file_size(base + ".a96"), kMaxEffectFileSize);
  }
}

std::string fileBytes(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

TEST(MkresRun, TwoRunsWriteTheSameBytes) {
  // The build ran mkres into res/; a second run into a fresh folder must match it file by file.
  const testing::tTempDir scratch;
  const fs::path fresh = scratch.path / "res";
  std::string cmd = std::string("\"") + MKRES_RUNNER + "\" \"" + fresh.string() + "\" > /dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  fs::path built = fs::path(DUSTUP_BINARY_DIR) / "res";
  int files = 0;
  for (const auto& entry : fs::directory_iterator(fresh)) {
    SCOPED_TRACE(entry.path().filename().string());
    ++files;
    EXPECT_EQ(std::hash<std::string>{}(fileBytes(entry.path())),
              std::hash<std::string>{}(fileBytes(built / entry.path().filename())));
  }
  EXPECT_EQ(files, 24);
}

// A file-size limit makes a write fail part way, as a full disk does: mkres says which file and
// why, and what it leaves is whole files as the build made them, none cut short.
TEST(MkresRun, AWriteThatFailsPartWayLeavesOnlyWholeFiles) {
  fs::path fresh = fs::temp_directory_path() / ("mkres_full_" + std::to_string(getpid()));
  fs::remove_all(fresh);
  fs::create_directories(fresh);
  const std::string cmd = "cd '" + fresh.string() + "' && trap '' XFSZ; ulimit -f 40; \"" + MKRES_RUNNER +
                          "\" out > log.txt 2>&1";
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string log = fileBytes(fresh / "log.txt");
  EXPECT_NE(log.find("mkres: cannot write out/"), std::string::npos) << log;
  EXPECT_NE(log.find(": File too large"), std::string::npos) << log;
  const fs::path built = fs::path(DUSTUP_BINARY_DIR) / "res";
  for (const auto& entry : fs::directory_iterator(fresh / "out")) {
    const std::string name = entry.path().filename().string();
    ASSERT_TRUE(fs::exists(built / name)) << name << " is no file of res/";
    EXPECT_TRUE(fileBytes(entry.path()) == fileBytes(built / name)) << name << " is not whole";
  }
  fs::remove_all(fresh);
}

}  // namespace
}  // namespace dustup
