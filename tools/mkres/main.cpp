// mkres OUTDIR           writes every file of the game's res folder into OUTDIR
// mkres --preview DIR    writes PNG pictures of them into DIR (and the files into DIR/res)
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>

#include "assets.h"
#include "formats/p96.h"
#include "preview.h"
#include "writer.h"

int main(int argc, char** argv) {
  using namespace dustup::mkres;
  bool preview = argc == 3 && std::strcmp(argv[1], "--preview") == 0;
  if (!preview && argc != 2) {
    std::fprintf(stderr, "usage: mkres OUTDIR | mkres --preview DIR\n");
    return 2;
  }
  try {
    std::string dir = argv[argc - 1];
    std::filesystem::create_directories(dir);
    tAssets assets = buildAssets();
    dustup::initP96();
    if (preview) {
      // The previews show the files as the game reads them, so they are written first.
      std::string resDir = dir + "/res";
      std::filesystem::create_directories(resDir);
      writeResources(assets, resDir);
      int n = writePreviews(assets, dir, resDir);
      std::printf("mkres: %d preview pictures in %s\n", n, dir.c_str());
    } else {
      auto names = writeResources(assets, dir);
      std::printf("mkres: %d files in %s\n", int(names.size()), dir.c_str());
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mkres: %s\n", e.what());
    return 1;
  }
  return 0;
}
