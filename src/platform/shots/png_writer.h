#pragma once
// Screenshots as PNG files: 8-bit RGB. The native build compresses them with libpng; the
// WebAssembly build, which has no libpng, with its own deflate (png_encode_deflate.cpp). The
// build picks the encoder's source; the files read the same either way.

#include <cstdint>
#include <string>
#include <vector>

namespace dustup::platform {

// pixels: width * height values 0x??RRGGBB, rows top first. Empty, with the reason in `error`,
// when the encoder refuses (a picture no PNG file can hold).
std::vector<uint8_t> encodePng(uint32_t width, uint32_t height, const uint32_t* pixels, std::string& error);
// Writes the picture as the whole file (through writeWholeFile, so a failed write leaves no
// part of it); on failure returns false with `error` set to the reason.
bool writePng(const std::string& fileName, uint32_t width, uint32_t height,
              const uint32_t* pixels, std::string& error);

}  // namespace dustup::platform
