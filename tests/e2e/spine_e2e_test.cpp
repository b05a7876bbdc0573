// The program's start-up, log file and shutdown, run as a whole.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/temp_dir.h"
#include "testdata.h"

namespace {

namespace fs = std::filesystem;

// Runs the program in `dir` with `environment` in front; the exit code, -1 if it did not exit.
int run(const fs::path& dir, const std::string& arguments, const std::string& environment = "") {
  // The cd makes relative names in the arguments, and out.txt, land in the test's folder. The
  // environment text goes to the shell as it stands, so it can hold variable assignments or whole
  // commands ending in a semicolon. Each run overwrites out.txt, so a test must read it before the
  // next run.
  const std::string command = "cd '" + dir.string() + "' && " + environment + " '" DUSTUP_BINARY_DIR
                              "/dustup' " + arguments + " >out.txt 2>&1";
  const int status = std::system(command.c_str());
  // std::system returns a wait status, not the exit code: on Linux an exit with 2 arrives as 512,
  // and WEXITSTATUS takes the 2 back out.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file that can't be opened gives an empty list, so callers check the size before they use the
// first or last line.
std::vector<std::string> lines(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// "2024-03-16 14:05:09 message"
bool isLogLine(const std::string& l) {
  // A 'd' stands for any digit and every other character for itself. The shape is 20 characters
  // long with its closing space, which is why isSummaryLine cuts the message out from position 20.
  const std::string shape = "dddd-dd-dd dd:dd:dd ";
  if (l.size() < shape.size()) return false;
  // The cast to uint8_t keeps a byte above 127 from reaching isdigit as a negative number, which
  // is undefined.
  for (size_t i = 0; i < shape.size(); i++)
    if (shape[i] == 'd' ? !std::isdigit(uint8_t(l[i])) : l[i] != shape[i]) return false;
  return true;
}

// "System is 166.0MHZ with 32.0MB ram (MMX)" after the time stamp.
bool isSummaryLine(const std::string& l) {
  // substr throws when its start is past the end of the string, so shorter lines are turned away
  // first.
  if (l.size() < 20) return false;
  const std::string m = l.substr(20);
  const size_t mhz = m.find("MHZ with "), mb = m.find("MB ram");
  if (!m.starts_with("System is ") || mhz == std::string::npos || mb == std::string::npos) return false;
  // "System is " has 10 characters and "MHZ with " has 9. In the sample mhz is 15 and mb is 28, so
  // the clock is the 5 characters from 10, "166.0", and the memory the 4 from 24, "32.0".
  const std::string clock = m.substr(10, mhz - 10), memory = m.substr(mhz + 9, mb - mhz - 9);
  const std::string tail = m.substr(mb + 6);
  auto oneDecimal = [](const std::string& n) {
    return n.size() >= 3 && n[n.size() - 2] == '.' && n.find_first_not_of("0123456789.") == std::string::npos;
  };
  // Without " (MMX)" the line still ends in the space after "ram", so a single space is the other
  // accepted tail.
  return oneDecimal(clock) && oneDecimal(memory) && (tail == " (MMX)" || tail == " ");
}

// Keeps the line ends, so a test can compare the whole console output exactly. A missing file
// reads as empty text.
std::string text(const fs::path& file) {
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(SpineRun, HeadlessFramesWriteTheLog) {
  const dustup::testing::tTempDir scratch;
  const fs::path& dir = scratch.path;
  ASSERT_EQ(run(dir, "--headless --frames 10 --log x.log"), 0) << text(dir / "out.txt");
  const std::vector<std::string> log = lines(dir / "x.log");
  ASSERT_GE(log.size(), 3u);
  for (const std::string& l : log) EXPECT_TRUE(isLogLine(l)) << l;
  EXPECT_TRUE(log.front().ends_with(" [init] Logging")) << "the first line of the file";
  bool hasSummary = false, hasMainTimer = false;
  for (const std::string& l : log) {
    hasSummary |= isSummaryLine(l);
    hasMainTimer |= l.find(" main                 ") != std::string::npos;
  }
  EXPECT_TRUE(hasSummary);
  EXPECT_TRUE(hasMainTimer) << "the timer report is written at shutdown";
  EXPECT_TRUE(log.back().ends_with(" [close] Logging"));
  EXPECT_FALSE(fs::exists(dir / "dustup.log"));
}

TEST(SpineRun, DefaultLogNameAndHelp) {
  const dustup::testing::tTempDir scratch;
  const fs::path& dir = scratch.path;
  ASSERT_EQ(run(dir, "--headless --frames 1"), 0) << text(dir / "out.txt");
  EXPECT_TRUE(fs::exists(dir / "dustup.log"));
  ASSERT_EQ(run(dir, "--help"), 0);
  const std::string help = text(dir / "out.txt");
  for (const char* option : {"--log FILE", "--seed N", "--fixed-dt S", "--frames N", "--headless", "--input FILE",
                             "--screenshot FILE", "--shots DIR", "--summary FILE", "--music FILE", "--every K", "--scale N", "--fullscreen",
                             "--uncapped", "--help"})
    EXPECT_NE(help.find(option), std::string::npos) << option;
}

TEST(SpineRun, MusicFromTheFolderTheUserStartedIn) {
  DUSTUP_NEEDS_TESTDATA("xm");
  const std::string testData = dustup::testDataDir().string();
  const fs::path xm = dustup::testDataFile("xm", "stereo.xm");
  const dustup::testing::tTempDir scratch;
  const fs::path& dir = scratch.path;
  // A launcher that works elsewhere (./play) says where the user was.
  ASSERT_EQ(run(dir, "--headless --frames 30 --log run.log --music xm/stereo.xm", "DUSTUP_START_DIR='" + testData + "'"),
            0)
      << text(dir / "out.txt");
  EXPECT_NE(text(dir / "run.log").find("Music play called on " + testData + "/xm/stereo.xm"), std::string::npos);
  // Without it, the name is from the working folder.
  fs::copy_file(xm, dir / "song.XM");
  ASSERT_EQ(run(dir, "--headless --frames 30 --log run.log --music song.XM"), 0) << text(dir / "out.txt");
  EXPECT_NE(text(dir / "run.log").find("Music play called on song.XM"), std::string::npos);
}

TEST(SpineRun, ABadMusicFileIsAUserErrorNamingIt) {
  const dustup::testing::tTempDir scratch;
  const fs::path& dir = scratch.path;
  std::ofstream(dir / "broken.xm") << "not a module";
  EXPECT_EQ(run(dir, "--headless --frames 1 --music broken.xm"), 2);
  const std::string out = text(dir / "out.txt");
  EXPECT_NE(out.find("Error: broken.xm: X96: not an X96 file"), std::string::npos) << out;
  EXPECT_EQ(out.find("An error has occured"), std::string::npos) << out;
}

// Values outside an option's range, and files named for reading that cannot be read, end the
// program before it starts, with exit code 2 and one line naming the option (and the file and
// the system's reason); none of them runs headless instead or runs an empty script.
TEST(SpineRun, BadOptionIsAUserError) {
  const dustup::testing::tTempDir scratch;
  const fs::path& dir = scratch.path;
  fs::create_directories(dir / "folder");
  const std::pair<const char*, const char*> cases[] = {
      {"--headless --frames x", "Error: --frames needs a whole number from 0 to 1000000000, got \"x\"\n"},
      {"--scale 1000 --frames 1", "Error: --scale needs a whole number from 1 to 16, got \"1000\"\n"},
      {"--headless --frames 1 --input folder", "Error: Cannot read folder (--input): Is a directory\n"},
      {"--headless --frames 1 --input keys.txt", "Error: Cannot read keys.txt (--input): No such file or directory\n"},
      {"--headless --frames 1 --music gone.xm", "Error: Cannot read gone.xm (--music): No such file or directory\n"},
      {"--headless --frames 1 --music folder", "Error: Cannot read folder (--music): Is a directory\n"},
      {"--headless --replay old.dtr", "Error: Cannot read old.dtr (--replay): No such file or directory\n"},
  };
  for (const auto& [arguments, message] : cases) {
    EXPECT_EQ(run(dir, arguments, "SDL_VIDEODRIVER=dummy"), 2) << arguments;
    EXPECT_EQ(text(dir / "out.txt"), message) << arguments;
  }
}

TEST(SpineRun, BadCPUHZEndsThroughTheFatalReport) {
  const dustup::testing::tTempDir scratch;
  const fs::path& dir = scratch.path;
  EXPECT_EQ(run(dir, "--headless --frames 1", "CPUHZ=fast"), 255);
  const std::string shown = text(dir / "out.txt");
  EXPECT_NE(shown.find("tGeneralError: CPUHZ is set but is not a positive number: \"fast\""), std::string::npos)
      << shown;
  EXPECT_NE(shown.find("Stack Trace:"), std::string::npos);
}

TEST(SpineRun, ALogFileThatCannotBeCreatedIsFatal) {
  const dustup::testing::tTempDir scratch;
  const fs::path& dir = scratch.path;
  EXPECT_EQ(run(dir, "--headless --frames 1 --log nowhere/x.log"), 255);
  EXPECT_NE(text(dir / "out.txt").find("tGeneralError: Could not create log file \"nowhere/x.log\""), std::string::npos)
      << text(dir / "out.txt");
}

// Pictures and the log that cannot be written are failures with the file and the reason, and
// the closing "Screenshots:" lines name only what was written.
TEST(SpineRun, FilesThatCannotBeWrittenAreFailures) {
  const dustup::testing::tTempDir scratch;
  const fs::path& dir = scratch.path;
  std::ofstream(dir / "afile") << "a file, so no folder can be made under it";
  // The full device through a link, so that no writer can remove the device node itself.
  fs::create_symlink("/dev/full", dir / "full");
  struct tCase {
    const char* arguments;
    const char* limits;
    const char* message;
  } cases[] = {
      {"--screenshot full", "", "Error: could not write the screenshot full: No space left on device\n"},
      {"--shots afile/deeper", "", "Error: could not write the screenshot afile/deeper/frame000000.png: Not a directory\n"},
      // 4 KiB: the log fits, the first picture (compressed, about 5 KB) does not.
      {"--shots shots", "trap '' XFSZ; ulimit -f 8;", "Error: could not write the screenshot shots/frame000000.png: File too large\n"},
      {"--log full", "", "Error: could not write the log file full: No space left on device\n"},
  };
  for (const tCase& c : cases) {
    fs::remove_all(dir / "shots");
    fs::create_directories(dir / "shots");
    EXPECT_EQ(run(dir, std::string("--headless --frames 3 ") + c.arguments, c.limits), 1) << c.arguments;
    const std::string shown = text(dir / "out.txt");
    EXPECT_NE(shown.find(c.message), std::string::npos) << c.arguments << ": " << shown;
    EXPECT_EQ(shown.find("Screenshots:"), std::string::npos) << c.arguments << ": " << shown;
    EXPECT_TRUE(fs::is_empty(dir / "shots")) << c.arguments;
  }
  fs::remove_all(dir / "shots");
  fs::create_directories(dir / "shots");
  ASSERT_EQ(run(dir, "--headless --frames 5 --shots shots --every 2 --screenshot last.png"), 0) << text(dir / "out.txt");
  const std::string shown = text(dir / "out.txt");
  EXPECT_NE(shown.find("Screenshots: shots/ (3 pictures)\nScreenshots: last.png\n"), std::string::npos) << shown;
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "shots"), fs::directory_iterator{}), 3);
}

TEST(SpineRun, CPUHZSkipsTheMeasurement) {
  const dustup::testing::tTempDir scratch;
  const fs::path& dir = scratch.path;
  // No frames: the start-up's entries are few enough that the recent log at the end (shown with
  // --verbose) still holds the clock line, which only ever reaches the log history.
  ASSERT_EQ(run(dir, "--headless --frames 0 --log run.log --verbose", "CPUHZ=233000000"), 0) << text(dir / "out.txt");
  const std::string shown = text(dir / "out.txt");
  EXPECT_NE(shown.find("clock: 233.0 MHz from CPUHZ"), std::string::npos) << "shown in the recent log at the end";
  EXPECT_NE(text(dir / "run.log").find(" System is 233.0MHZ with "), std::string::npos);
}

}  // namespace
