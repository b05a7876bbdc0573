#pragma once
// The music mixer: streams music block by block into a ring of 256 blocks that the output stage
// plays, queues a following piece with a fade-in, and owns the one tSoundMixer of effect
// channels. Decoding runs on the main thread only; everything the output stage reads is changed
// with the platform lock held.

#include <cstdint>
#include <memory>
#include <string>

#include "audio/a96.h"
#include "audio/output_stage.h"
#include "audio/sound_channel.h"

namespace dustup {

// A music source that renders itself (a module player); none exists in this build, but the
// mixer's source slots take one.
class tMusicPlayer {
 public:
  virtual ~tMusicPlayer() = default;
  virtual void render(tStereoFrame* dest, int frames) = 0;
};

struct tMusicStatus {
  int32_t capacityBlocks;
  int32_t aheadBlocks;
  int32_t roomBlocks;
  float load;
};

// The mixer's module state (exposed for the output stage's callback and for tests).
struct tMixerState;
tMixerState* mixerState();

// The one effect mixer; null before initMixer and after closeMixer.
tSoundMixer* soundMixer();
tMusicRing& musicRing();
tStageReport& stageReport();

void initMixer();
void closeMixer();

void playMusic(const std::string& fileName, int prefillBlocks);
void updateMusic(int count);
tMusicStatus getMusicStatus();
bool isMusicPlaying();
void stopMusic();
void clearMusicQueue();
void releaseOwnedReader();
bool isSwitchDue();
void switchIfDue();
// Queues a stream to take over when the decoder reaches writePos `atPos` (a multiple of 1024),
// fading in its first block.
void queueMusic(const std::string& fileName, uint32_t atPos);
std::unique_ptr<tMusicPlayer> loadModule(const std::string& fileName);
void mixMusicBlock();

void lockMixer();
void unlockMixer();
bool mixerLocked();

// The A96 reader the mixer streams from when no player is current (null when closed).
tLA96Reader* currentMusicReader();

// The output stage as the platform's audio callback sees it.
void mixerRender(int16_t* interleavedStereo, uint32_t frames, void* user);

}  // namespace dustup
