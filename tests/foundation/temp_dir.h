#pragma once
// Scratch directories for tests: each one new (mkdtemp), so that two runs of the suite on one
// machine (two clones, a developer and CI) never share or delete each other's files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace dustup::testing {

// A new, empty directory in the system's temporary folder whose name starts with `prefix`.
inline std::filesystem::path makeScratchDir(std::string prefix) {
  for (char& c : prefix)
    if (c == '/') c = '_';
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "_XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "cannot make a scratch directory " << pattern;
    return {};
  }
  return pattern;
}

// A scratch directory per test, removed afterwards, with helpers to put files into it.
//
// The child process of a threadsafe death test runs its test again from the start and must work
// in its parent's directory: the parent names each of its directories in the environment (with
// its process id), and the child takes the one of the same place in the test instead of making
// a new one, and leaves it to the parent to remove.
class tTempDir {
 public:
  tTempDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string test = std::string(info ? info->test_suite_name() : "x") + "_" + (info ? info->name() : "y");
    key = "DUSTUP_SCRATCH_" + std::to_string(placeInTest(test));
    const std::string parentPrefix = std::to_string(::getppid()) + ":";
    if (const char* inherited = std::getenv(key.c_str()); inherited && std::string(inherited).starts_with(parentPrefix)) {
      path = std::string(inherited).substr(parentPrefix.size());
      return;
    }
    path = makeScratchDir("dustup_" + test);
    owner = true;
    ::setenv(key.c_str(), (std::to_string(::getpid()) + ":" + path.string()).c_str(), 1);
  }
  ~tTempDir() {
    if (!owner) return;
    ::unsetenv(key.c_str());
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  tTempDir(const tTempDir&) = delete;
  tTempDir& operator=(const tTempDir&) = delete;

  std::string file(const std::string& name) const { return (path / name).string(); }
  std::string write(const std::string& name, const std::string& bytes) const {
    const std::string full = file(name);
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    std::ofstream(full, std::ios::binary) << bytes;
    return full;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(file(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::filesystem::path path;

 private:
  // 0 for the first scratch directory of a test, 1 for the second, ...
  static int placeInTest(const std::string& test) {
    static std::string current;
    static int count = 0;
    if (test != current) {
      current = test;
      count = 0;
    }
    return count++;
  }

  std::string key;
  bool owner = false;
};

}  // namespace dustup::testing
