#pragma once
// The third-party test files (written by other programs), read in place from the folder the
// build names: DUSTUP_TESTDATA, else ../shared/testdata beside the checkout.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace dustup {

// The path of `name` in the folder `kind` ("bmp", "wav") of the test files. When that folder is
// missing the calling test fails and says where it looked.
inline std::string testDataFile(const std::string& kind, const std::string& name) {
  const std::filesystem::path folder = std::filesystem::path(DUSTUP_TESTDATA) / kind;
  if (!std::filesystem::is_directory(folder))
    ADD_FAILURE() << "the third-party test files are missing: no folder " << folder.string()
                  << " (set DUSTUP_TESTDATA to the folder that holds bmp/ and wav/)";
  return (folder / name).string();
}

}  // namespace dustup
