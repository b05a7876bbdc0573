#include "net/lockstep.h"

#include <utility>

namespace dustup {

tLockstep::tLockstep(uint8_t delay, uint16_t hashInterval)
    : delay_(delay), hashInterval_(hashInterval), nextRemoteHash_(int64_t(hashInterval) - 1) {
  // Nobody pressed anything before the first frame: the first `delay` frames are empty on both sides.
  local_.assign(delay, {});
  remote_.assign(delay, {});
}

tNetMessage tLockstep::localKeys(int64_t frame, std::vector<uint8_t> keys) {
  tNetMessage m;
  m.type = ntInput;
  m.frame = uint32_t(frame + delay_);
  m.keys = keys;
  local_.push_back(std::move(keys));
  return m;
}

tNetMessage tLockstep::localHash(int64_t frame, uint64_t hash) {
  tNetMessage m;
  m.type = ntHash;
  m.frame = uint32_t(frame);
  m.hash = hash;
  localHashes_.emplace_back(frame, hash);
  compareHashes();
  return m;
}

bool tLockstep::receive(const tNetMessage& m, int64_t frame) {
  // The peer cannot finish a frame beyond ours + delay before it has our keys for it, and it
  // sends keys `delay` frames ahead of the frame it is at.
  const int64_t furthest = frame + 2 * int64_t(delay_) + 1;
  if (m.type == ntInput) {
    const int64_t expected = firstRemote_ + int64_t(remote_.size());
    if (int64_t(m.frame) != expected || expected > furthest) return false;
    remote_.push_back(m.keys);
    return true;
  }
  if (m.type == ntHash) {
    if (int64_t(m.frame) != nextRemoteHash_ || nextRemoteHash_ > furthest) return false;
    nextRemoteHash_ += hashInterval_;
    remoteHashes_.emplace_back(int64_t(m.frame), m.hash);
    compareHashes();
    return true;
  }
  return false;
}

bool tLockstep::ready(int64_t frame) const {
  return frame >= firstLocal_ && frame - firstLocal_ < int64_t(local_.size()) && frame >= firstRemote_ &&
         frame - firstRemote_ < int64_t(remote_.size());
}

void tLockstep::takeNext(std::vector<uint8_t>& local, std::vector<uint8_t>& remote) {
  local = std::move(local_.front());
  remote = std::move(remote_.front());
  local_.pop_front();
  remote_.pop_front();
  firstLocal_++;
  firstRemote_++;
}

void tLockstep::compareHashes() {
  while (!localHashes_.empty() && !remoteHashes_.empty()) {
    const auto [frame, mine] = localHashes_.front();
    const uint64_t theirs = remoteHashes_.front().second;
    localHashes_.pop_front();
    remoteHashes_.pop_front();
    if (mine != theirs && !outOfStep_) outOfStep_ = frame;
  }
}

}  // namespace dustup
