#pragma once
// A small PNG writer for screenshots: 8-bit RGB, filter 0, the image data in stored (not
// compressed) deflate blocks inside a zlib stream with its Adler-32, every chunk with its CRC-32.

#include <cstdint>
#include <string>
#include <vector>

namespace dustup::platform {

// pixels: width * height values 0x??RRGGBB, rows top first.
std::vector<uint8_t> encodePng(uint32_t width, uint32_t height, const uint32_t* pixels);
// Writes the picture as the whole file (through writeWholeFile, so a failed write leaves no
// part of it); on failure returns false with `error` set to the system's reason.
bool writePng(const std::string& fileName, uint32_t width, uint32_t height,
              const uint32_t* pixels, std::string& error);

uint32_t crc32(const uint8_t* data, size_t length, uint32_t crc = 0);
uint32_t adler32(const uint8_t* data, size_t length, uint32_t adler = 1);

}  // namespace dustup::platform
