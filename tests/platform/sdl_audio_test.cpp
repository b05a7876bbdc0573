// The real SDL audio path: SDL's disk driver writes what the device would play to a file, and
// the file must hold a started effect and a looping predictive-coded music stream.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "audio_encode/a96_encode.h"
#include "audio/limiter.h"
#include "audio/mixer.h"
#include "audio/audio_test_util.h"
#include "platform/pc/audio_out.h"
#include "platform/sdl/sdl_backend.h"

namespace dustup {
namespace {

constexpr int kMusicFrames = 13 * 1024;  // whole blocks, so the loop joins without a gap

TEST(DiskAudio, EffectAndLoopingMusicReachTheDevice) {
  const std::string dir = DUSTUP_BINARY_DIR;
  const std::string output = dir + "/audio_disk_output.raw";
  std::remove(output.c_str());
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);

  // Music on the left only: a 441 Hz tone, louder in its second half, so one period of the loop
  // is recognisable; the effect, a 200 ms burst on both sides, is the only thing on the right.
  tSound music(sf16Stereo, "music", kMusicFrames);
  for (int i = 0; i < kMusicFrames; i++) {
    double amp = i < kMusicFrames / 2 ? 2000 : 5000;
    test::samples(music)[2 * i] = int16_t(amp * std::sin(2 * M_PI * 441 * i / 44100.0));
  }
  const std::string musicFile = dir + "/audio_disk_music.a96";
  {
    tFileStream out(musicFile, 1);
    encodeA96(music, out);
  }
  tSound effect(sf16Mono, "burst", 8820);
  for (int i = 0; i < effect.length; i++) test::samples(effect)[i] = (i / 22) % 2 ? 8000 : -8000;

  initMixer();
  platform::tSdlOptions options;
  std::string error;
  auto backend = platform::createSdlBackend(options, error);
  ASSERT_TRUE(backend) << error;
  ASSERT_TRUE(platform::audioDeviceOpen());
  playMusic(musicFile, 256);
  auto pump = [](double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      updateMusic(-1);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };
  pump(0.5);
  ASSERT_NE(soundMixer()->playSound(&effect, selFreeOrOldest), nullptr);
  pump(1.5);
  const uint32_t warnings = stageReport().warnings;
  closeMixer();
  backend->close();
  backend.reset();

  std::ifstream in(output, std::ios::binary);
  std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t frames = raw.size() / 4;
  ASSERT_GT(frames, size_t(44100));
  const int16_t* s = reinterpret_cast<const int16_t*>(raw.data());
  std::printf("[ figures ] disk driver wrote %zu frames, %u stage warnings\n", frames, warnings);

  // The effect: a run of 8820 frames where the right side swings to +-6400 (+-8000 at the
  // master gain; the music adds only coding noise there).
  size_t burstStart = frames, burstFrames = 0;
  for (size_t i = 0; i < frames; i++) {
    if (std::abs(s[2 * i + 1]) > 6000) {
      if (burstStart == frames) burstStart = i;
      burstFrames = i - burstStart + 1;
    }
  }
  ASSERT_LT(burstStart, frames) << "effect not found";
  EXPECT_NEAR(double(burstFrames), 8820.0, 50.0);

  // The music: after the effect, the left side repeats with the stream's period and matches
  // the tone it was coded from, at the output's master gain, at some offset.
  size_t from = burstStart + burstFrames + 100;
  ASSERT_LT(from + 2 * kMusicFrames, frames) << "too little music after the effect";
  double repeatErr = 0, energy = 0;
  for (size_t i = from; i < from + kMusicFrames; i++) {
    double d = double(s[2 * i]) - double(s[2 * (i + kMusicFrames)]);
    repeatErr += d * d;
    energy += double(s[2 * i]) * s[2 * i];
  }
  EXPECT_GT(energy / kMusicFrames, 1000.0 * 1000.0);
  EXPECT_LT(repeatErr, energy * 1e-6) << "the music does not loop with its own period";
  double bestSnr = -100;
  for (int offset = 0; offset < kMusicFrames; offset += 1) {
    double err = 0;
    for (int i = 0; i < 2000; i += 7) {
      int k = (offset + i) % kMusicFrames;
      double d = double(s[2 * (from + size_t(i))]) - tLimiter::kMasterGain * test::samples(music)[2 * k];
      err += d * d;
    }
    if (err == 0) {
      bestSnr = 100;
      break;
    }
    double sig = 0;
    for (int i = 0; i < 2000; i += 7) sig += double(s[2 * (from + size_t(i))]) * s[2 * (from + size_t(i))];
    bestSnr = std::max(bestSnr, 10 * std::log10(sig / err));
  }
  EXPECT_GT(bestSnr, 25.0) << "the left side is not the coded tone";
  std::remove(output.c_str());
  std::remove(musicFile.c_str());
}

// The game's own music, alone, through the device: as loud as the file within 3 dB (the master
// gain takes 1.9 dB for headroom) and never at full scale.
TEST(DiskAudio, TheGamesMusicAloneKeepsItsLoudness) {
  const std::string dir = DUSTUP_BINARY_DIR;
  const std::string output = dir + "/audio_disk_music_alone.raw";
  std::remove(output.c_str());
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
  const std::string musicFile = dir + "/res/dance1.a96";
  std::unique_ptr<tResource> decoded = loadA96(musicFile);
  const tSound& music = dynamic_cast<const tSound&>(*decoded);

  initMixer();
  platform::tSdlOptions options;
  std::string error;
  auto backend = platform::createSdlBackend(options, error);
  ASSERT_TRUE(backend) << error;
  playMusic(musicFile, 256);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (std::chrono::steady_clock::now() < end) {
    updateMusic(-1);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  closeMixer();
  backend->close();
  backend.reset();

  std::ifstream in(output, std::ios::binary);
  std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const int16_t* s = reinterpret_cast<const int16_t*>(raw.data());
  const size_t samples = raw.size() / 2;
  size_t first = 0;
  while (first < samples && s[first] == 0) first++;
  ASSERT_GT(samples, first + 44100) << "a second of music was heard";
  const size_t n = std::min(samples - first, size_t(2 * music.length));
  double heard = 0, coded = 0;
  int32_t atFullScale = 0;
  for (size_t i = 0; i < n; i++) {
    heard += double(s[first + i]) * s[first + i];
    coded += double(test::samples(music)[i]) * test::samples(music)[i];
    atFullScale += s[first + i] >= 32767 || s[first + i] <= -32767;
  }
  const double change = 10 * std::log10(heard / coded);
  std::printf("[ figures ] music alone: %.2f dB against the file over %zu frames\n", change, n / 2);
  EXPECT_EQ(atFullScale, 0);
  EXPECT_GT(change, -3.0);
  EXPECT_LT(change, 0.5);
  std::remove(output.c_str());
}

}  // namespace
}  // namespace dustup
