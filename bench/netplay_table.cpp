// The network game's figures, through a relay that delays every packet: for one-way delays of 0,
// 50 and 100 ms (the last two also with a jitter of 20 ms either way), a minute of battle (3600 frames) in which both players press and let go keys
// all the time. Prints the input delay the handshake chose (the frames from a key to the
// picture, on both machines), the frames held waiting per minute on each side, and the bytes a
// second each way: the UDP payloads the relay carried, and ENet's own count. Run it from a build
// folder: bench/netplay_table (the game must be built beside it).

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "e2e/udp_relay.h"

namespace {

namespace fs = std::filesystem;
using dustup::e2e::tUdpRelay;

constexpr int kFrames = 3600;

std::string readText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Keys pressed and let go every few frames for the whole minute, after the key that starts it.
std::string busyKeys(const char* a, const char* b, int offset) {
  std::string s = "20 tap Space\n";
  for (int f = 100 + offset; f < kFrames; f += 12) {
    s += std::to_string(f) + " down " + a + "\n" + std::to_string(f + 5) + " up " + a + "\n";
    s += std::to_string(f + 6) + " down " + b + "\n" + std::to_string(f + 10) + " up " + b + "\n";
  }
  return s;
}

// Runs the game in `dir` with the arguments; returns its console output.
std::string run(const fs::path& dir, const std::string& arguments, const std::string& keys) {
  fs::create_directories(dir);
  std::ofstream(dir / "keys.txt") << keys;
  const std::string command = "cd '" + dir.string() + "' && '" DUSTUP_BINARY_DIR "/dustup' --headless --log run.log " +
                              arguments + " --input keys.txt >out.txt 2>&1";
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
  return readText(dir / "out.txt");
}

long numberAfter(const std::string& text, const std::string& what) {
  const size_t at = text.find(what);
  return at == std::string::npos ? -1 : std::atol(text.c_str() + at + what.size());
}

}  // namespace

int main() {
  const fs::path scratch = fs::temp_directory_path() / ("dustup_netplay_table_" + std::to_string(getpid()));
  std::printf("one-way ms  jitter ms  delay D  held/min host  held/min guest  B/s to host  B/s to guest  ENet B/s out (host)\n");
  for (const auto& [oneWay, jitter] : std::vector<std::pair<int, int>>{{0, 0}, {50, 0}, {50, 20}, {100, 0}, {100, 20}}) {
    const uint16_t port = tUdpRelay::freePort();
    std::string host, guest;
    uint64_t toHost = 0, toGuest = 0;
    {
      tUdpRelay relay(port, oneWay, jitter);
      const std::string common = " --frames " + std::to_string(kFrames);
      std::thread h([&] {
        host = run(scratch / "host", "--name hal --seed 3 --host " + std::to_string(port) + common, busyKeys("Up", "Left", 0));
      });
      std::thread g([&] {
        guest = run(scratch / "guest", "--name gus --join 127.0.0.1:" + std::to_string(relay.port()) + common,
                    busyKeys("Down", "Right", 3));
      });
      h.join();
      g.join();
      toHost = relay.bytesToHost();
      toGuest = relay.bytesToGuest();
    }
    const std::string hostLog = readText(scratch / "host" / "run.log"), guestLog = readText(scratch / "guest" / "run.log");
    const double minutes = kFrames / 3600.0, seconds = kFrames / 60.0;
    std::printf("%10d  %9d  %7ld  %13ld  %14ld  %11.0f  %12.0f  %19ld\n", oneWay, jitter,
                numberAfter(host, "input delay "), long(double(numberAfter(hostLog, "frames, ")) / minutes),
                long(double(numberAfter(guestLog, "frames, ")) / minutes), double(toHost) / seconds,
                double(toGuest) / seconds, numberAfter(hostLog, "held waiting for gus; "));
  }
  fs::remove_all(scratch);
  return 0;
}
