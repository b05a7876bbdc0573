#pragma once
// PNG output for the preview pictures (libpng).
#include <string>

#include "image.h"

namespace dustup::mkres {

// Writes an 8-bit RGBA PNG; throws std::runtime_error when the file cannot be written.
void writePng(const std::string& fileName, const tImage& img);

}  // namespace dustup::mkres
