// The synthesised sounds and music, checked before any encoding: what the game needs from them
// (names, lengths, a clean loop) and what makes them pleasant (no clipping, no clicks).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "effects.h"
#include "audio/x96_play.h"
#include "game/weapon.h"
#include "song.h"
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

// A Tracer stream lands a hit every reload; whatever of one hit still rings when the next lands
// adds to it, and the stream's partials are heard as a held tone instead of a run of knocks.
TEST(MkresEffects, TheTracerHitDiesAwayBeforeTheNextOneLands) {
  const float reload = weaponTable()[wtTracer].reload;
  for (const tEffect& e : buildEffects()) {
    if (e.name != "hit1") continue;
    const size_t next = size_t(reload * kRate);
    ASSERT_LT(next, e.samples.size());
    double before = 0, after = 0;
    int peak = 0, tail = 0;
    for (size_t i = 0; i < e.samples.size(); ++i) {
      const double v = e.samples[i];
      (i < next ? before : after) += v * v;
      (i < next ? peak : tail) = std::max(i < next ? peak : tail, std::abs(int(e.samples[i])));
    }
    std::printf("hit1: %.2f %% of its energy and %.1f dB of its peak after %.2f s\n",
                100 * after / (before + after), 20 * std::log10(std::max(tail, 1) / double(peak)), reload);
    EXPECT_LT(after, 0.01 * (before + after));
    EXPECT_LT(tail, peak / 10) << "still within 20 dB of its peak when the next hit lands";
    return;
  }
  FAIL() << "no hit1";
}

// The game's music: each song's looping body, rendered by the player, with its figures printed
// for the record (peak, RMS, the seam against the largest step inside).
TEST(MkresMusic, SongsLoopWithoutAClickAndNeverClip) {
  for (tTrack track : {tkTitle, tkBattle}) {
    SCOPED_TRACE(track == tkTitle ? "title" : "battle");
    const tSongForm& form = songForm(track);
    auto song = buildSong(track);
    EXPECT_GE(song->channelCount, 8);
    EXPECT_EQ(song->restartPosition, 1) << "the intro plays once";
    EXPECT_EQ(form.tickFrames() * form.tempo, 44100 * 5 / 2) << "a tick is a whole number of frames";
    std::vector<int16_t> m = renderSongLoop(*song, form);
    ASSERT_EQ(m.size(), size_t(form.loopFrames()) * 2);
    EXPECT_GE(double(form.loopFrames()) / kRate, 60.0);
    EXPECT_EQ(form.loopFrames() % 1024, 0) << "the last block would be partial and break the loop";

    const size_t frames = size_t(form.loopFrames());
    // The song's third time round starts exactly as the loop does: played in a loop, the file
    // runs on as the song would.
    {
      tX96Player player(song.get(), false, kRate);
      player.masterVolume = kSongMasterVolume;
      std::vector<tStereoFrame> block(1024);
      const size_t before = size_t(form.introFrames()) + 2 * frames;
      for (size_t done = 0; done < before; done += 1024)
        player.render(block.data(), int32_t(std::min<size_t>(1024, before - done)));
      bool same = true;
      for (size_t at = 0; at < size_t(2 * kRate) && same; at += 1024) {
        player.render(block.data(), 1024);
        for (size_t i = 0; i < 1024; ++i)
          same = same && block[i].left == m[2 * (at + i)] && block[i].right == m[2 * (at + i) + 1];
      }
      EXPECT_TRUE(same) << "the loop's start differs from the song's next pass";
    }
    for (size_t c = 0; c < 2; ++c) {
      int largestStep = 0;
      for (size_t i = 1; i < frames; ++i) largestStep = std::max(largestStep, std::abs(m[i * 2 + c] - m[(i - 1) * 2 + c]));
      int seam = std::abs(m[c] - m[(frames - 1) * 2 + c]);
      std::printf("%s channel %zu: loop seam %d, largest step inside %d\n", song->name.c_str(), c, seam, largestStep);
      EXPECT_LE(seam, largestStep) << "channel " << c;
    }
    int peak = 0;
    for (int16_t v : m) peak = std::max(peak, std::abs(int(v)));
    std::printf("%s: peak %d (%.1f dBFS), RMS %.0f (%.1f dBFS)\n", song->name.c_str(), peak,
                20 * std::log10(peak / 32768.0), rms(m), 20 * std::log10(rms(m) / 32768.0));
    EXPECT_LT(peak, 32767) << "clipped";
    EXPECT_GT(rms(m), 2000.0) << "too quiet to carry the game";

    // A break bar (no kick or bass) is clearly quieter than a bar of the drop that follows it.
    const size_t barFrames = size_t(16 * form.rowFrames());
    auto barRms = [&](int bar) {
      std::vector<int16_t> part(m.begin() + long(size_t(bar) * barFrames * 2), m.begin() + long(size_t(bar + 1) * barFrames * 2));
      return rms(part);
    };
    EXPECT_LT(barRms(form.breakBar), 0.7 * barRms(form.dropBar));
  }
}

// Left against right over the whole loop: 1 is the same signal on both sides (mono).
double stereoCorrelation(const std::vector<int16_t>& m) {
  double lr = 0, ll = 0, rr = 0;
  for (size_t i = 0; i + 1 < m.size(); i += 2) {
    lr += double(m[i]) * m[i + 1];
    ll += double(m[i]) * m[i];
    rr += double(m[i + 1]) * m[i + 1];
  }
  return lr / std::sqrt(std::max(ll * rr, 1.0));
}

// A player hears which mode they are in: the two songs differ in tempo, length and instruments,
// and each places its instruments between the speakers instead of playing them all in the middle.
TEST(MkresMusic, TitleAndBattleDifferAndBothAreStereo) {
  const tSongForm& titleForm = songForm(tkTitle);
  const tSongForm& battleForm = songForm(tkBattle);
  EXPECT_GE(std::abs(battleForm.tempo - titleForm.tempo), 15) << "beats a minute";
  EXPECT_NE(battleForm.bodyRows, titleForm.bodyRows) << "the same form";
  auto title = buildSong(tkTitle), battle = buildSong(tkBattle);
  std::set<std::string> titleSounds, battleSounds;
  for (const auto& i : title->instruments) titleSounds.insert(i->name);
  for (const auto& i : battle->instruments) battleSounds.insert(i->name);
  size_t shared = 0;
  for (const std::string& name : battleSounds) shared += titleSounds.count(name);
  EXPECT_LE(shared, battleSounds.size() / 2) << "the battle plays mostly the title's instruments";
  for (auto [name, song, form] : {std::tuple{"title", title.get(), &titleForm}, std::tuple{"battle", battle.get(), &battleForm}}) {
    const std::vector<int16_t> m = renderSongLoop(*song, *form);
    const double correlation = stereoCorrelation(m);
    std::printf("%s: %d beats a minute, loop %.1f s, left/right correlation %.3f\n", name, form->tempo,
                double(form->loopFrames()) / kRate, correlation);
    EXPECT_LT(correlation, 0.95) << name << " is as good as mono";
    EXPECT_GT(correlation, 0.3) << name << " falls apart into two halves";
  }
}

}  // namespace
}  // namespace dustup::mkres
