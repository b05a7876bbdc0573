#pragma once
// The converter's two operations, as the command line runs them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "formats_encode/p96_encoder.h"

namespace dustup {

// The largest pictures the converters take: what the largest P96 can hold (16,384 pixels a
// side, 256k patches of 8 x 8), checked before a page is allocated. Each version's encoder
// then refuses what its own patches cannot hold.
constexpr int64_t kConverterMaxSide = 16384;
constexpr int64_t kConverterMaxPixels = 16777216;

// Raises tUserError "NAME: not converted: REASON".
[[noreturn]] void refuseConversion(const std::string& fileName, const std::string& reason);
// Refuses a picture of width x height outside the limits above, or empty.
void checkConvertibleSize(const std::string& fileName, int64_t width, int64_t height);

// Reads a PNG or BMP (by extension) and writes it as P96. With bitsPerPixel 0 the depth is the
// smallest that keeps the picture: 8 for opaque grey, 24 for opaque colour, else 32; version 0.8
// then refuses a picture that is not opaque grey.
void convertToP96(const std::string& in, const std::string& out, tP96Options options);
// Reads a P96 and writes it as PNG.
void convertFromP96(const std::string& in, const std::string& out);

}  // namespace dustup
