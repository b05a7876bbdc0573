// p96: converts PNG and BMP pictures to the engine's P96 format and back.
//   p96 encode IN.png|IN.bmp OUT.p96 [--version 6|7|8|auto] [--colour-space 0|1|2|auto] [--bpp 8|24|32]
//   p96 decode IN.p96 OUT.png

#include <cstdio>
#include <string>
#include <vector>

#include "convert.h"
#include "foundation/debug.h"

namespace {

const char* kUsage =
    "usage: p96 encode IN.png|IN.bmp OUT.p96 [--version 6|7|8|auto] [--colour-space 0|1|2|auto] [--bpp 8|24|32]\n"
    "       p96 decode IN.p96 OUT.png\n"
    "  --version       body version 0.6, 0.7 (default) or 0.8 (8-bit grey only), or auto: the\n"
    "                  smallest of those (slower: the picture is encoded in each)\n"
    "  --colour-space  0 RGB (default), 1 red-difference, 2 YCoCg (drops the chroma's lowest bit and\n"
    "                  alpha), auto: the smallest of those that keep the picture unchanged\n"
    "  --bpp           depth; by default the smallest that keeps the picture\n";

int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// Returns 0 after a conversion and 2 for a command line it does not understand; errors in the
// conversion itself leave as exceptions.
int run(int argc, char** argv) {
  using namespace dustup;
  std::vector<std::string> args(argv + 1, argv + argc);
  // Both commands need a name and two paths, so args[0] to args[2] exist from here on.
  if (args.size() < 3) return usage();
  if (args[0] == "decode" && args.size() == 3) {
    convertFromP96(args[1], args[2]);
    return 0;
  }
  // A decode with extra arguments also ends here, as the test above wants exactly three.
  if (args[0] != "encode") return usage();
  tP96Options o;
  // 0 lets convertToP96 pick the depth from the picture unless --bpp sets it.
  o.bitsPerPixel = 0;
  // Options come in pairs of name and value, and a repeated one overrides the earlier. All are
  // parsed before any file is opened.
  for (size_t i = 3; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) return usage();
    const std::string& v = args[i + 1];
    if (args[i] == "--version" && (v == "6" || v == "7" || v == "8")) {
      // The value has already been matched against the allowed digits, so stoi cannot throw.
      o.minor = std::stoi(v);
    } else if (args[i] == "--version" && v == "auto") {
      o.minor = kP96AutoVersion;
    } else if (args[i] == "--colour-space" && (v == "0" || v == "1" || v == "2")) {
      o.colorSpace = std::stoi(v);
    } else if (args[i] == "--colour-space" && v == "auto") {
      o.colorSpace = kP96AutoColorSpace;
    } else if (args[i] == "--bpp" && (v == "8" || v == "24" || v == "32")) {
      o.bitsPerPixel = std::stoi(v);
    } else {
      return usage();
    }
  }
  convertToP96(args[1], args[2], o);
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return dustup::runTool("p96", run, argc, argv); }
