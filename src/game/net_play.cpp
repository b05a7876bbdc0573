/*
 * Carries a battle between two machines from the command line to its last frame. openNetSession
 * opens the link, meetPeer shakes hands and fills session.peer, and sessionOptions turns the
 * agreed settings into options; the tap reads session.peer when it is built, so meetPeer has to
 * succeed first. Live key bytes come in through divert, which gathers the local player's in
 * pending_. frameEnded sends them, services the link until both sides' keys of the frame are
 * there, replays them as input and trades fingerprints. handle sorts what the link brings, and
 * end_ holds the reason the session ended.
 */
#include "game/net_play.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "foundation/debug.h"
#include "foundation/utils.h"
#include "audio/mixer.h"
#include "game/match.h"
#include "game/overlay.h"
#include "game/resources.h"
#include "game/video_setup.h"
#include "graphics/font.h"
#include "graphics/screen.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/sysinfo.h"
#include "platform/pc/backend.h"
#include "platform/pc/input_tap.h"
#include "platform/pc/pc.h"
#include "platform/pc/scan_codes.h"

namespace dustup {

namespace {

constexpr float kLockstepFrame = 1.0f / 60;
constexpr int64_t kPingEvery = 60;  // frames between two pings of the battle
constexpr uint32_t kWaitSliceMs = 2;

// The counter runs in nanoseconds. The 32 bits wrap after about 49.7 days, so use only the
// difference of two readings, which stays right across a wrap.
uint32_t nowMs() { return uint32_t(platform::timeStampCounter() / 1000000); }
double seconds() { return double(platform::timeStampCounter()) * 1e-9; }

void say(const std::string& line) {
  platform::consoleWriteLine(line);
  logNote(line);
}

tNetVersions ourVersions() { return {kNetProtocol, kReplayFormat, replayBuild().substr(0, kNetBuildLength)}; }

std::string playerName(const tOptions& options) {
  if (!options.playerName.empty()) return options.playerName;
  const std::string user = platform::getEnv("USER");
  if (validPlayerName(user)) return user;
  return options.host ? "player 1" : "player 2";
}

// "HOST", "HOST:PORT" or "[V6HOST]:PORT".
void splitHostPort(const std::string& text, std::string& host, uint16_t& port) {
  port = kNetDefaultPort;
  host = text;
  // The last colon is the one before a port: "[::1]:5000" splits there and, without its brackets,
  // gives host ::1 and port 5000. "::1" has two colons and no bracket, so all of it is the host.
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos || (text[0] == '[' && text.back() == ']')) return;
  if (text.find(':') != colon && text[0] != '[') return;  // a bare IPv6 address
  host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  const std::string digits = text.substr(colon + 1);
  const bool number = !digits.empty() && digits.size() <= 5 && digits.find_first_not_of("0123456789") == std::string::npos;
  const int64_t n = number ? strToInt(digits) : 0;
  if (n < 1 || n > 65535) throw tUserError("--join needs HOST or HOST:PORT, got \"" + text + "\"");
  port = uint16_t(n);
}

}  // namespace

std::unique_ptr<tNetSession> openNetSession(const tOptions& options) {
  if (!options.host && options.join.empty()) return nullptr;
  if (options.host && !options.join.empty()) throw tUserError("--host and --join do not go together");
  if (!options.replay.empty()) throw tUserError("--replay plays alone; it does not go with --host or --join");
  auto session = std::make_unique<tNetSession>();
  session->host = options.host;
  session->name = playerName(options);
  if (options.host) {
    session->link = tNetLink::listen(options.port ? options.port : kNetDefaultPort);
    session->waiting = format("Waiting for a player on port %d", {int64_t(session->link->port())});
    tNetSettings& settings = session->offer;
    settings.seed = options.seeded ? options.seed
                                   : uint64_t(std::chrono::system_clock::now().time_since_epoch().count());
    // Both worlds must step by the same time, so the offer always carries a fixed frame time, a
    // 60th of a second unless --fixed-dt gave another.
    settings.frameTime = options.fixedDt > 0 ? options.fixedDt : kLockstepFrame;
    settings.matchLength = uint32_t(options.matchLength);
    settings.classic = options.classic;
  } else {
    std::string host;
    uint16_t port = 0;
    splitHostPort(options.join, host, port);
    session->link = tNetLink::connect(host, port);
    session->waiting = format("Joining %s on port %d", {host, int64_t(port)});
  }
  return session;
}

bool meetPeer(tNetSession& session, const tNetPump& pump) {
  say(session.waiting);
  // An empty result means the pump gave up. session.peer is then left as it was, so a false return
  // must not lead on to sessionOptions or the tap.
  std::optional<tNetPeer> peer = session.host ? welcomeGuest(*session.link, ourVersions(), session.name, session.offer, pump)
                                              : joinHost(*session.link, ourVersions(), session.name, pump);
  if (!peer) {
    logNote("The network game was left before it began");
    return false;
  }
  session.peer = *peer;
  const int64_t delay = session.peer.settings.delay;
  if (session.host) say(format("%s joined; input delay %d frames", {session.peer.name, delay}));
  else say(format("Joined %s; input delay %d frames", {session.peer.name, delay}));
  return true;
}

tOptions sessionOptions(tOptions o, const tNetSession& session) {
  const tNetSettings& s = session.peer.settings;
  o.seeded = true;
  // A planted seed (0 or more) replaces the agreed one on this side alone, so the two worlds can
  // be made to part.
  o.seed = o.plantedSeed >= 0 ? uint64_t(o.plantedSeed) : s.seed;
  o.fixedDt = s.frameTime;
  o.classic = s.classic;
  o.matchLength = int32_t(s.matchLength);
  o.players = 2;
  return o;
}

// The network's keys are the players' actions and the two shared keys, in the same order.
static_assert(int(nkFire) == int(acFire) && int(nkNextTank) == int(acNextTank) && int(nkFlatShot) == int(acFlatShot) &&
              int(nkPause) == int(acPause) &&
              kPlayerActions == int(nkFlatShot));
static_assert(kNetLongestMatch == uint32_t(kLongestMatch));

// One index serves both lists because the asserts above tie the action numbers to the network key
// numbers. A guest presses players[0]'s keys too; they become players[1]'s only when they are
// played.
tNetKeys netKeys(const std::array<tKeySet, kMostPlayers>& players) {
  tNetKeys k;
  for (int32_t a = 0; a < kPlayerActions; a++) {
    k.local[size_t(a)] = players[0].keys[size_t(a)];
    for (size_t p = 0; p < 2; p++) k.played[p][size_t(a)] = players[p].keys[size_t(a)];
  }
  for (tAction shared : {acFlatShot, acPause}) {
    k.local[shared] = sharedKey(shared);
    for (size_t p = 0; p < 2; p++) k.played[p][shared] = sharedKey(shared);
  }
  for (tAction own : {acFullscreen, acPicture, acQuit})
    if (sharedKey(own) != 0) k.ownKeys.push_back(sharedKey(own));
  k.leave = sharedKey(acLeave);
  k.mute = sharedKey(acMute);
  k.volumeDown = sharedKey(acVolumeDown);
  k.volumeUp = sharedKey(acVolumeUp);
  return k;
}

// ---- the tap ----

tNetPlayTap::tNetPlayTap(tNetSession& session, tNetKeys keys, tFrameTap* inner, tWorldHash hash, int32_t volume,
                         bool mute)
    : session_(session),
      keys_(std::move(keys)),
      inner_(inner),
      hash_(std::move(hash)),
      lockstep_(session.peer.settings.delay, kReplayHashInterval),
      volume_(volume),
      mute_(mute),
      notice_(*GetScreen()) {
  // Only keys get through. The mouse would move one side's pointer; losing the window's focus
  // would pause one side only, which the other cannot follow.
  platform::setInputDiverter(
      [this](const platform::tInputEvent& e) { return e.kind == platform::tInputEvent::ieKeyByte && divert(e.byte); });
}

// The diverter holds this object's address, so it has to go before the object does.
tNetPlayTap::~tNetPlayTap() { platform::setInputDiverter(nullptr); }

// Gives true for a byte that may go on to the machine. An extended key comes as two bytes: the
// prefix is swallowed and remembered in extended_, and the next byte is joined with it into one
// code.
bool tNetPlayTap::divert(uint8_t byte) {
  if (byte == kExtendedPrefix) {
    extended_ = true;
    return false;
  }
  const uint16_t code = uint16_t((extended_ ? kExtended : 0) | (byte & ~kScanRelease));
  const bool release = byte & kScanRelease;
  extended_ = false;
  if (code == keys_.leave) {
    leaving_ = true;
    return false;
  }
  // Only the press counts, so one stroke is one step. The test for 0 keeps an unbound sound key
  // from matching.
  if (!release && code != 0 && (code == keys_.mute || code == keys_.volumeDown || code == keys_.volumeUp)) {
    soundKey(code);
    return false;
  }
  // The first match wins: a code bound to two network keys is sent as the lower one. Keys beyond
  // kNetMostKeys in one frame are dropped.
  for (uint8_t k = 0; k < nkCount; k++) {
    if (keys_.local[k] != code) continue;
    if (pending_.size() < kNetMostKeys) pending_.push_back(uint8_t(k | (release ? kNetRelease : 0)));
    return false;
  }
  for (uint16_t own : keys_.ownKeys) {
    if (own != code) continue;
    // The prefix was held back when it came, so it is replayed ahead of the byte that now goes
    // through.
    if (code & kExtended) {
      platform::tInputEvent prefix;
      prefix.byte = kExtendedPrefix;
      platform::replayInput(prefix);
    }
    return true;
  }
  return false;
}

void tNetPlayTap::soundKey(uint16_t code) {
  if (code == keys_.mute) {
    mute_ = !mute_;
  } else {
    volume_ = std::clamp(volume_ + (code == keys_.volumeUp ? 1 : -1), 0, kVolumeSteps);
    mute_ = false;
  }
  setMasterVolume(mute_ ? 0.0f : float(volume_) / float(kVolumeSteps));
}

void tNetPlayTap::frameTime(int64_t frame, float& dt, double& average, double& clock) {
  if (inner_) inner_->frameTime(frame, dt, average, clock);
}

void tNetPlayTap::handle(std::vector<tNetEvent>& events, int64_t frame) {
  tNetLink& link = *session_.link;
  for (const tNetEvent& e : events) {
    if (e.kind == tNetEvent::neLeft) {
      peerGone_ = true;
    } else if (e.kind == tNetEvent::neMessage) {
      if (e.message.type == ntPing) {
        tNetMessage pong = e.message;
        pong.type = ntPong;
        link.send(pong);
      } else if (e.message.type == ntPong) {
        // Only the traffic counts: the delay was fixed at the start.
      } else if (!lockstep_.receive(e.message, frame)) {
        link.refuse(format("a message of type %d for frame %d at frame %d",
                           {int64_t(e.message.type), int64_t(e.message.frame), frame}));
        // A refusal can cost the connection; marking the peer gone keeps the hold loop from
        // waiting for it.
        if (!link.connected()) peerGone_ = true;
      }
    }
  }
  events.clear();
}

void tNetPlayTap::play(const std::vector<uint8_t>& keys, int player) {
  for (uint8_t k : keys) {
    const uint16_t code = keys_.played[size_t(player)][k & ~kNetRelease];
    if (code == 0) continue;
    platform::tInputEvent e;
    if (code & kExtended) {
      e.byte = kExtendedPrefix;
      platform::replayInput(e);
    }
    // The low seven bits are the scan code. The release bit comes from the network key, so a press
    // and its release differ in that bit alone.
    e.byte = uint8_t((code & 0x7F) | ((k & kNetRelease) ? kScanRelease : 0));
    platform::replayInput(e);
  }
}

// The notice goes to the adapter only: the canvas, and with it the fingerprint the two sides
// compare, stays as the frame left it.
void tNetPlayTap::showWaiting(bool shown) {
  tScreen& screen = *GetScreen();
  if (!shown) {
    // The canvas never had the notice, so uploading it again wipes the notice away.
    screen.UploadAll();
    return;
  }
  const std::string text = "Waiting for " + session_.peer.name;
  say(text);
  notice_.Show(screen.CanvasBounds(), [&](const tView& view) {
    const tRect box = MeasureText(GameFont(), text);
    const int32_t x = (screen.CanvasWidth() - box.w) / 2, y = screen.CanvasHeight() / 2 - 4;
    view.FillRect(Rect(x - 6, y - 5, box.w + 12, 18), RGBA(0, 0, 0, 200));
    RenderText(GameFont(), view, x, y, text, colorWhite());
  });
  platform::presentAgain();
}

bool tNetPlayTap::frameEnded(int64_t frame) {
  tNetLink& link = *session_.link;
  link.send(lockstep_.localKeys(frame, std::move(pending_)));
  // A vector that was moved from may still hold something, and no key may be sent twice.
  pending_.clear();
  if (frame % kPingEvery == 0) {
    tNetMessage ping;
    ping.type = ntPing;
    ping.stamp = nowMs();
    link.send(ping);
  }
  std::vector<tNetEvent> events;
  // Game time runs at its own pace on both sides, whatever the display does: the frame ends at
  // its time, listening to the network meanwhile. After a hold, or a frame that took too long,
  // the pace starts again from there rather than running the frames lost to catch up.
  const double frameSeconds = double(session_.peer.settings.frameTime);
  const double now = seconds();
  // With 60ths of a second, frame 100 is due to end at paceStart_ + 101/60. Up to 102/60 the pace
  // is kept and the lateness made up; past that, paceStart_ moves so that frame 100 begins now.
  if (frame == 0 || now > paceStart_ + double(frame + 2) * frameSeconds) paceStart_ = now - double(frame) * frameSeconds;
  for (double due = paceStart_ + double(frame + 1) * frameSeconds, left = due - seconds(); left > 0; left = due - seconds()) {
    // Cut to whole milliseconds: with 16.6 left it waits up to 16, and the last fraction passes in
    // calls with a wait of 0.
    link.service(uint32_t(left * 1000), events);
    handle(events, frame);
  }
  link.service(0, events);
  handle(events, frame);
  // Hold the picture until the peer's keys of this frame are here.
  const uint32_t start = nowMs();
  const bool late = !lockstep_.ready(frame);
  bool noticed = false;
  // peerGone_ is looked at only in this loop, so a peer that left ends the session once its keys
  // run out; frames whose keys came before that are still played.
  while (!lockstep_.ready(frame) && !lockstep_.outOfStep()) {
    if (peerGone_) {
      end_ = teLeft;
      break;
    }
    if (platform::breakRequested() || leaving_) {
      end_ = teQuit;
      break;
    }
    if (!noticed && nowMs() - start >= kWaitNoticeMs) {
      showWaiting(true);
      noticed = true;
    }
    link.service(kWaitSliceMs, events);
    handle(events, frame);
    platform::pumpEvents();
  }
  if (noticed) showWaiting(false);
  if (late) {
    // The peer is behind: this side falls in behind it, half a frame after its keys come, so
    // that a key a little later than these does not hold the next frame again.
    framesHeld_++;
    // The next frame's end then falls one and a half frames from now: 25 ms with 60ths of a
    // second, where the plain pace would give 16.7.
    paceStart_ = seconds() - double(frame + 1) * frameSeconds + frameSeconds / 2;
  }
  frames_ = frame + 1;
  // Not ready means the hold was broken off: no keys are played for this frame, and the session
  // ends below.
  if (lockstep_.ready(frame)) {
    std::vector<uint8_t> local, remote;
    lockstep_.takeNext(local, remote);
    // Both sides play the host's keys first.
    play(session_.host ? local : remote, 0);
    play(session_.host ? remote : local, 1);
    if (lockstep_.isHashFrame(frame)) link.send(lockstep_.localHash(frame, hash_()));
    link.service(0, events);
    handle(events, frame);
  }
  // The first reason stays: an end set during the hold is not replaced.
  if (lockstep_.outOfStep() && end_ == teNone) {
    end_ = teOutOfStep;
    outOfStepFrame_ = *lockstep_.outOfStep();
  }
  if (leaving_ && end_ == teNone) end_ = teQuit;
  if (inner_) inner_->frameEnded(frame);
  return end_ != teNone;
}

void tNetPlayTap::finish() {
  const tNetLink& link = *session_.link;
  // Game time, not time on the clock: 600 frames of a 60th are 10 seconds, so 5000 bytes out read
  // as 500 a second. With no frames there is nothing to divide by.
  const double seconds = double(frames_) * double(session_.peer.settings.frameTime);
  if (seconds <= 0) return;
  logNote(format("Network: %d frames, %d held waiting for %s; %d bytes a second out, %d in; %d messages refused",
                 {frames_, framesHeld_, session_.peer.name, int64_t(double(link.bytesSent()) / seconds),
                  int64_t(double(link.bytesReceived()) / seconds), int64_t(link.refused())}));
}

}  // namespace dustup
