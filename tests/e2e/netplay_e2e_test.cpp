// Network play: two headless programs on loopback, through a relay that delays every packet,
// play one battle in lockstep, the input delay in the corner of the picture but not in the
// fingerprints; a difference planted on one side stops both; a guest that dies sends the host
// back to the title; each side shows its title while it waits, and leaves cleanly when told.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>
#include <vector>
#include <thread>

#include "e2e/picture_text.h"
#include "e2e/run_program.h"
#include "e2e/udp_relay.h"

namespace dustup::e2e {
namespace {

std::string bytesOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Into a battle, then both players fly and fire for a minute.
const char* const kHostKeys =
    "20 tap Space\n"
    "100 down Up\n180 up Up\n200 down Right\n320 up Right\n400 tap Space\n500 tap ]\n"
    "600 down Space\n700 up Space\n900 down Left\n1300 up Left\n1500 tap Space\n2000 tap [\n2600 tap Space\n";
const char* const kGuestKeys =
    "150 down Up\n230 up Up\n260 down Left\n420 up Left\n450 tap Space\n700 tap [\n"
    "800 down Space\n860 up Space\n1000 down Right\n1500 up Right\n1800 tap Space\n2400 tap N\n3000 tap Space\n";

// The two sides of one session, run at once.
struct tSession {
  tRun host, guest;
};

tSession playSession(const std::string& name, const std::string& hostArguments, const std::string& guestArguments,
                     const char* hostKeys, const char* guestKeys, int delayMs, int jitterMs) {
  const uint16_t port = tUdpRelay::freePort();
  tUdpRelay relay(port, delayMs, jitterMs);
  tSession s;
  std::thread host([&] {
    s.host = runGame(name + "_host", kHeadless + " --name hal --host " + std::to_string(port) + " " + hostArguments,
                     hostKeys);
  });
  // The guest retries its connection as ENet does, so it may start before the host listens.
  std::thread guest([&] {
    s.guest = runGame(name + "_guest",
                      kHeadless + " --name gus --join 127.0.0.1:" + std::to_string(relay.port()) + " " + guestArguments,
                      guestKeys);
  });
  host.join();
  guest.join();
  return s;
}

// The input delay the session's start chose, as the console says it; 0 when it does not.
int inputDelay(const tRun& run) {
  const std::string said = "input delay ";
  const size_t at = run.console.find(said);
  return at == std::string::npos ? 0 : std::atoi(run.console.c_str() + at + said.size());
}

// A script's events `by` frames later, with player 1's keys turned into `keys`' (name pairs).
std::string shifted(const std::string& script, int by, const std::vector<std::pair<std::string, std::string>>& keys = {}) {
  std::istringstream in(script);
  std::string out;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    int frame = 0;
    std::string what, key;
    words >> frame >> what >> key;
    for (const auto& [from, to] : keys)
      if (key == from) key = to;
    out += std::to_string(frame + by) + " " + what + " " + key + "\n";
  }
  return out;
}

std::string summaryOf(const tRun& run) { return bytesOf(run.dir / "summary.txt"); }

class NetPlayPictures : public GameFontTest {};

// The input delay's figure and the word under it, in the margin left of the world at the bottom.
const tRect kDelayCorner{0, 216, kWorldX, 24};
constexpr uint32_t kWhite = 0xFFFFFF;

TEST_F(NetPlayPictures, TwoMachinesPlayAMinuteInLockstepOverASlowNetwork) {
  const std::string common = "--frames 3600 --record session.dtr --summary summary.txt --screenshot last.png";
  // The host's frame time holds for both.
  const tSession s =
      playSession("net_minute", "--seed 21 " + kFixedFrames + " " + common, common, kHostKeys, kGuestKeys, 100, 20);
  ASSERT_EQ(s.host.exitCode, 0) << s.host.console;
  ASSERT_EQ(s.guest.exitCode, 0) << s.guest.console;
  EXPECT_EQ(failureSigns(s.host), "") << failureReport(s.host);
  EXPECT_EQ(failureSigns(s.guest), "") << failureReport(s.guest);
  EXPECT_NE(s.host.console.find("gus joined"), std::string::npos) << s.host.console;
  EXPECT_NE(s.guest.console.find("Joined hal"), std::string::npos) << s.guest.console;
  // A round trip of about 200 ms: the key reaches the other side within the delay.
  const int delay = inputDelay(s.host);
  EXPECT_GE(delay, 6);
  EXPECT_LE(delay, 9);

  const std::string hostSummary = summaryOf(s.host);
  ASSERT_FALSE(hostSummary.empty());
  EXPECT_EQ(hostSummary, summaryOf(s.guest)) << "the two worlds ended apart";
  EXPECT_GT(s.host.count("Explosion took"), 0) << "the battle should see a shot land";
  // Both recordings hold the same input and play alone to the same end.
  EXPECT_EQ(bytesOf(s.host.dir / "session.dtr"), bytesOf(s.guest.dir / "session.dtr"));
  for (const tRun* side : {&s.host, &s.guest}) {
    const tRun played = runGame("net_minute_replay",
                                kHeadless + " --replay '" + (side->dir / "session.dtr").string() + "' --summary summary.txt");
    ASSERT_EQ(played.exitCode, 0) << played.console;
    EXPECT_NE(played.console.find("Replayed 3600 frames"), std::string::npos) << played.console;
    EXPECT_EQ(summaryOf(played), hostSummary);
  }
  // The same keys played by two players at one machine, each as late as the network made them:
  // the same battle, to the last picture.
  const std::vector<std::pair<std::string, std::string>> toPlayer2 = {
      {"Space", "LeftCtrl"}, {"Left", "A"}, {"Right", "D"}, {"Up", "W"}, {"Down", "S"}, {"[", "Q"}, {"]", "E"}, {"N", "R"}};
  const tRun local = runGame("net_minute_local", kHeadless + " --players 2 --seed 21 " + kFixedFrames +
                                                     " --frames 3600 --summary summary.txt",
                             shifted(kHostKeys, delay) + shifted(kGuestKeys, delay, toPlayer2));
  ASSERT_EQ(local.exitCode, 0) << local.console;
  EXPECT_EQ(summaryOf(local), hostSummary) << "two players at one machine played another battle";
  // The delay is in the window's corner on both sides, though not in the picture compared.
  for (const tRun* side : {&s.host, &s.guest}) {
    tPicture last;
    ASSERT_TRUE(readPicture(side->dir / "last.png", last));
    EXPECT_EQ(texts(last, kDelayCorner, std::to_string(delay), kWhite), 1) << side->dir;
    EXPECT_EQ(texts(last, kDelayCorner, "delay", 0), 1) << side->dir;
  }
}

TEST_F(NetPlayPictures, TheClassicPictureHasNoDelayInItsCorner) {
  const std::string common = "--frames 120 --screenshot last.png";
  const tSession s = playSession("net_classic", "--classic --seed 4 " + common, common, "", "", 0, 0);
  ASSERT_EQ(s.host.exitCode, 0) << s.host.console;
  ASSERT_EQ(s.guest.exitCode, 0) << s.guest.console;
  for (const tRun* side : {&s.host, &s.guest}) {
    tPicture last;
    ASSERT_TRUE(readPicture(side->dir / "last.png", last));
    EXPECT_EQ(texts(last, kDelayCorner, "delay", 0), 0) << side->dir;
  }
}

// Started in a thread, the program says its process number and folder into `watch`; once its
// console says `waiting`, Ctrl-C (as a closed window does) ends it.
tRun interruptedWhileWaiting(const std::string& name, const std::string& arguments, const std::string& waiting) {
  const fs::path watch = dustup::testing::makeScratchDir("dustup_" + name + "_watch");
  tRun run;
  std::thread program([&] {
    run = runGame(name, kHeadless + " --no-config --screenshot waiting.png " + arguments, "",
                  "echo $$ > '" + (watch / "pid.txt").string() + "'; pwd > '" + (watch / "dir.txt").string() + "'; exec");
  });
  bool said = false;
  for (int i = 0; i < 3000 && !said; i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::string dir = bytesOf(watch / "dir.txt");
    if (!dir.empty() && dir.back() == '\n') said = bytesOf(dir.substr(0, dir.size() - 1) + "/out.txt").find(waiting) != std::string::npos;
  }
  EXPECT_TRUE(said) << waiting;
  if (said) kill(pid_t(std::stol(bytesOf(watch / "pid.txt"))), SIGINT);
  program.join();
  fs::remove_all(watch);
  return run;
}

TEST_F(NetPlayPictures, EachSideShowsItsTitleWhileItWaitsAndLeavesCleanlyWhenTold) {
  const std::string port = std::to_string(tUdpRelay::freePort()), nobodys = std::to_string(tUdpRelay::freePort());
  const struct {
    const char* side;
    std::string arguments, says;
  } cases[] = {
      {"host", "--host " + port, "Waiting for a player on port " + port},
      // Nobody listens there: the guest goes on trying until it is told to stop.
      {"guest", "--join 127.0.0.1:" + nobodys, "Joining 127.0.0.1 on port " + nobodys},
  };
  for (const auto& c : cases) {
    const tRun run = interruptedWhileWaiting(std::string("net_waits_") + c.side, c.arguments, c.says);
    EXPECT_EQ(run.exitCode, 0) << c.side << ": " << run.console;
    EXPECT_EQ(failureSigns(run), "") << failureReport(run);
    EXPECT_EQ(run.count("The network game was left before it began"), 1) << c.side;
    tPicture shown;
    ASSERT_TRUE(readPicture(run.dir / "waiting.png", shown)) << c.side;
    EXPECT_EQ(texts(shown, Rect(0, 180, kScreenW, 60), c.says, kWhite), 1) << c.side;
    EXPECT_EQ(texts(shown, Rect(0, 180, kScreenW, 60), "Escape to quit", 0), 1) << c.side;
  }
}

TEST(NetPlay, ADifferencePlantedOnOneSideStopsBothWithinASecond) {
  const std::string common = "--frames 600";
  const tSession s = playSession("net_planted", "--seed 5 " + common, "--plant-seed 6 " + common + " --record guest.dtr",
                                 "20 tap Space\n", "", 0, 0);
  EXPECT_EQ(s.host.exitCode, 3) << s.host.console;
  EXPECT_EQ(s.guest.exitCode, 3) << s.guest.console;
  EXPECT_NE(s.host.console.find("out of step with gus at frame 59"), std::string::npos) << s.host.console;
  EXPECT_NE(s.guest.console.find("out of step with hal at frame 59"), std::string::npos) << s.guest.console;
  EXPECT_EQ(failureSigns(s.host), "") << failureReport(s.host);
  // The side that parted keeps its recording, which plays alone.
  const tRun played =
      runGame("net_planted_replay", kHeadless + " --replay '" + (s.guest.dir / "guest.dtr").string() + "'");
  EXPECT_EQ(played.exitCode, 0) << played.console;
}

TEST(NetPlay, AGuestThatDiesSendsTheHostBackToTheTitleWithinTheTimeout) {
  const uint16_t port = tUdpRelay::freePort();
  tRun host;
  std::thread hostThread([&] {
    host = runGame("net_dies_host", kHeadless + " --name hal --host " + std::to_string(port) + " --seed 8 --frames 3000",
                   "20 tap Space\n");
  });
  // The guest's shell writes its process number and becomes the game; a picture every 300 frames
  // says how far it got.
  const fs::path watch = dustup::testing::makeScratchDir("dustup_net_dies_watch");
  std::thread guestThread([&] {
    runGame("net_dies_guest", kHeadless + " --no-config --name gus --join 127.0.0.1:" + std::to_string(port) +
                                  " --frames 100000 --every 300 --shots '" + watch.string() + "'",
            "", "echo $$ > '" + (watch / "pid.txt").string() + "'; exec");
  });
  // Killed in the battle, at frame 300 or a little after.
  for (int i = 0; i < 6000 && !fs::exists(watch / "frame000300.png"); i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(fs::exists(watch / "frame000300.png"));
  const pid_t guest = pid_t(std::stol(bytesOf(watch / "pid.txt")));
  kill(guest, SIGKILL);
  const auto killed = std::chrono::steady_clock::now();
  guestThread.join();
  hostThread.join();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - killed).count();
  ASSERT_EQ(host.exitCode, 0) << host.console;
  EXPECT_NE(host.console.find("Waiting for gus"), std::string::npos) << host.console;
  EXPECT_NE(host.console.find("gus left"), std::string::npos) << host.console;
  EXPECT_EQ(host.count("gus left; back to the title"), 1);
  // The title's music again, after the battle's.
  EXPECT_EQ(host.count("Music switched to res\\battle1.a96"), 1);
  EXPECT_EQ(host.count("Music switched to res\\dance1.a96"), 1) << "back at the title";
  // ENet's 5 s timeout, then the rest of the 3000 frames at the title.
  EXPECT_LT(seconds, 5.0 + 20.0);
  EXPECT_EQ(failureSigns(host), "") << failureReport(host);
  fs::remove_all(watch);
}

// A page cannot send UDP: the WebAssembly build (under node) refuses both sides of a network
// game in one line, as a usage error, before it waits for anyone.
TEST(NetPlay, TheBrowserBuildSaysNetworkPlayIsNotThere) {
  if (webProgram().empty()) GTEST_SKIP() << "no WebAssembly build (DUSTUP_WEB_PROGRAM)";
  for (const std::string side : {"--host", "--host 24700", "--join 127.0.0.1", "--join localhost:24700"}) {
    const tRun run = runGame("web_no_network", kHeadless + " " + side);
    EXPECT_EQ(run.exitCode, 2) << side << "\n" << run.console;
    EXPECT_NE(run.console.find("Error: Network play is not in the browser build"), std::string::npos)
        << side << "\n" << run.console;
    EXPECT_EQ(run.console.find("Waiting for a player"), std::string::npos) << side;
    EXPECT_EQ(run.console.find("Joining"), std::string::npos) << side;
  }
}

}  // namespace
}  // namespace dustup::e2e
