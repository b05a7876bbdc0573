/*
 * Runs a conversion in either direction through a 32-bit page: read the input, code it in memory,
 * then write the output. Since writing comes last, an input that is refused or cannot be coded
 * never gets as far as the output file. The refusal and size checks are shared with the picture
 * readers.
 */
#include "convert.h"

#include "bmp_exact.h"
#include "formats/p96.h"
#include "foundation/debug.h"
#include "foundation/stream.h"
#include "foundation/utils.h"
#include "output_file.h"
#include "png_io.h"

namespace dustup {

void refuseConversion(const std::string& fileName, const std::string& reason) {
  throw tUserError(fileName + ": not converted: " + reason);
}

void checkConvertibleSize(const std::string& fileName, int64_t width, int64_t height) {
  const std::string size = format("%d x %d pixels", {width, height});
  if (width <= 0 || height <= 0) refuseConversion(fileName, size + ": no picture");
  // Testing the sides first keeps the product below small. Both limits count: 16384 x 1024 just
  // passes, while 16384 x 1025 has allowed sides but too many pixels.
  if (width > kConverterMaxSide || height > kConverterMaxSide) {
    refuseConversion(fileName, format("%s; the converter takes at most %d a side", {size, kConverterMaxSide}));
  }
  if (width * height > kConverterMaxPixels) {
    refuseConversion(fileName, format("%s; the converter takes at most %d", {size, kConverterMaxPixels}));
  }
}

void convertToP96(const std::string& in, const std::string& out, tP96Options options) {
  refuseSameFile(in, out);
  const std::string ext = lowerCase(extractExtension(in));
  std::unique_ptr<tPage> page;
  if (ext == "png") {
    page = readPng(in);
  } else if (ext == "bmp") {
    page = readBmpExactly(in);
  } else {
    throw tUserError("Input must be a .png or .bmp file: " + in);
  }
  // A depth given by the caller skips both the choice and the version test, so an explicit 8 goes
  // to the encoder even for a coloured picture.
  if (options.bitsPerPixel == 0) {
    options.bitsPerPixel = p96LosslessDepth(*page);
    // Version 0.8 holds grey pictures only; asking for it does not silently drop colour.
    if (options.minor == 8 && options.bitsPerPixel != 8) {
      throw tUserError("Version 0.8 is for opaque grey pictures; " + in + " has colour or alpha (use --bpp 8 to keep red only)");
    }
  }
  const tBytes file = encodeP96(*page, options);
  writeOutput(out, file.data(), file.size());
}

void convertFromP96(const std::string& in, const std::string& out) {
  refuseSameFile(in, out);
  std::unique_ptr<tMemoryStream> file = tMemoryStream::fromFile(in);
  std::unique_ptr<tPage> page = decodeP96(*file);
  writePng(*page, out);
}

}  // namespace dustup
