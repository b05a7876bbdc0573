/*
 * Checks that changing between title and battle switches the music when the two tracks differ.
 * enterMode queues the switch and updateMusic carries it out while filling the ring, so the
 * reader's name is checked after an update.
 */
#include "game/mode_music.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "audio/mixer.h"
#include "platform/pc/audio_out.h"

namespace dustup {
namespace {

class ModeMusicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::current_path(DUSTUP_BINARY_DIR);
    initMixer();
  }
  void TearDown() override { closeMixer(); }
  std::string playing() { return currentMusicReader()->displayName(); }
};

const std::string kTitle = "res\\dance1.a96", kBattle = "res\\battle1.a96";

TEST_F(ModeMusicTest, EachModeSwitchesToItsTrackAndFadesItIn) {
  playMusic(kTitle, 4);
  const std::string title = playing();
  tModeMusic music(kTitle, kBattle);
  music.enterMode(false);  // the title's track plays already: nothing is queued
  EXPECT_FALSE(isSwitchDue());

  // Taken before the switch so that the new track's first frame can be found afterwards; the
  // position keeps growing, and the mask folds it into the ring.
  const uint32_t at = musicRing().writePos.load();
  music.enterMode(true);
  EXPECT_EQ(music.playing(), kBattle);
  updateMusic(1);
  EXPECT_NE(playing(), title);
  EXPECT_NE(playing().find("battle1"), std::string::npos) << playing();
  // The first block of the new track starts from silence.
  EXPECT_EQ(musicRing().frames[at & kRingMask].left, 0);
  EXPECT_EQ(musicRing().writePos.load(), at + 1024);

  music.enterMode(true);  // the next battle keeps the track running
  EXPECT_FALSE(isSwitchDue());
  music.enterMode(false);
  updateMusic(1);
  EXPECT_EQ(playing(), title);
}

TEST_F(ModeMusicTest, OneTrackForBothModesNeverSwitches) {
  playMusic(kTitle, 4);
  // With equal names the mode still changes, but there is no other track to queue.
  tModeMusic music(kTitle, kTitle);
  music.enterMode(true);
  music.enterMode(false);
  EXPECT_FALSE(isSwitchDue());
}

}  // namespace
}  // namespace dustup
