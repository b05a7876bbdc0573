// The replay file: what is written is read back whole, and damaged files are refused.
#include "game/replay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "foundation/debug.h"
#include "foundation/temp_dir.h"
#include "peak_memory.h"
#include "platform/pc/pc.h"
#include "platform/pc/window_focus.h"

namespace dustup {
namespace {

using platform::tInputEvent;

// Only the byte is set; the kind and the other members keep their defaults, and expectSame
// compares those too.
tInputEvent key(uint8_t b) {
  tInputEvent e;
  e.byte = b;
  return e;
}

tInputEvent focus(bool focused) {
  tInputEvent e;
  e.kind = tInputEvent::ieFocus;
  e.focused = focused;
  return e;
}

tReplay sample(float fixedDt) {
  tReplay r;
  r.build = replayBuild();
  r.seed = 0x1122334455667788ull;
  r.fixedDt = fixedDt;
  r.classic = true;
  r.focusedAtStart = fixedDt > 0;
  r.hashInterval = 4;
  for (int f = 0; f < 10; f++) {
    tReplayFrame frame;
    frame.dt = f < 5 ? 0.02f : 0.015f;
    frame.average = f < 5 ? 0.02 : 0.0175;
    frame.clock = fixedDt > 0 ? f * double(fixedDt) : 1.5 + f * 0.02;
    frame.hasHash = (f + 1) % 4 == 0;
    frame.hash = frame.hasHash ? 0xABCDEF00ull + f : 0;
    if (f == 2) frame.events = {key(0x39), key(0xB9)};
    if (f == 3) frame.events = {focus(false), key(0x1E), focus(true)};
    if (f == 6) {
      tInputEvent m;
      m.kind = tInputEvent::ieMouse;
      m.x = -5;
      m.y = 239;
      tInputEvent b;
      b.kind = tInputEvent::ieButtons;
      b.buttons = 5;
      frame.events = {m, b};
    }
    if (f == 8) frame.events.assign(40, key(0xE0));  // more than the count in the frame's byte
    r.frames.push_back(frame);
  }
  r.finalHash = 99;
  return r;
}

void expectSame(const tReplay& a, const tReplay& b) {
  EXPECT_EQ(a.build, b.build);
  EXPECT_EQ(a.seed, b.seed);
  EXPECT_EQ(a.fixedDt, b.fixedDt);
  EXPECT_EQ(a.classic, b.classic);
  EXPECT_EQ(a.focusedAtStart, b.focusedAtStart);
  EXPECT_EQ(a.finalHash, b.finalHash);
  ASSERT_EQ(a.frames.size(), b.frames.size());
  for (size_t f = 0; f < a.frames.size(); f++) {
    const tReplayFrame &x = a.frames[f], &y = b.frames[f];
    EXPECT_EQ(x.dt, y.dt) << f;
    EXPECT_EQ(x.average, y.average) << f;
    EXPECT_EQ(x.clock, y.clock) << f;
    EXPECT_EQ(x.hasHash, y.hasHash) << f;
    EXPECT_EQ(x.hash, y.hash) << f;
    ASSERT_EQ(x.events.size(), y.events.size()) << f;
    for (size_t i = 0; i < x.events.size(); i++) {
      EXPECT_EQ(x.events[i].kind, y.events[i].kind);
      EXPECT_EQ(x.events[i].byte, y.events[i].byte);
      EXPECT_EQ(x.events[i].x, y.events[i].x);
      EXPECT_EQ(x.events[i].y, y.events[i].y);
      EXPECT_EQ(x.events[i].buttons, y.events[i].buttons);
      EXPECT_EQ(x.events[i].focused, y.events[i].focused);
    }
  }
}

TEST(ReplayFile, WhatIsWrittenIsReadBack) {
  for (float fixedDt : {0.0f, 0.02f}) {
    const tReplay r = sample(fixedDt);
    const std::vector<uint8_t> bytes = encodeReplay(r);
    tReplay back;
    std::string error;
    ASSERT_TRUE(decodeReplay(bytes.data(), bytes.size(), back, error)) << error;
    expectSame(r, back);
  }
}

TEST(ReplayFile, EveryCutAndDamageIsRefused) {
  const std::vector<uint8_t> bytes = encodeReplay(sample(0));
  std::string error;
  tReplay r;
  for (size_t n = 0; n < bytes.size(); n++)
    EXPECT_FALSE(decodeReplay(bytes.data(), n, r, error)) << "cut to " << n;
  std::vector<uint8_t> longer = bytes;
  longer.push_back(0);
  EXPECT_FALSE(decodeReplay(longer.data(), longer.size(), r, error));
  EXPECT_EQ(error, "data follows the last frame");

  // The first frame's byte: after the magic, the format, the build, the seed, the frame time, the
  // flags, the players, the match, the sound, both key sets, the interval and the frame count.
  const size_t frames = 4 + 2 + 1 + bytes[6] + 8 + 4 + 1 + 4 + 32 + 2 + 4;
  struct tCase {
    size_t at;
    uint8_t value;
    const char* error;
  };
  const tCase cases[] = {
      {0, 'X', "not a replay"},
      {4, 5, "replay format 5; this build reads formats 1 to 4"},
      {frames - 43, 4, "unknown flags"},
      {frames - 42, 3, "the player count is out of range"},
      {frames - 41, 0, "the match length or the sound is out of range"},
      {frames - 40, 9, "the match length or the sound is out of range"},
      {frames - 6, 0, "the fingerprint interval is 0"},
      {frames, 0x00, "the first frame has no frame time"},
      {frames, 0x05, "frame 0 has its fingerprint out of place"},
      {frames, 0x03, "frame 0 has unknown flags"},
  };
  for (const tCase& c : cases) {
    std::vector<uint8_t> damaged = bytes;
    damaged[c.at] = c.value;
    if (c.at == frames - 6) damaged[c.at + 1] = 0;
    EXPECT_FALSE(decodeReplay(damaged.data(), damaged.size(), r, error)) << c.error;
    EXPECT_EQ(error, c.error);
  }
  // Frame 3's events: focus lost, a key byte, focus back. A focus is 0 or 1.
  const uint8_t focusEvents[] = {3, 0, 0, 0x1E, 3, 1};
  const auto at = std::search(bytes.begin(), bytes.end(), std::begin(focusEvents), std::end(focusEvents));
  ASSERT_NE(at, bytes.end());
  std::vector<uint8_t> damaged = bytes;
  damaged[size_t(at - bytes.begin()) + 1] = 2;
  EXPECT_FALSE(decodeReplay(damaged.data(), damaged.size(), r, error));
  EXPECT_EQ(error, "frame 3 has an unknown focus");
}

// Format 1 kept the focus as a bit of each frame's byte. Read, it becomes the start's focus and
// events at the end of the frame before each change, so the player shows every frame the focus
// it recorded.
TEST(ReplayFile, FormatOneFocusBitsBecomeFocusEvents) {
  for (const bool startsFocused : {true, false}) {
    std::vector<uint8_t> bytes = {'D', 'T', 'R', 'P', 1, 0, 1, 'x'};
    const uint8_t header[] = {0, 0, 0, 0, 0, 0, 0, 0,  // seed
                              0x0A, 0xD7, 0xA3, 0x3C,  // fixed frame time 0.02
                              1,                       // flags: --classic
                              60, 0,                   // fingerprint interval
                              4, 0, 0, 0};             // frames
    bytes.insert(bytes.end(), std::begin(header), std::end(header));
    bytes.push_back(startsFocused ? 0x03 : 0x01);  // timing follows
    const uint8_t timing[] = {0x0A, 0xD7, 0xA3, 0x3C, 0x7B, 0x14, 0xAE, 0x47, 0xE1, 0x7A, 0x94, 0x3F};
    bytes.insert(bytes.end(), std::begin(timing), std::end(timing));
    bytes.push_back(0x00);                 // frame 1: not focused
    bytes.push_back(1 << 3);               // frame 2: not focused, one event
    bytes.insert(bytes.end(), {0, 0x39});  // a key byte
    bytes.push_back(0x02);                 // frame 3: focused
    bytes.insert(bytes.end(), 8, 0);       // the final fingerprint
    tReplay r;
    std::string error;
    ASSERT_TRUE(decodeReplay(bytes.data(), bytes.size(), r, error)) << error;
    EXPECT_EQ(r.focusedAtStart, startsFocused);
    ASSERT_EQ(r.frames.size(), 4u);
    EXPECT_FLOAT_EQ(r.frames[3].dt, 0.02f);
    ASSERT_EQ(r.frames[0].events.size(), startsFocused ? 1u : 0u);
    if (startsFocused) {
      EXPECT_EQ(r.frames[0].events[0].kind, tInputEvent::ieFocus);
      EXPECT_FALSE(r.frames[0].events[0].focused);
    }
    EXPECT_TRUE(r.frames[1].events.empty());
    ASSERT_EQ(r.frames[2].events.size(), 2u);
    EXPECT_EQ(r.frames[2].events[0].byte, 0x39);
    EXPECT_EQ(r.frames[2].events[1].kind, tInputEvent::ieFocus);
    EXPECT_TRUE(r.frames[2].events[1].focused);
    EXPECT_TRUE(r.frames[3].events.empty());
    // Recorded without --classic, it is refused: those battles had no rounds to win.
    std::vector<uint8_t> unclassic = bytes;
    unclassic[8 + 12] = 0;
    tReplay refused;
    EXPECT_FALSE(decodeReplay(unclassic.data(), unclassic.size(), refused, error));
    EXPECT_EQ(error, "replay format 1 was recorded before matches and two players; this build plays such "
                     "replays only when they were recorded with --classic");
    // Written again, it is a file of this build's format with the same content.
    const std::vector<uint8_t> again = encodeReplay(r);
    EXPECT_EQ(again[4], kReplayFormat);
    tReplay back;
    ASSERT_TRUE(decodeReplay(again.data(), again.size(), back, error)) << error;
    expectSame(r, back);
  }
}

// The focus is input: recorded as the window reports it, and while a replay plays the recorded
// focus reaches the machine and the window's own is held back.
TEST(ReplayFocus, RecordedAndPlayedLikeTheKeys) {
  platform::resetPC();
  testing::tTempDir dir;
  const std::string file = (dir.path / "focus.dtr").string();
  platform::windowFocusChanged(false);  // in the background when the recording starts
  {
    tReplayRecorder recorder(file, tReplay{}, [] { return uint64_t(7); });
    for (int64_t f = 0; f < 3; f++) {
      float dt = 0.02f;
      double average = 0.02, clock = 0;
      recorder.frameTime(f, dt, average, clock);
      if (f == 1) platform::windowFocusChanged(true);
      recorder.frameEnded(f);
    }
    recorder.finish();
  }
  const tReplay recorded = loadReplay(file);
  EXPECT_FALSE(recorded.focusedAtStart);
  tReplay frames;
  std::string error;
  ASSERT_TRUE(decodeReplay(recorded.file.data(), recorded.file.size(), frames, error)) << error;
  ASSERT_EQ(frames.frames[1].events.size(), 1u);
  EXPECT_EQ(frames.frames[1].events[0].kind, tInputEvent::ieFocus);

  {
    tReplayPlayer player(file, recorded, [] { return uint64_t(7); });
    EXPECT_FALSE(platform::windowFocused()) << "the recording's start, not the window's";
    const bool seen[3] = {false, true, true};  // after each frame's end
    for (int64_t f = 0; f < 3; f++) {
      float dt = 0;
      double average = 0, clock = 0;
      player.frameTime(f, dt, average, clock);
      platform::windowFocusChanged(f == 0);  // the window's own focus does not reach the machine
      player.frameEnded(f);
      EXPECT_EQ(platform::windowFocused(), seen[f]) << f;
    }
  }
  platform::windowFocusChanged(false);
  EXPECT_FALSE(platform::windowFocused()) << "after the replay the window's focus counts again";
  platform::resetPC();
}

void writeBytes(const std::string& file, const std::vector<uint8_t>& bytes) {
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The frames of a replay from a fixed-time run: the sample's header with `frames` frames of
// one byte each (the first with its timing), a fingerprint where the interval asks for one.
std::vector<uint8_t> oneByteFrames(const std::string& build, uint32_t frames, uint16_t interval) {
  tReplay r = sample(0.02f);
  r.build = build;
  r.hashInterval = interval;
  r.frames.resize(1);
  r.frames[0].events.clear();
  r.frames[0].hasHash = interval == 1;
  std::vector<uint8_t> bytes = encodeReplay(r);
  bytes.erase(bytes.end() - 8, bytes.end());  // the final fingerprint goes after the frames
  // The frame count: after the flags, the players, the match, the sound, the keys and the interval.
  const size_t count = 4 + 2 + 1 + build.size() + 8 + 4 + 1 + 4 + 32 + 2;
  for (int i = 0; i < 4; i++) bytes[count + size_t(i)] = uint8_t(frames >> (8 * i));
  for (uint32_t f = 1; f < frames; f++) {
    if ((f + 1) % interval == 0) {
      bytes.push_back(0x04);
      bytes.insert(bytes.end(), 8, 0);
    } else {
      bytes.push_back(0x00);
    }
  }
  bytes.insert(bytes.end(), 8, 0);
  return bytes;
}

// A 16 MB replay of one-byte frames loads in a small multiple of its size (a frame decoded
// whole takes 64 bytes: a gigabyte), and a replay of another build is refused by its header,
// before a frame is read.
TEST(ReplayFile, LoadingTakesASmallMultipleOfTheFileAndTheHeaderComesFirst) {
  testing::tTempDir dir;
  const std::string file = dir.file("long.dtr");
  writeBytes(file, oneByteFrames(replayBuild(), 16u << 20, 65535));
  const testing::tChildRun run = testing::runInChild([&] {
    const tReplay r = loadReplay(file);
    return r.frameCount == (16u << 20) ? 0 : 1;
  });
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_LT(run.peakMB, 256);

  std::vector<uint8_t> other = oneByteFrames("Dustup 0.1", 1000, 60);
  other[other.size() - 20] = 0xFF;  // damaged frames, never read
  writeBytes(file, other);
  try {
    loadReplay(file);
    ADD_FAILURE() << "loaded";
  } catch (const tUserError& e) {
    EXPECT_EQ(e.message, "The replay " + file + " was recorded by Dustup 0.1; this is " + replayBuild());
  }
}

// Records `frames` frames of a world that never changes, the frame time changing at frame 70.
tReplay recordSteadyRun(const std::string& file, int frames) {
  {
    tReplay header;
    header.fixedDt = 0.02f;
    tReplayRecorder recorder(file, header, [] { return uint64_t(7); });
    for (int64_t f = 0; f < frames; f++) {
      float dt = 0.02f;
      double average = f < 70 ? 0.02 : 0.021, clock = double(f) * 0.02;
      recorder.frameTime(f, dt, average, clock);
      recorder.frameEnded(f);
    }
    recorder.finish();
  }
  return loadReplay(file);
}

void playAll(tReplayPlayer& player, int frames) {
  for (int64_t f = 0; f < frames; f++) {
    float dt = 0;
    double average = 0, clock = 0;
    player.frameTime(f, dt, average, clock);
    player.frameEnded(f);
  }
  player.finish();
}

// The fingerprints cover the frame times: a time damaged in the file, still in range, makes the
// replay part at the next fingerprint even where the world does not show it.
TEST(ReplayPlay, ADamagedFrameTimeIsFoundAtTheNextFingerprint) {
  platform::resetPC();
  testing::tTempDir dir;
  const std::string file = dir.file("steady.dtr");
  {
    tReplayPlayer player(file, recordSteadyRun(file, 130), [] { return uint64_t(7); });
    EXPECT_NO_THROW(playAll(player, 130));
    EXPECT_EQ(logHistory().back().message, "Replayed 130 frames of " + file + ": the same run as recorded");
  }
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  // Frame 70 is the one frame after the first with a timing of its own: its mean follows the
  // frame's byte and its time.
  const double oldMean = 0.021, newMean = 0.0215;
  std::vector<uint8_t> pattern(8), replacement(8);
  std::memcpy(pattern.data(), &oldMean, 8);
  std::memcpy(replacement.data(), &newMean, 8);
  auto at = std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end());
  ASSERT_NE(at, bytes.end());
  std::copy(replacement.begin(), replacement.end(), at);
  writeBytes(file, bytes);
  tReplayPlayer player(file, loadReplay(file), [] { return uint64_t(7); });
  try {
    playAll(player, 130);
    ADD_FAILURE() << "played as the same run";
  } catch (const tUserError& e) {
    EXPECT_EQ(e.message, file + ": replay diverges at frame 119");
  }
  platform::resetPC();
}

// A replay that ends before its last frame (its input pressed Escape) says where it stopped;
// a recording to a path that cannot be written is refused when it starts, not after the run.
TEST(ReplayPlay, AStopBeforeTheEndIsToldAndAnUnwritableRecordingIsRefusedAtTheStart) {
  platform::resetPC();
  testing::tTempDir dir;
  const std::string file = dir.file("steady.dtr");
  {
    tReplayPlayer player(file, recordSteadyRun(file, 130), [] { return uint64_t(7); });
    for (int64_t f = 0; f < 50; f++) {
      float dt = 0;
      double average = 0, clock = 0;
      player.frameTime(f, dt, average, clock);
      player.frameEnded(f);
    }
    player.finish();
    EXPECT_EQ(logHistory().back().message, "Replay of " + file + " stopped at frame 50 of 130");
  }
  const std::string nowhere = dir.file("missing/run.dtr");
  try {
    tReplayRecorder recorder(nowhere, tReplay{}, [] { return uint64_t(7); });
    ADD_FAILURE() << "recording started";
  } catch (const tUserError& e) {
    EXPECT_EQ(e.message, "Cannot write the replay " + nowhere + ": No such file or directory");
  }
  platform::resetPC();
}

}  // namespace
}  // namespace dustup
