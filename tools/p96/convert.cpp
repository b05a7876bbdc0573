#include "convert.h"

#include <fstream>

#include "formats/bmp.h"
#include "formats/p96.h"
#include "foundation/debug.h"
#include "foundation/stream.h"
#include "foundation/utils.h"
#include "png_io.h"

namespace dustup {

int losslessDepth(const tPage& page) {
  bool grey = true;
  const size_t n = size_t(page.width) * page.height;
  for (size_t i = 0; i < n; i++) {
    const tColor c = page.pixels[i];
    if (c.a != 255) return 32;
    grey = grey && c.r == c.g && c.g == c.b;
  }
  return grey ? 8 : 24;
}

void convertToP96(const std::string& in, const std::string& out, tP96Options options) {
  const std::string ext = lowerCase(extractExtension(in));
  std::unique_ptr<tPage> page;
  if (ext == "png") {
    page = readPng(in);
  } else if (ext == "bmp") {
    page = loadBmp(in);
  } else {
    throw tUserError("Input must be a .png or .bmp file: " + in);
  }
  if (options.bitsPerPixel == 0) {
    options.bitsPerPixel = losslessDepth(*page);
    // Version 0.8 holds grey pictures only; asking for it does not silently drop colour.
    if (options.minor == 8 && options.bitsPerPixel != 8) {
      throw tUserError("Version 0.8 is for opaque grey pictures; " + in + " has colour or alpha (use --bpp 8 to keep red only)");
    }
  }
  tBytes file = encodeP96(*page, options);
  std::ofstream f(out, std::ios::binary);
  f.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  if (!f) throw tIOError("Could not write " + out);
}

void convertFromP96(const std::string& in, const std::string& out) {
  std::unique_ptr<tMemoryStream> file = tMemoryStream::fromFile(in);
  std::unique_ptr<tPage> page = decodeP96(*file);
  writePng(*page, out);
}

}  // namespace dustup
