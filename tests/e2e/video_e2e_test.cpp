// The program run headless: frames, a screenshot of the last one, the shots of every K-th.
#include <gtest/gtest.h>
#include <png.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct tPng {
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

bool readPng(const fs::path& file, tPng& out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file.c_str())) return false;
  image.format = PNG_FORMAT_BGRA;
  out.width = image.width;
  out.height = image.height;
  out.pixels.resize(size_t(image.width) * image.height);
  const bool ok = png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr);
  png_image_free(&image);
  return ok;
}

// Runs the program from a scratch folder that is not its own, so resources are found next to
// the executable.
int runProgram(const fs::path& dir, const std::string& arguments) {
  const std::string command = "cd '" + dir.string() + "' && '" DUSTUP_BINARY_DIR "/dustup' " +
                              arguments + " >out.txt 2>&1";
  return std::system(command.c_str());
}

fs::path scratch(const std::string& name) {
  // Other builds may run the same tests at the same time.
  const fs::path dir = fs::path(::testing::TempDir()) / (name + "_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

TEST(HeadlessRun, WritesTheLastFrameAsA320x240Png) {
  const fs::path dir = scratch("dustup_e2e_shot");
  ASSERT_EQ(runProgram(dir, "--headless --frames 5 --screenshot s.png"), 0)
      << std::ifstream(dir / "out.txt").rdbuf();
  tPng png;
  ASSERT_TRUE(readPng(dir / "s.png", png));
  EXPECT_EQ(png.width, 320u);
  EXPECT_EQ(png.height, 240u);
}

TEST(HeadlessRun, WritesEveryKthFrameAndEscapeFromAScriptQuits) {
  const fs::path dir = scratch("dustup_e2e_shots");
  fs::create_directories(dir / "shots");
  std::ofstream(dir / "keys.txt") << "# Escape on the fourth frame\n4 down Escape\n";
  ASSERT_EQ(runProgram(dir, "--headless --frames 100 --input keys.txt --shots shots --every 2"), 0)
      << std::ifstream(dir / "out.txt").rdbuf();
  EXPECT_TRUE(fs::exists(dir / "shots" / "frame000000.png"));
  EXPECT_TRUE(fs::exists(dir / "shots" / "frame000002.png"));
  EXPECT_FALSE(fs::exists(dir / "shots" / "frame000001.png"));
  EXPECT_FALSE(fs::exists(dir / "shots" / "frame000010.png")) << "Escape ended the run early";
}

TEST(HeadlessRun, BadInputScriptIsAUserError) {
  const fs::path dir = scratch("dustup_e2e_badscript");
  std::ofstream(dir / "keys.txt") << "4 press Escape\n";
  const int status = runProgram(dir, "--headless --frames 3 --input keys.txt");
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
}

}  // namespace
