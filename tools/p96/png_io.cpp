#include "png_io.h"

#include <png.h>

#include <cstring>
#include <vector>

#include "convert.h"
#include "foundation/debug.h"
#include "formats_encode/p96_encoder.h"
#include "output_file.h"

namespace dustup {

namespace {

// libpng's simplified interface with the page's own byte order (blue, green, red, alpha).
std::unique_ptr<tPage> finishRead(png_image& image, const std::string& what) {
  // A 69-byte file may declare 65,535 x 65,535: refused before the page is made.
  try {
    checkConvertibleSize(what, image.width, image.height);
  } catch (...) {
    png_image_free(&image);
    throw;
  }
  image.format = PNG_FORMAT_BGRA;
  auto page = std::make_unique<tPage>(int32_t(image.width), int32_t(image.height), true);
  if (png_image_finish_read(&image, nullptr, page->pixels, 0, nullptr) == 0) {
    std::string message = image.message;
    png_image_free(&image);
    throw tValueError(what + ": " + message);
  }
  return page;
}

png_image imageFor(const tPage& page) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = page.width;
  image.height = page.height;
  image.format = PNG_FORMAT_BGRA;
  return image;
}

}  // namespace

std::unique_ptr<tPage> readPng(const std::string& fileName) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, fileName.c_str()) == 0) {
    throw tValueError(fileName + ": " + image.message);
  }
  return finishRead(image, fileName);
}

std::unique_ptr<tPage> decodePng(const tBytes& bytes) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) {
    throw tValueError(std::string("PNG: ") + image.message);
  }
  return finishRead(image, "PNG");
}

// libpng codes into memory; the file is ours to write, so a failed write never makes libpng
// remove the output path.
void writePng(const tPage& page, const std::string& fileName) {
  const tBytes png = encodePng(page);
  writeOutput(fileName, png.data(), png.size());
}

// The smallest layout that keeps the picture, as for P96: grey, colour without alpha, or colour
// with alpha (libpng's simplified interface takes the rows packed in that layout).
tBytes encodePng(const tPage& page) {
  png_image image = imageFor(page);
  const int depth = p96LosslessDepth(page);
  const size_t pixels = size_t(page.width) * size_t(page.height);
  std::vector<uint8_t> packed;
  const void* rows = page.pixels;
  if (depth != 32) {
    image.format = depth == 8 ? PNG_FORMAT_GRAY : PNG_FORMAT_BGR;
    const size_t components = depth / 8;
    packed.resize(pixels * components);
    for (size_t i = 0; i < pixels; i++) {
      const tColor c = page.pixels[i];
      uint8_t* out = &packed[i * components];
      if (depth == 8) {
        out[0] = c.r;
      } else {
        out[0] = c.b, out[1] = c.g, out[2] = c.r;
      }
    }
    rows = packed.data();
  }
  png_alloc_size_t size = 0;
  if (png_image_write_to_memory(&image, nullptr, &size, 0, rows, 0, nullptr) == 0) {
    throw tValueError(std::string("PNG: ") + image.message);
  }
  tBytes out(size);
  if (png_image_write_to_memory(&image, out.data(), &size, 0, rows, 0, nullptr) == 0) {
    throw tValueError(std::string("PNG: ") + image.message);
  }
  out.resize(size);
  return out;
}

}  // namespace dustup
