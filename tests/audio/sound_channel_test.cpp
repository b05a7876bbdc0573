// Channel state and the selection strategies of the effect mixer.

#include "audio/sound_channel.h"

#include <gtest/gtest.h>

#include "audio_test_util.h"
#include "foundation/debug.h"

namespace dustup {
namespace {

// Checks how a channel's state changes on start and reset, and which channel the mixer picks for a
// new sound. Tests set up channels by hand, through fillAll or by writing fields such as
// framesPlayed and reserved, then ask selectChannel for the choice or let playSound also start the
// sound. Channel ids run from 1 to kChannelCount. Two sounds are kept so that a channel's sound
// pointer tells the old from the new.
struct Fixture {
  tSoundMixer mixer;
  tSound a{sf16Mono, "a", 100};
  tSound b{sf16Mono, "b", 100};
  void fillAll(tSound* s) {
    for (int i = 1; i <= kChannelCount; i++) mixer.channel(i).start(s, false, true, 0, 1.0f, 1.0f);
  }
};

TEST(SoundChannel, ConstructionAndReset) {
  tSoundMixer mixer;
  for (int i = 1; i <= kChannelCount; i++) EXPECT_EQ(mixer.channel(i).id, i);
  tSound s(sf16Mono, "s", 10);
  tSoundChannel& c = mixer.channel(4);
  c.reserved = true;
  c.start(&s, true, true, 5, 0.5f, 0.25f);
  EXPECT_TRUE(c.isPlaying());
  EXPECT_FLOAT_EQ(c.baseVolume, 0.25f);
  EXPECT_FLOAT_EQ(c.baseRate, 0.5f);
  c.reset();
  EXPECT_FALSE(c.isPlaying());
  EXPECT_FLOAT_EQ(c.volume, 0.0f);
  EXPECT_FLOAT_EQ(c.rate, 1.0f);
  EXPECT_FLOAT_EQ(c.baseVolume, 1.0f);
  EXPECT_EQ(c.durationFrames, 0);
  EXPECT_FALSE(c.looping);
  EXPECT_TRUE(c.reserved);  // reset leaves the reservation alone
}

TEST(SoundChannel, StartWithoutRestartKeepsTheStartPosition) {
  tSoundMixer mixer;
  tSound s(sf16Mono, "s", 10);
  tSoundChannel& c = mixer.channel(1);
  // Used only when start is told not to restart; with restart the position goes to 0 whatever is
  // stored here.
  c.startPosition = 7.0f;
  c.start(&s, false, false, 0, 1.0f, 1.0f);
  EXPECT_FLOAT_EQ(c.position, 7.0f);
  c.start(&s, false, true, 0, 1.0f, 1.0f);
  EXPECT_FLOAT_EQ(c.position, 0.0f);
}

TEST(SoundChannel, FreeOrOldest) {
  Fixture f;
  f.fillAll(&f.a);
  EXPECT_EQ(f.mixer.playSound(&f.b, selFreeOrOldest)->id, 1);  // all equally old: the first
  // The oldest channel is the one with the most frames played. Channels 7 and 9 tie at 500, and
  // the lower id wins.
  f.mixer.channel(7).framesPlayed = 500;
  f.mixer.channel(9).framesPlayed = 500;
  EXPECT_EQ(f.mixer.selectChannel(&f.b, selFreeOrOldest)->id, 7);
  // A reserved channel is passed over, so the choice moves on to 9.
  f.mixer.channel(7).reserved = true;
  EXPECT_EQ(f.mixer.selectChannel(&f.b, selFreeOrOldest)->id, 9);
  // A free channel is preferred to any playing one, however old, so 12 beats the 500 frames of
  // channel 9.
  f.mixer.channel(12).reset();
  EXPECT_EQ(f.mixer.selectChannel(&f.b, selFreeOrOldest)->id, 12);
  // This includes the free channel 12: with everything reserved there is no choice left, and
  // callers get null.
  for (int i = 1; i <= kChannelCount; i++) f.mixer.channel(i).reserved = true;
  EXPECT_EQ(f.mixer.selectChannel(&f.b, selFreeOrOldest), nullptr);
}

TEST(SoundChannel, FreeWhenAllPlayingChangesNothing) {
  Fixture f;
  f.fillAll(&f.a);
  // A mark that a restart of channel 3 would wipe out.
  f.mixer.channel(3).framesPlayed = 77;
  EXPECT_EQ(f.mixer.playSound(&f.b, selFree), nullptr);
  for (int i = 1; i <= kChannelCount; i++) EXPECT_EQ(f.mixer.channel(i).sound, &f.a);
  EXPECT_EQ(f.mixer.channel(3).framesPlayed, 77);
  f.mixer.channel(6).reset();
  f.mixer.channel(5).reset();
  // Channels 5 and 6 are both free, but selFree skips the reserved 5 and takes 6.
  f.mixer.channel(5).reserved = true;
  EXPECT_EQ(f.mixer.playSound(&f.b, selFree)->id, 6);
}

TEST(SoundChannel, SameSoundRestartsItsChannel) {
  Fixture f;
  f.mixer.channel(5).start(&f.a, false, true, 0, 1.0f, 1.0f);
  // Moved into the middle of the sound, so that the restart shows as position and framesPlayed
  // going back to 0.
  f.mixer.channel(5).position = 40.0f;
  f.mixer.channel(5).framesPlayed = 40;
  tSoundChannel* c = f.mixer.playSound(&f.a, selSameSound, 0.3f);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->id, 5);
  EXPECT_FLOAT_EQ(c->position, 0.0f);
  EXPECT_EQ(c->framesPlayed, 0);
  EXPECT_FLOAT_EQ(c->volume, 0.3f);
  // Another sound falls back to free-or-oldest.
  EXPECT_EQ(f.mixer.playSound(&f.b, selSameSound)->id, 1);
}

TEST(SoundChannel, FixedChannelsAndErrors) {
  Fixture f;
  // Every channel is busy, so a fixed selection must return its channel even while that is
  // playing.
  f.fillAll(&f.a);
  for (int s = selChannel1; s <= selChannel5; s++) {
    EXPECT_EQ(f.mixer.selectChannel(&f.b, tChannelSelection(s))->id, s - selChannel1 + 1);
  }
  EXPECT_THROW_MESSAGE(f.mixer.playSound(&f.b, tChannelSelection(8)), tGeneralError,
                       "Invalid sound channel selection strategoy");
  EXPECT_THROW_MESSAGE(f.mixer.playSound(nullptr, selFree), tGeneralError, "Tried to play invalid sound file");
}

TEST(SoundChannel, DurationInFrames) {
  Fixture f;
  // Seconds times 44100: 0.5 gives 22050 and 1/44100 gives a single frame.
  struct { float seconds; int64_t frames; } cases[] = {{0.5f, 22050}, {0.0f, 0}, {1.0f / 44100.0f, 1}, {2.0f, 88200}};
  for (auto c : cases) {
    tSoundChannel* ch = f.mixer.playSound(&f.a, selChannel1, 1.0f, 1.0f, c.seconds);
    EXPECT_EQ(ch->durationFrames, c.frames) << c.seconds;
    EXPECT_FALSE(ch->looping);
  }
  // A million seconds would be 4.41e10 frames; such a length is refused with an exception.
  EXPECT_THROW(f.mixer.playSound(&f.a, selChannel1, 1.0f, 1.0f, 1e6f), tValueError);
}

}  // namespace
}  // namespace dustup
