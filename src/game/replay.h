#pragma once
// Replays: the frame times of a run and the input that reached the emulated PC in each frame,
// with the seed, the build and a fingerprint of the world every few frames, so that the run can
// be played again exactly and a replay that no longer matches stops where it parts. The file
// format is described in docs/replay.md.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/frame_loop.h"
#include "game/bindings.h"
#include "platform/pc/input_tap.h"

namespace dustup {

constexpr uint16_t kReplayFormat = 4;
constexpr uint16_t kReplayHashInterval = 60;  // frames between two fingerprints of the world

struct tReplayFrame {
  float dt = 0;        // the frame's game time
  double average = 0;  // the mean frame time the rate label showed
  double clock = 0;    // the title's colour clock
  bool hasHash = false;
  uint64_t hash = 0;  // the world after this frame (with timesCovered: mixed with the frame times so far)
  std::vector<platform::tInputEvent> events;  // delivered at this frame's end
};

struct tReplay {
  std::string build;  // the program that recorded it
  uint64_t seed = 0;
  float fixedDt = 0;  // --fixed-dt of the recording; 0: measured frame times
  bool classic = false;
  bool focusedAtStart = true;  // the window had the keyboard when the recording began
  // What the settings file and the options gave the recording: the title's player count, the
  // match's length, the sound the volume display starts from, and both players' keys.
  uint8_t players = 1;
  uint8_t matchLength = 3;
  uint8_t volume = 8;
  bool mute = false;
  std::array<tKeySet, kMostPlayers> keys{defaultKeySet(1), defaultKeySet(2)};
  uint16_t hashInterval = kReplayHashInterval;
  std::vector<tReplayFrame> frames;
  uint64_t finalHash = 0;  // the world after the last frame (with timesCovered: and every frame time)
  bool timesCovered = true;  // false for files of formats before 3
  // loadReplay keeps the file instead of the frames, which the player decodes as it goes: a
  // frame of one byte would take 64 in `frames`.
  std::vector<uint8_t> file;
  uint32_t frameCount = 0;
};

// Reads a replay's bytes one frame at a time, with every check of decodeReplay. Each step
// returns false with what is wrong.
class tReplayReader {
 public:
  // The header, into `replay`'s fields (its frames are left alone).
  bool begin(const uint8_t* data, size_t size, tReplay& replay, std::string& error);
  // The next frame into `frame`: a frame without its own timing keeps the timing `frame` holds,
  // the one before it.
  bool next(tReplayFrame& frame, std::string& error);
  // After the last frame: the fingerprint at the end, and nothing after it.
  bool end(uint64_t& finalHash, std::string& error);
  uint32_t frames() const { return frames_; }

 private:
  const uint8_t* at_ = nullptr;
  const uint8_t* end_ = nullptr;
  uint32_t frames_ = 0, read_ = 0;
  float fixedDt_ = 0;
  uint16_t hashInterval_ = 1;
  bool focusBits_ = false;  // format 1: the focus is a bit of every frame's byte
  bool wasFocused_ = true;
};

// The build a replay must come from to play: the game's version and the port's.
std::string replayBuild();

std::vector<uint8_t> encodeReplay(const tReplay& replay);
// False, with what is wrong, for data that is not a whole replay of this format.
bool decodeReplay(const uint8_t* data, size_t size, tReplay& replay, std::string& error);

// Reads and checks a replay file for playing; raises tUserError naming the file and what is wrong.
tReplay loadReplay(const std::string& fileName);

// Fingerprint of the world and its picture, the same for the same run.
using tWorldHash = std::function<uint64_t()>;

class tReplayRecorder : public tFrameTap {
 public:
  tReplayRecorder(std::string fileName, tReplay header, tWorldHash hash);
  ~tReplayRecorder() override;
  void frameTime(int64_t frame, float& dt, double& average, double& clock) override;
  bool frameEnded(int64_t frame) override;
  // Writes the file (raises tUserError when it cannot) and says so on the console.
  void finish() override;

 private:
  std::string fileName_;
  tReplay replay_;
  tWorldHash hash_;
  tReplayFrame current_;
  uint64_t times_ = 0;
  bool finished_ = false;
};

class tReplayPlayer : public tFrameTap {
 public:
  tReplayPlayer(std::string fileName, tReplay replay, tWorldHash hash);
  ~tReplayPlayer() override;
  void frameTime(int64_t frame, float& dt, double& average, double& clock) override;
  // Delivers the frame's events; raises tUserError at the first fingerprint that differs.
  bool frameEnded(int64_t frame) override;
  void finish() override;

 private:
  std::string fileName_;
  // The frame `frame`, decoded from the file when the replay came from one.
  const tReplayFrame& frameAt(int64_t frame);
  // A fingerprint of the world as the file stores it.
  uint64_t covered(uint64_t world) const;
  tReplay replay_;
  tWorldHash hash_;
  int64_t played_ = 0;
  int64_t total_ = 0;
  uint64_t times_ = 0;  // the frame times so far, as the fingerprints cover them
  tReplayReader reader_;
  tReplayFrame decoded_;
  int64_t decodedFrame_ = -1;
};

}  // namespace dustup
