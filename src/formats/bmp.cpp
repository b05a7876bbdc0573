/*
 * Turns an uncompressed bitmap into a 32-bit page. The loader copies the whole file into a memory
 * stream and hands it to the decoder, which checks both headers, seeks to the pixel data and
 * converts one row at a time. Failures leave through raised errors, so a returned page is
 * complete.
 */
#include "formats/bmp.h"

#include <algorithm>
#include <vector>

#include "foundation/debug.h"
#include "foundation/resource.h"
#include "foundation/utils.h"
#include "platform/files.h"

namespace dustup {

namespace {

inline uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Reads up to count bytes; the number that arrived.
uint32_t readUpTo(tStream& stream, uint8_t* buffer, uint32_t count) {
  // Clamping to what remains lets the caller see a short header as a smaller count and raise its
  // own message.
  uint32_t n = std::min(count, stream.remaining());
  stream.readBlock(buffer, n);
  return n;
}

}  // namespace

std::unique_ptr<tPage> decodeBmp(tStream& stream, const std::string& fileName) {
  const uint32_t start = stream.position;
  uint8_t fileHeader[14], info[40];
  if (readUpTo(stream, fileHeader, 14) < 14) raiseError("Error reading BMP Headed.");
  if (readUpTo(stream, info, 40) < 40) raiseError("Error reading BMP Info Header.");
  const uint16_t type = le16(fileHeader);
  if (type != 0x4D42) raiseError(format("Not a valid BMP file, found $%h, expected $%h", {int(type), 0x4D42}));
  const uint16_t bpp = le16(info + 14);
  if (bpp != 8 && bpp != 24 && bpp != 32) {
    raiseError("Only 8, 24, and 32-bit BMP images are supported, but \"" + fileName + "\" is " +
               std::to_string(bpp) + "-bit");
  }
  const int width = le16(info + 4), height = le16(info + 8);
  const uint32_t bytesPerPixel = bpp / 8u;
  // Rows are padded to a multiple of 4 bytes: 5 pixels at 24 bits take 15 bytes, stored as 16.
  const uint32_t rowLength = (bytesPerPixel * uint32_t(width) + 3) / 4 * 4;
  // The pixel offset counts from the file header, so start is added for a bitmap that begins
  // mid-stream.
  stream.seek(start + le32(fileHeader + 10));
  // The rows must all be there: a short file is refused before anything is allocated for it.
  if (uint64_t(rowLength) * uint64_t(height) > stream.remaining()) {
    throw tValueError(format("BMP \"%s\" ends inside its pixel data", {fileName}));
  }
  auto page = std::make_unique<tPage>(width, height, false);
  // The white is the backdrop that 32-bit pixels are blended onto; 8 and 24-bit pixels overwrite
  // it.
  page->Fill(colorWhite());
  tView blend = MakeView(*page, dmBlend);
  std::vector<uint8_t> row(rowLength);
  // The file stores its bottom row first, so reading in file order fills the page upwards.
  for (int y = height - 1; y >= 0; y--) {
    stream.readBlock(row.data(), rowLength);
    tColor* line = page->pixels + size_t(y) * size_t(width);
    for (int x = 0; x < width; x++) {
      const uint8_t* p = row.data() + size_t(x) * bytesPerPixel;
      switch (bpp) {
        case 8: line[x] = tColor{p[0], p[0], p[0], 255}; break;
        case 24: line[x] = tColor{p[0], p[1], p[2], 255}; break;
        default: blend.PutPixel(tPoint{x, y}, tColor{p[0], p[1], p[2], p[3]}); break;
      }
    }
  }
  return page;
}

std::unique_ptr<tPage> loadBmp(const std::string& fileName) {
  int32_t error = 0;
  const int32_t fd = platform::fileOpen(fileName, platform::omRead, error);
  if (fd < 0) raiseError("Could not open file \"" + fileName + "\" " + ioErrorText(error));
  tFileHandle file(fd);
  const uint64_t length = file.length();
  if (length > 0x7FFFFFFF) raiseErrorFmt("File \"%s\" is too large to load into memory.", {fileName});
  tMemoryStream memory{uint32_t(length)};
  memory.setSize(uint32_t(length));
  // An empty file skips the read and is then refused by decodeBmp's file header check.
  if (length > 0 && file.read(memory.data, uint32_t(length)) != length) {
    raiseErrorFmt("Error reading from file \"%s\"", {fileName});
  }
  file.close();
  return decodeBmp(memory, fileName);
}

void initBmp() {
  registerLoader("bmp", [](const std::string& fileName) -> std::unique_ptr<tResource> { return loadBmp(fileName); });
}

}  // namespace dustup
