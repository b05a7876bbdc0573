// a96tables: makes the entropy-coding profiles of the A96 transform mode and writes them as the
// committed blob source.
//   a96tables OUT.cpp           writes the source file
//   a96tables --check FILE.cpp  fails unless FILE.cpp is exactly what would be written
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "audio/a96_profiles.h"
#include "foundation/debug.h"
#include "profile_tables.h"
#include "training.h"

namespace dustup::a96tables {
namespace {

int run(int argc, char** argv) {
  const bool check = argc == 3 && std::string(argv[1]) == "--check";
  if (argc != 2 && !check) {
    std::fprintf(stderr, "usage: a96tables OUT.cpp | a96tables --check FILE.cpp\n");
    return 2;
  }
  const std::string path = argv[argc - 1];
  std::vector<uint8_t> expanded(kA96ProfileBlobExpanded);
  const std::vector<tA96TransformAnalysis> material = trainingMaterial();
  for (int p = 0; p < kA96Profiles; p++) {
    tProfileDesign design = designProfile(p, material, check ? nullptr : stdout);
    writeProfile(p, design, expanded.data() + p * kA96ProfileBytes);
    std::string fault = a96ProfileFault(expanded.data() + p * kA96ProfileBytes);
    if (!fault.empty()) {
      std::fprintf(stderr, "a96tables: profile %d: %s\n", p, fault.c_str());
      return 1;
    }
  }
  const std::string source = blobSource(packProfiles(expanded.data()));
  if (check) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream existing;
    existing << in.rdbuf();
    if (!in || existing.str() != source) {
      // The tables this program was built with come from the committed file: when they equal
      // the ones made now, only the LZ4 packing changed.
      const bool sameTables = std::memcmp(a96TransformProfiles(), expanded.data(), expanded.size()) == 0;
      std::fprintf(stderr, "a96tables: %s differs from the tables made now (%s); make it again with "
                   "a96tables %s\n", path.c_str(), sameTables ? "same tables, packed differently" : "other tables",
                   path.c_str());
      return 1;
    }
    std::printf("%s: made again byte for byte\n", path.c_str());
    return 0;
  }
  std::ofstream out(path, std::ios::binary);
  out << source;
  if (!out.flush()) {
    std::fprintf(stderr, "a96tables: cannot write %s\n", path.c_str());
    return 1;
  }
  std::printf("%s: %zu bytes of source\n", path.c_str(), source.size());
  return 0;
}

}  // namespace
}  // namespace dustup::a96tables

int main(int argc, char** argv) { return dustup::runTool("a96tables", dustup::a96tables::run, argc, argv); }
