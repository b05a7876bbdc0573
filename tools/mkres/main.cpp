// mkres OUTDIR           writes every file of the game's res folder into OUTDIR
// mkres --preview DIR    writes PNG pictures of them into DIR (and the files into DIR/res)
// mkres --icons DIR      writes the desktop icon as dustup-N.png for N = 32, 64, 128 and 256
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>

#include "assets.h"
#include "formats/p96.h"
#include "png_writer.h"
#include "preview.h"
#include "sprites.h"
#include "writer.h"

int main(int argc, char** argv) {
  using namespace dustup::mkres;
  bool preview = argc == 3 && std::strcmp(argv[1], "--preview") == 0;
  bool icons = argc == 3 && std::strcmp(argv[1], "--icons") == 0;
  if (!preview && !icons && argc != 2) {
    std::fprintf(stderr, "usage: mkres OUTDIR | mkres --preview DIR | mkres --icons DIR\n");
    return 2;
  }
  try {
    std::string dir = argv[argc - 1];
    std::filesystem::create_directories(dir);
    if (icons) {
      // The window's icon, the helicopter, with every pixel scaled up: sharp at each size.
      const tImage sprite = buildSpriteSheet().crop(0, 128, 16, 16);
      for (int size : {32, 64, 128, 256}) writePng(dir + "/dustup-" + std::to_string(size) + ".png", sprite.scaled(size / 16));
      std::printf("mkres: 4 icons in %s\n", dir.c_str());
      return 0;
    }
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
