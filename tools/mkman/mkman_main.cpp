// mkman: writes the manual page, dustup.6, from the game's own option table, so that --help and
// the page cannot disagree.
//   mkman OUT.6
#include <cstdio>
#include <fstream>
#include <string>

#include "game/options.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mkman OUT.6\n");
    return 2;
  }
  const std::string page = dustup::manPage();
  std::ofstream out(argv[1], std::ios::binary);
  out << page;
  if (!out.flush()) {
    std::fprintf(stderr, "mkman: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
