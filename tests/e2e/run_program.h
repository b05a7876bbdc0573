#pragma once
// Running the whole program headless from a test: a scratch folder per run, an input script,
// the exit code, the console output, the log and the pictures it wrote.
#include <gtest/gtest.h>
#include <png.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "foundation/temp_dir.h"

namespace dustup::e2e {

namespace fs = std::filesystem;

// Every frame lasts one sixtieth of a second of game time.
inline const std::string kFixedFrames = "--fixed-dt 0.0166667";
inline const std::string kHeadless = "--headless";
// The design's own picture, without the port's drawings: what the seeded runs and stored pictures
// compare.
inline const std::string kClassic = "--headless --classic";
constexpr int32_t kScreenW = 320, kScreenH = 240;
// The world is shown with its left edge at screen x = 32.
constexpr int32_t kWorldX = 32, kWorldSize = 256;

struct tPicture {
  int32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB
  uint32_t at(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

inline bool readPicture(const fs::path& file, tPicture& out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file.c_str())) return false;
  image.format = PNG_FORMAT_BGRA;  // little-endian words 0xAARRGGBB
  out.width = int32_t(image.width);
  out.height = int32_t(image.height);
  out.pixels.assign(size_t(image.width) * image.height, 0);
  const bool ok = png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

inline std::string readText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct tRun {
  tRun() = default;
  tRun(tRun&& other) noexcept { *this = std::move(other); }
  tRun& operator=(tRun&& other) noexcept {
    std::swap(dir, other.dir);
    exitCode = other.exitCode;
    console = std::move(other.console);
    log = std::move(other.log);
    return *this;
  }
  // The scratch folder stays for a look when the test failed.
  ~tRun() {
    std::error_code ignored;
    if (!dir.empty() && !::testing::Test::HasFailure()) fs::remove_all(dir, ignored);
  }

  fs::path dir;
  int exitCode = -1;  // -1: did not exit normally
  std::string console;
  std::vector<std::string> log;  // messages, without the time stamps

  // Log messages that start with `prefix`.
  int32_t count(const std::string& prefix) const {
    int32_t n = 0;
    for (const std::string& m : log) n += m.starts_with(prefix) ? 1 : 0;
    return n;
  }
  // The picture of frame `index` written by --shots into the folder "shots".
  tPicture shot(int64_t index) const {
    char name[32];
    std::snprintf(name, sizeof name, "frame%06lld.png", static_cast<long long>(index));
    tPicture p;
    EXPECT_TRUE(readPicture(dir / "shots" / name, p)) << "no picture " << name << " in " << dir;
    return p;
  }
};

// The game of this build, and the WebAssembly build under node when the tests are asked to play
// it too (DUSTUP_WEB_PROGRAM, the command that starts it; empty otherwise).
inline std::string nativeProgram() { return "'" DUSTUP_BINARY_DIR "/dustup'"; }
inline std::string webProgram() {
  const char* web = std::getenv("DUSTUP_WEB_PROGRAM");
  return web ? std::string(web) : std::string();
}
// The program the runs start: the WebAssembly build when it is given, else this build's game.
inline std::string program() { return webProgram().empty() ? nativeProgram() : webProgram(); }

// Runs the built program in a fresh scratch folder named after `name`, with `script` as its
// --input when not empty, the log in run.log, `environment` (variable assignments) in front of
// the command and `command` the program started.
inline tRun runGame(const std::string& name, const std::string& arguments, const std::string& script = "",
                    const std::string& environment = "", const std::string& command = program()) {
  tRun run;
  run.dir = dustup::testing::makeScratchDir("dustup_" + name);
  fs::create_directories(run.dir / "shots");
  // The run's settings live in its own folder: no test reads or changes the machine's. It is
  // exported, so that it reaches the program also when `environment` ends in a command of its own.
  std::string shell = "cd '" + run.dir.string() + "' && export XDG_CONFIG_HOME='" + (run.dir / "config").string() +
                      "' && " + environment + " " + command + " --log run.log " + arguments;
  if (!script.empty()) {
    std::ofstream(run.dir / "keys.txt") << script;
    shell += " --input keys.txt";
  }
  shell += " >out.txt 2>&1";
  const int status = std::system(shell.c_str());
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.console = readText(run.dir / "out.txt");
  std::ifstream in(run.dir / "run.log");
  // "2024-03-16 14:05:09 message"
  for (std::string line; std::getline(in, line);) run.log.push_back(line.size() > 20 ? line.substr(20) : "");
  return run;
}

// What the fatal paths leave behind: the report on the console, "Halting program" or a runtime
// fault in the log, a sanitizer's report.
inline std::string failureSigns(const tRun& run) {
  std::string found;
  for (const char* sign : {"An error has occured", "Stack Trace:", "AddressSanitizer", "runtime error:", "LeakSanitizer"})
    if (run.console.find(sign) != std::string::npos) found += std::string(" console: ") + sign;
  for (const std::string& m : run.log)
    if (m == "Halting program" || m.starts_with("Runtime error") || m.starts_with("General Protection Fault") ||
        m.starts_with("Arithmetic Overflow") || m.starts_with("General Error"))
      found += " log: " + m;
  return found;
}

// The console from the first failure report on, for the test's message.
inline std::string failureReport(const tRun& run) {
  size_t from = std::string::npos;
  for (const char* start : {"==ERROR: ", "runtime error:", "An error has occured"})
    from = std::min(from, run.console.find(start));
  return from == std::string::npos ? std::string() : run.console.substr(from, 1500);
}

}  // namespace dustup::e2e
