#pragma once
// The X96 player: plays a tX96Song into 16-bit stereo sample frames with the tracker
// conventions of XM (speed and tempo, linear periods, envelopes with sustain and loop, key off
// and fadeout, auto-vibrato, the volume column and the effect set). Per-frame work is integer:
// 32.32 sample positions, 16-bit gains with a per-channel shift ramped over each tick, and
// 32-bit accumulators with 8 fractional bits; floating point runs once per tick per channel.

#include <array>
#include <bitset>
#include <cstdint>
#include <vector>

#include "audio/a96.h"
#include "audio/x96.h"

namespace dustup {

// One channel's playback state.
struct tX96Channel {
  int32_t index = 0;
  const tX96Instrument* instrument = nullptr;
  const tX96Sample* sample = nullptr;
  tX96Cell cell;
  double period = 0;
  double targetPeriod = 0;  // tone portamento
  int32_t volume = 0;       // 0..64
  int32_t panning = 128;    // 0..255
  int64_t position = 0;     // 32.32: whole samples above, fraction below
  int64_t step = 0;         // 32.32
  bool active = false;
  bool released = false;  // key off
  bool newNote = true;
  int32_t fadeoutVolume = 65536;
  int32_t volumeEnvelopePos = 0;
  int32_t panningEnvelopePos = 0;
  int32_t autoVibratoPos = 0;
  int32_t autoVibratoCounter = 0;
  int32_t vibratoPos = 0;  // 0..63
  int32_t tremoloPos = 0;  // 0..63
  double leftGain = 0, rightGain = 0;
  double prevLeftGain = 0, prevRightGain = 0;
  // The gains the mixing loop ramps between over a tick, scaled by 2^(20 - gainShift).
  int32_t rampStartLeft = 0, rampStartRight = 0;
  int32_t rampTargetLeft = 0, rampTargetRight = 0;
  int32_t gainShift = 0;
  // The old sample's last output fading out over 256 frames after a retrigger.
  bool tailOn = false;
  int32_t tailValue = 0;
  int32_t tailPos = 0;  // 0..255
  int32_t tailLeft = 0, tailRight = 0;
  int32_t tailShift = 0;
  int32_t noteCutTick = -1;
  int32_t noteDelayTick = -1;
  int32_t retriggerCounter = 0;
  bool tremorOn = false;
  int32_t tremorCounter = 0;
  int32_t loopRow = 0;
  int32_t loopCounter = 0;
  // Effect memories, each updated from a nonzero parameter.
  uint8_t portaUpMem = 0, portaDownMem = 0, tonePortaSpeed = 0;
  uint8_t vibratoSpeed = 0, vibratoDepth = 0;
  uint8_t volumeSlideMem = 0;
  uint8_t finePortaUpMem = 0, finePortaDownMem = 0;
  uint8_t fineVolumeUpMem = 0, fineVolumeDownMem = 0;
  uint8_t extraFinePortaUpMem = 0, extraFinePortaDownMem = 0;
  uint8_t arpeggioMem = 0;
  uint8_t panningSlideMem = 0;
  uint8_t globalVolumeSlideMem = 0;
  uint8_t sampleOffsetMem = 0;
  uint8_t multiRetriggerMem = 0;
  uint8_t tremorMem = 0;
  uint8_t tremoloSpeed = 0, tremoloDepth = 0;
};

class tX96Player {
 public:
  static constexpr int kMaxFrames = 1024;  // frames mixed at a time

  // Prepares the song (once per song) and resets to its start. With ownsSong the player frees
  // the song.
  tX96Player(tX96Song* song, bool ownsSong, int32_t outputRate);
  ~tX96Player();
  tX96Player(const tX96Player&) = delete;
  tX96Player& operator=(const tX96Player&) = delete;

  void reset();
  // Writes `frames` 16-bit stereo sample frames at `dest`.
  void render(tStereoFrame* dest, int32_t frames);
  // Adds `frames` stereo frames (left, right interleaved, 8 fractional bits) to `acc`.
  void mix(int32_t* acc, int32_t frames);
  // Runs the song's timing without mixing until `ended` or `limit` frames; returns the frames
  // that passed. For measuring a song: the channels' sound state is not kept meaningful.
  uint64_t skipToEnd(uint64_t limit);

  tX96Song* song;
  bool ownsSong;
  int32_t outputRate;
  std::array<tX96Channel, kX96MaxChannels> channels;
  int32_t speed = 6;
  int32_t tempo = 125;
  int32_t globalVolume = 64;
  int32_t order = 0;
  int32_t row = 0;
  int32_t tick = 0;
  int32_t rowTicks = 6;
  int32_t jumpOrder = -1;
  int32_t breakRow = -1;
  bool loopBack = false;
  int32_t framesLeft = 0;     // in the current tick
  int32_t tickFrames = 1;     // length of the current tick
  int32_t tickFramesDone = 0;
  double carry = 0;
  std::bitset<65536> visited;  // order × 256 + row
  std::vector<int32_t> accumulator;
  bool looping = true;
  bool interpolate = true;
  // Mixing four frames at a time with the vector unit (chosen by x96VectorMixing); the plain
  // loop gives the same sums.
  bool vectorMixing;
  int32_t masterVolume = 128;  // 256 is full scale
  uint32_t enableMask = 0xFFFFFFFFu;
  bool ended = false;
  uint64_t framesRendered = 0;
  uint64_t framesMixed = 0;

 private:
  int32_t orderCount() const;
  const tX96Pattern* patternAt(int32_t orderIndex) const;
  int32_t rowsAt(int32_t orderIndex) const;
  void startTick();
  void advance();
  void processRow();
  void applyCell(tX96Channel& c);
  void rowEffect(tX96Channel& c);
  void tickEffects(tX96Channel& c);
  void trigger(tX96Channel& c, int32_t note);
  void keyOff(tX96Channel& c);
  void restartSample(tX96Channel& c);
  void updateChannel(tX96Channel& c);
  void mixChannel(tX96Channel& c, int32_t* acc, int32_t frames);
  void startTail(tX96Channel& c) const;
};

// Whether players mix with the vector unit: decided once, by the processor.
bool x96VectorMixing();

// Frames the song plays at `outputRate` until it reaches a row a second time (`ended`), at most
// `limit` (a song whose pattern loops never settle).
uint64_t x96SongFrames(tX96Song& song, int32_t outputRate, uint64_t limit);

// The period of a note (1..96) on a sample: 7680 - 64 k - finetune / 2 with
// k = note + relative note - 1 clamped to 0..118.
double x96NotePeriod(int32_t note, const tX96Sample& sample);
// 8363 * 2^((4608 - period) / 768) Hz.
double x96PeriodFrequency(double period);
// The value of an enabled envelope at a position: linear between points, the first point's
// value before it and the last point's after it.
int32_t x96EnvelopeValue(const tX96Envelope& envelope, int32_t position);

}  // namespace dustup
