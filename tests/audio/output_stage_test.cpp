// The output stage driven directly, without a device: ring reading, effect mixing at rates 1.0
// and 0.5, volume, looping, duration and the end of a sound.

#include "audio/output_stage.h"

#include <gtest/gtest.h>

#include <cstring>

#include <vector>

#include "audio_test_util.h"

namespace dustup {
namespace {

// Renders music and effects into plain sample buffers and compares them with values worked out by
// hand. Each test fills the ring's frames, sets readPos and writePos, starts sounds on channels
// and calls render, which passes all of it to renderOutput. No limiter is passed, so samples are
// expected undelayed and at their own level. Where both positions stay at zero the music adds
// silence and the output is the effect alone. The ring borrows its storage from the frames vector
// beside it.
struct Stage {
  std::vector<tStereoFrame> frames = std::vector<tStereoFrame>(kRingFrames);
  tMusicRing ring;
  tSoundMixer mixer;
  tStageReport report;
  Stage() { ring.frames = frames.data(); }
  std::vector<int16_t> render(uint32_t n, bool effects = true) {
    // The buffer starts at 12345, so a sample the stage failed to write can't pass for silence.
    std::vector<int16_t> out(2 * n, 12345);
    renderOutput(ring, effects ? &mixer : nullptr, report, out.data(), n);
    return out;
  }
};

std::unique_ptr<tSound> monoRamp(int32_t length, int16_t step) {
  auto s = std::make_unique<tSound>(sf16Mono, "ramp", length);
  for (int32_t i = 0; i < length; i++) test::samples(*s)[i] = int16_t((i + 1) * step);
  return s;
}

TEST(OutputStage, PlaysTheRingFromReadPosAndWraps) {
  Stage st;
  for (uint32_t i = 0; i < kRingFrames; i++) st.frames[i] = {int16_t(i & 0x7FFF), int16_t(-int(i & 0x7FFF))};
  // Four frames before the end of the ring, so the first callback has to cross it: output frames 0
  // to 3 come from the last offsets, frame 4 from offset 0.
  st.ring.readPos = kRingFrames - 4;
  st.ring.writePos = kRingFrames - 4 + 4096;
  auto out = st.render(1024, false);
  EXPECT_EQ(out[0], int16_t((kRingFrames - 4) & 0x7FFF));
  EXPECT_EQ(out[7], -int16_t((kRingFrames - 1) & 0x7FFF));
  EXPECT_EQ(out[8], 0);  // frame 4 comes from ring offset 0
  EXPECT_EQ(out[10], 1);
  // The position runs on past kRingFrames; only the index into the ring wraps.
  EXPECT_EQ(st.ring.readPos.load(), kRingFrames - 4 + 1024);
  EXPECT_EQ(st.ring.outputLevel.load(), 1024u);
  EXPECT_EQ(st.report.warnings, 0u);
}

TEST(OutputStage, RunningDryPlaysSilenceAndCountsAnUnderflow) {
  Stage st;
  for (auto& f : st.frames) f = {1000, -1000};
  st.ring.readPos = 2048;
  // 100 frames are ready and 256 are asked for. The storage holds 1000 everywhere, so the zero at
  // frame 100 shows that reading stops at writePos.
  st.ring.writePos = 2048 + 100;
  st.ring.musicOn = true;
  auto out = st.render(256, false);
  EXPECT_EQ(out[2 * 99], 1000);
  EXPECT_EQ(out[2 * 100], 0);
  EXPECT_EQ(out[2 * 255 + 1], 0);
  EXPECT_EQ(st.ring.readPos.load(), 2048u + 100);
  EXPECT_EQ(st.report.warnings, 1u);
  EXPECT_NE(std::string(st.report.lastWarning).find("underflow"), std::string::npos);
  // With no music playing an empty ring is not an underflow.
  st.ring.musicOn = false;
  st.render(256, false);
  EXPECT_EQ(st.report.warnings, 1u);
}

TEST(OutputStage, MixesEffectsAtRateOneWithVolume) {
  Stage st;
  for (auto& f : st.frames) f = {10, -10};
  st.ring.writePos = 4096;
  auto mono = monoRamp(100, 100);
  tSound stereo(sf16Stereo, "st", 100);
  for (int i = 0; i < 100; i++) {
    test::samples(stereo)[2 * i] = 1000;
    test::samples(stereo)[2 * i + 1] = -2000;
  }
  st.mixer.channel(1).start(mono.get(), false, true, 0, 1.0f, 0.5f);
  st.mixer.channel(2).start(&stereo, false, true, 0, 1.0f, 1.0f);
  auto out = st.render(4);
  for (int i = 0; i < 4; i++) {
    // Mono goes to both sides at half volume. For i = 0 the left is 10 + 50 + 1000 = 1060 and the
    // right -10 + 50 - 2000 = -1960.
    EXPECT_EQ(out[2 * i], 10 + (i + 1) * 50 + 1000) << i;
    EXPECT_EQ(out[2 * i + 1], -10 + (i + 1) * 50 - 2000) << i;
  }
  EXPECT_EQ(st.mixer.channel(1).framesPlayed, 4);
  EXPECT_FLOAT_EQ(st.mixer.channel(1).position, 4.0f);
}

TEST(OutputStage, HalfRateInterpolates) {
  Stage st;
  auto mono = monoRamp(4, 100);  // 100, 200, 300, 400
  st.mixer.channel(3).start(mono.get(), false, true, 0, 0.5f, 1.0f);
  auto out = st.render(10);
  // The position moves half a source frame per output frame, so 0.5 gives 150, midway between 100
  // and 200. At 3.5 there is no next sample and the last is held; at 4.0 the sound ends, after
  // eight frames.
  int expect[] = {100, 150, 200, 250, 300, 350, 400, 400, 0, 0};
  for (int i = 0; i < 10; i++) EXPECT_EQ(out[2 * i], expect[i]) << i;
  EXPECT_FALSE(st.mixer.channel(3).isPlaying());
}

TEST(OutputStage, LoopingEndAndDuration) {
  Stage st;
  auto mono = monoRamp(3, 1);  // 1, 2, 3
  st.mixer.channel(1).start(mono.get(), true, true, 0, 1.0f, 1.0f);
  auto out = st.render(7);
  int loopExpect[] = {1, 2, 3, 1, 2, 3, 1};
  for (int i = 0; i < 7; i++) EXPECT_EQ(out[2 * i], loopExpect[i]) << i;
  EXPECT_TRUE(st.mixer.channel(1).isPlaying());

  Stage end;
  end.mixer.channel(1).start(mono.get(), false, true, 0, 1.0f, 1.0f);
  out = end.render(5);
  int endExpect[] = {1, 2, 3, 0, 0};
  for (int i = 0; i < 5; i++) EXPECT_EQ(out[2 * i], endExpect[i]) << i;
  EXPECT_FALSE(end.mixer.channel(1).isPlaying());
  EXPECT_EQ(end.mixer.channel(1).framesPlayed, 0);  // reset

  Stage limited;
  // The duration of 2 frames stops the channel even though it loops.
  limited.mixer.channel(1).start(mono.get(), true, true, 2, 1.0f, 1.0f);
  out = limited.render(5);
  int durExpect[] = {1, 2, 0, 0, 0};
  for (int i = 0; i < 5; i++) EXPECT_EQ(out[2 * i], durExpect[i]) << i;
  EXPECT_FALSE(limited.mixer.channel(1).isPlaying());
}

TEST(OutputStage, SaturatesTheSumAndReadsEightBitSounds) {
  Stage st;
  for (auto& f : st.frames) f = {30000, -30000};
  // Makes the music available; without it the effect alone, at 20000, would not clip.
  st.ring.writePos = 1024;
  tSound loud(sf16Stereo, "loud", 10);
  for (int i = 0; i < 20; i++) test::samples(loud)[i] = i % 2 ? -20000 : 20000;
  tSound eight(sf8Mono, "eight", 10);
  for (int i = 0; i < 10; i++) eight.data[i] = 128 + 10;  // unsigned: +10 * 256
  st.mixer.channel(1).start(&loud, false, true, 0, 1.0f, 1.0f);
  auto out = st.render(2);
  // 30000 + 20000 = 50000 is held at 32767, and the right side's -50000 at -32768, instead of
  // wrapping round.
  EXPECT_EQ(out[0], 32767);
  EXPECT_EQ(out[1], -32768);

  Stage quiet;
  quiet.mixer.channel(2).start(&eight, false, true, 0, 1.0f, 1.0f);
  out = quiet.render(1);
  EXPECT_EQ(out[0], 2560);
  EXPECT_EQ(out[1], 2560);
}

}  // namespace
}  // namespace dustup
