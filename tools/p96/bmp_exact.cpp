/*
 * Reads a bitmap in two stages: the headers and colour table are checked in a small buffer, then
 * the pixel rows are fetched in one block and turned into a top-down page. Each check relies on
 * the ones before it, so their order matters. Every refusal throws, so no partly filled page
 * reaches the caller.
 */
#include "bmp_exact.h"

#include <cstdint>
#include <fstream>
#include <vector>

#include "convert.h"
#include "foundation/debug.h"
#include "foundation/utils.h"

namespace dustup {

namespace {

// Reads n bytes, at most 4, with the lowest first: 28 00 00 00 gives 40. It does not check the
// range, so callers must first make sure that at + n lies within b.
uint32_t le(const std::vector<uint8_t>& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; i++) v |= uint32_t(b[at + size_t(i)]) << (8 * i);
  return v;
}

constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6;

}  // namespace

std::unique_ptr<tPage> readBmpExactly(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw tIOError("Could not open " + fileName);
  auto refuse = [&](const std::string& reason) { refuseConversion(fileName, reason); };
  // The headers and a colour table fit in the first 2 KiB; the rows are read once they are known.
  std::vector<uint8_t> head(14 + 124 + 16 + 1024);
  in.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
  // A file shorter than the buffer is normal here; the buffer shrinks to what was read, and the
  // later size checks count on that.
  head.resize(size_t(in.gcount()));
  if (head.size() < 18 || head[0] != 'B' || head[1] != 'M') refuse("not a BMP file");
  const uint32_t infoSize = le(head, 14, 4);
  if (infoSize != 40 && infoSize != 108 && infoSize != 124) {
    refuse(format("a %d-byte info header; the converter reads 40, 108 and 124", {int64_t(infoSize)}));
  }
  // With the smallest header this guarantees 54 bytes, which covers all the fixed fields read
  // below, the last ending at byte 50.
  if (head.size() < 14 + infoSize) refuse("the file ends inside its headers");
  const int32_t width = int32_t(le(head, 18, 4)), signedHeight = int32_t(le(head, 22, 4));
  const uint32_t bits = le(head, 28, 2), compression = le(head, 30, 4), used = le(head, 46, 4);
  if (bits != 8 && bits != 24 && bits != 32) {
    refuse(format("%d bits per pixel; the converter reads 8, 24 and 32", {int64_t(bits)}));
  }
  if (compression == kRle8 || compression == kRle4) refuse("run-length compressed (RLE); the converter reads uncompressed rows");
  // Bit fields follow a 40-byte header and are part of the larger ones.
  bool alpha = bits == 32;
  if (compression == kBitFields || compression == kAlphaBitFields) {
    // The masks start at byte 54 in either case: right after a 40-byte header, or inside a longer
    // one.
    const size_t at = 14 + 40;
    const bool hasAlphaField = infoSize > 40 || compression == kAlphaBitFields;
    if (bits != 32 || head.size() < at + (hasAlphaField ? 16 : 12)) refuse("bit fields other than 8-bit red, green, blue (and alpha)");
    const uint32_t a = hasAlphaField ? le(head, at + 12, 4) : 0;
    // These masks mean the bytes lie in the file as blue, green, red, alpha, the order in which
    // the pixel loop takes them.
    if (le(head, at, 4) != 0x00FF0000u || le(head, at + 4, 4) != 0x0000FF00u || le(head, at + 8, 4) != 0x000000FFu ||
        (a != 0 && a != 0xFF000000u)) {
      refuse("bit fields other than 8-bit red, green, blue (and alpha)");
    }
    alpha = a != 0;
  } else if (compression != kRgb) {
    refuse(format("compression %d; the converter reads uncompressed rows", {int64_t(compression)}));
  }
  // Widened before the sign changes, because the lowest 32-bit value has no positive counterpart
  // in 32 bits.
  const int64_t height = signedHeight < 0 ? -int64_t(signedHeight) : signedHeight;
  // Must come before the row buffer is sized: within these limits the rows take at most 64 MiB.
  checkConvertibleSize(fileName, width, height);
  std::vector<uint32_t> table;
  if (bits == 8) {
    // A count of 0 stands for the full table of 256 colours.
    const uint32_t entries = used == 0 ? 256 : used;
    const size_t at = 14 + infoSize;
    if (entries > 256 || head.size() < at + 4 * size_t(entries)) refuse("its colour table is damaged");
    for (uint32_t i = 0; i < entries; i++) table.push_back(le(head, at + 4 * i, 4));
  }
  // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes and are stored in
  // 16.
  const size_t rowLength = (size_t(width) * bits / 8 + 3) / 4 * 4;
  const uint32_t offset = le(head, 10, 4);
  std::vector<uint8_t> rows(rowLength * size_t(height));
  // A small file has already hit its end while the headers were read; without clearing that state
  // the read below would fail.
  in.clear();
  in.seekg(offset);
  in.read(reinterpret_cast<char*>(rows.data()), std::streamsize(rows.size()));
  if (!in || size_t(in.gcount()) != rows.size()) refuse("the pixel rows end before the picture does");

  auto page = std::make_unique<tPage>(width, int32_t(height), false);
  bool anyAlpha = false;
  for (int64_t y = 0; y < height; y++) {
    // Rows are stored bottom row first unless the height is negative.
    const uint8_t* src = rows.data() + rowLength * size_t(signedHeight < 0 ? y : height - 1 - y);
    tColor* dst = page->pixels + size_t(y) * size_t(width);
    for (int32_t x = 0; x < width; x++) {
      if (bits == 8) {
        // The table may hold fewer than 256 colours, so every index is checked before use.
        if (src[x] >= table.size()) refuse(format("colour index %d outside its table of %d", {int(src[x]), int64_t(table.size())}));
        const uint32_t c = table[src[x]];
        dst[x] = tColor{uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 255};
      } else {
        const uint8_t* p = src + size_t(x) * (bits / 8);
        dst[x] = tColor{p[0], p[1], p[2], bits == 32 && alpha ? p[3] : uint8_t(255)};
        // Matters for plain 32-bit rows only, where one nonzero fourth byte is enough to treat
        // them all as real alpha.
        anyAlpha = anyAlpha || dst[x].a != 0;
      }
    }
  }
  // Plain 32-bit rows often leave the fourth byte 0: that is no picture of nothing but an opaque one.
  if (bits == 32 && compression == kRgb && !anyAlpha) {
    for (size_t i = 0; i < size_t(width) * size_t(height); i++) page->pixels[i].a = 255;
  }
  return page;
}

}  // namespace dustup
