#pragma once
// The start of a networked battle. The guest says hello with its versions and its player's
// name; the host refuses a peer whose protocol, replay format or build differs from its own
// (both sides then stop, naming both versions), measures the round trip with a few pings, and
// welcomes the guest with the battle's settings: the seed, the frame time, the match length and
// the input delay that round trip calls for.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "net/net_link.h"
#include "net/net_message.h"

namespace dustup {

// Called while a handshake waits; false gives up (the player quit), and the handshake returns
// no peer.
using tNetPump = std::function<bool()>;

// The input delay in frames for a round trip: the frames a key takes to reach the other side,
// and one more for the jitter, at least 2 and at most kNetMostDelay.
uint8_t inputDelay(uint32_t roundTripMs, float frameTime);

struct tNetPeer {
  std::string name;        // the other player's
  tNetSettings settings;   // as the host chose them
  uint32_t roundTripMs = 0;  // as the host measured it; 0 on the guest
};

// The host's side, once a player may connect to the link: waits for one, then as above. Raises
// tUserError when the versions differ.
std::optional<tNetPeer> welcomeGuest(tNetLink& link, const tNetVersions& mine, const std::string& myName, tNetSettings settings,
                      const tNetPump& pump);
// The guest's side, on a link connecting to the host. Raises tUserError when the host cannot be
// reached, refuses, or leaves.
std::optional<tNetPeer> joinHost(tNetLink& link, const tNetVersions& mine, const std::string& myName, const tNetPump& pump);

// "Refused: the other side runs protocol 1, replay format 1, Dustup ...; this side runs ..."
std::string refusalText(const tNetVersions& theirs, const tNetVersions& mine);

}  // namespace dustup
