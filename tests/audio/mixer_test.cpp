// The music mixer: streaming into the ring with and without an output stage, the wrap, the
// queued switch with its fade-in, the lock flag and the close report; and a soak of simulated
// device callbacks against effects started from the main thread.

#include "audio/mixer.h"
#include "audio/limiter.h"

#include <gtest/gtest.h>

#include <cmath>

#include <cstring>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "audio_encode/a96_encode.h"
#include "audio_encode/x96_write.h"
#include "audio_test_util.h"
#include "foundation/debug.h"
#include "foundation/temp_dir.h"
#include "platform/pc/audio_out.h"
#include "test_signals.h"
#include "testdata.h"

namespace dustup {
namespace {

// A stream whose block k holds the constant 16 * (k + 1) on both sides: coded exactly, so every
// ring block says which stream block it came from.
std::string blockNumberedFile(const std::filesystem::path& folder, const std::string& name, int blocks) {
  tSound s(sf16Stereo, name, blocks * 1024);
  for (int k = 0; k < blocks; k++) {
    for (int i = 0; i < 1024; i++) {
      test::samples(s)[2 * (k * 1024 + i)] = int16_t(16 * (k + 1));
      test::samples(s)[2 * (k * 1024 + i) + 1] = int16_t(16 * (k + 1));
    }
  }
  std::string path = (folder / (name + ".a96")).string();
  tFileStream out(path, 1);
  tA96EncodeOptions o;
  o.minShift = 0;
  encodeA96(s, out, o);
  return path;
}

std::string constantFile(const std::filesystem::path& folder, const std::string& name, int16_t left, int16_t right) {
  tSound s(sf16Stereo, name, 4096);
  for (int i = 0; i < 4096; i++) {
    test::samples(s)[2 * i] = left;
    test::samples(s)[2 * i + 1] = right;
  }
  std::string path = (folder / (name + ".a96")).string();
  tFileStream out(path, 1);
  tA96EncodeOptions o;
  o.minShift = 0;
  encodeA96(s, out, o);
  return path;
}

// A one-pattern module of a looped tone.
std::unique_ptr<tX96Song> toneSong() {
  auto song = std::make_unique<tX96Song>();
  song->channelCount = 1;
  song->patterns.push_back(std::make_unique<tX96Pattern>(1, 16));
  song->patterns[0]->cell(0, 0) = tX96Cell{49, 1, 0, 0, 0};
  song->orders = {0};
  auto in = std::make_unique<tX96Instrument>();
  auto sample = std::make_unique<tX96Sample>();
  sample->allocate(64);
  for (int i = 0; i < 64; i++) sample->data[size_t(i)] = int16_t(i < 32 ? 12000 : -12000);
  sample->loopLength = 64;
  sample->loopType = ltForward;
  in->samples.push_back(std::move(sample));
  song->instruments.push_back(std::move(in));
  return song;
}

// The tone as X96, in the folder under the given name.
std::string moduleFile(const std::filesystem::path& folder, const std::string& name) {
  std::string path = (folder / name).string();
  tFileStream out(path, 1);
  saveX96(*toneSong(), out);
  return path;
}

int logCount(const std::string& text) {
  int n = 0;
  for (const auto& e : logHistory()) n += e.message == text;
  return n;
}

class MixerTest : public ::testing::Test {
 protected:
  void SetUp() override { initMixer(); }
  void TearDown() override {
    closeMixer();
    platform::setAudioDeviceOpen(false);
  }
  // The files a test writes, its own.
  testing::tTempDir scratch;
  // Tests that play the part of the device say so, as a backend would.
  void openDevice() { platform::setAudioDeviceOpen(true); }
  tMusicRing& ring() { return musicRing(); }
  tStereoFrame at(uint32_t pos) { return ring().frames[pos & kRingMask]; }
  // One device callback of n frames, as the platform would make it.
  void callback(uint32_t n) {
    std::vector<int16_t> out(2 * n);
    platform::renderAudio(out.data(), n);
  }
};

TEST_F(MixerTest, WithoutAStageEachUpdateDecodesOneBlock) {
  std::string file = blockNumberedFile(scratch.path, "mixer_numbered", 100);
  playMusic(file, 256);
  EXPECT_EQ(logCount("Music play called on " + file), 1);
  EXPECT_TRUE(isMusicPlaying());
  EXPECT_EQ(ring().writePos.load(), 1024u);
  tMusicStatus st = getMusicStatus();
  EXPECT_EQ(st.capacityBlocks, 0);
  EXPECT_EQ(st.aheadBlocks, 1);
  EXPECT_EQ(st.roomBlocks, -1);
  for (int i = 0; i < 300; i++) {
    uint32_t before = ring().writePos.load();
    updateMusic(-1);
    ASSERT_EQ(ring().writePos.load(), before + 1024);
    if (ring().writePos.load() == 256 * 1024) {
      EXPECT_EQ(at(0).left, 16);
    }
    if (ring().writePos.load() == 257 * 1024) {
      // Block 256 (stream block 56, the stream loops every 100) lands at ring offset 0.
      EXPECT_EQ(at(0).left, 16 * 57);
      EXPECT_EQ(at(1023).right, 16 * 57);
    }
  }
  stopMusic();
  EXPECT_FALSE(isMusicPlaying());
  uint32_t pos = ring().writePos.load();
  updateMusic(-1);
  EXPECT_EQ(ring().writePos.load(), pos);
}

TEST_F(MixerTest, QueuedSwitchFadesInItsFirstBlock) {
  playMusic(blockNumberedFile(scratch.path, "mixer_first", 10), 1);
  queueMusic(constantFile(scratch.path, "mixer_second", 5, -3), 3 * 1024);
  updateMusic(-1);
  updateMusic(-1);
  EXPECT_EQ(at(2048).left, 48);  // still the first stream
  updateMusic(-1);               // the switch is due: the second stream takes over, faded in
  EXPECT_EQ(ring().writePos.load(), 4u * 1024);
  EXPECT_EQ(at(3072 + 0).left, 0);
  EXPECT_EQ(at(3072 + 0).right, 0);
  EXPECT_EQ(at(3072 + 128).left, 2);
  EXPECT_EQ(at(3072 + 128).right, -1);
  EXPECT_EQ(at(3072 + 256).left, 5);
  EXPECT_EQ(at(3072 + 1023).right, -3);
  updateMusic(-1);
  EXPECT_EQ(at(4096).left, 5);  // only the first block fades
  EXPECT_TRUE(isMusicPlaying());
}

TEST_F(MixerTest, WithAStageTheDecoderNeverOvertakesIt) {
  openDevice();
  callback(1024);  // the stage reports its buffer: room for 255 blocks
  std::string file = blockNumberedFile(scratch.path, "mixer_stage", 100);
  playMusic(file, 256);
  tMusicStatus st = getMusicStatus();
  EXPECT_EQ(st.capacityBlocks, 255);
  EXPECT_EQ(st.aheadBlocks, 255);
  EXPECT_EQ(st.roomBlocks, 0);
  updateMusic(-1);
  EXPECT_EQ(ring().writePos.load(), 255u * 1024);  // full: nothing more

  // Play for a while: every block the stage hands out is the one the stream had there.
  uint32_t played = 0;
  for (int frame = 0; frame < 400; frame++) {
    std::vector<int16_t> out(2 * 1024);
    platform::renderAudio(out.data(), 1024);
    // The stage's limiter hands each frame on kLookAhead frames late, at the master gain.
    int expectBlock = int(played / 1024) % 100;
    ASSERT_EQ(out[2 * tLimiter::kLookAhead], int16_t(std::lrint(tLimiter::kMasterGain * float(16 * (expectBlock + 1)))))
        << "block " << played / 1024;
    played += 1024;
    updateMusic(-1);
    ASSERT_LE(getMusicStatus().aheadBlocks, 255);
  }
  EXPECT_EQ(stageReport().warnings, 0u);

  // The device goes away: back to one block per update.
  platform::setAudioDeviceOpen(false);
  EXPECT_EQ(getMusicStatus().capacityBlocks, 0);
  uint32_t pos = ring().writePos.load();
  updateMusic(-1);
  EXPECT_EQ(ring().writePos.load(), pos + 1024);
}

// Positions are 32-bit and wrap after 27 hours of play: distances across the wrap stay small,
// so the decoder neither races ahead nor reports underflows.
TEST_F(MixerTest, PositionsWrapAfterTwoToTheThirtyTwoFrames) {
  openDevice();
  callback(1024);
  playMusic(blockNumberedFile(scratch.path, "mixer_wrap", 100), 256);
  const uint32_t shift = 0u - kRingFrames;  // a whole number of rings, one ring short of the wrap
  ring().readPos.store(ring().readPos.load() + shift);
  ring().writePos.store(ring().writePos.load() + shift);
  auto underflows = [] {
    int n = 0;
    for (const auto& e : logHistory()) n += e.message.starts_with("Buffer underflow");
    return n;
  };
  const int before = underflows();
  uint32_t played = 0;
  for (int frame = 0; frame < 300; frame++) {
    std::vector<int16_t> out(2 * 1024);
    platform::renderAudio(out.data(), 1024);
    const int block = int(played / 1024) % 100;
    ASSERT_EQ(out[2 * tLimiter::kLookAhead], int16_t(std::lrint(tLimiter::kMasterGain * float(16 * (block + 1)))))
        << "block " << played / 1024;
    played += 1024;
    updateMusic(-1);
    const tMusicStatus st = getMusicStatus();
    ASSERT_GE(st.aheadBlocks, 254) << frame;
    ASSERT_LE(st.aheadBlocks, 255) << frame;
  }
  EXPECT_LT(ring().writePos.load(), shift) << "the test never crossed the wrap";
  EXPECT_EQ(stageReport().warnings, 0u);
  EXPECT_EQ(underflows(), before);
}

// A music file damaged past its start fails when the decoder reaches the damage, minutes into a
// battle: the error names the file.
TEST_F(MixerTest, AMusicReadErrorNamesTheFile) {
  const std::string file = blockNumberedFile(scratch.path, "mixer_cut", 10);
  std::filesystem::resize_file(file, std::filesystem::file_size(file) - 40);
  playMusic(file, 1);
  try {
    for (int i = 0; i < 20; i++) updateMusic(-1);
    ADD_FAILURE() << "the cut was never noticed";
  } catch (const Exception& e) {
    EXPECT_TRUE(e.message.starts_with("A96 \"" + file + "\": ")) << e.message;
  }
}

TEST_F(MixerTest, ModulesPlayThroughTheirPlayer) {
  std::string file = moduleFile(scratch.path, "mixer_module.X96");  // the extension in any case
  playMusic(file, 256);
  ASSERT_NE(currentMusicPlayer(), nullptr);
  EXPECT_TRUE(isMusicPlaying());
  EXPECT_EQ(ring().writePos.load(), 1024u);
  for (int i = 0; i < 3; i++) updateMusic(-1);
  EXPECT_EQ(ring().writePos.load(), 4u * 1024);
  // Block by block, the ring holds what the song renders.
  tX96Player expected(toneSong().release(), true, 44100);
  std::vector<tStereoFrame> frames(4 * 1024);
  expected.render(frames.data(), 4 * 1024);
  for (uint32_t i = 0; i < 4 * 1024; i++) {
    ASSERT_EQ(at(i).left, frames[i].left) << i;
    ASSERT_EQ(at(i).right, frames[i].right) << i;
  }
  EXPECT_NE(at(100).left, 0);
  stopMusic();
  EXPECT_EQ(currentMusicPlayer(), nullptr);
  EXPECT_FALSE(isMusicPlaying());
}

// An XM goes to the importer whatever case its extension is in.
TEST_F(MixerTest, AnXMGoesToTheImporter) {
  DUSTUP_NEEDS_TESTDATA("xm");
  const std::string xm = scratch.file("mixer_song.XM");
  std::filesystem::copy_file(testDataFile("xm", "stereo.xm"), xm,
                             std::filesystem::copy_options::overwrite_existing);
  playMusic(xm, 256);
  ASSERT_NE(currentMusicPlayer(), nullptr);
  EXPECT_EQ(currentMusicPlayer()->song->channelCount, 2);
  stopMusic();
}

TEST_F(MixerTest, LoadModuleGoesByTheExtension) {
  EXPECT_EQ(loadModule(blockNumberedFile(scratch.path, "mixer_not_a_module", 2)), nullptr);
  EXPECT_EQ(loadModule("music.xm/dance1.a96"), nullptr);  // the dot is in a folder's name
  EXPECT_EQ(loadModule("music"), nullptr);
  EXPECT_NE(loadModule(moduleFile(scratch.path, "mixer_lower.x96")), nullptr);
  // A bad module names the file; the source stays as it was.
  const std::string bad = scratch.file("mixer_bad.xm");
  {
    tFileStream out(bad, 1);
    out.writeBlock("LX95", 4);
  }
  std::string file = blockNumberedFile(scratch.path, "mixer_before_bad", 4);
  playMusic(file, 1);
  try {
    playMusic(bad, 1);
    ADD_FAILURE() << "a bad module played";
  } catch (const Exception& e) {
    EXPECT_EQ(e.message.rfind(bad + ": ", 0), 0u) << e.message;
  }
  EXPECT_TRUE(isMusicPlaying());
  EXPECT_EQ(currentMusicPlayer(), nullptr);
}

TEST_F(MixerTest, AQueuedModuleTakesOverAndFadesIn) {
  playMusic(blockNumberedFile(scratch.path, "mixer_before_module", 10), 1);
  queueMusic(moduleFile(scratch.path, "mixer_queued.x96"), 2 * 1024);
  updateMusic(-1);
  EXPECT_EQ(currentMusicPlayer(), nullptr);
  updateMusic(-1);  // due: the module takes over
  ASSERT_NE(currentMusicPlayer(), nullptr);
  EXPECT_EQ(ring().writePos.load(), 3u * 1024);
  tX96Player expected(toneSong().release(), true, 44100);
  std::vector<tStereoFrame> frames(1024);
  expected.render(frames.data(), 1024);
  EXPECT_EQ(at(2048).left, 0);
  EXPECT_EQ(at(2048 + 200).left, frames[200].left * 200 / 256);
  EXPECT_EQ(at(2048 + 300).left, frames[300].left);
}

TEST_F(MixerTest, MissingFileLeavesTheMixerSilent) {
  EXPECT_THROW(playMusic(scratch.file("no_such_music.a96"), 256), Exception);
  EXPECT_FALSE(isMusicPlaying());
  updateMusic(-1);
  EXPECT_EQ(ring().writePos.load(), 0u);
}

TEST_F(MixerTest, LockFlag) {
  const std::string twice = "Tried to lock mixer, but mixer is already locked";
  const std::string notLocked = "Tried to unlock mixer, but mixer is not locked";
  int before = logCount(twice), beforeUnlock = logCount(notLocked);
  EXPECT_TRUE(mixerLocked());  // start-up locks it
  lockMixer();
  EXPECT_TRUE(mixerLocked());
  EXPECT_EQ(logCount(twice), before + 1);
  unlockMixer();
  EXPECT_FALSE(mixerLocked());
  unlockMixer();
  EXPECT_FALSE(mixerLocked());
  EXPECT_EQ(logCount(notLocked), beforeUnlock + 1);
  lockMixer();
}

TEST_F(MixerTest, CloseReportsTheStageWarnings) {
  std::snprintf(stageReport().lastWarning, sizeof stageReport().lastWarning, "ring ran dry");
  stageReport().warnings = 3;
  std::snprintf(stageReport().lastNote, sizeof stageReport().lastNote, "all well");
  closeMixer();
  EXPECT_EQ(logCount(" - 3 warnings occured, the last of which was: ring ran dry"), 1);
  EXPECT_EQ(logCount(" - last note:all well"), 1);
  EXPECT_GT(logCount("[close] Mixer"), 0);
  initMixer();
  EXPECT_EQ(stageReport().warnings, 0u);
}

TEST_F(MixerTest, EffectsPlayThroughTheStage) {
  tSound effect(sf16Mono, "beep", 2000);
  for (int i = 0; i < 2000; i++) test::samples(effect)[i] = 1000;
  tSoundChannel* c = soundMixer()->playSound(&effect, selFreeOrOldest, 0.5f);
  ASSERT_NE(c, nullptr);
  // Heard kLookAhead (128) frames late, at the master gain: 1000 x 0.5 x 0.8.
  std::vector<int16_t> out(2 * 1024);
  platform::renderAudio(out.data(), 1024);
  EXPECT_EQ(out[2 * 127], 0);
  EXPECT_EQ(out[2 * 128], 400);
  EXPECT_EQ(out[2047], 400);
  EXPECT_EQ(c->framesPlayed, 1024);
  platform::renderAudio(out.data(), 1024);
  EXPECT_EQ(out[2 * 975], 400);
  EXPECT_FALSE(c->isPlaying());
  platform::renderAudio(out.data(), 1024);
  EXPECT_EQ(out[2 * 79], 400);
  EXPECT_EQ(out[2 * 80], 0) << "the 2000 frames end at output frame 2128, the third callback's 80th";
}

// One minute of 1024-frame callbacks on a device thread while the main thread streams music and
// starts effects; run it in the ThreadSanitizer build (-DDUSTUP_SANITIZE=thread) to check the
// locking.
TEST_F(MixerTest, SoakOfCallbacksAgainstMainThreadEffects) {
  std::string file = constantFile(scratch.path, "mixer_soak", 300, -300);
  auto effect = test::speechSignal(5000);
  openDevice();
  callback(1024);
  playMusic(file, 256);
  std::atomic<bool> done{false};
  std::atomic<int> callbacks{0};
  const int minute = 44100 * 60 / 1024 + 1;
  std::thread device([&] {
    std::vector<int16_t> out(2 * 1024);
    for (int i = 0; i < minute; i++) {
      platform::renderAudio(out.data(), 1024);
      callbacks++;
      if (i % 64 == 0) std::this_thread::yield();
    }
    done = true;
  });
  int started = 0;
  while (!done) {
    updateMusic(-1);
    if (soundMixer()->playSound(effect.get(), selFreeOrOldest, 0.5f, started % 2 ? 0.5f : 1.0f)) started++;
    getMusicStatus();
    std::this_thread::yield();
  }
  device.join();
  EXPECT_EQ(callbacks.load(), minute);
  EXPECT_GT(started, 0);
  EXPECT_GE(ring().readPos.load(), 1024u);
}

}  // namespace
}  // namespace dustup
