#include "platform/shots/png_writer.h"

#include <png.h>

namespace dustup::platform {

std::vector<uint8_t> encodePng(uint32_t width, uint32_t height, const uint32_t* pixels, std::string& error) {
  // The pixels are B, G, R and an unused byte in memory: packed to B, G, R for libpng.
  const size_t count = size_t(width) * height;
  std::vector<uint8_t> bgr(count * 3);
  for (size_t i = 0; i < count; ++i) {
    const uint32_t p = pixels[i];
    bgr[3 * i] = uint8_t(p);
    bgr[3 * i + 1] = uint8_t(p >> 8);
    bgr[3 * i + 2] = uint8_t(p >> 16);
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_BGR;
  png_alloc_size_t size = 0;
  std::vector<uint8_t> out;
  if (png_image_write_to_memory(&image, nullptr, &size, 0, bgr.data(), 0, nullptr)) {
    out.resize(size);
    if (png_image_write_to_memory(&image, out.data(), &size, 0, bgr.data(), 0, nullptr)) {
      out.resize(size);
      return out;
    }
  }
  error = std::string("libpng: ") + image.message;
  png_image_free(&image);
  return {};
}

}  // namespace dustup::platform
