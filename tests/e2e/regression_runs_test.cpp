// Seeded whole-game runs held to stored results. Each row runs one input script of runs/
// headless with a fixed seed and frame time and compares the program's fingerprints of the last
// canvas and of the terrain, and the explosions the log reports, with the values stored here.
//
// A stored value changes only in a commit that says why the game's behaviour changed. A failing
// row prints itself with the values of this build, ready to paste over the old one.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "e2e/run_program.h"

namespace dustup::e2e {
namespace {

struct tRegressionRun {
  const char* script;  // in tests/e2e/runs/
  int32_t seed;
  int32_t frames;
  uint64_t canvas;   // fingerprint of the last frame's canvas
  uint64_t terrain;  // fingerprint of the terrain's cells after the last frame
  int32_t explosions;
};

void PrintTo(const tRegressionRun& r, std::ostream* os) { *os << r.script; }

std::string row(const char* script, int32_t seed, int32_t frames, uint64_t canvas, uint64_t terrain, int32_t explosions) {
  char text[160];
  std::snprintf(text, sizeof text, "{\"%s\", %d, %d, 0x%016llxull, 0x%016llxull, %d},", script, seed, frames,
                static_cast<unsigned long long>(canvas), static_cast<unsigned long long>(terrain), explosions);
  return text;
}

class RegressionRun : public ::testing::TestWithParam<tRegressionRun> {};

TEST_P(RegressionRun, MatchesTheStoredResults) {
  const tRegressionRun& r = GetParam();
  const std::string script = readText(fs::path(DUSTUP_RUNS_DIR) / r.script);
  ASSERT_FALSE(script.empty()) << "no script " << r.script << " in " << DUSTUP_RUNS_DIR;
  const std::string name = fs::path(r.script).stem().string();
  const tRun run = runGame("run_" + name, kClassic + " --seed " + std::to_string(r.seed) + " " + kFixedFrames +
                                              " --frames " + std::to_string(r.frames) + " --summary summary.txt",
                           script);
  ASSERT_EQ(run.exitCode, 0) << run.console;
  EXPECT_EQ(failureSigns(run), "") << failureReport(run);

  unsigned long long canvas = 0, terrain = 0;
  const std::string summary = readText(run.dir / "summary.txt");
  ASSERT_EQ(std::sscanf(summary.c_str(), "canvas %llx terrain %llx", &canvas, &terrain), 2) << summary;
  const int32_t explosions = run.count("Explosion took");
  const std::string now = row(r.script, r.seed, r.frames, canvas, terrain, explosions);
  EXPECT_EQ(now, row(r.script, r.seed, r.frames, r.canvas, r.terrain, r.explosions)) << "this build gives\n  " << now;
}

// Frame counts are one more than the frame a picture of docs/ shows: the last frame drawn is the
// one compared.
INSTANTIATE_TEST_SUITE_P(
    Table, RegressionRun,
    ::testing::Values(
        tRegressionRun{"title.txt", 1, 501, 0x7cca01ad453d5e47ull, 0xa61593586af42b84ull, 0},
        tRegressionRun{"title_long.txt", 8, 3600, 0x98b0f5a3c2ef703bull, 0x98bc27fd9b8ee369ull, 43},
        tRegressionRun{"battle.txt", 1, 147, 0xdd4446b302209b98ull, 0x2dc56f9d9d79493eull, 0},
        tRegressionRun{"explosion.txt", 1, 969, 0x1167018eeca625bdull, 0x0cb2292e08968b8bull, 2},
        tRegressionRun{"lava.txt", 1, 461, 0x6714f9f3ae79900full, 0x5ff57215331c2b6dull, 0},
        tRegressionRun{"weapon_plasma.txt", 3, 300, 0x03dc762e62161d8eull, 0x5f374bf3309cb068ull, 0},
        tRegressionRun{"weapon_pulse_laser.txt", 3, 300, 0xe44eb2bd18e6c9e2ull, 0xf30b38f34e71034bull, 0},
        tRegressionRun{"weapon_lava_bomb.txt", 3, 300, 0xce31e52fda9f56f0ull, 0xf215e7c949021e66ull, 0},
        tRegressionRun{"weapon_blast.txt", 3, 300, 0xae8ee5fd91347480ull, 0x69d40a77f5cb3422ull, 1},
        tRegressionRun{"weapon_micro_nuke.txt", 3, 300, 0xc72eea2af83dd8a7ull, 0xc9044fea494723faull, 2},
        tRegressionRun{"weapon_mini_nuke.txt", 3, 300, 0x64981269b8181320ull, 0x7dc6dc48a4c68326ull, 2},
        tRegressionRun{"weapon_mega_blast.txt", 3, 300, 0xc1b6510d372d3737ull, 0xc0dae93f23fab3cfull, 1},
        tRegressionRun{"sand_flow.txt", 1, 400, 0xde2a11547a205a04ull, 0x36d05a88ad87bd76ull, 1},
        tRegressionRun{"lava_flow.txt", 1, 600, 0xae18b6bc7715a7f8ull, 0xbd02968f24692f8cull, 0}),
    [](const ::testing::TestParamInfo<tRegressionRun>& info) {
      std::string name = fs::path(info.param.script).stem().string();
      for (char& c : name) c = std::isalnum(uint8_t(c)) ? c : '_';
      return name;
    });

}  // namespace
}  // namespace dustup::e2e
