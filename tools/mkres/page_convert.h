#pragma once
// Between the tool's pictures and the engine's pages.
#include <memory>

#include "graphics/graph32.h"
#include "image.h"

namespace dustup::mkres {

std::unique_ptr<tPage> toPage(const tImage& img);
tImage fromPage(const tPage& page);

}  // namespace dustup::mkres
