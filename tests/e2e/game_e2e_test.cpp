// The game played whole, headless and seeded: the title demonstration, the way into a battle, the
// helicopter's weapons and repeatable runs. A shot's effect is found by running the same seed and
// script twice, with and without the shot, and comparing the pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "e2e/run_program.h"

namespace dustup::e2e {
namespace {

struct tSpot {
  int32_t x = 0, y = 0;
};

// The positions logged by the set-ups, in tank order 0, 1, 2, 5, 6, 7 for every mode started.
std::vector<tSpot> tankSpawns(const tRun& run) {
  std::vector<tSpot> spots;
  for (const std::string& m : run.log) {
    tSpot s;
    if (std::sscanf(m.c_str(), "Initializing tank at position (%d,%d)", &s.x, &s.y) == 2) spots.push_back(s);
  }
  return spots;
}

struct tArea {
  int32_t x0, y0, x1, y1;  // screen pixels, x1 and y1 excluded
  bool holds(int32_t x, int32_t y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// The world on screen, without the title label's rows (its colour changes with the clock).
constexpr tArea kWorldArea{kWorldX, 0, kWorldX + kWorldSize, 214};

std::vector<tSpot> differences(const tPicture& a, const tPicture& b, const tArea& area) {
  std::vector<tSpot> out;
  if (a.pixels.size() != b.pixels.size() || a.width != kScreenW) return out;
  for (int32_t y = area.y0; y < area.y1; y++)
    for (int32_t x = area.x0; x < area.x1; x++)
      if (a.at(x, y) != b.at(x, y)) out.push_back({x, y});
  return out;
}

// The mean position of a set of pixels.
tSpot centre(const std::vector<tSpot>& spots) {
  int64_t x = 0, y = 0;
  for (const tSpot& s : spots) x += s.x, y += s.y;
  const int64_t n = spots.empty() ? 1 : int64_t(spots.size());
  return {int32_t(x / n), int32_t(y / n)};
}

std::string frames(int32_t n) { return " --frames " + std::to_string(n); }
std::string seed(int32_t n) { return kClassic + " --seed " + std::to_string(n) + " " + kFixedFrames; }

// ---- the title demonstration ----

TEST(TitleDemonstration, AMinuteOfPlayEndsCleanlyAndItsTanksFireHitAndDig) {
  // With this seed the left team falls within the minute, so the demonstration starts again.
  const tRun run = runGame("demo_minute", seed(8) + frames(3600) + " --shots shots --every 295");
  ASSERT_EQ(run.exitCode, 0) << run.console;
  EXPECT_EQ(failureSigns(run), "");
  ASSERT_FALSE(run.log.empty());
  EXPECT_EQ(run.log.back(), "[close] Logging") << "the modules stopped in order";

  // Blasts and nukes that land log how long their explosion took.
  EXPECT_GT(run.count("Explosion took"), 5);
  // Each set-up logs its six tanks: a second set means a team lost its last tank to hits.
  EXPECT_GE(tankSpawns(run).size(), 12u);

  // The ground dug away or piled up: pixels changed since 10 s in and unchanged over the last
  // 5 s. Moving tanks, shots and particles alone come nowhere near this many.
  const tPicture early = run.shot(590), late = run.shot(3245), last = run.shot(3540);
  int32_t settled = 0;
  for (const tSpot& p : differences(early, last, kWorldArea)) settled += late.at(p.x, p.y) == last.at(p.x, p.y);
  EXPECT_GT(settled, 3000);
}

// ---- into a battle ----

// The title sees the key on frame 20 and fades out for a second; the battle is set up on frame 80
// and has faded in by frame 110.
constexpr int32_t kBattleFrame = 80, kBattleShown = 110;
const std::string kStartBattle = "20 tap Enter\n";

std::string hold(const std::string& key, int32_t from, int32_t to) {
  return std::to_string(from) + " down " + key + "\n" + std::to_string(to) + " up " + key + "\n";
}

TEST(Battle, AKeyAtTheTitleStartsABattleWithThePlayerFlyingTheHelicopter) {
  // A short press of each arrow against no key at all: the pixels that differ from the run without
  // keys are the helicopter where it is in either run.
  const int32_t until = kBattleShown + 60;
  const std::string args = seed(3) + frames(until + 1) + " --shots shots --every " + std::to_string(until);
  const tRun still = runGame("battle_still", args, kStartBattle);
  ASSERT_EQ(still.exitCode, 0) << still.console;
  const std::vector<tSpot> spawns = tankSpawns(still);
  ASSERT_EQ(spawns.size(), 12u) << "the title's set-up, then the battle's";

  struct tMove {
    const char* key;
    tSpot centre;
  };
  std::vector<tMove> moves = {{"Left", {}}, {"Right", {}}, {"Up", {}}, {"Down", {}}};
  for (tMove& m : moves) {
    const tRun moved = runGame(std::string("battle_") + m.key, args, kStartBattle + hold(m.key, kBattleShown, kBattleShown + 8));
    ASSERT_EQ(moved.exitCode, 0) << moved.console;
    const std::vector<tSpot> d = differences(still.shot(until), moved.shot(until), kWorldArea);
    ASSERT_GT(d.size(), 50u) << m.key << " moved nothing";
    m.centre = centre(d);
    // Only the helicopter (tank 5, the fourth placed) answers; the ground tanks do not move.
    const tSpot heli = spawns[9];
    EXPECT_LT(std::abs(m.centre.x - (kWorldX + heli.x)), 40) << m.key;
  }
  EXPECT_LT(moves[0].centre.x + 4, moves[1].centre.x) << "Left flies left of Right";
  EXPECT_LT(moves[2].centre.y + 4, moves[3].centre.y) << "Up climbs above Down";
}

TEST(Battle, ABattleSwitchesToItsOwnTrackUnlessTheMusicWasChosen) {
  // The mixer logs each switch of its queue; the title's track plays from the start.
  const std::string args = seed(3) + frames(kBattleShown + 30);
  const tRun run = runGame("battle_music", args, kStartBattle);
  ASSERT_EQ(run.exitCode, 0) << run.console;
  EXPECT_EQ(run.count("Music play called on res\\dance1.a96"), 1);
  EXPECT_EQ(run.count("Music switched to res\\battle1.a96"), 1);
  EXPECT_EQ(run.count("Music switched to"), 1);
  // A track of the player's own plays for the whole run.
  const tRun chosen = runGame("battle_chosen_music", args + " --music " DUSTUP_BINARY_DIR "/res/dance1.a96", kStartBattle);
  ASSERT_EQ(chosen.exitCode, 0) << chosen.console;
  EXPECT_EQ(chosen.count("Music play called on " DUSTUP_BINARY_DIR "/res/dance1.a96"), 1);
  EXPECT_EQ(chosen.count("Music switched to"), 0);
}

// ---- the helicopter's weapons ----

struct tWeaponCase {
  const char* name;
  std::string select;  // key taps that pick the weapon, from Plasma
  int32_t explosions;  // logged by its impact
};

// Test listings show the weapon, not the case's bytes.
void PrintTo(const tWeaponCase& c, std::ostream* os) { *os << c.name; }

class HelicopterWeapon : public ::testing::TestWithParam<tWeaponCase> {};

// Fired straight down from where the helicopter hovers: the run without the shot is the
// reference. Right after the launch the only difference is the projectile (or beam) under the
// helicopter; a second later the ground under it has changed and stays changed.
TEST_P(HelicopterWeapon, HitsTheGroundUnderTheHelicopter) {
  const tWeaponCase& c = GetParam();
  // Every third frame is kept: all four frames below are multiples of three.
  const int32_t fire = kBattleShown + 5, flying = fire + 2, after = fire + 50, later = fire + 62;
  const std::string args = seed(3) + frames(later + 1) + " --shots shots --every 3";
  const std::string script = kStartBattle + c.select;
  const tRun quiet = runGame(std::string("weapon_quiet_") + c.name, args, script);
  const tRun shot = runGame(std::string("weapon_") + c.name, args, script + std::to_string(fire) + " tap Space\n");
  ASSERT_EQ(quiet.exitCode, 0) << quiet.console;
  ASSERT_EQ(shot.exitCode, 0) << shot.console;
  EXPECT_EQ(failureSigns(shot), "");
  const std::vector<tSpot> spawns = tankSpawns(shot);
  ASSERT_EQ(spawns.size(), 12u);
  const int32_t heliX = kWorldX + spawns[9].x;
  const tArea below{heliX - 24, 0, heliX + 24, kWorldArea.y1};

  EXPECT_TRUE(differences(quiet.shot(fire - 1), shot.shot(fire - 1), kWorldArea).empty()) << "the same until the shot";
  const std::vector<tSpot> inFlight = differences(quiet.shot(flying), shot.shot(flying), kWorldArea);
  EXPECT_FALSE(inFlight.empty()) << "nothing was launched";
  for (const tSpot& p : inFlight) EXPECT_TRUE(below.holds(p.x, p.y)) << p.x << "," << p.y;

  int32_t changedGround = 0;
  const tPicture a = shot.shot(after), b = shot.shot(later), qa = quiet.shot(after), qb = quiet.shot(later);
  // Different at both times, in the same place: craters and fallen material, not flying sparks.
  for (const tSpot& p : differences(qb, b, below)) changedGround += a.at(p.x, p.y) != qa.at(p.x, p.y);
  EXPECT_GT(changedGround, 20) << "no lasting change under the helicopter";
  EXPECT_EQ(shot.count("Explosion took") - quiet.count("Explosion took"), c.explosions);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HelicopterWeapon,
    ::testing::Values(tWeaponCase{"Plasma", "", 0}, tWeaponCase{"PulseLaser", "95 tap [\n", 0},
                      tWeaponCase{"LavaBomb", "95 tap [\n100 tap [\n", 0}, tWeaponCase{"Blast", "95 tap ]\n", 1}),
    [](const ::testing::TestParamInfo<tWeaponCase>& info) { return std::string(info.param.name); });

// ---- with a window and a sound device ----

TEST(WindowAndSound, QuittingWhileEffectsPlayEndsCleanly) {
  // SDL's offscreen window and dummy sound device; SDL's own libraries leave allocations behind,
  // so only the leak report is off. A second and a half in, the first launch sounds still play
  // on the audio thread when the program frees its resources.
  const tRun run = runGame("window_sound", "--seed 8 " + kFixedFrames + " --uncapped --frames 90", "",
                           "ASAN_OPTIONS=detect_leaks=0 SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy");
  bool sound = false;
  for (const std::string& m : run.log) sound |= m.starts_with("Audio driver: ");
  if (!sound) GTEST_SKIP() << "no sound device opened: " << run.console;
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(failureSigns(run), "") << failureReport(run);
  ASSERT_FALSE(run.log.empty());
  EXPECT_EQ(run.log.back(), "[close] Logging");
}

// ---- the headless sound device ----

// The samples of a 44,100 Hz 16-bit stereo WAVE file as --sound-out writes it (empty when the
// header says otherwise), interleaved.
std::vector<int16_t> waveSamples(const fs::path& file) {
  const std::string bytes = readText(file);
  auto word = [&](size_t at) { return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8; };
  auto dword = [&](size_t at) { return word(at) | word(at + 2) << 16; };
  if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 8, "WAVEfmt ") != 0 || word(20) != 1 ||
      word(22) != 2 || dword(24) != 44100 || word(34) != 16 || bytes.compare(36, 4, "data") != 0 ||
      dword(40) != bytes.size() - 44)
    return {};
  std::vector<int16_t> samples((bytes.size() - 44) / 2);
  for (size_t i = 0; i < samples.size(); i++) samples[i] = int16_t(word(44 + 2 * i));
  return samples;
}

int32_t peak(const std::vector<int16_t>& samples, size_t channel) {
  int32_t most = 0;
  for (size_t i = channel; i < samples.size(); i += 2) most = std::max(most, std::abs(int32_t(samples[i])));
  return most;
}

TEST(HeadlessSound, TheDeviceTakesASixtiethOfASecondEachFrameAndTheSameRunGivesTheSameSamples) {
  auto sound = [&](const std::string& name) {
    const tRun run = runGame(name, seed(8) + frames(240) + " --sound-out sound.wav");
    EXPECT_EQ(run.exitCode, 0) << run.console;
    EXPECT_EQ(failureSigns(run), "") << failureReport(run);
    for (const std::string& m : run.log) EXPECT_EQ(m.find("underflow"), std::string::npos) << m;
    return waveSamples(run.dir / "sound.wav");
  };
  const std::vector<int16_t> first = sound("sound_a"), second = sound("sound_b");
  EXPECT_EQ(first.size(), 240u * 735 * 2);
  // The title's music on both sides, then the demonstration's first shots over it.
  EXPECT_GT(peak(first, 0), 3000);
  EXPECT_GT(peak(first, 1), 3000);
  EXPECT_TRUE(first == second) << "two runs of seed 8 sound different";
}

TEST(HeadlessSound, APullsFileSetsWhatTheDeviceTakesAndWhen) {
  // Until the first shot (in the 59th frame) only the music plays, and the stage's samples follow
  // from the music alone, however they are taken: the same stretch taken in other pieces, all
  // by the 12th frame, is the same music.
  const tRun even = runGame("pulls_even", seed(8) + frames(60) + " --sound-out sound.wav");
  const std::string pulls = "1 0\n2 1024\n2 1024\n3 4096\n9 1\n9 29955\n12 8000\n60 0\n";
  std::ofstream(even.dir / "pulls.txt") << pulls;
  const tRun pieces = runGame("pulls_pieces", seed(8) + frames(60) + " --sound-out sound.wav --sound-pulls '" +
                                                  (even.dir / "pulls.txt").string() + "'");
  ASSERT_EQ(pieces.exitCode, 0) << pieces.console;
  const std::vector<int16_t> a = waveSamples(even.dir / "sound.wav"), b = waveSamples(pieces.dir / "sound.wav");
  ASSERT_EQ(a.size(), 44100u * 2);
  ASSERT_EQ(b.size(), 44100u * 2);
  const size_t beforeTheShot = 54 * 735 * 2;
  EXPECT_TRUE(std::equal(a.begin(), a.begin() + beforeTheShot, b.begin())) << "the same music differs when taken in other pieces";
  EXPECT_GT(peak(b, 0), 3000);

  for (const auto& [bad, line] : {std::pair{"1 10\n0 10\n", 2}, {"3 -1\n", 1}, {"\n3 65537\n", 2}, {"3\n", 1}, {"3 4 5\n", 1}}) {
    std::ofstream(even.dir / "bad.txt") << bad;
    const tRun run = runGame("pulls_bad", seed(8) + frames(10) + " --sound-out sound.wav --sound-pulls '" +
                                              (even.dir / "bad.txt").string() + "'");
    EXPECT_EQ(run.exitCode, 2) << bad;
    EXPECT_NE(run.console.find("bad.txt, line " + std::to_string(line) + ": wanted FRAME COUNT"), std::string::npos)
        << bad << run.console;
  }
}

// ---- repeatable runs ----

TEST(SeededRun, SameSeedAndScriptGiveTheSamePictureAnotherSeedAnother) {
  const std::string script = kStartBattle + hold("Left", 120, 150) + "160 tap Space\n200 tap [\n210 tap Space\n";
  auto picture = [&](const std::string& name, int32_t n) {
    const tRun run = runGame(name, seed(n) + frames(400) + " --screenshot last.png", script);
    EXPECT_EQ(run.exitCode, 0) << run.console;
    return readText(run.dir / "last.png");
  };
  const std::string first = picture("seeded_a", 5), second = picture("seeded_b", 5), other = picture("seeded_c", 6);
  ASSERT_FALSE(first.empty());
  EXPECT_TRUE(first == second) << "two runs of seed 5 differ";
  EXPECT_FALSE(first == other) << "seeds 5 and 6 drew the same battle";
}

}  // namespace
}  // namespace dustup::e2e
