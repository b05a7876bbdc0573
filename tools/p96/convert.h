#pragma once
// The converter's two operations, as the command line runs them.
#include <string>

#include "formats/p96_encoder.h"

namespace dustup {

// Reads a PNG or BMP (by extension) and writes it as P96. With bitsPerPixel 0 the depth is the
// smallest that keeps the picture: 8 for opaque grey, 24 for opaque colour, else 32; version 0.8
// then refuses a picture that is not opaque grey.
void convertToP96(const std::string& in, const std::string& out, tP96Options options);
// Reads a P96 and writes it as PNG.
void convertFromP96(const std::string& in, const std::string& out);

// The smallest depth that keeps the page unchanged.
int losslessDepth(const tPage& page);

}  // namespace dustup
