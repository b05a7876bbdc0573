#pragma once
// Screenshots as PNG files: 8-bit RGB, compressed by libpng.

#include <cstdint>
#include <string>
#include <vector>

namespace dustup::platform {

// pixels: width * height values 0x??RRGGBB, rows top first. Empty, with libpng's reason in
// `error`, when libpng refuses (a picture too large for it).
std::vector<uint8_t> encodePng(uint32_t width, uint32_t height, const uint32_t* pixels, std::string& error);
// Writes the picture as the whole file (through writeWholeFile, so a failed write leaves no
// part of it); on failure returns false with `error` set to the reason.
bool writePng(const std::string& fileName, uint32_t width, uint32_t height,
              const uint32_t* pixels, std::string& error);

}  // namespace dustup::platform
