/*
 * Exercises tLockstep, which holds a frame back until the peer's keys for it have come, and
 * inputDelay, which turns a round trip into a delay in frames. Keys given to localKeys in frame f
 * come out of takeNext three frames later, beside the peer's, which arrive through receive. A
 * caller therefore sends its keys, asks ready, and takes the frame once the answer is yes.
 * Fingerprints go in through localHash and receive, and outOfStep names the first frame where the
 * two sides differ.
 */
#include "net/lockstep.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "net/handshake.h"

namespace dustup {
namespace {

constexpr uint8_t kDelay = 3;
constexpr uint16_t kInterval = 60;

tNetMessage input(int64_t frame, std::vector<uint8_t> keys = {}) {
  tNetMessage m;
  m.type = ntInput;
  m.frame = uint32_t(frame);
  m.keys = std::move(keys);
  return m;
}

tNetMessage hash(int64_t frame, uint64_t h) {
  tNetMessage m;
  m.type = ntHash;
  m.frame = uint32_t(frame);
  m.hash = h;
  return m;
}

TEST(Lockstep, TheFirstFramesRunAtOnceAndLaterOnesWaitForThePeersKeys) {
  tLockstep side(kDelay, kInterval);
  for (int64_t f = 0; f < kDelay; f++) EXPECT_TRUE(side.ready(f));
  side.localKeys(0, {nkFire});  // for frame 3
  EXPECT_FALSE(side.ready(kDelay)) << "the peer's keys of frame 3 are not here";
  std::vector<uint8_t> local, remote;
  for (int64_t f = 0; f < kDelay; f++) {
    // takeNext has no frame argument: it hands frames out in order, so the three empty ones must
    // be taken before frame 3's keys come out.
    side.takeNext(local, remote);
    EXPECT_TRUE(local.empty() && remote.empty());
  }
  ASSERT_TRUE(side.receive(input(kDelay, {nkLeft, nkLeft | kNetRelease}), 2));
  ASSERT_TRUE(side.ready(kDelay));
  side.takeNext(local, remote);
  EXPECT_EQ(local, std::vector<uint8_t>{nkFire});
  // A press and a release of one key within the same frame both survive, in the order sent.
  EXPECT_EQ(remote, (std::vector<uint8_t>{nkLeft, nkLeft | kNetRelease}));
}

// Two sides joined by queues that deliver a message `latency` frames after it was sent: each
// runs a frame only when it is ready, and both see the same keys in the same frames.
TEST(Lockstep, TwoSidesSeeTheSameKeysOfBothPlayersInEveryFrame) {
  // With latency 5, keys sent in tick 1 arrive in tick 6, but frame 3 needs them in tick 4, so
  // side a waits through ticks 4 and 5. With 0 or 2 they are in time.
  for (int latency : {0, 2, 5}) {
    tLockstep a(kDelay, kInterval), b(kDelay, kInterval);
    struct tInFlight {
      int64_t arrives;
      tNetMessage message;
    };
    std::deque<tInFlight> toA, toB;
    int64_t frameA = 0, frameB = 0, tick = 0, held = 0;
    std::vector<std::vector<uint8_t>> seenA[2], seenB[2];  // [player][frame]
    const int64_t frames = 200;
    // Player 0 has a key in frames 0, 7, 14 and so on, player 1 in frames 1, 8, 15, so swapped
    // players or shifted frames show up in the comparison.
    auto keysOf = [](int player, int64_t frame) {
      return frame % 7 == player ? std::vector<uint8_t>{uint8_t(frame % nkCount)} : std::vector<uint8_t>{};
    };
    bool sentA = false, sentB = false;
    while (frameA < frames || frameB < frames) {
      tick++;
      while (!toA.empty() && toA.front().arrives <= tick) {
        ASSERT_TRUE(a.receive(toA.front().message, frameA));
        toA.pop_front();
      }
      while (!toB.empty() && toB.front().arrives <= tick) {
        ASSERT_TRUE(b.receive(toB.front().message, frameB));
        toB.pop_front();
      }
      // Each frame's keys go out once, when the frame starts; the frame then runs when ready.
      if (frameA < frames && !sentA) {
        toB.push_back({tick + latency, a.localKeys(frameA, keysOf(0, frameA))});
        sentA = true;
      }
      if (frameB < frames && !sentB) {
        toA.push_back({tick + latency, b.localKeys(frameB, keysOf(1, frameB))});
        sentB = true;
      }
      std::vector<uint8_t> local, remote;
      if (frameA < frames && a.ready(frameA)) {
        a.takeNext(local, remote);
        seenA[0].push_back(local);
        seenA[1].push_back(remote);
        frameA++;
        sentA = false;
      } else if (frameA < frames) {
        held++;
      }
      if (frameB < frames && b.ready(frameB)) {
        b.takeNext(local, remote);
        // Side b is player 1, so its local keys go to seenB[1], the reverse of side a; the lists
        // can then be compared player by player.
        seenB[1].push_back(local);
        seenB[0].push_back(remote);
        frameB++;
        sentB = false;
      }
    }
    for (int player = 0; player < 2; player++) {
      EXPECT_EQ(seenA[player], seenB[player]) << "latency " << latency << ", player " << player;
      for (int64_t f = 0; f < frames; f++)
        EXPECT_EQ(seenA[player][size_t(f)], f < kDelay ? std::vector<uint8_t>{} : keysOf(player, f - kDelay));
    }
    // A delay longer than the latency holds nothing; a shorter one holds frames.
    if (latency < kDelay) EXPECT_EQ(held, 0) << "latency " << latency;
    else EXPECT_GT(held, 0) << "latency " << latency;
  }
}

TEST(Lockstep, InputsOutOfTurnOrTooFarAheadAreRefused) {
  tLockstep side(kDelay, kInterval);
  EXPECT_FALSE(side.receive(input(kDelay + 1), 0)) << "frame 3 is the next one";
  EXPECT_FALSE(side.receive(input(0), 0)) << "the first frames are empty by the protocol";
  ASSERT_TRUE(side.receive(input(kDelay), 0));
  EXPECT_FALSE(side.receive(input(kDelay), 0)) << "twice";
  // At frame 0, the peer may have sent keys up to frame 2 * delay + 1 and no further.
  for (int64_t f = kDelay + 1; f <= 2 * kDelay + 1; f++) ASSERT_TRUE(side.receive(input(f), 0)) << f;
  // This side at frame 0 has sent keys for frame 3 at most, so the peer can get as far as starting
  // frame 4, which sends keys for frame 7, that is 2 * 3 + 1. Frame 8 is one too many.
  EXPECT_FALSE(side.receive(input(2 * kDelay + 2), 0));
  EXPECT_TRUE(side.receive(input(2 * kDelay + 2), 1)) << "one frame later it may come";
  tNetMessage pong;
  pong.type = ntPong;
  EXPECT_FALSE(side.receive(pong, 0)) << "not a lockstep message";
}

TEST(Lockstep, TheFirstFingerprintsThatDifferNameTheirFrame) {
  tLockstep side(kDelay, kInterval);
  EXPECT_TRUE(side.isHashFrame(59));
  EXPECT_FALSE(side.isHashFrame(60));
  EXPECT_FALSE(side.receive(hash(60, 1), 60)) << "not a fingerprint frame";
  EXPECT_FALSE(side.receive(hash(119, 1), 119)) << "frame 59's comes first";
  ASSERT_TRUE(side.receive(hash(59, 0xAA), 57)) << "a peer up to a few frames ahead";
  EXPECT_FALSE(side.outOfStep()) << "ours is not made yet";
  side.localHash(59, 0xAA);
  EXPECT_FALSE(side.outOfStep());
  side.localHash(119, 0xBB);
  side.localHash(179, 0xCC);
  ASSERT_TRUE(side.receive(hash(119, 0xB0), 119));
  ASSERT_TRUE(side.outOfStep());
  EXPECT_EQ(*side.outOfStep(), 119);
  ASSERT_TRUE(side.receive(hash(179, 0xC0), 179));
  EXPECT_EQ(*side.outOfStep(), 119) << "the first difference stays";
  // 239 is next in turn after 179, so its distance alone gets it refused.
  EXPECT_FALSE(side.receive(hash(239, 0), 100)) << "too far ahead of this side";
}

// The table fits half the round trip in frames, rounded up, plus one, kept between 2 and
// kNetMostDelay. For 40 ms, the one-way 20 ms is 1.2 frames, so 2 + 1 = 3; 100 ms is exactly 3
// frames one way, so 4.
TEST(Lockstep, TheInputDelayCoversTheOneWayTripAndAFrameMore) {
  const float frame = 1.0f / 60;
  const struct {
    uint32_t roundTripMs;
    uint8_t delay;
  } cases[] = {{0, 2}, {10, 2}, {40, 3}, {100, 4}, {200, 7}, {240, 9}, {5000, kNetMostDelay}};
  for (const auto& c : cases) EXPECT_EQ(inputDelay(c.roundTripMs, frame), c.delay) << c.roundTripMs << " ms";
}

}  // namespace
}  // namespace dustup
