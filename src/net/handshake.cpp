/*
 * Runs the two sides of the exchange that comes before a networked battle, each as a loop that
 * services the link in short waits and asks the caller's pump in between whether to go on. The
 * guest's hello comes first, the host's pings and the guest's pongs follow, and the welcome then
 * hands over settings whose delay is worked out from the measured trip. A pump that answers false
 * ends either side with an empty result, while differing versions, a lost host or a guest that
 * leaves during the pings are thrown as tUserError.
 */
#include "net/handshake.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/debug.h"
#include "foundation/utils.h"
#include "platform/clock.h"

namespace dustup {

namespace {

constexpr int kPings = 5;
constexpr uint32_t kPingSpacingMs = 30;
constexpr uint32_t kLongestPingWaitMs = 2000;
constexpr uint32_t kPumpMs = 10;  // the longest wait between two calls of the pump

// Wraps at 32 bits, so readings are compared by unsigned subtraction, which stays right across the
// wrap.
uint32_t nowMs() { return uint32_t(platform::timeStampCounter() / 1000000); }

// An empty pump never gives up.
bool gaveUp(const tNetPump& pump) { return pump && !pump(); }

tNetMessage versionsMessage(tNetMessageType type, const tNetVersions& versions, const std::string& name) {
  tNetMessage m;
  m.type = type;
  m.versions = versions;
  m.name = name;
  return m;
}

}  // namespace

// Half the round trip in seconds over the seconds a frame lasts, rounded up, plus one. For 100 ms
// and frames of 0.02 s that is 0.05 / 0.02 = 2.5, so 3 + 1 = 4 before the clamp.
uint8_t inputDelay(uint32_t roundTripMs, float frameTime) {
  const double oneWayFrames = double(roundTripMs) / 2000.0 / double(frameTime);
  const double frames = std::ceil(oneWayFrames) + 1;
  return uint8_t(std::clamp(frames, 2.0, double(kNetMostDelay)));
}

std::string refusalText(const tNetVersions& theirs, const tNetVersions& mine) {
  return "Refused: the other side runs " + versionsText(theirs) + "; this side runs " + versionsText(mine);
}

std::optional<tNetPeer> welcomeGuest(tNetLink& link, const tNetVersions& mine, const std::string& myName, tNetSettings settings,
                      const tNetPump& pump) {
  std::vector<tNetEvent> events;
  tNetPeer peer;
  bool hello = false;
  while (!hello) {
    if (gaveUp(pump)) return std::nullopt;
    events.clear();
    link.service(kPumpMs, events);
    for (const tNetEvent& e : events) {
      if (e.kind != tNetEvent::neMessage) continue;  // a guest that left before saying hello: wait for the next
      if (e.message.type != ntHello) {
        link.refuse("a message before the hello");
        continue;
      }
      if (!(e.message.versions == mine)) {
        // Carries this side's versions so that the guest can name both; disconnect lets it go out
        // before closing.
        link.send(versionsMessage(ntRefuse, mine, myName));
        link.disconnect();
        throw tUserError(refusalText(e.message.versions, mine));
      }
      peer.name = e.message.name;
      hello = true;
      break;
    }
  }
  // The round trip: the median of a few pings on the channel the pings of the battle take.
  std::vector<uint32_t> trips;
  const uint32_t start = nowMs();
  // One spacing in the past, so the first ping is due at once.
  uint32_t lastPing = start - kPingSpacingMs;
  int sent = 0;
  // Pings travel unreliably and a lost one is never answered, so the time limit ends the wait with
  // the trips that came back.
  while (int(trips.size()) < kPings && nowMs() - start < kLongestPingWaitMs) {
    if (gaveUp(pump)) return std::nullopt;
    if (sent < kPings && nowMs() - lastPing >= kPingSpacingMs) {
      tNetMessage ping;
      ping.type = ntPing;
      ping.stamp = lastPing = nowMs();
      link.send(ping);
      sent++;
    }
    events.clear();
    link.service(kPumpMs, events);
    for (const tNetEvent& e : events) {
      if (e.kind == tNetEvent::neLeft) throw tUserError(peer.name + " left");
      // The pong brings back the host's own stamp, so the two machines' clocks need not agree.
      if (e.message.type == ntPong) trips.push_back(nowMs() - e.message.stamp);
      else link.refuse("a message during the pings");
    }
  }
  if (trips.empty()) {
    peer.roundTripMs = kLongestPingWaitMs;
  } else {
    std::sort(trips.begin(), trips.end());
    // One slow reply does not skew the result: 40, 42, 45, 50 and 300 ms give 45. An even count
    // takes the upper of the middle two.
    peer.roundTripMs = trips[trips.size() / 2];
  }
  // Filled in before the welcome is sent, so both sides work with the same delay.
  settings.delay = inputDelay(peer.roundTripMs, settings.frameTime);
  tNetMessage welcome = versionsMessage(ntWelcome, mine, myName);
  welcome.settings = settings;
  link.send(welcome);
  peer.settings = settings;
  logNote(format("Network: %s joined; round trip %d ms, input delay %d frames",
                 {peer.name, int64_t(peer.roundTripMs), int64_t(settings.delay)}));
  return peer;
}

std::optional<tNetPeer> joinHost(tNetLink& link, const tNetVersions& mine, const std::string& myName, const tNetPump& pump) {
  std::vector<tNetEvent> events;
  tNetPeer peer;
  for (;;) {
    if (gaveUp(pump)) return std::nullopt;
    events.clear();
    link.service(kPumpMs, events);
    for (const tNetEvent& e : events) {
      switch (e.kind) {
        // The hello has to wait for this event, because the link drops what is sent while it is
        // still connecting.
        case tNetEvent::neConnected: link.send(versionsMessage(ntHello, mine, myName)); break;
        case tNetEvent::neLeft: throw tUserError("The host did not answer, or left");
        case tNetEvent::neMessage:
          if (e.message.type == ntPing) {
            tNetMessage pong = e.message;
            pong.type = ntPong;
            link.send(pong);
          } else if (e.message.type == ntRefuse) {
            link.disconnect();
            throw tUserError(refusalText(e.message.versions, mine));
          } else if (e.message.type == ntWelcome) {
            peer.name = e.message.name;
            peer.settings = e.message.settings;
            logNote(format("Network: joined %s; input delay %d frames", {peer.name, int64_t(peer.settings.delay)}));
            return peer;
          } else {
            link.refuse("a message before the welcome");
          }
          break;
      }
    }
  }
}

}  // namespace dustup
