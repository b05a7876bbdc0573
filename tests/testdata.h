#pragma once
// The third-party test files (written by other programs), read in place. Their folder is read
// at run time: $DUSTUP_TESTDATA when set, else the folder the build was configured with
// (DUSTUP_TESTDATA, else ../shared/testdata beside the checkout), so pointing the build elsewhere
// rebuilds no test.
//
// A test that needs them starts with DUSTUP_NEEDS_TESTDATA("bmp", ...): when a folder is missing
// the test is skipped with one line naming the folder and what it must hold, or fails when
// DUSTUP_REQUIRE_TESTDATA=1 (CI sets it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string>

namespace dustup {

inline std::filesystem::path testDataDir() {
  if (const char* dir = std::getenv("DUSTUP_TESTDATA"); dir && *dir) return dir;
  std::ifstream configured(std::filesystem::path(DUSTUP_BINARY_DIR) / "testdata_dir.txt");
  std::string dir;
  std::getline(configured, dir);
  return dir;
}

inline bool testDataRequired() {
  const char* required = std::getenv("DUSTUP_REQUIRE_TESTDATA");
  return required && std::string(required) == "1";
}

// The line that says why a test cannot run, or nothing when every folder of `kinds` is there.
inline std::optional<std::string> missingTestData(std::initializer_list<const char*> kinds) {
  const std::filesystem::path dir = testDataDir();
  for (const char* kind : kinds) {
    if (!std::filesystem::is_directory(dir / kind))
      return "the third-party test files are missing: no folder " + (dir / kind).string() +
             " (DUSTUP_TESTDATA names the folder that holds bmp/, wav/, xm/ and xm-bad/)";
  }
  return std::nullopt;
}

// The path of `name` in the folder `kind` of the test files; a missing folder fails the test.
inline std::string testDataFile(const std::string& kind, const std::string& name) {
  const std::filesystem::path folder = testDataDir() / kind;
  if (!std::filesystem::is_directory(folder))
    ADD_FAILURE() << "the third-party test files are missing: no folder " << folder.string();
  return (folder / name).string();
}

}  // namespace dustup

#define DUSTUP_NEEDS_TESTDATA(...)                                                    \
  do {                                                                                \
    if (const auto dustupMissing = ::dustup::missingTestData({__VA_ARGS__})) {        \
      if (::dustup::testDataRequired()) FAIL() << *dustupMissing;                     \
      GTEST_SKIP() << *dustupMissing;                                                 \
    }                                                                                 \
  } while (0)
