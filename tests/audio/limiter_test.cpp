// The output's headroom: music alone passes at the master gain, music with a loud effect on top
// never reaches full scale, and the gain moves smoothly into and out of a peak.

#include "audio/limiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "audio/output_stage.h"
#include "audio_test_util.h"

namespace dustup {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr uint32_t kDelay = tLimiter::kLookAhead;

// The loudest the game's music gets (0.89 of full scale), as a 220 Hz tone.
float music(uint32_t i) { return float(0.89 * 32767 * std::sin(2 * kPi * 220 * i / 44100.0)); }

TEST(Limiter, MusicAlonePassesAtTheMasterGainLate) {
  tLimiter limiter;
  std::vector<float> s(2 * 44100);
  for (uint32_t i = 0; i < 44100; i++) s[2 * i] = s[2 * i + 1] = music(i);
  limiter.process(s.data(), 44100);
  for (uint32_t i = 0; i < kDelay; i++) EXPECT_EQ(s[2 * i], 0.0f);
  for (uint32_t i = kDelay; i < 44100; i += 97) EXPECT_NEAR(s[2 * i], tLimiter::kMasterGain * music(i - kDelay), 0.01f) << i;
  EXPECT_FLOAT_EQ(limiter.Reduction(), 1.0f);
  // The player's volume scales on top.
  limiter.setVolume(0.5f);
  std::vector<float> one = {10000, -10000};
  for (uint32_t i = 0; i <= kDelay; i++) {
    one = {10000, -10000};
    limiter.process(one.data(), 1);
  }
  EXPECT_FLOAT_EQ(one[0], 10000 * tLimiter::kMasterGain * 0.5f);
}

// Music with an explosion over it: a burst at full scale on top of the loudest music, through the
// whole stage. Nothing reaches full scale, the loud part stays loud, and once the burst is over
// the music comes back at its own level.
TEST(Limiter, MusicAndALoudEffectStayBelowFullScale) {
  std::vector<tStereoFrame> ring(kRingFrames);
  for (uint32_t i = 0; i < kRingFrames; i++) ring[i] = {int16_t(music(i)), int16_t(music(i))};
  tMusicRing r;
  r.frames = ring.data();
  r.writePos = kRingFrames;
  tSoundMixer mixer;
  tStageReport report;
  tLimiter limiter;
  tSound boom(sf16Mono, "boom", 22050);
  for (int32_t i = 0; i < boom.length; i++) test::samples(boom)[i] = (i / 40) % 2 ? 31130 : -31130;
  mixer.channel(1).start(&boom, false, true, 0, 1.0f, 1.0f);
  std::vector<int16_t> out(2 * 44100 * 2);
  for (uint32_t done = 0; done < 88200; done += 1024)
    renderOutput(r, &mixer, report, out.data() + 2 * done, std::min(1024u, 88200 - done), &limiter);
  int32_t atFullScale = 0, loudest = 0;
  for (int16_t v : out) {
    atFullScale += v >= 32767 || v <= -32767;
    loudest = std::max(loudest, std::abs(int32_t(v)));
  }
  EXPECT_EQ(atFullScale, 0);
  EXPECT_LE(loudest, int32_t(tLimiter::kThreshold) + 1);
  EXPECT_GT(loudest, int32_t(0.9f * tLimiter::kThreshold)) << "the explosion is still loud";
  // Half a second after the burst the music is back within half a decibel of its level alone.
  double level = 0;
  for (uint32_t i = 66150; i < 88200; i++) level = std::max(level, std::abs(double(out[2 * i])));
  EXPECT_NEAR(20 * std::log10(level / (tLimiter::kMasterGain * 0.89 * 32767)), 0.0, 0.5);
}

// After a peak the gain comes back exponentially with the release time of 80 ms: what is left of
// the reduction shrinks to 1/e of itself every 80 ms, so the music returns neither at once nor late.
TEST(Limiter, ReductionReleasesWithTheReleaseTime) {
  tLimiter limiter;
  const uint32_t release = uint32_t(tLimiter::kRelease * 44100);
  std::vector<float> reduction;
  for (uint32_t i = 0; i < 20000; i++) {
    float frame[2];
    frame[0] = frame[1] = i >= 1000 && i < 1400 ? 65000.0f : 1000.0f;
    limiter.process(frame, 1);
    reduction.push_back(1 - limiter.Reduction());
  }
  const uint32_t after = 1400 + 4 * tLimiter::kLookAhead;  // the peak has left the look-ahead
  ASSERT_GT(reduction[after], 0.05f);
  for (uint32_t k = 1; k <= 3; k++) {
    EXPECT_NEAR(reduction[after + k * release] / reduction[after], std::exp(-double(k)), 0.01) << k << " release times";
  }
}

// The gain into a sudden peak falls over the look-ahead, never faster than a step of
// 1/kLookAhead of the range per frame, and recovers more slowly still.
TEST(Limiter, GainMovesSmoothly) {
  tLimiter limiter;
  float previous = limiter.Reduction(), lowest = 1, fastestFall = 0, fastestRise = 0;
  for (uint32_t i = 0; i < 44100; i++) {
    const float v = i >= 10000 && i < 10400 ? 65000.0f : 1000.0f;
    float f[2] = {v, -v};
    limiter.process(f, 1);
    const float g = limiter.Reduction();
    fastestFall = std::max(fastestFall, previous - g);
    fastestRise = std::max(fastestRise, g - previous);
    lowest = std::min(lowest, g);
    previous = g;
  }
  EXPECT_LT(lowest, 0.6f) << "the peak was turned down";
  EXPECT_LE(fastestFall, 1.0f / kDelay + 1e-4f);
  EXPECT_LT(fastestRise, fastestFall);
  EXPECT_NEAR(limiter.Reduction(), 1.0f, 1e-3f) << "recovered in a second";
}

}  // namespace
}  // namespace dustup
