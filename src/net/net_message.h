#pragma once
// The messages two peers of a networked battle exchange, one message a packet, and their
// encoding. Every message read from the network goes through decodeNetMessage, which checks its
// type, its length, its counts and its key codes before anything uses it; what the frame numbers
// mean is for the lockstep to check. The messages are described in docs/netplay.md.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dustup {

// Raised whenever a message changes its meaning; peers of different protocols refuse each other.
constexpr uint16_t kNetProtocol = 1;
constexpr size_t kNetNameLength = 16;   // a player's name: 1 to 16 printable ASCII characters
constexpr size_t kNetBuildLength = 80;  // the build's version string
constexpr size_t kNetMostKeys = 32;     // key changes of one player in one frame
constexpr uint8_t kNetRelease = 0x80;   // a key's code with this bit: the key was let go
constexpr uint8_t kNetMostDelay = 30;   // input delay in frames: half a second
constexpr uint32_t kNetLongestMatch = 99;  // round wins that take a match

// The keys that cross the network, by their index: what a player does in the battle, the
// computer's flat shot, and the pause both sides obey. Each side turns them into the keys its own
// controllers read.
enum tNetKey : uint8_t {
  nkFire, nkLeft, nkRight, nkUp, nkDown, nkWeaponNext, nkWeaponPrevious, nkNextTank, nkFlatShot, nkPause,
  nkCount
};

enum tNetMessageType : uint8_t {
  ntHello = 1,    // guest to host: who is asking, with which versions
  ntWelcome = 2,  // host to guest: accepted, with the battle's settings
  ntRefuse = 3,   // either way: the versions differ; the connection closes after it
  ntInput = 4,    // one player's key changes for one frame
  ntHash = 5,     // the world's fingerprint after a frame
  ntPing = 6,     // unreliable: answered by a pong carrying the same stamp
  ntPong = 7,
};

// The versions a peer must share with the other.
struct tNetVersions {
  uint16_t protocol = kNetProtocol;
  uint16_t replayFormat = 0;
  std::string build;
  bool operator==(const tNetVersions&) const = default;
};

// The battle the host chose.
struct tNetSettings {
  uint64_t seed = 0;
  float frameTime = 0;       // seconds per frame
  uint32_t matchLength = 3;  // round wins that take the match, 1 to kNetLongestMatch
  bool classic = false;
  uint8_t delay = 2;         // input delay in frames
};

struct tNetMessage {
  tNetMessageType type = ntPing;
  tNetVersions versions;     // hello, welcome, refuse
  std::string name;          // hello, welcome: the sender's player name
  tNetSettings settings;     // welcome
  uint32_t frame = 0;        // input, hash
  std::vector<uint8_t> keys; // input: tNetKey codes, with kNetRelease for a key let go
  uint64_t hash = 0;         // hash
  uint32_t stamp = 0;        // ping, pong: the sender's clock in milliseconds
};

std::vector<uint8_t> encodeNetMessage(const tNetMessage& message);
// False, with what is wrong, for bytes that are not exactly one well-formed message.
bool decodeNetMessage(const uint8_t* data, size_t size, tNetMessage& message, std::string& error);

// A name a player may go by: 1 to 16 printable ASCII characters.
bool validPlayerName(const std::string& name);

// "protocol 1, replay format 1, Dustup ..." for the refusal messages.
std::string versionsText(const tNetVersions& versions);

}  // namespace dustup
