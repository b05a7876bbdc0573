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
#include "audio/x96_play.h"

namespace dustup {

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
// Queues a file (a stream, or a module as loadModule reads it) to take over when the decoder
// reaches writePos `atPos` (a multiple of 1024), fading in its first block.
void queueMusic(const std::string& fileName, uint32_t atPos);
// A player for an "x96" or "xm" file (extension in any case; the contents decide between XM
// and X96), or null for any other extension. Load errors propagate.
std::unique_ptr<tX96Player> loadModule(const std::string& fileName);
void mixMusicBlock();

// What the player sets over all sound: the master volume, 0..1, and a pause in which nothing is
// heard and neither the music nor the effects move on.
void setMasterVolume(float volume);
void setSoundPaused(bool paused);

void lockMixer();
void unlockMixer();
bool mixerLocked();

// The A96 reader the mixer streams from when no player is current (null when closed).
tLA96Reader* currentMusicReader();
// The module player that renders the music, or null.
tX96Player* currentMusicPlayer();

// The output stage as the platform's audio callback sees it.
void mixerRender(int16_t* interleavedStereo, uint32_t frames, void* user);

}  // namespace dustup
