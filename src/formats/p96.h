#pragma once
// P96, the engine's own image format: a 32-byte header and one LZ4 block whose body codes the
// image in small square patches, each pixel predicted from its upper or left neighbour and
// corrected by a small signed residual.
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/stream.h"
#include "graphics/graph32.h"
#include "graphics/graph8.h"

namespace dustup {

constexpr uint32_t kP96HeaderSize = 32;
constexpr uint32_t kP96MaxPatches = 262144;
constexpr uint32_t kP96MaxBody = 16777216;
constexpr uint32_t kP96MaxPadded = 16384;

struct tP96Header {
  char tag[4] = {'L', 'P', '9', '6'};
  uint16_t width = 0;
  uint16_t height = 0;
  uint16_t bitsPerPixel = 32;
  uint8_t minor = 7;
  uint8_t major = 0;
  uint32_t patchCount = 0;
  uint32_t bodySize = 0;
  uint32_t packedSize = 0;
  uint16_t colorSpace = 0;

  int patchSize() const { return minor == 8 ? 8 : 4; }
  uint32_t paddedWidth() const { return (uint32_t(width) + patchSize() - 1) / patchSize() * patchSize(); }
  uint32_t paddedHeight() const { return (uint32_t(height) + patchSize() - 1) / patchSize() * patchSize(); }
  int channels() const { return bitsPerPixel / 8 == 1 ? 1 : bitsPerPixel / 8; }
};

// Reads and checks the header at the stream's position; leaves the stream 32 bytes on.
tP96Header readP96Header(tStream& stream);

// Decodes a P96 image of any version from the stream's position.
std::unique_ptr<tPage> decodeP96(tStream& stream);
// Decodes an 8-bit P96 image of any version into an 8-bit page.
std::unique_ptr<tPage8> decodeP96_8(tStream& stream);
// The loader registered for "p96": reads the whole file into memory and decodes it.
std::unique_ptr<tPage> loadP96(const std::string& fileName);

// Registers the "p96" loader.
void initP96();

}  // namespace dustup
