#include "formats/p96.h"

#include <emmintrin.h>

#include <array>
#include <cstring>

#include "compression/lz4.h"
#include "compression/vlc.h"
#include "foundation/bits.h"
#include "foundation/debug.h"
#include "foundation/resource.h"
#include "foundation/utils.h"

namespace dustup {

namespace {

inline uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// The fewest body bytes a patch (versions 0.6, 0.7: mask and an all-zero block) or an 8 x 8
// block (0.8: a flat block) can take. A body too small for its image is refused before the page
// is allocated, so a few header bytes cannot ask for a gigabyte.
uint32_t minimumBytesPerPatch(const tP96Header& h) { return h.minor == 8 ? 1 : 3; }

// The decompressed body, with the 16 spare bytes the bit reader may fetch ahead.
std::unique_ptr<tMemoryStream> readBody(tStream& stream, const tP96Header& h) {
  auto body = std::make_unique<tMemoryStream>(h.bodySize + 16);
  body->setSize(h.bodySize);
  std::memset(body->data + h.bodySize, 0, 16);
  // A memory stream's bytes are decoded where they lie; other streams are read into a copy.
  const uint8_t* direct = h.packedSize > 0 && stream.remaining() >= h.packedSize ? stream.dataAtPosition() : nullptr;
  if (direct != nullptr) {
    lz4DecodeBlock(direct, h.packedSize, body->data, h.bodySize, true);
    stream.position += h.packedSize;
  } else {
    tBytes packed;
    stream.readBytes(h.packedSize, packed);
    lz4DecodeBlock(packed.data(), uint32_t(packed.size()), body->data, h.bodySize, true);
  }
  body->position = 0;
  return body;
}

// Pixel words: opaque black, and the four bytes added each modulo 256.
constexpr uint32_t kOpaqueBlack = 0xFF000000u;
inline uint32_t loadWord(const tColor* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void storeWord(tColor* p, uint32_t v) { std::memcpy(static_cast<void*>(p), &v, 4); }
inline uint32_t addBytes(uint32_t a, uint32_t b) {
  return ((a & 0x7F7F7F7Fu) + (b & 0x7F7F7F7Fu)) ^ ((a ^ b) & 0x80808080u);
}

[[noreturn]] void bodyEnds() { throw tValueError("P96 body ends before the image does"); }

uint16_t readMaskWord(tMemoryStream& body) {
  if (body.size - body.position < 2 || body.position > body.size) bodyEnds();
  uint16_t v = le16(body.data + body.position);
  body.position += 2;
  return v;
}

// The residuals of a patch as pixel words (blue, green, red, alpha from the low byte up), into
// 16-byte aligned delta.
void residualWords(const uint8_t* residual, int channels, uint32_t* delta) {
  __m128i* rows = reinterpret_cast<__m128i*>(delta);
  switch (channels) {
    case 1:
      // One byte per pixel, repeated into blue, green and red.
      for (int y = 0; y < 4; y++) {
        __m128i v = _mm_cvtsi32_si128(int(le32(residual + 4 * y)));
        v = _mm_unpacklo_epi8(v, v);
        v = _mm_unpacklo_epi16(v, v);
        _mm_store_si128(rows + y, _mm_and_si128(v, _mm_set1_epi32(0x00FFFFFF)));
      }
      break;
    case 3:
      // Red, green, blue per pixel: each row made in registers and stored whole, which the
      // patch's 16-byte loads then take straight from the store.
      for (int y = 0; y < 4; y++) {
        uint32_t word[4];
        for (int x = 0; x < 4; x++) {
          const uint32_t v = le32(residual + 12 * y + 3 * x);
          word[x] = (v & 0xFF) << 16 | (v & 0xFF00) | ((v >> 16) & 0xFF);
        }
        _mm_store_si128(rows + y, _mm_set_epi32(int(word[3]), int(word[2]), int(word[1]), int(word[0])));
      }
      break;
    default:
      // Red, green, blue, alpha per pixel: red and blue change places.
      for (int y = 0; y < 4; y++) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(residual + 16 * y));
        const __m128i redBlue = _mm_and_si128(v, _mm_set1_epi32(0x00FF00FF));
        const __m128i swapped = _mm_or_si128(_mm_slli_epi32(redBlue, 16), _mm_srli_epi32(redBlue, 16));
        _mm_store_si128(rows + y, _mm_or_si128(swapped, _mm_andnot_si128(_mm_set1_epi32(0x00FF00FF), v)));
      }
      break;
  }
}

// Lane masks for one row of a patch from its four mask bits (the first pixel in the highest):
// `above` marks the pixels predicted from above; `joined` marks those whose run of left
// predictions after one doubling step of the scan already starts at or after them (the pixel or
// the one before it predicts from above, or it is the first two of the row).
struct alignas(16) tLanes {
  uint32_t lane[4];
};
struct tRowLanes {
  tLanes above, joined;
};
constexpr std::array<tRowLanes, 16> buildRowLanes() {
  std::array<tRowLanes, 16> t{};
  for (int bits = 0; bits < 16; bits++) {
    bool fromAbove[4];
    for (int x = 0; x < 4; x++) fromAbove[x] = ((bits >> (3 - x)) & 1) != 0;
    for (int x = 0; x < 4; x++) {
      t[size_t(bits)].above.lane[x] = fromAbove[x] ? ~0u : 0u;
      t[size_t(bits)].joined.lane[x] = x < 2 || fromAbove[x] || fromAbove[x - 1] ? ~0u : 0u;
    }
  }
  return t;
}
constexpr std::array<tRowLanes, 16> kRowLanes = buildRowLanes();

// A patch inside the page (not in its first row or column): every pixel has both neighbours,
// the mask bit only picks one. A row is a segmented prefix sum of bytes: each pixel predicted
// from above starts a new sum with the pixel above, the others add to the sum on their left
// (the first pixel's left is the patch's left neighbour), in two doubling steps of four lanes.
inline void innerPatch(tColor* patch, size_t stride, uint32_t mask, const __m128i* delta) {
  __m128i above = _mm_loadu_si128(reinterpret_cast<const __m128i*>(patch - stride));
  for (int y = 0; y < 4; y++) {
    tColor* line = patch + size_t(y) * stride;
    const tRowLanes& lanes = kRowLanes[(mask >> (12 - 4 * y)) & 15];
    const __m128i fromAbove = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes.above.lane));
    const __m128i joined = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes.joined.lane));
    const __m128i left = _mm_cvtsi32_si128(int(loadWord(line - 1)));
    __m128i v = _mm_add_epi8(delta[y], _mm_and_si128(above, fromAbove));
    v = _mm_add_epi8(v, _mm_andnot_si128(fromAbove, left));
    v = _mm_add_epi8(v, _mm_andnot_si128(fromAbove, _mm_slli_si128(v, 4)));
    v = _mm_add_epi8(v, _mm_andnot_si128(joined, _mm_slli_si128(v, 8)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(line), v);
    above = v;
  }
}

// A patch on the page's first row or column, where a missing neighbour predicts opaque black.
void edgePatch(tColor* pixels, int pw, int px, int py, uint32_t mask, const uint32_t* delta) {
  for (int y = 0; y < 4; y++) {
    const int row = py + y;
    tColor* line = pixels + size_t(row) * size_t(pw);
    for (int x = 0; x < 4; x++) {
      const int col = px + x;
      const bool fromAbove = ((mask >> (15 - (y * 4 + x))) & 1) != 0;
      uint32_t p = kOpaqueBlack;
      if (fromAbove) {
        if (row > 0) p = loadWord(line + col - pw);
      } else if (col > 0) {
        p = loadWord(line + col - 1);
      }
      storeWord(line + col, addBytes(p, delta[y * 4 + x]));
    }
  }
}

// Decodes the patches of versions 0.6 and 0.7 into a page of the padded size. Every pixel is
// written before any is read, so the page needs no clearing. A known colour space other than RGB
// is converted one patch row behind the decoding, while the rows are still in the cache (the
// row below predicts from the coded pixels); the page is then in RGB.
std::unique_ptr<tPage> decodePatches(tMemoryStream& body, const tP96Header& h) {
  const int pw = int(h.paddedWidth()), ph = int(h.paddedHeight());
  auto page = std::make_unique<tPage>(pw, ph, false);
  page->outsideColor = colorBlack();
  const uint8_t space = uint8_t(h.colorSpace);
  const bool convert = h.bitsPerPixel != 8 && (space == csRedDiff || space == csYCoCg);
  auto convertRows = [&](int y) {
    if (convert && y >= 0) convertPixels(page->pixels + size_t(y) * size_t(pw), size_t(pw) * 4, space, csRGB);
  };
  const int channels = h.channels();
  const int values = 16 * channels;
  const bool packed = h.minor == 7;
  // Version 0.7 keeps every patch byte-aligned: its 16-bit mask, then one residual block.
  const uint8_t* const data = body.data;
  const uint64_t size = body.size;
  uint64_t at = body.position;
  uint8_t residual[64 + 8] = {};
  uint32_t coded[64];
  alignas(16) uint32_t delta[16];
  const __m128i* const deltaRows = reinterpret_cast<const __m128i*>(delta);
  const __m128i noDelta[4] = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()};
  tColor* const pixels = page->pixels;
  for (int py = 0; py < ph; py += 4) {
    for (int px = 0; px < pw; px += 4) {
      uint32_t mask;
      bool zero = false;
      if (packed) {
        if (at + 2 > size) bitStreamEnds();
        mask = le16(data + at);
        // A zero block is the two bits 1, 0: the block's first byte has its low bits 01.
        if (at + 3 <= size && (data[at + 2] & 3) == 1) {
          zero = true;
          at += 3;
        } else {
          uint64_t bit = (at + 2) * 8;
          readResidualBlockAt(data, uint32_t(size), bit, residual, values, true, kAllBlockKinds);
          at = (bit + 7) / 8;
        }
      } else {
        mask = readMaskWord(body);
        readSegmentArray(body, uint32_t(values), coded);
        for (int i = 0; i < values; i++) residual[i] = uint8_t((coded[i] >> 1) ^ (0u - (coded[i] & 1)));
      }
      tColor* const patch = pixels + size_t(py) * size_t(pw) + size_t(px);
      if (py > 0 && px > 0 && zero) {
        innerPatch(patch, size_t(pw), mask, noDelta);
        continue;
      }
      if (zero) {
        std::fill(delta, delta + 16, 0u);
      } else {
        residualWords(residual, channels, delta);
      }
      if (py > 0 && px > 0) {
        innerPatch(patch, size_t(pw), mask, deltaRows);
      } else {
        edgePatch(pixels, pw, px, py, mask, delta);
      }
    }
    convertRows(py - 4);
  }
  convertRows(ph - 4);
  if (packed) body.position = uint32_t(at);
  if (h.bitsPerPixel != 8) page->colorSpace = convert ? uint8_t(csRGB) : space;
  return page;
}

}  // namespace

tP96Header readP96Header(tStream& stream) {
  uint8_t raw[kP96HeaderSize];
  stream.readBlock(raw, 4);
  const bool lp = std::memcmp(raw, "LP96", 4) == 0, lc = std::memcmp(raw, "LC96", 4) == 0;
  if (!lp && !lc) raiseError("Not a p96 file.");
  stream.readBlock(raw + 4, kP96HeaderSize - 4);
  tP96Header h;
  std::memcpy(h.tag, raw, 4);
  h.width = le16(raw + 4);
  h.height = le16(raw + 6);
  h.bitsPerPixel = le16(raw + 8);
  h.minor = raw[10];
  h.major = raw[11];
  h.patchCount = le32(raw + 12);
  h.bodySize = le32(raw + 16);
  h.packedSize = le32(raw + 20);
  h.colorSpace = le16(raw + 24);
  if (h.major != 0 || h.minor < 6 || h.minor > 8) {
    raiseErrorFmt("P96 version %d.%d, this build reads %d.%d to %d.%d", {int(h.major), int(h.minor), 0, 6, 0, 8});
  }
  if (h.bitsPerPixel != 8 && h.bitsPerPixel != 24 && h.bitsPerPixel != 32) {
    raiseError("Invalid BitPerPixel " + std::to_string(h.bitsPerPixel));
  }
  if (h.minor == 8 && h.bitsPerPixel != 8) {
    raiseErrorFmt("P96 version %d.%d is 8 bpp only, this file is %d bpp",
                  {int(h.major), int(h.minor), int(h.bitsPerPixel)});
  }
  if (h.paddedWidth() > kP96MaxPadded) raiseErrorFmt("Image width too large (%d > 16k)", {int(h.paddedWidth())});
  if (h.paddedHeight() > kP96MaxPadded) raiseErrorFmt("Image height too large (%d > 16k)", {int(h.paddedHeight())});
  if (h.patchCount > kP96MaxPatches) raiseErrorFmt("Image patches too large (%d > 256k)", {int64_t(h.patchCount)});
  if (h.bodySize > kP96MaxBody) raiseErrorFmt("Image size too large (%d > 16MB)", {int64_t(h.bodySize)});
  // The count field is only a claim: the limit holds for the patches the picture really has, or
  // a header saying 0 would let a few kilobytes of flat blocks ask for a 16k x 16k page.
  const uint64_t patches = uint64_t(h.paddedWidth() / h.patchSize()) * (h.paddedHeight() / h.patchSize());
  if (patches > kP96MaxPatches) raiseErrorFmt("Image patches too large (%d > 256k)", {int64_t(patches)});
  if (uint64_t(h.bodySize) < patches * minimumBytesPerPatch(h)) {
    throw tValueError(format("P96 body of %d bytes cannot hold %d patches",
                             {int64_t(h.bodySize), int64_t(patches)}));
  }
  return h;
}

std::unique_ptr<tPage> decodeP96(tStream& stream) {
  const uint32_t start = stream.position;
  tP96Header h = readP96Header(stream);
  if (h.minor == 8) {
    stream.seek(start);
    std::unique_ptr<tPage8> grey = decodeP96_8(stream);
    auto page = std::make_unique<tPage>(grey->width, grey->height, true);
    for (int y = 0; y < grey->height; y++) {
      const uint8_t* src = grey->pixels + size_t(y) * grey->stride;
      tColor* dst = page->pixels + size_t(y) * grey->width;
      for (int x = 0; x < grey->width; x++) dst[x] = tColor{src[x], src[x], src[x], 255};
    }
    return page;
  }
  std::unique_ptr<tMemoryStream> body = readBody(stream, h);
  std::unique_ptr<tPage> page = decodePatches(*body, h);
  if (h.width != page->width || h.height != page->height) page->Resize(h.width, h.height, 0, 0);
  if (page->colorSpace != csRGB) page->SetColourSpace(csRGB);
  return page;
}

std::unique_ptr<tPage8> decodeP96_8(tStream& stream) {
  const uint32_t start = stream.position;
  tP96Header h = readP96Header(stream);
  if (h.bitsPerPixel != 8) raiseErrorFmt("P96 is %d bpp, decodeP96_8 reads 8 bpp only", {int(h.bitsPerPixel)});
  if (h.minor != 8) {
    stream.seek(start);
    std::unique_ptr<tPage> page = decodeP96(stream);
    auto grey = std::make_unique<tPage8>(page->width, page->height, 0);
    grey->CopyChannel(*page, 2);
    return grey;
  }
  const int pw = int(h.paddedWidth()), ph = int(h.paddedHeight());
  std::unique_ptr<tMemoryStream> body = readBody(stream, h);
  auto grey = std::make_unique<tPage8>(pw, ph, 0);
  tBitReader reader;
  initBitReader(reader, *body);
  uint8_t values[64];
  for (int by = 0; by < ph; by += 8) {
    for (int bx = 0; bx < pw; bx += 8) {
      if (body->position >= body->size) bodyEnds();
      const bool flat = (body->data[body->position] & 3) == 1;
      if (flat) {
        body->position++;
      } else {
        readResidualBlock(reader, values, 64, true, kAllBlockKinds);
        alignBitReader(reader);
      }
      for (int y = 0; y < 8; y++) {
        uint8_t* line = grey->pixels + size_t(by + y) * grey->stride;
        uint8_t running = bx > 0 ? line[bx - 1] : 0;
        for (int x = 0; x < 8; x++) {
          if (!flat) running = uint8_t(running + values[y * 8 + x]);
          line[bx + x] = running;
        }
      }
    }
  }
  reader.stream = nullptr;
  if (h.width != pw || h.height != ph) {
    for (int y = 0; y < h.height; y++) std::memmove(grey->pixels + size_t(y) * h.width, grey->pixels + size_t(y) * pw, h.width);
    grey->width = h.width;
    grey->height = h.height;
    grey->stride = h.width;
  }
  return grey;
}

std::unique_ptr<tPage> loadP96(const std::string& fileName) {
  tMemoryStream file;
  file.loadFromFile(fileName, 4096, -1);
  return decodeP96(file);
}

void initP96() {
  initVlc();
  registerLoader("p96", [](const std::string& fileName) -> std::unique_ptr<tResource> { return loadP96(fileName); });
}

}  // namespace dustup
