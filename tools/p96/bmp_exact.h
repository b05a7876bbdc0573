#pragma once
// The converter's own BMP reader. The game's loader reads the index of an 8-bit picture as a
// grey level, blends alpha over white and takes compressed rows as raw bytes; a converter must
// not write such pictures. This reader converts exactly what it can (colour tables applied,
// alpha kept as stored, rows in either order) and refuses the rest, saying why.
#include <memory>
#include <string>

#include "graphics/graph32.h"

namespace dustup {

// Uncompressed 8-bit (colour table), 24-bit and 32-bit bitmaps with a 40, 108 or 124 byte info
// header; 32-bit ones also with bit fields of 8-bit red, green, blue (and alpha). A 32-bit
// picture without an alpha mask, or whose alpha bytes are all 0, is opaque. Anything else
// raises tUserError "NAME: not converted: REASON".
std::unique_ptr<tPage> readBmpExactly(const std::string& fileName);

}  // namespace dustup
