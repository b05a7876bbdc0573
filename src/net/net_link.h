#pragma once
// The connection to the one other player, over ENet: one reliable, sequenced channel for the
// keys, the fingerprints and the handshake, one unreliable channel for pings. The host listens
// for a single peer (a second one finds no room); the guest connects to it. A peer that stays
// silent for kNetTimeoutMs is gone. Every packet is decoded and checked before it is handed on;
// one that fails is dropped and counted, and a peer that keeps sending them is disconnected.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/net_message.h"

struct _ENetHost;
struct _ENetPeer;

namespace dustup {

constexpr uint16_t kNetDefaultPort = 24642;
constexpr uint32_t kNetTimeoutMs = 5000;
constexpr uint32_t kNetMostBadMessages = 16;  // refused messages before the peer is cut off

struct tNetEvent {
  enum tKind : uint8_t { neConnected, neMessage, neLeft };
  tKind kind = neMessage;
  tNetMessage message;  // neMessage
};

class tNetLink {
 public:
  // Listens on the port (0: one the system picks) of every interface; raises tUserError when it
  // cannot.
  static std::unique_ptr<tNetLink> listen(uint16_t port);
  // Starts connecting to the host; neConnected or neLeft follows from service.
  static std::unique_ptr<tNetLink> connect(const std::string& host, uint16_t port);
  // Says goodbye to a connected peer and lets the farewell go out.
  ~tNetLink();
  tNetLink(const tNetLink&) = delete;
  tNetLink& operator=(const tNetLink&) = delete;

  // Waits up to `waitMs` for something to happen, then hands on everything that did.
  void service(uint32_t waitMs, std::vector<tNetEvent>& events);
  // Queues the message (pings and pongs unreliably) and sends it at once.
  void send(const tNetMessage& message);
  // A message that decoded but that the protocol does not allow now: dropped and counted like
  // one that did not decode.
  void refuse(const std::string& why);

  bool connected() const { return peer_ != nullptr; }
  uint16_t port() const;  // the port listened on
  uint64_t bytesSent() const;      // the packets' bytes without the UDP and IP headers
  uint64_t bytesReceived() const;
  uint32_t refused() const { return refused_; }
  // The peer is told we left, after what was sent before has gone out, and no longer heard.
  void disconnect();

 private:
  tNetLink() = default;
  // Drops the peer at once, telling it so.
  void cutOff();
  _ENetHost* host_ = nullptr;
  _ENetPeer* peer_ = nullptr;     // the one connected (or connecting) peer
  bool connecting_ = false;       // the guest's peer before the connection is made
  uint32_t refused_ = 0;
};

}  // namespace dustup
