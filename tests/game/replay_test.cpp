// The replay file: what is written is read back whole, and damaged files are refused.
#include "game/replay.h"

#include <gtest/gtest.h>

namespace dustup {
namespace {

using platform::tInputEvent;

tInputEvent key(uint8_t b) {
  tInputEvent e;
  e.byte = b;
  return e;
}

tReplay sample(float fixedDt) {
  tReplay r;
  r.build = replayBuild();
  r.seed = 0x1122334455667788ull;
  r.fixedDt = fixedDt;
  r.classic = true;
  r.hashInterval = 4;
  for (int f = 0; f < 10; f++) {
    tReplayFrame frame;
    frame.dt = f < 5 ? 0.02f : 0.015f;
    frame.average = f < 5 ? 0.02 : 0.0175;
    frame.clock = fixedDt > 0 ? f * double(fixedDt) : 1.5 + f * 0.02;
    frame.focused = f != 3;
    frame.hasHash = (f + 1) % 4 == 0;
    frame.hash = frame.hasHash ? 0xABCDEF00ull + f : 0;
    if (f == 2) frame.events = {key(0x39), key(0xB9)};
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
  EXPECT_EQ(a.finalHash, b.finalHash);
  ASSERT_EQ(a.frames.size(), b.frames.size());
  for (size_t f = 0; f < a.frames.size(); f++) {
    const tReplayFrame &x = a.frames[f], &y = b.frames[f];
    EXPECT_EQ(x.dt, y.dt) << f;
    EXPECT_EQ(x.average, y.average) << f;
    EXPECT_EQ(x.clock, y.clock) << f;
    EXPECT_EQ(x.focused, y.focused) << f;
    EXPECT_EQ(x.hasHash, y.hasHash) << f;
    EXPECT_EQ(x.hash, y.hash) << f;
    ASSERT_EQ(x.events.size(), y.events.size()) << f;
    for (size_t i = 0; i < x.events.size(); i++) {
      EXPECT_EQ(x.events[i].kind, y.events[i].kind);
      EXPECT_EQ(x.events[i].byte, y.events[i].byte);
      EXPECT_EQ(x.events[i].x, y.events[i].x);
      EXPECT_EQ(x.events[i].y, y.events[i].y);
      EXPECT_EQ(x.events[i].buttons, y.events[i].buttons);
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
      {4, 1, "replay format 1; this build reads format 2"},  // made before the match and the keys
      {frames - 43, 2, "unknown flags"},
      {frames - 42, 3, "the player count is out of range"},
      {frames - 41, 0, "the match length or the sound is out of range"},
      {frames - 40, 9, "the match length or the sound is out of range"},
      {frames - 6, 0, "the fingerprint interval is 0"},
      {frames, 0x00, "the first frame has no frame time"},
      {frames, 0x07, "frame 0 has its fingerprint out of place"},
  };
  for (const tCase& c : cases) {
    std::vector<uint8_t> damaged = bytes;
    damaged[c.at] = c.value;
    if (c.at == frames - 6) damaged[c.at + 1] = 0;
    EXPECT_FALSE(decodeReplay(damaged.data(), damaged.size(), r, error)) << c.error;
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
}  // namespace dustup
