#pragma once
// A battle of two machines in lockstep (docs/netplay.md): the session the handshake opens, the
// options it implies, and the frame tap that holds each frame until both players' keys for it
// are known, delivers them to the machine as the two players' keys, and compares the worlds'
// fingerprints. Live input is kept back from the machine while it plays: the local player's keys
// go out to be played `delay` frames later on both sides; the keys that act on one side only
// (sound, quitting) go through; everything else (the mouse, the debug keys) is dropped.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/bindings.h"
#include "game/frame_loop.h"
#include "game/options.h"
#include "game/replay.h"
#include "graphics/screen_note.h"
#include "net/handshake.h"
#include "net/lockstep.h"
#include "net/net_link.h"

namespace dustup {

// The exit status of a session whose worlds parted.
constexpr int kOutOfStepExit = 3;
// How long a late peer is waited for before the picture says so.
constexpr uint32_t kWaitNoticeMs = 250;

// Which keys the network carries, and as what they are played.
struct tNetKeys {
  // The local player's key for each network key (0: none); pressed, it goes to the network.
  std::array<uint16_t, nkCount> local{};
  // The keys each player's network keys are played as: [0] the host's, [1] the guest's.
  std::array<std::array<uint16_t, nkCount>, 2> played{};
  // Keys that act on this side only, and go through at once.
  std::vector<uint16_t> ownKeys;
  // Leaving ends the session; the sound keys change this side's volume without the overlay,
  // whose drawing of it would change the picture the two sides compare.
  uint16_t leave = 0, mute = 0, volumeDown = 0, volumeUp = 0;
};

// The keys of a network game from the players' key sets: this side's player presses player 1's,
// and the two players' network keys are played as their own sets have them.
tNetKeys netKeys(const std::array<tKeySet, kMostPlayers>& players);

struct tNetSession {
  bool host = false;
  std::string name;     // this side's player
  std::string waiting;  // what this side says until the two have met
  tNetSettings offer;   // the host's: the battle's settings, sent once a player joins
  tNetPeer peer;        // once met
  std::unique_ptr<tNetLink> link;
};

// Listens for a player (--host) or starts connecting (--join); null without either option.
// Raises tUserError when the options do not go together or the port cannot be had.
std::unique_ptr<tNetSession> openNetSession(const tOptions& options);
// Says what this side waits for, then waits for the other side and shakes hands, calling `pump`
// meanwhile; false when the pump gave up first (the player left). Raises tUserError when the
// versions differ or the host cannot be reached.
bool meetPeer(tNetSession& session, const tNetPump& pump);
// The options the session implies: the host's seed, frame time, picture kind and match.
tOptions sessionOptions(tOptions options, const tNetSession& session);

class tNetPlayTap : public tFrameTap {
 public:
  // `inner`, when not null, is the recorder of the session (kept by the caller). The volume
  // (0..kVolumeSteps) and mute are the sound's at the start.
  tNetPlayTap(tNetSession& session, tNetKeys keys, tFrameTap* inner, tWorldHash hash, int32_t volume, bool mute);
  ~tNetPlayTap() override;
  void frameTime(int64_t frame, float& dt, double& average, double& clock) override;
  // Sends the frame's keys, waits for the peer's, delivers both; true when the session ended.
  bool frameEnded(int64_t frame) override;
  // Logs the frames held and the traffic each way.
  void finish() override;

  enum tEnd : uint8_t { teNone, teLeft, teOutOfStep, teQuit };
  tEnd ended() const { return end_; }
  // The fingerprint frame where the two worlds parted.
  int64_t outOfStepFrame() const { return outOfStepFrame_; }
  // Frames that waited for the peer's keys.
  int64_t framesHeld() const { return framesHeld_; }

 private:
  tNetSession& session_;
  tNetKeys keys_;
  tFrameTap* inner_;
  tWorldHash hash_;
  tLockstep lockstep_;
  std::vector<uint8_t> pending_;  // the local player's keys since the last frame
  bool extended_ = false;         // the last live byte was the extended-key prefix
  bool peerGone_ = false;
  bool leaving_ = false;  // the local player asked to leave
  int32_t volume_;
  bool mute_;
  tEnd end_ = teNone;
  int64_t outOfStepFrame_ = -1;
  int64_t framesHeld_ = 0;
  int64_t frames_ = 0;
  double paceStart_ = 0;  // when frame 0 would have begun at the game's pace
  tScreenNote notice_;    // "Waiting for NAME"

  bool divert(uint8_t byte);
  void soundKey(uint16_t code);
  void handle(std::vector<tNetEvent>& events, int64_t frame);
  void play(const std::vector<uint8_t>& keys, int player);
  void showWaiting(bool shown);
};

}  // namespace dustup
