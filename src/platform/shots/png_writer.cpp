/*
 * Encodes the picture in memory first and goes to the disk only once that succeeded; an empty
 * encoding means failure.
 */
#include "platform/shots/png_writer.h"

#include "platform/files.h"

namespace dustup::platform {

bool writePng(const std::string& fileName, uint32_t width, uint32_t height,
              const uint32_t* pixels, std::string& error) {
  const std::vector<uint8_t> png = encodePng(width, height, pixels, error);
  return !png.empty() && writeWholeFile(fileName, png.data(), png.size(), error);
}

}  // namespace dustup::platform
