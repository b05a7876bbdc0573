// The synthesised sounds and music, checked before any encoding: what the game needs from them
// (names, lengths, a clean loop) and what makes them pleasant (no clipping, no clicks).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "effects.h"
#include "music.h"
#include "synth.h"

namespace dustup::mkres {
namespace {

double rms(const std::vector<int16_t>& s) {
  double sum = 0;
  for (int16_t v : s) sum += double(v) * v;
  return std::sqrt(sum / double(std::max<size_t>(s.size(), 1)));
}

TEST(MkresEffects, EveryNameTheGamePlaysIsMadeLoudButUnclipped) {
  const std::set<std::string> wanted = {"launch1", "launch2", "launch3", "launch4", "plasma1",
                                        "plasma2", "plasma3", "laser",   "explode", "hit1",
                                        "dirt",    "clickdown", "clickup"};
  std::set<std::string> made;
  for (const tEffect& e : buildEffects()) {
    SCOPED_TRACE(e.name);
    made.insert(e.name);
    ASSERT_FALSE(e.samples.empty());
    // Short: the effect library loads them all at start-up.
    EXPECT_LE(e.samples.size(), size_t(2 * kRate));
    int peak = 0;
    for (int16_t v : e.samples) peak = std::max(peak, std::abs(int(v)));
    EXPECT_LT(peak, 32767) << "clipped";
    EXPECT_GT(peak, 12000) << "too quiet to be heard at the game's effect volumes";
    EXPECT_GT(rms(e.samples), 1000.0);
    // Starts and ends at rest, so playing it never clicks.
    EXPECT_LT(std::abs(int(e.samples.front())), 200);
    EXPECT_LT(std::abs(int(e.samples.back())), 200);
  }
  EXPECT_EQ(made, wanted);
}

TEST(MkresEffects, SoundsAreDistinct) {
  // Every pair differs in length or in character (loudness profile), not just by name.
  auto effects = buildEffects();
  for (size_t i = 0; i < effects.size(); ++i)
    for (size_t j = i + 1; j < effects.size(); ++j) {
      const auto& a = effects[i].samples;
      const auto& b = effects[j].samples;
      bool same = a.size() == b.size() && std::abs(rms(a) - rms(b)) < 50.0;
      EXPECT_FALSE(same) << effects[i].name << " and " << effects[j].name;
    }
}

TEST(MkresMusic, LoopsForAtLeast45SecondsInWholeBlocks) {
  std::vector<int16_t> m = buildMusic();
  ASSERT_EQ(m.size(), size_t(kMusicFrames) * 2);
  EXPECT_GE(double(kMusicFrames) / kRate, 45.0);
  EXPECT_EQ(kMusicFrames % 1024, 0) << "the last block would be partial and break the loop";

  // Every bar starts on a kick, so the music steps sharply there anyway. The step from the
  // last sample frame back to the first must look like the step into any other bar of the
  // groove: a tail cut off at the end would add to it.
  const size_t barFrames = size_t(kStepSamples) * kStepsPerBar;
  for (size_t c = 0; c < 2; ++c) {
    int worstBarStart = 0;
    for (size_t bar = 25; bar < size_t(kMusicBars); ++bar)
      worstBarStart = std::max(worstBarStart, std::abs(m[bar * barFrames * 2 + c] - m[(bar * barFrames - 1) * 2 + c]));
    int seam = std::abs(m[c] - m[(size_t(kMusicFrames) - 1) * 2 + c]);
    EXPECT_LE(seam, worstBarStart * 5 / 4) << "channel " << c;
  }

  // Loud enough to carry the game, below full scale everywhere.
  int peak = 0;
  for (int16_t v : m) peak = std::max(peak, std::abs(int(v)));
  EXPECT_LT(peak, 32767);
  EXPECT_GT(rms(m), 3000.0);
}

TEST(MkresMusic, HasBeatAndBreak) {
  // Loudness per bar: a four-to-the-floor groove stays level bar to bar, and the break
  // (bars 20 to 23, no kick or bass) is clearly quieter than the drop that follows it.
  std::vector<int16_t> m = buildMusic();
  const size_t barFrames = size_t(kStepSamples) * kStepsPerBar;
  auto barRms = [&](int bar) {
    std::vector<int16_t> part(m.begin() + long(bar * barFrames * 2), m.begin() + long((bar + 1) * barFrames * 2));
    return rms(part);
  };
  EXPECT_LT(barRms(21), 0.7 * barRms(25));
  EXPECT_NEAR(barRms(6), barRms(7), 0.2 * barRms(6));
}

}  // namespace
}  // namespace dustup::mkres
