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
#include "platform/pc/input_tap.h"

namespace dustup {

constexpr uint16_t kReplayFormat = 2;
constexpr uint16_t kReplayHashInterval = 60;  // frames between two fingerprints of the world

struct tReplayFrame {
  float dt = 0;        // the frame's game time
  double average = 0;  // the mean frame time the rate label showed
  double clock = 0;    // the title's colour clock
  bool hasHash = false;
  uint64_t hash = 0;  // the world after this frame
  std::vector<platform::tInputEvent> events;  // delivered at this frame's end
};

struct tReplay {
  std::string build;  // the program that recorded it
  uint64_t seed = 0;
  float fixedDt = 0;  // --fixed-dt of the recording; 0: measured frame times
  bool classic = false;
  bool focusedAtStart = true;  // the window had the keyboard when the recording began
  uint16_t hashInterval = kReplayHashInterval;
  std::vector<tReplayFrame> frames;
  uint64_t finalHash = 0;  // the world after the last frame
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
  tReplay replay_;
  tWorldHash hash_;
  int64_t played_ = 0;
};

}  // namespace dustup
