/*
 * Runs tNetLink and the handshake over real loopback sockets. Some tests join two links through
 * welcomeGuest and joinHost, while others set a bare ENet peer against a listening link to send it
 * bytes that a proper link would not. Nothing moves unless both ends are serviced, so the tests
 * either give each side a thread or service the two in turn. What a link hands on is gathered as
 * events: connected, message, left.
 */
#include "net/net_link.h"

#include <enet/enet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "foundation/debug.h"
#include "net/handshake.h"

namespace dustup {
namespace {

const tNetVersions kOurs{kNetProtocol, 1, "Dustup test build"};

tNetSettings hostSettings() {
  tNetSettings s;
  s.seed = 424242;
  s.frameTime = 1.0f / 60;
  s.matchLength = 3;
  return s;
}

// Both sides of a handshake on loopback, each in its own thread; what each raised, if anything.
struct tHandshake {
  tNetPeer atHost, atGuest;
  std::string hostError, guestError;
};

// Port 0 lets the system pick a free port, which port() then reports to the joining side. Each
// thread uses its own link and writes its own fields of the result, and both are joined before the
// result is read, so it needs no lock.
tHandshake shakeHands(const tNetVersions& host, const tNetVersions& guest) {
  tHandshake result;
  std::unique_ptr<tNetLink> listening = tNetLink::listen(0);
  std::unique_ptr<tNetLink> joining = tNetLink::connect("127.0.0.1", listening->port());
  std::atomic<int> running{2};
  // Neither side may wait forever: the pump gives up after ten seconds.
  auto pump = [start = std::chrono::steady_clock::now()] {
    // The start is captured when the lambda is made, so both sides share one deadline, and copies
    // of the pump keep it.
    return std::chrono::steady_clock::now() - start < std::chrono::seconds(10);
  };
  std::thread hostThread([&] {
    try {
      if (auto peer = welcomeGuest(*listening, host, "hal", hostSettings(), pump)) result.atHost = *peer;
      else result.hostError = "gave up";
    } catch (const std::exception& e) {
      result.hostError = e.what();
    }
    // The farewell is sent while the guest still listens.
    running--;
    // ENet sends and resends only while its host is serviced, so this side goes on until the guest
    // has counted itself out too. The events no longer matter.
    std::vector<tNetEvent> ignored;
    while (running > 0) listening->service(5, ignored);
  });
  std::thread guestThread([&] {
    try {
      if (auto peer = joinHost(*joining, guest, "gus", pump)) result.atGuest = *peer;
      else result.guestError = "gave up";
    } catch (const std::exception& e) {
      result.guestError = e.what();
    }
    // Reached after success, refusal or giving up alike; without it the host's loop would not end
    // and its join would hang.
    running--;
  });
  hostThread.join();
  guestThread.join();
  return result;
}

TEST(NetLink, TheHandshakeCarriesTheHostsSettingsAndADelayForTheRoundTrip) {
  const tHandshake h = shakeHands(kOurs, kOurs);
  ASSERT_EQ(h.hostError, "");
  ASSERT_EQ(h.guestError, "");
  EXPECT_EQ(h.atHost.name, "gus");
  EXPECT_EQ(h.atGuest.name, "hal");
  EXPECT_EQ(h.atGuest.settings.seed, 424242u);
  EXPECT_EQ(h.atGuest.settings.frameTime, 1.0f / 60);
  EXPECT_EQ(h.atGuest.settings.matchLength, 3u);
  // Loopback answers within a few milliseconds: the shortest delay.
  EXPECT_LT(h.atHost.roundTripMs, 30u);
  // Under 30 ms there and back is under 15 ms one way, less than a 16.7 ms frame: one frame
  // rounded up, plus one, makes 2.
  EXPECT_EQ(h.atGuest.settings.delay, 2);
  EXPECT_EQ(h.atHost.settings.delay, 2);
}

TEST(NetLink, DifferentVersionsAreRefusedOnBothSidesNamingBoth) {
  const struct {
    const char* what;
    tNetVersions guest;
  } cases[] = {
      {"protocol", {uint16_t(kNetProtocol + 1), 1, kOurs.build}},
      {"replay format", {kNetProtocol, 2, kOurs.build}},
      {"build", {kNetProtocol, 1, "Dustup other build"}},
  };
  for (const auto& c : cases) {
    const tHandshake h = shakeHands(kOurs, c.guest);
    // refusalText takes the other side's versions first and the reader's own second, so the
    // arguments swap between the two ends.
    EXPECT_EQ(h.hostError, refusalText(c.guest, kOurs)) << c.what;
    EXPECT_EQ(h.guestError, refusalText(kOurs, c.guest)) << c.what;
    EXPECT_NE(h.hostError.find(versionsText(c.guest)), std::string::npos) << h.hostError;
    EXPECT_NE(h.hostError.find(versionsText(kOurs)), std::string::npos) << h.hostError;
  }
  EXPECT_EQ(refusalText({1, 1, "A"}, {2, 1, "B"}),
            "Refused: the other side runs protocol 1, replay format 1, A; this side runs protocol 2, replay format 1, B");
}

TEST(NetLink, APumpThatGivesUpEndsEitherWaitWithoutAPeer) {
  std::unique_ptr<tNetLink> listening = tNetLink::listen(0);
  int calls = 0;
  // Answers yes twice and no at the third call. A count of exactly 3 shows that the wait ends on
  // the first no and does not ask again.
  const auto giveUpAtTheThird = [&calls] { return ++calls < 3; };
  EXPECT_FALSE(welcomeGuest(*listening, kOurs, "hal", hostSettings(), giveUpAtTheThird).has_value());
  EXPECT_EQ(calls, 3);
  // Nobody services the host's side: the guest waits until its pump gives up.
  std::unique_ptr<tNetLink> joining = tNetLink::connect("127.0.0.1", listening->port());
  calls = 0;
  EXPECT_FALSE(joinHost(*joining, kOurs, "gus", giveUpAtTheThird).has_value());
  EXPECT_EQ(calls, 3);
}

// A raw ENet peer that says whatever the test wants.
class tRawPeer {
 public:
  explicit tRawPeer(uint16_t port) {
    host = enet_host_create(nullptr, 1, 2, 0, 0);
    ENetAddress address{};
    enet_address_set_host(&address, "127.0.0.1");
    address.port = port;
    // This only starts the connection; it completes while both ends are being serviced.
    peer = enet_host_connect(host, &address, 2, 0);
  }
  ~tRawPeer() { enet_host_destroy(host); }
  void send(std::vector<uint8_t> bytes, uint8_t channel = 0) {
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
    // ENet takes the packet over only when the send succeeds. On failure, as with a peer that is
    // not connected, it still belongs to the caller and must be destroyed here.
    if (enet_peer_send(peer, channel, packet) != 0) enet_packet_destroy(packet);
    enet_host_flush(host);
  }
  // True when an event of the type comes within `ms`.
  bool waitFor(ENetEventType type, int ms) {
    ENetEvent e;
    for (int waited = 0; waited < ms; waited += 5) {
      while (enet_host_service(host, &e, 0) > 0) {
        if (e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
        // Events met on the way to the wanted type are used up, so a goodbye is noted here for a
        // test that asks later.
        if (e.type == ENET_EVENT_TYPE_DISCONNECT) disconnected = true;
        if (e.type == type) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  // enet_host_service returns a positive count only with a real event, so NONE never matches: this
  // is one round of servicing and a 5 ms sleep.
  void pump() { waitFor(ENET_EVENT_TYPE_NONE, 5); }
  ENetHost* host;
  ENetPeer* peer;
  bool disconnected = false;  // the host said goodbye
};

// Services the link for a while, collecting what it hands on.
std::vector<tNetEvent> serviceFor(tNetLink& link, tRawPeer* other, int ms) {
  std::vector<tNetEvent> events;
  for (int waited = 0; waited < ms; waited += 5) {
    link.service(0, events);
    if (other) other->pump();
  }
  return events;
}

TEST(NetLink, APeerThatKeepsBreakingTheProtocolIsCutOffAndGoodMessagesGetThrough) {
  std::unique_ptr<tNetLink> link = tNetLink::listen(0);
  tRawPeer raw(link->port());
  std::vector<tNetEvent> events;
  for (int i = 0; i < 100 && events.empty(); i++) {
    link->service(5, events);
    raw.pump();
  }
  ASSERT_FALSE(events.empty());
  ASSERT_EQ(events[0].kind, tNetEvent::neConnected);
  // One good input, a ping on the reliable channel, then junk of every sort.
  raw.send({ntInput, 3, 0, 0, 0, 1, nkFire});
  raw.send({ntPing, 1, 2, 3, 4});
  // In turn: an empty packet, an unknown type, an unknown key, a fingerprint cut short, and an
  // input of no keys with a byte left over.
  for (const std::vector<uint8_t>& junk : std::vector<std::vector<uint8_t>>{
           {}, {0xFF}, {ntInput, 1, 0, 0, 0, 1, 200}, {ntHash, 1, 2}, {ntInput, 4, 0, 0, 0, 0, 9}})
    raw.send(junk);
  events = serviceFor(*link, &raw, 300);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0].kind, tNetEvent::neMessage);
  EXPECT_EQ(events[0].message.type, ntInput);
  EXPECT_EQ(events[0].message.keys, std::vector<uint8_t>{nkFire});
  EXPECT_EQ(events.size(), 1u) << "nothing else was a message in its place";
  // The five junk packets and the ping, which is well formed but came on the wrong channel.
  EXPECT_EQ(link->refused(), 6u);
  EXPECT_TRUE(link->connected()) << "a few bad messages are only dropped";
  // refused() is read once, before the loop, so this sends exactly as many as are still needed to
  // reach the limit.
  for (uint32_t i = link->refused(); i < kNetMostBadMessages; i++) raw.send({0xEE});
  events = serviceFor(*link, &raw, 300);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().kind, tNetEvent::neLeft);
  EXPECT_FALSE(link->connected());
  // The goodbye may already have been used up by the pumping in serviceFor, so the flag is looked
  // at before waiting for a new event.
  EXPECT_TRUE(raw.disconnected || raw.waitFor(ENET_EVENT_TYPE_DISCONNECT, 2000)) << "the peer is told";
}

TEST(NetLink, TheHostListensToOnePeerOnly) {
  std::unique_ptr<tNetLink> link = tNetLink::listen(0);
  tRawPeer first(link->port());
  std::vector<tNetEvent> events = serviceFor(*link, &first, 200);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, tNetEvent::neConnected);
  tRawPeer second(link->port());
  EXPECT_FALSE(second.waitFor(ENET_EVENT_TYPE_CONNECT, 300)) << "no room for a second player";
  second.send({ntInput, 2, 0, 0, 0, 0});
  events = serviceFor(*link, &first, 200);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(link->refused(), 0u);
}

TEST(NetLink, AGuestFindsOutWhenTheHostGoesAway) {
  std::unique_ptr<tNetLink> host = tNetLink::listen(0);
  std::unique_ptr<tNetLink> guest = tNetLink::connect("127.0.0.1", host->port());
  std::vector<tNetEvent> atHost, atGuest;
  for (int i = 0; i < 200 && (atHost.empty() || atGuest.empty()); i++) {
    host->service(1, atHost);
    guest->service(1, atGuest);
  }
  ASSERT_EQ(atGuest.size(), 1u);
  EXPECT_EQ(atGuest[0].kind, tNetEvent::neConnected);
  host.reset();  // says goodbye on the way
  // service adds to the list, so the old neConnected would end the next loop before it began.
  atGuest.clear();
  for (int i = 0; i < 200 && atGuest.empty(); i++) guest->service(5, atGuest);
  ASSERT_EQ(atGuest.size(), 1u);
  EXPECT_EQ(atGuest[0].kind, tNetEvent::neLeft);
  EXPECT_FALSE(guest->connected());
}

}  // namespace
}  // namespace dustup
