#pragma once
// The bookkeeping of a battle in lockstep: both machines run the whole world and exchange only
// the players' keys, each tagged with the frame it belongs to. A player's keys of frame F are
// sent for frame F + delay; frame F runs only when both players' keys for it are known. Every
// frame whose number + 1 is a multiple of the fingerprint interval, each side sends its world's
// fingerprint; the first pair that differs is the frame the two fell out of step.
//
// Messages arrive in order on one reliable channel, so each input and each fingerprint the peer
// sends must be exactly the next one expected, and no further ahead than a peer that waits for
// our keys can be; anything else is refused (and counted by the caller).

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "net/net_message.h"

namespace dustup {

class tLockstep {
 public:
  tLockstep(uint8_t delay, uint16_t hashInterval);

  uint8_t delay() const { return delay_; }
  // The local player's keys of frame `frame`; returns the input message that carries them.
  tNetMessage localKeys(int64_t frame, std::vector<uint8_t> keys);
  // The local world's fingerprint after `frame` (a fingerprint frame); returns its message.
  tNetMessage localHash(int64_t frame, uint64_t hash);
  // An input or fingerprint from the peer while this side is at `frame`; false: refused.
  bool receive(const tNetMessage& message, int64_t frame);

  // Both players' keys of the frame are known.
  bool ready(int64_t frame) const;
  // The local and the remote player's keys of the next frame to run, which must be ready; its
  // entries are dropped.
  void takeNext(std::vector<uint8_t>& local, std::vector<uint8_t>& remote);
  // The first fingerprint frame where the two sides differ, once both fingerprints are known.
  std::optional<int64_t> outOfStep() const { return outOfStep_; }
  bool isHashFrame(int64_t frame) const { return (frame + 1) % hashInterval_ == 0; }

 private:
  uint8_t delay_;
  uint16_t hashInterval_;
  int64_t firstLocal_ = 0, firstRemote_ = 0;  // the frames at the front of the two queues
  std::deque<std::vector<uint8_t>> local_, remote_;
  int64_t nextRemoteHash_;
  // Fingerprints waiting for the other side's, oldest first.
  std::deque<std::pair<int64_t, uint64_t>> localHashes_, remoteHashes_;
  std::optional<int64_t> outOfStep_;

  void compareHashes();
};

}  // namespace dustup
