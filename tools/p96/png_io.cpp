#include "png_io.h"

#include <png.h>

#include <cstring>

#include "foundation/debug.h"

namespace dustup {

namespace {

// libpng's simplified interface with the page's own byte order (blue, green, red, alpha).
std::unique_ptr<tPage> finishRead(png_image& image, const std::string& what) {
  if (image.width > 0xFFFF || image.height > 0xFFFF) {
    png_image_free(&image);
    throw tValueError(what + ": image too large");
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

void writePng(const tPage& page, const std::string& fileName) {
  png_image image = imageFor(page);
  if (png_image_write_to_file(&image, fileName.c_str(), 0, page.pixels, 0, nullptr) == 0) {
    throw tIOError(fileName + ": " + image.message);
  }
}

tBytes encodePng(const tPage& page) {
  png_image image = imageFor(page);
  png_alloc_size_t size = 0;
  if (png_image_write_to_memory(&image, nullptr, &size, 0, page.pixels, 0, nullptr) == 0) {
    throw tValueError(std::string("PNG: ") + image.message);
  }
  tBytes out(size);
  if (png_image_write_to_memory(&image, out.data(), &size, 0, page.pixels, 0, nullptr) == 0) {
    throw tValueError(std::string("PNG: ") + image.message);
  }
  out.resize(size);
  return out;
}

}  // namespace dustup
