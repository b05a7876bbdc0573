#pragma once
// PNG files and memory images read into and written from 32-bit pages, through libpng.
#include <memory>
#include <string>

#include "foundation/types.h"
#include "graphics/graph32.h"

namespace dustup {

std::unique_ptr<tPage> readPng(const std::string& fileName);
std::unique_ptr<tPage> decodePng(const tBytes& bytes);
void writePng(const tPage& page, const std::string& fileName);
tBytes encodePng(const tPage& page);

}  // namespace dustup
