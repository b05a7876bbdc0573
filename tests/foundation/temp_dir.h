#pragma once
// A scratch directory per test, removed afterwards, with helpers to put files into it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace dustup::testing {

// Named after the running test, so that the child process of a death test (which runs the test
// again from its start) works in the same directory as its parent.
class tTempDir {
 public:
  tTempDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string leaf = std::string("dustup_") + (info ? info->test_suite_name() : "x") + "_" +
                       (info ? info->name() : "y");
    for (char& c : leaf)
      if (c == '/') c = '_';
    path = std::filesystem::temp_directory_path() / leaf;
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~tTempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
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
};

}  // namespace dustup::testing
