/*
 * Wraps an ENet host with a single peer and turns its traffic into the program's own messages and
 * events. A link comes from listen or connect; the caller must then keep calling service, which
 * receives packets and reports connections, departures and decoded messages, while send encodes a
 * message and flushes it at once. The peer pointer and the connecting flag are shared state that
 * decides whether anything is sent or listened to. Messages that break the protocol are counted
 * through refuse, and at a set count the peer is cut off.
 */
#include "net/net_link.h"

#include <enet/enet.h>

#include "foundation/debug.h"
#include "foundation/utils.h"

namespace dustup {

namespace {

constexpr uint8_t kReliable = 0, kUnreliable = 1;
constexpr size_t kChannels = 2;
constexpr uint32_t kFarewellMs = 500;  // the longest a goodbye waits for its answer

// ENet's start-up is process-wide: done on the first link, undone after the last.
int gLinks = 0;

// A failed start resets the count, since no link exists yet whose destructor would give it back;
// the next link then tries again.
void useEnet() {
  if (gLinks++ == 0 && enet_initialize() != 0) {
    gLinks = 0;
    throw tUserError("The network could not be started");
  }
}

void releaseEnet() {
  if (--gLinks == 0) enet_deinitialize();
}

}  // namespace

// The link object is made right after useEnet, so a throw further down destroys it and its
// destructor releases ENet again.
std::unique_ptr<tNetLink> tNetLink::listen(uint16_t port) {
  useEnet();
  std::unique_ptr<tNetLink> link(new tNetLink);
  ENetAddress address{};
  address.host = ENET_HOST_ANY;
  address.port = port;
  link->host_ = enet_host_create(&address, 1, kChannels, 0, 0);
  if (!link->host_) throw tUserError(format("Cannot listen on port %d", {int64_t(port)}));
  return link;
}

std::unique_ptr<tNetLink> tNetLink::connect(const std::string& hostName, uint16_t port) {
  useEnet();
  std::unique_ptr<tNetLink> link(new tNetLink);
  link->host_ = enet_host_create(nullptr, 1, kChannels, 0, 0);
  if (!link->host_) throw tUserError("The network could not be started");
  ENetAddress address{};
  if (enet_address_set_host(&address, hostName.c_str()) != 0) throw tUserError("Cannot find the host " + hostName);
  address.port = port;
  link->peer_ = enet_host_connect(link->host_, &address, kChannels, 0);
  if (!link->peer_) throw tUserError("Cannot connect to " + hostName);
  // With equal minimum and maximum, a silent peer is given up after kNetTimeoutMs, whatever the
  // measured round trip.
  enet_peer_timeout(link->peer_, ENET_PEER_TIMEOUT_LIMIT, kNetTimeoutMs, kNetTimeoutMs);
  link->connecting_ = true;
  return link;
}

// The order matters: the farewell still needs the host, and the host must be gone before ENet may
// be shut down.
tNetLink::~tNetLink() {
  disconnect();
  if (host_) enet_host_destroy(host_);
  releaseEnet();
}

void tNetLink::disconnect() {
  if (!peer_) return;
  if (connecting_) {
    // No connection stands yet, so there is nobody to say goodbye to and nothing to wait for.
    enet_peer_reset(peer_);
  } else {
    // What is queued goes out first; the peer's acknowledgement of the farewell is waited for a
    // moment, and the connection then closes whether it came or not.
    enet_peer_disconnect_later(peer_, 0);
    ENetEvent e;
    const uint32_t start = enet_time_get();
    while (enet_time_get() - start < kFarewellMs) {
      const int got = enet_host_service(host_, &e, 10);
      // Packets that arrive during the farewell are no longer read, but each one received must
      // still be freed.
      if (got > 0 && e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
      if (got > 0 && e.type == ENET_EVENT_TYPE_DISCONNECT && e.peer == peer_) break;
      if (got < 0) break;
    }
    if (peer_->state != ENET_PEER_STATE_DISCONNECTED) enet_peer_disconnect_now(peer_, 0);
  }
  peer_ = nullptr;
  connecting_ = false;
}

// Closes without waiting for an answer, unlike disconnect; messages still queued for the peer are
// dropped.
void tNetLink::cutOff() {
  if (!peer_) return;
  enet_peer_disconnect_now(peer_, 0);
  enet_host_flush(host_);
  peer_ = nullptr;
  connecting_ = false;
}

uint16_t tNetLink::port() const { return host_ ? host_->address.port : 0; }
uint64_t tNetLink::bytesSent() const { return host_ ? host_->totalSentData : 0; }
uint64_t tNetLink::bytesReceived() const { return host_ ? host_->totalReceivedData : 0; }

// Also called by the handshake for messages that decode well but come at the wrong moment, so both
// kinds share one count.
void tNetLink::refuse(const std::string& why) {
  refused_++;
  logDebug("Network: dropped " + why);
  if (refused_ == kNetMostBadMessages && peer_) {
    logWarning(format("Network: the other player sent %d messages that break the protocol; disconnected",
                      {int64_t(refused_)}));
    cutOff();
  }
}

void tNetLink::send(const tNetMessage& message) {
  // Without an established connection the message is silently dropped, and the caller is not told.
  if (!peer_ || connecting_) return;
  const std::vector<uint8_t> bytes = encodeNetMessage(message);
  // Pings and pongs go unreliably on their own channel, so a lost one is not resent and does not
  // hold up the ordered messages.
  const bool reliable = message.type != ntPing && message.type != ntPong;
  ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
  // ENet takes over the packet only when the send succeeds; after a failure it is still ours to
  // free.
  if (enet_peer_send(peer_, reliable ? kReliable : kUnreliable, packet) != 0) enet_packet_destroy(packet);
  enet_host_flush(host_);
}

void tNetLink::service(uint32_t waitMs, std::vector<tNetEvent>& events) {
  ENetEvent e;
  // Waits only for the first event; the rest are taken as they are.
  for (int got = enet_host_service(host_, &e, waitMs); got > 0; got = enet_host_service(host_, &e, 0)) {
    switch (e.type) {
      case ENET_EVENT_TYPE_CONNECT:
        if (peer_ && e.peer != peer_) {  // the host holds a single peer; never a second one
          enet_peer_reset(e.peer);
          break;
        }
        peer_ = e.peer;
        connecting_ = false;
        enet_peer_timeout(peer_, ENET_PEER_TIMEOUT_LIMIT, kNetTimeoutMs, kNetTimeoutMs);
        events.push_back({tNetEvent::neConnected, {}});
        break;
      case ENET_EVENT_TYPE_DISCONNECT:
        if (e.peer == peer_) {
          peer_ = nullptr;
          connecting_ = false;
          events.push_back({tNetEvent::neLeft, {}});
        }
        break;
      case ENET_EVENT_TYPE_RECEIVE: {
        tNetEvent event;
        std::string error;
        // Once refuse has cut the peer off, peer_ is null and packets left over from it fail this
        // test.
        const bool right = e.peer == peer_ && !connecting_;
        const bool pingChannel = right && e.channelID == kUnreliable;
        if (!right) {
          // Not from the one peer: not listened to.
        } else if (!decodeNetMessage(e.packet->data, e.packet->dataLength, event.message, error)) {
          refuse(error);
          // ENet raises no disconnect event for a connection this side closes at once, so the
          // departure is reported here.
          if (!peer_) events.push_back({tNetEvent::neLeft, {}});
        } else if (pingChannel != (event.message.type == ntPing || event.message.type == ntPong)) {
          // Caught in both directions: a ping or pong on the reliable channel, or another message
          // on the unreliable one.
          refuse("a message on the wrong channel");
          if (!peer_) events.push_back({tNetEvent::neLeft, {}});
        } else {
          events.push_back(std::move(event));
        }
        // Decoding is finished by now, and the receiver owns the packet whether its message was
        // accepted or not.
        enet_packet_destroy(e.packet);
        break;
      }
      case ENET_EVENT_TYPE_NONE: break;
    }
  }
}

}  // namespace dustup
