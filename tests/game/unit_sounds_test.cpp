// The sounds of firing, hitting and dying, with the game's own resource files on the mixer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "audio/a96.h"
#include "audio/mixer.h"
#include "audio/sound.h"
#include "audio/sound_channel.h"
#include "formats/p96.h"
#include "game/resources.h"
#include "game/tank.h"
#include "game/units_fixture.h"

namespace dustup {
namespace {

// Tests act on units, then read the mixer's channels to learn which sounds started. TakePlayed
// both reports and clears, so a call before an action drops leftovers and a call after it collects
// only what that action started.
class UnitSoundsTest : public UnitsWorld {
 protected:
  void SetUp() override {
    // Relative paths opened from here on resolve against the binary directory, so this comes
    // before the resources are loaded.
    ASSERT_EQ(chdir(DUSTUP_BINARY_DIR), 0);
    UnitsWorld::SetUp();
    initP96();
    initA96();
    initMixer();
    LoadResources();
  }
  void TearDown() override {
    // Undoes SetUp in reverse: the resources go while the mixer is still open, and the world goes
    // last.
    FreeResources();
    closeMixer();
    UnitsWorld::TearDown();
  }

  // What plays now, as (sound, volume, rate), channel by channel; then every channel is stopped.
  struct tPlayed {
    const tSound* sound;
    float volume, rate;
  };
  static std::vector<tPlayed> TakePlayed() {
    std::vector<tPlayed> out;
    // Channels are numbered from 1 to kChannelCount inclusive. The result keeps that order, which
    // the beam test relies on when it indexes two sounds.
    for (int i = 1; i <= kChannelCount; ++i) {
      tSoundChannel& c = soundMixer()->channel(i);
      // The values are copied out before the reset, because c refers to the live channel.
      if (c.isPlaying()) out.push_back({c.sound, c.volume, c.rate});
      c.reset();
    }
    return out;
  }
  // Tests compare sounds by pointer, so a match means the very object the library holds under that
  // name.
  static const tSound* Sound(const std::string& name) { return getSound(*SoundLibrary(), name); }
};

TEST_F(UnitSoundsTest, LaunchSoundByWeaponKindAndSilenceWhileReloading) {
  struct Case {
    tChassisType chassis;
    int32_t weapon;
    const char* sound;  // null: silent
  };
  const Case cases[] = {
      {CT_TANK, 0, "launch4"},      // tracer
      {CT_TANK, 1, "launch2"},      // blast
      {CT_LAUNCHER, 0, "launch3"},  // nuke
      {CT_HEAVY, 2, "plasma1"},     // plasma
      {CT_TANK, 2, "launch1"},      // dirt
      {CT_NULL, 0, nullptr},        // the null weapon launches in silence
  };
  int32_t index = 0;
  for (const Case& k : cases) {
    // Packs both values into one number for failure messages: chassis value 3 with weapon 2 shows
    // as 32.
    SCOPED_TRACE(int(k.chassis) * 10 + k.weapon);
    TakePlayed();
    tTank* t = PlaceTank(index++, {100, 100}, 0, k.chassis);  // a fresh tank, not reloading
    t->weaponIndex = k.weapon;
    t->Launch();
    const std::vector<tPlayed> played = TakePlayed();
    if (!k.sound) {
      EXPECT_TRUE(played.empty());
      continue;
    }
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].sound, Sound(k.sound));
    EXPECT_FLOAT_EQ(played[0].volume, 0.2f);
    // No time is simulated between the two launches, and the channels were just emptied, so any
    // sound found now would come from this call.
    t->Launch();  // reloading
    EXPECT_TRUE(TakePlayed().empty());
  }
}

TEST_F(UnitSoundsTest, BeamImpactAndDeathSounds) {
  tTank* h = PlaceTank(5, {100, 100}, 1, CT_HELI);
  h->weaponIndex = 1;
  TakePlayed();
  h->Fire();
  std::vector<tPlayed> played = TakePlayed();
  ASSERT_EQ(played.size(), 2u);
  EXPECT_EQ(played[0].sound, Sound("plasma2"));
  EXPECT_FLOAT_EQ(played[0].volume, 0.4f);
  EXPECT_EQ(played[1].sound, Sound("laser"));
  EXPECT_FLOAT_EQ(played[1].volume, 0.7f);
  EXPECT_FLOAT_EQ(played[1].rate, 0.5f);

  struct Case {
    tWeaponType type;
    const char* sound;
    float volume;
  };
  // Two of these share "explode", so only the volume, 0.1 against 0.3, tells them apart.
  for (Case k : {Case{wtTracer, "hit1", 0.8f}, Case{wtBlast, "explode", 0.1f},
                 Case{wtMiniNuke, "explode", 0.3f}, Case{wtPlasma, "plasma3", 0.3f},
                 Case{wtLargeDirt, "dirt", 0.3f}}) {
    tProjectile* p = NewProjectile();
    p->SetWeapon(weaponSpec(k.type));
    p->position = vec2(50, 50);
    p->Impact(nullptr);
    played = TakePlayed();
    ASSERT_EQ(played.size(), 1u) << k.sound;
    EXPECT_EQ(played[0].sound, Sound(k.sound));
    EXPECT_FLOAT_EQ(played[0].volume, k.volume) << k.sound;
  }

  // The beam's sounds were already taken above, so the single sound left is the death itself.
  h->Die();
  played = TakePlayed();
  ASSERT_EQ(played.size(), 1u);
  EXPECT_EQ(played[0].sound, Sound("explode"));
  EXPECT_FLOAT_EQ(played[0].volume, 0.6f);
}

}  // namespace
}  // namespace dustup
