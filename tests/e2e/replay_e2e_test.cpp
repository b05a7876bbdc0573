// Replays: a recorded battle played back headless reaches the same picture, byte for byte, and a
// replay that cannot be played is refused with the file and the reason.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "e2e/run_program.h"

namespace dustup::e2e {
namespace {

std::string bytesOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Into a battle, flying, firing both weapons, a pause held for half a second, the mouse moved:
// a minute of play.
const char* const kBattle =
    "10 tap Space\n"
    "120 down Up\n200 up Up\n210 down Right\n300 up Right\n"
    "320 tap Space\n400 tap ]\n420 down Space\n520 up Space\n"
    "600 tap P\n630 tap P\n"
    "700 mouse 100 80\n710 buttons 1\n720 buttons 0\n"
    "800 down Left\n1400 up Left\n1500 tap Space\n2000 tap N\n2500 tap [\n2600 tap Space\n";

TEST(Replay, ARecordedBattlePlaysBackToTheSamePicture) {
  const tRun recorded = runGame("replay_record", kHeadless + " --seed 11 " + kFixedFrames +
                                                     " --frames 3600 --record r.dtr --screenshot last.png",
                                kBattle);
  ASSERT_EQ(recorded.exitCode, 0) << recorded.console;
  EXPECT_EQ(failureSigns(recorded), "") << failureReport(recorded);
  EXPECT_NE(recorded.console.find("Recorded 3600 frames to r.dtr"), std::string::npos) << recorded.console;
  // A minute with a fixed frame time: a byte a frame and the fingerprints.
  const std::string replay = bytesOf(recorded.dir / "r.dtr");
  EXPECT_LT(replay.size(), 8000u);
  EXPECT_GT(recorded.count("Explosion took"), 0) << "the battle should see a shot land";

  const tRun played =
      runGame("replay_play", kHeadless + " --replay '" + (recorded.dir / "r.dtr").string() + "' --screenshot last.png");
  ASSERT_EQ(played.exitCode, 0) << played.console;
  EXPECT_NE(played.console.find("Replayed 3600 frames"), std::string::npos) << played.console;
  const std::string a = bytesOf(recorded.dir / "last.png"), b = bytesOf(played.dir / "last.png");
  EXPECT_FALSE(a.empty());
  EXPECT_TRUE(a == b) << "the replay's last picture differs from the recording's";
  EXPECT_EQ(played.count("Explosion took"), recorded.count("Explosion took"));
}

// The same recording played by the other build: the WebAssembly build (under node) and this
// build's game each play the other's recording to the end and to the same last picture.
TEST(Replay, ARecordingOfEitherBuildPlaysToTheEndInTheOther) {
  if (webProgram().empty()) GTEST_SKIP() << "no WebAssembly build to play against (DUSTUP_WEB_PROGRAM)";
  const struct {
    const char* name;
    std::string recorder, player;
  } directions[] = {{"native_to_web", nativeProgram(), webProgram()}, {"web_to_native", webProgram(), nativeProgram()}};
  for (const auto& d : directions) {
    const std::string name = d.name;
    const tRun recorded = runGame("cross_record_" + name,
                                  kHeadless + " --seed 11 " + kFixedFrames + " --frames 3600 --record r.dtr --screenshot last.png",
                                  kBattle, "", d.recorder);
    ASSERT_EQ(recorded.exitCode, 0) << name << "\n" << recorded.console;
    const tRun played = runGame("cross_play_" + name,
                                kHeadless + " --replay '" + (recorded.dir / "r.dtr").string() + "' --screenshot last.png", "",
                                "", d.player);
    ASSERT_EQ(played.exitCode, 0) << name << "\n" << played.console;
    EXPECT_NE(played.console.find("Replayed 3600 frames"), std::string::npos) << name << "\n" << played.console;
    // The builds' PNG encoders differ: the pictures are compared pixel for pixel.
    tPicture a, b;
    ASSERT_TRUE(readPicture(recorded.dir / "last.png", a)) << name;
    ASSERT_TRUE(readPicture(played.dir / "last.png", b)) << name;
    EXPECT_TRUE(a.pixels == b.pixels) << name << ": the replay's last picture differs from the recording's";
  }
}

TEST(Replay, AReplayThatCannotBePlayedIsRefusedWithTheReason) {
  const tRun recorded =
      runGame("replay_source", kHeadless + " --seed 3 " + kFixedFrames + " --frames 200 --record r.dtr", "20 tap Space\n");
  ASSERT_EQ(recorded.exitCode, 0) << recorded.console;
  const std::string good = bytesOf(recorded.dir / "r.dtr");
  ASSERT_GT(good.size(), 40u);
  const size_t buildAt = 7, buildLength = uint8_t(good[6]);
  std::string otherSeed = good, otherBuild = good;
  otherSeed[buildAt + buildLength] ^= 1;  // the seed's low byte
  otherBuild[buildAt] = 'X';
  struct tCase {
    const char* name;
    std::string bytes;
    std::string message;
  };
  const tCase cases[] = {
      {"cut.dtr", good.substr(0, good.size() / 2), "cut.dtr is damaged: the file is cut short"},
      {"seed.dtr", otherSeed, "seed.dtr: replay diverges at frame 59"},
      {"build.dtr", otherBuild, "build.dtr was recorded by Xustup"},
      {"text.dtr", "not a replay at all", "text.dtr is damaged: not a replay"},
  };
  for (const tCase& c : cases) {
    std::ofstream(recorded.dir / c.name, std::ios::binary) << c.bytes;
    const tRun run = runGame(std::string("replay_bad_") + c.name, kHeadless + " --replay '" + (recorded.dir / c.name).string() + "'");
    EXPECT_EQ(run.exitCode, 2) << c.name << ": " << run.console;
    EXPECT_NE(run.console.find(c.message), std::string::npos) << c.name << ": " << run.console;
    EXPECT_EQ(failureSigns(run).find("Sanitizer"), std::string::npos) << failureReport(run);
  }
  // The seed and the frame time come from the recording; asking for others is a usage error.
  const std::string replay = " --replay '" + (recorded.dir / "r.dtr").string() + "'";
  const struct {
    std::string arguments, script, message;
  } options[] = {
      {" --seed 4", "", "was recorded with --seed 3"},
      {" --fixed-dt 0.02", "", "was recorded with --fixed-dt 0.0166667"},
      {"", "10 tap Space\n", "--replay plays the recorded input; it takes no --input"},  // given as --input keys.txt
  };
  for (const auto& o : options) {
    const tRun run = runGame("replay_options", kHeadless + replay + o.arguments, o.script);
    EXPECT_EQ(run.exitCode, 2) << o.arguments << ": " << run.console;
    EXPECT_NE(run.console.find(o.message), std::string::npos) << o.arguments << ": " << run.console;
  }
}

}  // namespace
}  // namespace dustup::e2e
