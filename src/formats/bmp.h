#pragma once
// Uncompressed Windows bitmaps (file header and the first 40 bytes of the info header) read into
// 32-bit pages. 8-bit files are grey levels: their colour table is not read.
#include <memory>
#include <string>

#include "foundation/stream.h"
#include "graphics/graph32.h"

namespace dustup {

// Decodes a bitmap from the stream's position; fileName names it in messages.
std::unique_ptr<tPage> decodeBmp(tStream& stream, const std::string& fileName);
// The loader registered for "bmp".
std::unique_ptr<tPage> loadBmp(const std::string& fileName);

// Registers the "bmp" loader.
void initBmp();

}  // namespace dustup
