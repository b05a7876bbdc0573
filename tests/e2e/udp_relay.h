#pragma once
// A UDP relay for network tests: what the guest sends to the relay's port goes on to the host's,
// and the host's answers back to the guest, each packet held for a delay drawn afresh (uniformly
// within delay ± jitter), so two programs on loopback play as over a slow network. Packets may
// overtake each other, as on a real one. It counts the bytes each way.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <random>
#include <thread>
#include <vector>

namespace dustup::e2e {

class tUdpRelay {
 public:
  using tClock = std::chrono::steady_clock;

  // Listens on a port of its own for the guest and sends on to 127.0.0.1:hostPort.
  tUdpRelay(uint16_t hostPort, int delayMs, int jitterMs, uint32_t seed = 1)
      : delayMs_(delayMs), jitterMs_(jitterMs), random_(seed) {
    guestSide_ = openSocket(0);
    hostSide_ = openSocket(0);
    port_ = boundPort(guestSide_);
    host_ = loopback(hostPort);
    thread_ = std::thread([this] { run(); });
  }
  ~tUdpRelay() {
    stop_ = true;
    thread_.join();
    close(guestSide_);
    close(hostSide_);
  }

  uint16_t port() const { return port_; }
  uint64_t bytesToHost() const { return toHost_; }
  uint64_t bytesToGuest() const { return toGuest_; }

  // A UDP port free at the moment of asking.
  static uint16_t freePort() {
    const int s = openSocket(0);
    const uint16_t port = boundPort(s);
    close(s);
    return port;
  }

 private:
  struct tPacket {
    bool toHost;
    std::vector<uint8_t> bytes;
  };

  static sockaddr_in loopback(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
  }
  static int openSocket(uint16_t port) {
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    const sockaddr_in a = loopback(port);
    if (s < 0 || bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) std::abort();
    return s;
  }
  static uint16_t boundPort(int s) {
    sockaddr_in a{};
    socklen_t n = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    return ntohs(a.sin_port);
  }

  void run() {
    uint8_t buffer[65536];
    while (!stop_) {
      pollfd fds[2] = {{guestSide_, POLLIN, 0}, {hostSide_, POLLIN, 0}};
      poll(fds, 2, 1);
      for (int i = 0; i < 2; i++) {
        if (!(fds[i].revents & POLLIN)) continue;
        sockaddr_in from{};
        socklen_t n = sizeof from;
        const ssize_t got = recvfrom(fds[i].fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &n);
        if (got < 0) continue;
        if (i == 0) {
          guest_ = from;
          haveGuest_ = true;
        }
        std::uniform_int_distribution<int> spread(-jitterMs_, jitterMs_);
        const auto due = tClock::now() + std::chrono::milliseconds(delayMs_ + spread(random_));
        queue_.emplace(due, tPacket{i == 0, std::vector<uint8_t>(buffer, buffer + got)});
      }
      const auto now = tClock::now();
      while (!queue_.empty() && queue_.begin()->first <= now) {
        const tPacket& p = queue_.begin()->second;
        if (p.toHost) {
          sendto(hostSide_, p.bytes.data(), p.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&host_), sizeof host_);
          toHost_ += p.bytes.size();
        } else if (haveGuest_) {
          sendto(guestSide_, p.bytes.data(), p.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&guest_), sizeof guest_);
          toGuest_ += p.bytes.size();
        }
        queue_.erase(queue_.begin());
      }
    }
  }

  int delayMs_, jitterMs_;
  std::mt19937 random_;
  int guestSide_ = -1, hostSide_ = -1;
  uint16_t port_ = 0;
  sockaddr_in host_{}, guest_{};
  bool haveGuest_ = false;
  std::multimap<tClock::time_point, tPacket> queue_;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> toHost_{0}, toGuest_{0};
  std::thread thread_;
};

}  // namespace dustup::e2e
