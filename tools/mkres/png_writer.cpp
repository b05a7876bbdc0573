/*
 * Packs an image into RGBA bytes in memory and has libpng write them to a file in one call. The
 * file handle closes itself on every way out, while the libpng structs are destroyed by hand on
 * each path.
 */
#include "png_writer.h"

#include <png.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

namespace dustup::mkres {

void writePng(const std::string& fileName, const tImage& img) {
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(fileName.c_str(), "wb"), &std::fclose);
  if (!f) throw std::runtime_error("cannot write " + fileName);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    throw std::runtime_error("libpng could not start");
  }
  std::vector<png_byte> rows(size_t(img.width) * img.height * 4);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      tRGBA c = img.at(x, y);
      png_byte* p = &rows[(size_t(y) * img.width + x) * 4];
      p[0] = png_byte(redOf(c));
      p[1] = png_byte(greenOf(c));
      p[2] = png_byte(blueOf(c));
      p[3] = png_byte(alphaOf(c));
    }
  std::vector<png_bytep> rowPtrs(size_t(img.height));
  for (int y = 0; y < img.height; ++y) rowPtrs[size_t(y)] = &rows[size_t(y) * img.width * 4];
  // With no error callbacks given, libpng reports a failure by jumping back to here, so this must
  // come before the writing calls. Both vectors are built earlier so that the jump skips no
  // constructor or destructor; the throw then frees them.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("libpng failed on " + fileName);
  }
  png_init_io(png, f.get());
  png_set_IHDR(png, info, png_uint_32(img.width), png_uint_32(img.height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_rows(png, info, rowPtrs.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
}

}  // namespace dustup::mkres
