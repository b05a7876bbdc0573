// The converters as a user runs them: what they do when the output cannot be written (a full
// device, a file-size limit standing in for a full disk, a folder in the way), when the output
// would replace the input, and how much memory a file that claims far more than it holds takes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/temp_dir.h"
#include "peak_memory.h"
#include "testdata.h"

namespace {

namespace fs = std::filesystem;

struct tToolRun {
  int exitCode = -1;
  std::string output;  // stdout and stderr
};

// Runs `command` in `dir` through the shell, after `limits` (shell commands such as ulimit).
tToolRun runIn(const fs::path& dir, const std::string& command, const std::string& limits = "") {
  const std::string line = "cd '" + dir.string() + "' && " + limits + " " + command + " >out.txt 2>&1";
  const int status = std::system(line.c_str());
  tToolRun r;
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(dir / "out.txt");
  r.output = std::string(std::istreambuf_iterator<char>(in), {});
  return r;
}

std::vector<std::string> filesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename() != "out.txt") names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string quoted(const char* path) { return std::string("'") + path + "'"; }

// Each conversion, with an input big enough that its output passes 4 KiB.
struct tConversion {
  const char* name;
  std::string command;  // "IN" and "OUT" stand for the files
  std::string input;    // file name of the input inside the folder
};

class ConverterFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    DUSTUP_NEEDS_TESTDATA("wav", "bmp", "xm");
    const std::string wav = dustup::testDataFile("wav", "chirp_stereo16.wav");
    fs::copy_file(wav, dir.path / "in.wav");
    fs::copy_file(dustup::testDataFile("bmp", "rgb24_17x9.bmp"), dir.path / "small.bmp");
    ASSERT_EQ(runIn(dir.path, quoted(P96_TOOL) + " encode small.bmp in.p96").exitCode, 0);
    ASSERT_EQ(runIn(dir.path, quoted(A96_TOOL) + " encode in.wav in.a96").exitCode, 0);
    fs::copy_file(dustup::testDataFile("xm", "juho_-_ihana_paiva.xm"), dir.path / "in.xm");
    // A noisy picture whose P96 and PNG are both larger than 4 KiB.
    std::string bmp = "BM";
    auto le = [&](uint32_t v, int n) {
      for (int i = 0; i < n; i++) bmp.push_back(char(v >> (8 * i)));
    };
    const uint32_t w = 64, h = 64, rowBytes = w * 3;
    le(54 + rowBytes * h, 4), le(0, 4), le(54, 4), le(40, 4), le(w, 4), le(h, 4), le(1, 2), le(24, 2);
    for (int i = 0; i < 6; i++) le(0, 4);
    uint32_t x = 12345;
    for (uint32_t i = 0; i < rowBytes * h; i++) bmp.push_back(char((x = x * 1103515245u + 12345u) >> 24));
    std::ofstream(dir.path / "in.bmp", std::ios::binary) << bmp;
    ASSERT_EQ(runIn(dir.path, quoted(P96_TOOL) + " encode in.bmp noisy.p96").exitCode, 0);
    before = filesIn(dir.path);
  }
  std::vector<tConversion> conversions() const {
    return {{"p96 encode", quoted(P96_TOOL) + " encode in.bmp OUT", "in.bmp"},
            {"p96 decode", quoted(P96_TOOL) + " decode noisy.p96 OUT", "noisy.p96"},
            {"a96 encode", quoted(A96_TOOL) + " encode in.wav OUT", "in.wav"},
            {"a96 decode", quoted(A96_TOOL) + " decode in.a96 OUT", "in.a96"},
            {"x96 import", quoted(X96_TOOL) + " import in.xm OUT", "in.xm"},
            {"x96 render", quoted(X96_TOOL) + " render in.xm OUT --seconds 1", "in.xm"}};
  }
  static std::string with(std::string command, const std::string& out) {
    return command.replace(command.find("OUT"), 3, out);
  }
  dustup::testing::tTempDir dir;
  std::vector<std::string> before;
};

// The full device is reached through a link: a writer that removes its output on failure (as
// libpng's file writer does) then removes the link, never the device node.
TEST_F(ConverterFiles, AFullDeviceIsAFailureWithThePathAndTheReason) {
  for (const tConversion& c : conversions()) {
    fs::create_symlink("/dev/full", dir.path / "full");
    const tToolRun r = runIn(dir.path, with(c.command, "full"));
    EXPECT_EQ(r.exitCode, 1) << c.name << ": " << r.output;
    EXPECT_NE(r.output.find("full: No space left on device"), std::string::npos) << c.name << ": " << r.output;
    EXPECT_TRUE(fs::is_symlink(dir.path / "full")) << c.name << ": the output was removed";
    fs::remove(dir.path / "full");
  }
}

// The file-size limit makes the write fail part way, as a full disk does: the output is not
// left behind, neither under its name nor under a temporary one, and an older file under the
// name stays as it was.
TEST_F(ConverterFiles, AWriteThatFailsPartWayLeavesNoFile) {
  std::ofstream(dir.path / "old.bin") << "the older output";
  before = filesIn(dir.path);
  for (const tConversion& c : conversions()) {
    for (const char* out : {"out.bin", "old.bin"}) {
      const tToolRun r = runIn(dir.path, with(c.command, out), "trap '' XFSZ; ulimit -f 4;");
      EXPECT_EQ(r.exitCode, 1) << c.name << ": " << r.output;
      EXPECT_NE(r.output.find(std::string(out) + ": File too large"), std::string::npos) << c.name << ": " << r.output;
      EXPECT_EQ(filesIn(dir.path), before) << c.name;
      std::ifstream old(dir.path / "old.bin");
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "the older output") << c.name;
    }
  }
}

// The last step, putting the finished file in place, can fail too: here a folder holds the name.
TEST_F(ConverterFiles, AnOutputThatCannotBePutInPlaceLeavesNoFile) {
  fs::create_directories(dir.path / "taken" / "inside");
  before = filesIn(dir.path);
  for (const tConversion& c : conversions()) {
    const tToolRun r = runIn(dir.path, with(c.command, "taken"));
    EXPECT_EQ(r.exitCode, 1) << c.name << ": " << r.output;
    EXPECT_NE(r.output.find("taken: "), std::string::npos) << c.name << ": " << r.output;
    EXPECT_EQ(filesIn(dir.path), before) << c.name;
    EXPECT_TRUE(fs::exists(dir.path / "taken" / "inside")) << c.name;
  }
}

TEST_F(ConverterFiles, OutputNamingTheInputIsRefused) {
  for (const tConversion& c : conversions()) {
    const std::string link = std::string("link_") + c.input;
    fs::create_symlink(c.input, dir.path / link);
    std::ifstream original(dir.path / c.input, std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(original), {});
    for (const std::string& out : {std::string(c.input), link, "./" + std::string(c.input)}) {
      const tToolRun r = runIn(dir.path, with(c.command, out));
      EXPECT_EQ(r.exitCode, 1) << c.name << " " << out << ": " << r.output;
      EXPECT_NE(r.output.find(out + ": is the input file; the output must be another file"), std::string::npos)
          << c.name << ": " << r.output;
      std::ifstream now(dir.path / c.input, std::ios::binary);
      EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(now), {}) == bytes) << c.name << " " << out << ": input changed";
    }
    fs::remove(dir.path / link);
  }
}

// A successful run replaces an older output and leaves nothing else behind.
TEST_F(ConverterFiles, ASuccessfulRunReplacesTheOutput) {
  for (const tConversion& c : conversions()) {
    std::ofstream(dir.path / "out.bin") << "old";
    const tToolRun r = runIn(dir.path, with(c.command, "out.bin"));
    EXPECT_EQ(r.exitCode, 0) << c.name << ": " << r.output;
    EXPECT_GT(fs::file_size(dir.path / "out.bin"), 4096u) << c.name;
    fs::remove(dir.path / "out.bin");
    EXPECT_EQ(filesIn(dir.path), before) << c.name;
  }
}

// A real transform frame followed by thousands of frames of one payload byte that each claim
// 64 blocks: 65 KB whose header asks for 1.3 GB of samples. The decoder refuses it before it
// sizes anything: the tool fails with the file's name, writes nothing, and stays small.
TEST_F(ConverterFiles, AFileClaimingMoreThanItsBytesHoldIsRefusedInLittleMemory) {
  ASSERT_EQ(runIn(dir.path, quoted(A96_TOOL) + " encode in.wav music.a96 --mode transform").exitCode, 0);
  std::ifstream in(dir.path / "music.a96", std::ios::binary);
  const std::string good(std::istreambuf_iterator<char>(in), {});
  auto le = [&](size_t at, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; i--) v = v << 8 | uint8_t(good[at + size_t(i)]);
    return v;
  };
  const uint32_t first = le(128, 4), length = le(first + 2, 2), blocks = uint8_t(good[first + 8]);
  constexpr uint32_t kBombFrames = 5000;
  std::string bomb = good.substr(0, 128);
  auto put = [&](std::string& to, size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; i++) to[at + size_t(i)] = char(v >> (8 * i));
  };
  put(bomb, 10, 1 + kBombFrames, 4);
  put(bomb, 14, (blocks + 64 * kBombFrames - 2) * 1024, 4);
  const uint32_t frames = 128 + 4 * (1 + kBombFrames);
  bomb.resize(frames + 8 + length + 9 * kBombFrames + 8, 0);
  put(bomb, 128, frames, 4);
  bomb.replace(frames, 8 + length, good, first, 8 + length);
  for (uint32_t i = 0; i < kBombFrames; i++) {
    const uint32_t at = frames + 8 + length + 9 * i;
    put(bomb, 128 + 4 * (1 + i), at, 4);
    put(bomb, at, 321, 2), put(bomb, at + 2, 1, 2), put(bomb, at + 8, 64, 1);
  }
  std::ofstream(dir.path / "bomb.a96", std::ios::binary) << bomb;
  ASSERT_LT(bomb.size(), 70000u);
  const tToolRun r = runIn(dir.path, quoted(A96_TOOL) + " decode bomb.a96 bomb.wav");
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_NE(r.output.find("frame 1 is too short for its 64 blocks"), std::string::npos) << r.output;
  EXPECT_FALSE(fs::exists(dir.path / "bomb.wav"));
  const std::string tool = A96_TOOL;
  const dustup::testing::tChildRun run =
      dustup::testing::runProgram({tool, "decode", (dir.path / "bomb.a96").string(), (dir.path / "bomb.wav").string()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_LT(run.peakMB, 256);
}

// Rendering streams to the file in blocks: half an hour (317 MB of WAVE, into a link to the null
// device) takes no more memory than a second.
TEST_F(ConverterFiles, RenderingHalfAnHourStaysSmall) {
  fs::create_symlink("/dev/null", dir.path / "null.wav");
  const dustup::testing::tChildRun run = dustup::testing::runProgram(
      {X96_TOOL, "render", (dir.path / "in.xm").string(), (dir.path / "null.wav").string(), "--seconds", "1800"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_LT(run.peakMB, 256);
  EXPECT_TRUE(fs::is_symlink(dir.path / "null.wav"));
}

}  // namespace
